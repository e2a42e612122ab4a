/*
 * Evaluates parsed expression trees against a Scope that supplies the values of names, and
 * replaces constant subtrees by literals. An Evaluator walks the tree recursively and asks the
 * scope for a name at its first use, then keeps the slot for later calls of value(). Failures go
 * to evalFail and the walk continues with an empty Value, so the result alone does not tell of an
 * error; foldConstants holds an ErrorSink for that. EVAL parses its text and runs a nested
 * Evaluator on the same scope, with depth counters shared by all evaluators.
 */
#include "engine/expr/ops.h"

#include "core/vars.h"

#include <QVarLengthArray>

using namespace Qt::StringLiterals;

namespace engine::expr {

double Scope::recno(const QString &) const { return 0; }

bool Scope::deleted(const QString &) const { return false; }

// Accepts a bare name or the alias M in either case. The slot is an index into m_names, and names
// differing only in case share one.
int VarsScope::find(const QString &alias, const QString &name) const
{
    if (!alias.isEmpty() && alias.compare(u"M"_s, Qt::CaseInsensitive) != 0)
        return -1;
    // Tested before the list, so a name that had a slot but no longer exists as a variable gives
    // -1.
    if (!core::vars().exists(name))
        return -1;
    for (qsizetype i = 0; i < m_names.size(); ++i)
        if (m_names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    m_names.append(name);
    return int(m_names.size() - 1);
}

Value VarsScope::value(int slot) const
{
    if (slot < 0 || slot >= m_names.size())
        return Value();
    // Read by name at each call, so a resolved slot gives the variable's current value.
    return core::vars().get(m_names.at(slot));
}

// The first scope hides equal names in the second. Slot 3 of the second comes back as secondBase +
// 3 and value() subtracts it again, so the first scope's own slots must stay below secondBase.
int ChainScope::find(const QString &alias, const QString &name) const
{
    if (m_first) {
        const int s = m_first->find(alias, name);
        if (s >= 0)
            return s;
    }
    if (m_second) {
        const int s = m_second->find(alias, name);
        if (s >= 0)
            return s + secondBase;
    }
    return -1;
}

Value ChainScope::value(int slot) const
{
    if (slot >= secondBase)
        return m_second ? m_second->value(slot - secondBase) : Value();
    return m_first ? m_first->value(slot) : Value();
}

// Unlike find(), this does not fall back: if there is a first scope, its answer stands, even 0.
// deleted() works the same way.
double ChainScope::recno(const QString &alias) const
{
    return m_first ? m_first->recno(alias) : (m_second ? m_second->recno(alias) : 0);
}

bool ChainScope::deleted(const QString &alias) const
{
    return m_first ? m_first->deleted(alias) : (m_second ? m_second->deleted(alias) : false);
}

namespace {

// Whether the node itself may be part of a constant (its arguments aside).
bool constantKind(const Node &n, bool parsing)
{
    switch (n.kind) {
    case NodeKind::Literal:
        return true;
    case NodeKind::Call: {
        const Function *f = functions().at(n.function);
        // While parsing, a function must be foldable as well as pure.
        return f && f->pure && (!parsing || f->foldable);
    }
    case NodeKind::Special:
        // The other special forms depend on the scope or on a text parsed at run time.
        return n.special == SpecialFn::Iif;
    case NodeKind::Unary:
    case NodeKind::Binary:
    case NodeKind::InList:
    case NodeKind::IsNull:
    case NodeKind::Like:
    case NodeKind::Between:
        return true;
    default:
        return false;
    }
}

} // namespace

// True if the node and all nodes below it may be part of a constant. In 1 + x the sum passes, but
// the name x ends the walk with false.
bool isConstantNode(const Node &n, bool parsing)
{
    // A walk with a list of its own: callers are deep in a descent already.
    std::vector<const Node *> pending {&n};
    while (!pending.empty()) {
        const Node *x = pending.back();
        pending.pop_back();
        if (!constantKind(*x, parsing))
            return false;
        for (const NodePtr &a : x->args)
            pending.push_back(a.get());
    }
    return true;
}

// Leaves the given tree untouched and returns the same pointer if nothing was folded. For x + 2 *
// 3 the product becomes the literal 6, x is shared, and only the sum is copied.
NodePtr foldConstants(const NodePtr &n)
{
    if (!n || n->kind == NodeKind::Literal)
        return n;
    if (isConstantNode(*n, true)) {
        ErrorSink sink;
        // A null scope is enough, since a constant tree holds no names.
        Evaluator ev(Expr(n, QString()), nullptr);
        Value v = ev.value();
        if (!sink.failed()) {
            auto lit = std::make_shared<Node>();
            lit->kind = NodeKind::Literal;
            lit->position = n->position;
            lit->literal = std::move(v);
            return lit;
        }
        // A failing constant such as IIF(1, 2, 3), whose condition is not logical, stays as it is
        // and fails when it is evaluated.
        return n;
    }
    bool changed = false;
    std::vector<NodePtr> args;
    args.reserve(n->args.size());
    for (const NodePtr &a : n->args) {
        args.push_back(foldConstants(a));
        // Comparing pointers suffices, because an unchanged argument comes back as the same node.
        changed = changed || args.back() != a;
    }
    if (!changed)
        return n;
    auto copy = std::make_shared<Node>(*n);
    copy->args = std::move(args);
    return copy;
}

namespace {

// The highest slot number of the names in the tree, or -1 if there are none.
int maxSlot(const Node *n)
{
    if (!n)
        return -1;
    int m = n->kind == NodeKind::Name ? n->slot : -1;
    for (const NodePtr &a : n->args)
        m = std::max(m, maxSlot(a.get()));
    return m;
}

} // namespace

// Two numberings meet here: a Name node's slot is an index into m_slots, and the entry there is
// the slot given by the scope.
struct Evaluator::State {
    Expr expr;
    const Scope *scope;
    std::vector<int> m_slots; // -2 unresolved, -1 unknown (reported)
    TextMode mode;

    // The depth of all evaluations under way, EVAL's inner ones included.
    static inline int s_depth = 0;

    // One level of the descent. Each kind of node has a function of its own,
    // kept out of line, so that a level costs only the frame of its kind: a
    // deep tree then fits the stack, in a sanitizer build too.
    Value eval(const Node &n)
    {
        // The destructor lowers the count on every way out, early returns included.
        struct Level {
            Level() { ++s_depth; }
            ~Level() { --s_depth; }
        } level;
        // A literal descends no further, so it is still allowed one level past the limit.
        if (s_depth > kMaxNestedDepth && n.kind != NodeKind::Literal) {
            evalFail(u"выражение слишком сложное"_s);
            return Value();
        }
        switch (n.kind) {
        case NodeKind::Literal:
            return n.literal;
        case NodeKind::Name:
            return name(n);
        case NodeKind::Unary:
            return unary(n);
        case NodeKind::Binary:
            return binary(n);
        case NodeKind::Call:
            return call(n);
        case NodeKind::Special:
            return special(n);
        case NodeKind::InList:
        case NodeKind::IsNull:
        case NodeKind::Like:
        case NodeKind::Between:
            return condition(n);
        case NodeKind::InSelect:
            evalFail(u"подзапрос вычисляется только в команде SELECT, UPDATE или DELETE"_s);
            return Value();
        case NodeKind::Aggregate:
        case NodeKind::Star:
            evalFail(u"функция "_s + n.name + u" допустима только в списке SELECT"_s);
            return Value();
        }
        return Value();
    }

    [[gnu::noinline]] Value name(const Node &n)
    {
        // A reference, so the answer of find() is stored for later. A name in a branch that is not
        // reached is not looked up, and an unknown one is reported once per evaluator.
        int &slot = m_slots[std::size_t(n.slot)];
        if (slot == -2) {
            slot = scope ? scope->find(n.alias, n.name) : -1;
            if (slot < 0)
                evalFail(
                    u"неизвестное имя "_s + (n.alias.isEmpty() ? n.name : n.alias + u'.' + n.name));
        }
        // A slot of 0 or more can only have come from the scope, so scope is not null here.
        return slot >= 0 ? scope->value(slot) : Value();
    }

    [[gnu::noinline]] Value unary(const Node &n) { return unaryOp(n.op, eval(*n.args[0])); }

    [[gnu::noinline]] Value binary(const Node &n)
    {
        if (n.op == Op::And) {
            const Value a = eval(*n.args[0]);
            // Only a logical false settles the result. After a null the right side is still
            // evaluated and andOp decides; Or does the same with true.
            if (a.kind() == Value::Kind::Logical && !a.toBool())
                return false;
            return andOp(a, eval(*n.args[1]));
        }
        if (n.op == Op::Or) {
            const Value a = eval(*n.args[0]);
            if (a.kind() == Value::Kind::Logical && a.toBool())
                return true;
            return orOp(a, eval(*n.args[1]));
        }
        // C++ does not fix which operand is evaluated first, so neither may depend on the other's
        // effects.
        return binaryOp(n.op, eval(*n.args[0]), eval(*n.args[1]), mode);
    }

    [[gnu::noinline]] Value call(const Node &n)
    {
        const Function *f = functions().at(n.function);
        if (!f || !f->call) {
            evalFail(u"неизвестная функция "_s + n.name);
            return Value();
        }
        std::vector<Value> args;
        args.reserve(n.args.size());
        for (const NodePtr &a : n.args)
            args.push_back(eval(*a));
        return f->call(core::Args(std::move(args)));
    }

    [[gnu::noinline]] Value special(const Node &n)
    {
        switch (n.special) {
        case SpecialFn::Iif: {
            const Value c = eval(*n.args[0]);
            // A null condition is let through, and toBool() then picks the branch. Only the chosen
            // branch is evaluated.
            if (!c.isNull() && !c.isLogical()) {
                evalFail(u"первый параметр IIF должен быть логическим"_s);
                return Value();
            }
            return eval(*n.args[c.toBool() ? 1 : 2]);
        }
        case SpecialFn::Recno:
            // Without a scope, this and Deleted answer as the defaults of Scope do.
            return scope ? scope->recno(n.alias) : 0.0;
        case SpecialFn::Deleted:
            return scope ? scope->deleted(n.alias) : false;
        case SpecialFn::Eval:
            return evalText(n);
        case SpecialFn::None:
            break;
        }
        return Value();
    }

    [[gnu::noinline]] Value evalText(const Node &n)
    {
        // a text that evaluates itself must not recurse without end
        static int depth = 0;
        // The counter is static because each nested EVAL runs in a State of its own.
        if (depth >= kMaxEvalDepth) {
            evalFail(u"слишком глубокая вложенность EVAL"_s);
            return Value();
        }
        struct Depth {
            Depth() { ++depth; }
            ~Depth() { --depth; }
        } guard;
        // Evaluated under the guard, so an EVAL inside the parameter counts as nested too.
        const Value t = eval(*n.args[0]);
        if (!t.isText()) {
            evalFail(u"параметр EVAL должен быть текстом"_s);
            return Value();
        }
        Diagnostic d;
        Expr inner = parse(t.toString(), &d);
        if (!inner.isValid()) {
            // The prefix is cut by length without being compared, so it must stay as long as the
            // one the parser writes.
            evalFail(d.message.mid(QStringLiteral("Ошибка в выражении: ").size()));
            return Value();
        }
        // The inner tree adds its depth to the levels under way.
        if (s_depth + inner.root()->depth > kMaxNestedDepth) {
            // Refused before any of the inner text runs, instead of failing partway down.
            evalFail(u"выражение слишком сложное"_s);
            return Value();
        }
        // The inner tree numbers its names itself and so needs its own slots; the scope is shared.
        Evaluator ev(inner, scope);
        return ev.value();
    }

    [[gnu::noinline]] Value condition(const Node &n)
    {
        switch (n.kind) {
        case NodeKind::InList: {
            const Value x = eval(*n.args[0]);
            // The start value is also the result for an empty list. For 2 IN (1, 2, 3) the second
            // comparison gives true and 3 is not evaluated.
            Value r = false;
            for (std::size_t i = 1; i < n.args.size(); ++i) {
                r = orOp(r, compareOp(Op::Eq, x, eval(*n.args[i]), mode));
                if (r.isLogical() && r.toBool())
                    break;
            }
            // notOp and not a plain negation, as r need not be logical.
            return n.negated ? notOp(r) : r;
        }
        case NodeKind::IsNull: {
            const bool isNull = eval(*n.args[0]).isNull();
            return n.negated ? !isNull : isNull;
        }
        case NodeKind::Like: {
            const Value r = likeOp(eval(*n.args[0]), eval(*n.args[1]), mode);
            return n.negated ? notOp(r) : r;
        }
        case NodeKind::Between: {
            // Evaluated once for both comparisons. The bounds are inclusive: 5 BETWEEN 1 AND 5 is
            // true.
            const Value x = eval(*n.args[0]);
            const Value r = andOp(compareOp(Op::Ge, x, eval(*n.args[1]), mode),
                compareOp(Op::Le, x, eval(*n.args[2]), mode));
            return n.negated ? notOp(r) : r;
        }
        default:
            return Value();
        }
    }
};

// The scope is kept as a plain pointer and must outlive the evaluator.
Evaluator::Evaluator(Expr expr, const Scope *scope)
    : m_state(std::make_unique<State>())
{
    // Must come before expr is moved from. If the highest slot is 2, three entries are made; a
    // tree without names gets none.
    m_state->m_slots.assign(std::size_t(maxSlot(expr.root()) + 1), -2);
    m_state->expr = std::move(expr);
    m_state->scope = scope;
}

// Defined here, where State is complete, as the unique_ptr needs that to delete it.
Evaluator::~Evaluator() = default;

Value Evaluator::value()
{
    if (!m_state->expr.isValid())
        return Value();
    // Taken anew at each call, so a changed text mode applies to the next value, while resolved
    // slots are kept.
    m_state->mode = TextMode::current();
    return m_state->eval(*m_state->expr.root());
}

bool Evaluator::test() { return value().toBool(); }

Value evaluate(const Expr &expr, const Scope *scope)
{
    Evaluator ev(expr, scope);
    return ev.value();
}

// Parses the text at every call and gives an empty Value if it does not parse. For repeated use,
// keep one Evaluator.
Value evaluate(const QString &text, const Scope *scope)
{
    const Expr e = parse(text);
    if (!e.isValid())
        return Value();
    return evaluate(e, scope);
}

} // namespace engine::expr
