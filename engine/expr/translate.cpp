/*
 * Turns expression trees into SQLite text, with values kept apart as numbered parameters or, for
 * an index, written in as literals. Translator methods return a Frag, a piece of SQL with its
 * static type; node() picks the method for a tree node, and that method calls node() again for its
 * operands, so the text grows from the leaves up. Names are looked up in a stack of table levels,
 * which must be pushed before the nodes that use them are translated. Functions named fw_ must be
 * registered on the connection that runs the text. Errors leave as TranslateFailure, caught by
 * translate() and translateStatement().
 */
#include "engine/expr/translate.h"

#include "engine/collation.h"
#include "engine/expr/sqlvalue.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace engine::expr {

// ---------------------------------------------------------------------------
// Schemas

QString Schema::recnoColumn(const QString &) const { return u"rowid"_s; }

// An empty name stands for no known key; the check in translateStatement() then matches no field
// and blocks none.
QString Schema::keyColumn(const QString &) const { return {}; }

// Names are not checked for repeats: table() returns the first match, so a second table of the
// same name would not be reached.
void SimpleSchema::addTable(
    const QString &name, QList<Column> columns, const QString &deletionMark, const QString &recno)
{
    m_tables.push_back(Table {name, std::move(columns), deletionMark, recno});
}

// Compares names trimmed and folded, so case and outer spaces do not matter. Returns null for an
// unknown table, and the lookups below turn that into their own empty answers.
const SimpleSchema::Table *SimpleSchema::table(const QString &name) const
{
    const QString key = foldRussian(name.trimmed());
    for (const Table &t : m_tables)
        if (foldRussian(t.name) == key)
            return &t;
    return nullptr;
}

QString SimpleSchema::tableName(const QString &name) const
{
    const Table *t = table(name);
    // Returns the spelling the table was added with, not the one asked for; bindTable() puts that
    // spelling into the SQL.
    return t ? t->name : QString();
}

QList<Column> SimpleSchema::columns(const QString &name) const
{
    const Table *t = table(name);
    return t ? t->columns : QList<Column>();
}

QString SimpleSchema::deletionMarkColumn(const QString &name) const
{
    const Table *t = table(name);
    return t ? t->mark : QString();
}

QString SimpleSchema::recnoColumn(const QString &name) const
{
    const Table *t = table(name);
    // An unknown table gets the same answer as the base class gives.
    return t ? t->recno : u"rowid"_s;
}

// ---------------------------------------------------------------------------
// Translator

namespace {

bool isNumeric(Type t) { return t == Type::Number || t == Type::Currency; }

bool isDateLike(Type t) { return t == Type::Date || t == Type::DateTime; }

// The class of a type for compatibility checks.
int typeClass(Type t)
{
    switch (t) {
    case Type::Number:
    case Type::Currency:
        return 1;
    // Dates and date-times share a class because compare() can widen a date to a date-time.
    case Type::Date:
    case Type::DateTime:
        return 2;
    default:
        return int(t) + 10;
    }
}

// Eq and EqExact share a sign, as compare() separates them for text before it asks for one. An
// operator with no case here gives an empty string.
QString opSql(Op op)
{
    switch (op) {
    case Op::Eq:
    case Op::EqExact:
        return u"="_s;
    case Op::Ne:
        return u"<>"_s;
    case Op::Lt:
        return u"<"_s;
    case Op::Le:
        return u"<="_s;
    case Op::Gt:
        return u">"_s;
    case Op::Ge:
        return u">="_s;
    case Op::Add:
        return u"+"_s;
    case Op::Sub:
        return u"-"_s;
    case Op::Mul:
        return u"*"_s;
    default:
        return QString();
    }
}

// The sign shown in messages. It names the operators opSql() has no sign for or merges with
// another, such as ==, and leaves the rest to opSql().
QString opName(Op op)
{
    switch (op) {
    case Op::EqExact:
        return u"=="_s;
    case Op::Div:
        return u"/"_s;
    case Op::Mod:
        return u"%"_s;
    case Op::Pow:
        return u"^"_s;
    case Op::Contains:
        return u"$"_s;
    case Op::And:
        return u"AND"_s;
    case Op::Or:
        return u"OR"_s;
    default:
        return opSql(op);
    }
}

QString mismatchText(Op op, Type a, Type b)
{
    return u"операция "_s + opName(op) + u" не применима к типам "_s + typeName(a) + u" и "_s
        + typeName(b);
}

} // namespace

// The text mode is read once, here, so one translation cannot mix the rules of two modes. With
// forIndex set, values become literals instead of parameters.
Translator::Translator(
    const Schema &schema, const Scope *variables, bool hideDeleted, bool forIndex)
    : m_schema(schema)
    , m_variables(variables)
    , m_hideDeleted(hideDeleted)
    , m_inline(forIndex)
    , m_mode(TextMode::current())
{
}

namespace {

// A text as an SQL literal: quotes doubled; a NUL, which the text of a
// statement cannot hold, joined in as char(0).
QString sqlText(const QString &s)
{
    QStringList parts;
    // The text a'b gives 'a''b'; x, NUL, y gives ('x' || char(0) || 'y'). Text without a NUL, the
    // empty text included, is a single part and needs no brackets.
    for (QString part : s.split(QChar(0))) {
        part.replace(u"'"_s, u"''"_s);
        parts << u'\'' + part + u'\'';
    }
    return parts.size() == 1 ? parts.front() : u'(' + parts.join(u" || char(0) || "_s) + u')';
}

// A value written as an SQL literal (index expressions only); empty text for
// a value no literal holds exactly.
QString sqlLiteral(const Value &v)
{
    switch (v.kind()) {
    case Value::Kind::Null:
        return u"NULL"_s;
    case Value::Kind::Logical:
        return v.toBool() ? u"1"_s : u"0"_s;
    case Value::Kind::Number:
    case Value::Kind::Currency: {
        const double d = v.toDouble();
        // Infinity and NaN have no literal form; param() turns the empty text into a failure.
        if (!std::isfinite(d))
            return {};
        // 17 digits give the same double back; a negative number in
        // brackets, so that no "-" before it makes a comment of the rest.
        // The range is checked before the conversion, which would overflow.
        const QString t = std::fabs(d) < 9.0e15 && d == double(qint64(d))
            ? QString::number(qint64(d))
            : QString::number(d, 'g', 17);
        return d < 0 ? u'(' + t + u')' : t;
    }
    case Value::Kind::Text:
        return sqlText(v.toString());
    case Value::Kind::Date:
        return sqlText(dateToSql(v.toDate()));
    case Value::Kind::DateTime:
        return sqlText(dateTimeToSql(v.toDateTime()));
    // Kinds without a case, blobs among them, are refused in the same way.
    default:
        return {};
    }
}

} // namespace

// Doubling the inner quotes keeps the name from ending early: a"b becomes "a""b".
QString Translator::quote(const QString &identifier)
{
    QString s = identifier;
    s.replace(u'"', u"\"\""_s);
    return u'"' + s + u'"';
}

// RTRIM is built into SQLite and ignores trailing spaces; RUSSIAN has to be registered on the
// connection.
QString Translator::collation() const { return m_mode.russian ? u"RUSSIAN"_s : u"RTRIM"_s; }

// Brings a value into the SQL, as a literal for an index, whose expression cannot hold parameters,
// and as a bound parameter otherwise.
Frag Translator::param(const Value &v)
{
    if (m_inline) {
        const QString literal = sqlLiteral(v);
        if (literal.isEmpty())
            fail(u"значение "_s + v.debugText() + u" не допускается в индексе"_s, 0);
        return Frag {literal, typeOf(v)};
    }
    m_params.push_back(v);
    // The size is taken after the push, so the first value is ?1. Because the number is written
    // out, a fragment may be repeated in the text, as BETWEEN repeats its operand, and still refer
    // to one bound value.
    return Frag {u'?' + QString::number(m_params.size()), typeOf(v), Frag::Is::Param};
}

BoundTable Translator::bindTable(const QString &name, const QString &alias, int position) const
{
    const QString real = m_schema.tableName(name);
    if (real.isEmpty())
        fail(u"неизвестная таблица "_s + name, position);
    BoundTable t;
    t.table = real;
    // A table without an alias gets its real name as one, so later code can qualify columns by
    // alias without a special case.
    t.alias = alias.isEmpty() ? real : alias;
    t.columns = m_schema.columns(real);
    return t;
}

// Searches from the innermost level outwards, so a table of a sub-query hides an outer one of the
// same name. A table answers to its real name as well as to its alias.
const BoundTable *Translator::findTable(const QString &alias) const
{
    const QString key = foldRussian(alias);
    for (auto level = m_levels.rbegin(); level != m_levels.rend(); ++level)
        for (const BoundTable &t : *level)
            if (foldRussian(t.alias) == key || foldRussian(t.table) == key)
                return &t;
    return nullptr;
}

// Resolves a name first as a column, from the innermost level outwards, then as a variable.
// Reaching the outer levels is what lets a sub-query refer to the row of the query around it.
// Within a level the first table with such a column wins, and no ambiguity is reported.
Frag Translator::name(const Node &n)
{
    const QString key = foldRussian(n.name);
    // M.x means a variable, unless a table called M is in scope; then the table wins.
    const bool memvar = n.alias.compare(u"M"_s, Qt::CaseInsensitive) == 0 && !findTable(n.alias);
    if (!memvar) {
        for (auto level = m_levels.rbegin(); level != m_levels.rend(); ++level) {
            for (const BoundTable &t : *level) {
                if (!n.alias.isEmpty() && foldRussian(t.alias) != foldRussian(n.alias)
                    && foldRussian(t.table) != foldRussian(n.alias))
                    continue;
                for (const Column &c : t.columns)
                    if (foldRussian(c.name) == key)
                        return Frag {
                            // SQLite does not accept a table prefix inside an index expression, so
                            // the bare column is written there.
                            m_inline ? quote(c.name) : quote(t.alias) + u'.' + quote(c.name),
                            c.type, c.real ? Frag::Is::RealColumn : Frag::Is::Other};
            }
        }
    }
    // Reached when no column matched, so a field hides a variable of the same name. The variable's
    // value is read now, during translation: a later change to it does not reach the finished
    // text.
    if (m_variables && (n.alias.isEmpty() || memvar)) {
        const int slot = m_variables->find(n.alias, n.name);
        if (slot >= 0)
            return param(m_variables->value(slot));
    }
    // A wrong table and a wrong column get different messages; the table is blamed only when its
    // alias leads nowhere.
    if (!n.alias.isEmpty() && !memvar && !findTable(n.alias))
        fail(u"неизвестная таблица "_s + n.alias, n.position);
    fail(
        u"неизвестное имя "_s + (n.alias.isEmpty() ? n.name : n.alias + u'.' + n.name), n.position);
}

// Computes a constant subtree with the engine's own Evaluator and passes the result as one value:
// 2 * 3 becomes a single parameter holding 6.
Frag Translator::fold(const NodePtr &n)
{
    ErrorSink sink;
    Evaluator ev(Expr(n, QString()), nullptr);
    const Value v = ev.value();
    // The standard opening of the message is cut off, because translate() passes the text through
    // exprErrorAt() again.
    if (sink.failed())
        fail(sink.message().mid(QStringLiteral("Ошибка в выражении: ").size()), n->position);
    return param(v);
}

Frag Translator::compare(Op op, const Frag &a, const Frag &b, int pos)
{
    const Type ta = a.type, tb = b.type;
    // Comparing with a null literal gives NULL whatever the operator. The CASE has no ELSE, so
    // both outcomes are NULL, and the two operands stay in the text along with their parameters.
    if (ta == Type::Null || tb == Type::Null)
        return Frag {
            u"(CASE WHEN "_s + a.sql + u" IS NULL OR "_s + b.sql + u" IS NULL THEN NULL END)"_s,
            Type::Logical};
    if (op == Op::Contains) {
        if (ta != Type::Text || tb != Type::Text)
            fail(mismatchText(op, ta, tb), pos);
        return Frag {u"fw_contains("_s + a.sql + u", "_s + b.sql + u')', Type::Logical};
    }
    if (ta == Type::Text && tb == Type::Text) {
        // The suffix selects the function variant by text mode, the same choice collation() makes.
        const QString r = m_mode.russian ? u"r"_s : u"b"_s;
        if (op == Op::EqExact)
            return Frag {u"fw_eqx_"_s + r + u'(' + a.sql + u", "_s + b.sql + u')', Type::Logical};
        // Outside exact mode = and <> go to one function, with <> written as its negation, so the
        // two cannot disagree. In exact mode they pass on to the plain operator below, as the
        // ordering operators do in both modes.
        if ((op == Op::Eq || op == Op::Ne) && !m_mode.exact) {
            const QString f = u"fw_eqp_"_s + r + u'(' + a.sql + u", "_s + b.sql + u')';
            return Frag {op == Op::Eq ? f : u"(NOT "_s + f + u')', Type::Logical};
        }
        // A COLLATE after the right operand governs the whole comparison, whatever collation the
        // columns were declared with.
        return Frag {
            u'(' + a.sql + u' ' + opSql(op) + u' ' + b.sql + u" COLLATE "_s + collation() + u')',
            Type::Logical};
    }
    if (isNumeric(ta) && isNumeric(tb)) {
        // A whole number is bound as an INTEGER; against a REAL column it is
        // cast once (SQLite computes the constant before the rows).
        const auto asReal = [](const Frag &x, const Frag &other) {
            // With a REAL column price, price > 10 becomes price > CAST(?1 AS REAL). Two
            // parameters, or a parameter against a column that is not REAL, are left as they are.
            return x.is == Frag::Is::Param && other.is == Frag::Is::RealColumn
                ? u"CAST("_s + x.sql + u" AS REAL)"_s
                : x.sql;
        };
        return Frag {
            u'(' + asReal(a, b) + u' ' + opSql(op) + u' ' + asReal(b, a) + u')', Type::Logical};
    }
    if (ta == Type::Logical && tb == Type::Logical)
        return Frag {u'(' + a.sql + u' ' + opSql(op) + u' ' + b.sql + u')', Type::Logical};
    // The stored text runs from year down to second with fixed widths, so its binary order is the
    // order in time. A plain date is shorter than a date-time, so in a mixed pair it goes through
    // fw_dtot() first.
    if (isDateLike(ta) && isDateLike(tb)) {
        QString sa = a.sql, sb = b.sql;
        if (ta != tb) {
            if (ta == Type::Date)
                sa = u"fw_dtot("_s + sa + u')';
            else
                sb = u"fw_dtot("_s + sb + u')';
        }
        return Frag {
            u'(' + sa + u' ' + opSql(op) + u' ' + sb + u" COLLATE BINARY)"_s, Type::Logical};
    }
    fail(mismatchText(op, ta, tb), pos);
}

Frag Translator::binary(const Node &n)
{
    // The descent costs this small frame; the text is built in combine().
    const Frag a = node(n.args[0]);
    // The operands are translated in two statements rather than as arguments of one call, whose
    // order C++ leaves open; this way parameters are numbered from left to right.
    const Frag b = node(n.args[1]);
    return combine(n, a, b);
}

// Joins two finished operands. Logic and comparison are settled first, because they give Logical
// even beside a null; then null spreads, then pairs of currencies, then the other type pairs. What
// no branch accepts ends in the mismatch message on the last line.
Frag Translator::combine(const Node &n, const Frag &a, const Frag &b)
{
    const Op op = n.op;
    const Type ta = a.type, tb = b.type;
    switch (op) {
    case Op::And:
    case Op::Or:
        // A null literal may stand beside a logical; SQLite's three-valued logic then decides, so
        // false AND null is false.
        if ((ta != Type::Logical && ta != Type::Null) || (tb != Type::Logical && tb != Type::Null))
            fail(mismatchText(op, ta, tb), n.position);
        return Frag {
            u'(' + a.sql + (op == Op::And ? u" AND "_s : u" OR "_s) + b.sql + u')', Type::Logical};
    case Op::Eq:
    case Op::EqExact:
    case Op::Ne:
    case Op::Lt:
    case Op::Le:
    case Op::Gt:
    case Op::Ge:
    case Op::Contains:
        return compare(op, a, b, n.position);
    default:
        break;
    }
    if (ta == Type::Null || tb == Type::Null) {
        // null spreads; both sides stay in the text so that their parameters are used
        const Type other = ta == Type::Null ? tb : ta;
        // The result keeps the type of the side that is not null, so null + 5 still counts as a
        // Number in the checks further up the tree.
        return Frag {
            u"(CASE WHEN "_s + a.sql + u" IS NULL OR "_s + b.sql + u" IS NULL THEN NULL END)"_s,
            other};
    }
    auto fn = [](const QString &name, const Frag &x, const Frag &y, Type t) {
        return Frag {name + u'(' + x.sql + u", "_s + y.sql + u')', t};
    };
    // Currency with currency in ten-thousandths, as the evaluator counts it.
    if (ta == Type::Currency && tb == Type::Currency) {
        if (op == Op::Add)
            return fn(u"fw_cadd"_s, a, b, Type::Currency);
        if (op == Op::Sub)
            return fn(u"fw_csub"_s, a, b, Type::Currency);
        // Two currencies divided, or under % or ^, are not caught here; they pass to the general
        // switch and give a Number.
        if (op == Op::Mul)
            return fn(u"fw_cmul"_s, a, b, Type::Currency);
    }
    // A pair of types without a branch breaks out to the failure below, so a newly supported pair
    // needs just its own branch here.
    switch (op) {
    case Op::Add:
        if (isNumeric(ta) && isNumeric(tb))
            return Frag {u'(' + a.sql + u" + "_s + b.sql + u')',
                ta == Type::Currency && tb == Type::Currency ? Type::Currency : Type::Number};
        if (ta == Type::Text && tb == Type::Text)
            return Frag {u'(' + a.sql + u" || "_s + b.sql + u')', Type::Text};
        if (ta == Type::Date && isNumeric(tb))
            return fn(u"fw_dadd"_s, a, b, Type::Date);
        // The operands are swapped so that the function receives the date first. This may put ?2
        // before ?1 in the text, which numbered parameters allow.
        if (isNumeric(ta) && tb == Type::Date)
            return fn(u"fw_dadd"_s, b, a, Type::Date);
        if (ta == Type::DateTime && isNumeric(tb))
            return fn(u"fw_tadd"_s, a, b, Type::DateTime);
        if (isNumeric(ta) && tb == Type::DateTime)
            return fn(u"fw_tadd"_s, b, a, Type::DateTime);
        break;
    case Op::Sub:
        if (isNumeric(ta) && isNumeric(tb))
            return Frag {u'(' + a.sql + u" - "_s + b.sql + u')',
                ta == Type::Currency && tb == Type::Currency ? Type::Currency : Type::Number};
        if (ta == Type::Text && tb == Type::Text)
            return fn(u"fw_tminus"_s, a, b, Type::Text);
        // Subtraction reuses the adding function with the number negated: d - 3 becomes fw_dadd(d,
        // (-?1)).
        if (ta == Type::Date && isNumeric(tb))
            return fn(u"fw_dadd"_s, a, Frag {u"(-"_s + b.sql + u')', Type::Number}, Type::Date);
        if (ta == Type::Date && tb == Type::Date)
            return fn(u"fw_ddiff"_s, a, b, Type::Number);
        if (ta == Type::DateTime && isNumeric(tb))
            return fn(u"fw_tadd"_s, a, Frag {u"(-"_s + b.sql + u')', Type::Number}, Type::DateTime);
        if (ta == Type::DateTime && tb == Type::DateTime)
            return fn(u"fw_tdiff"_s, a, b, Type::Number);
        break;
    case Op::Mul:
        if (isNumeric(ta) && isNumeric(tb))
            return Frag {u'(' + a.sql + u" * "_s + b.sql + u')',
                ta == Type::Currency && tb == Type::Currency ? Type::Currency : Type::Number};
        break;
    // A plain / would truncate between integers: whole numbers are bound as INTEGER, so 7 / 2
    // would give 3 in SQLite.
    case Op::Div:
        if (isNumeric(ta) && isNumeric(tb))
            return fn(u"fw_div"_s, a, b, Type::Number);
        break;
    case Op::Mod:
        // SQLite's own % casts both sides to INTEGER first and would lose fractions.
        if (isNumeric(ta) && isNumeric(tb))
            return fn(u"fw_mod"_s, a, b, Type::Number);
        break;
    case Op::Pow:
        if (isNumeric(ta) && isNumeric(tb))
            return fn(u"fw_pow"_s, a, b, Type::Number);
        break;
    default:
        break;
    }
    fail(mismatchText(op, ta, tb), n.position);
}

// Translates a call of a library function. BETWEEN, INLIST and ISNULL become plain SQL; the others
// go through one general SQL function that is told which function to run and what types its
// arguments have.
Frag Translator::call(const Node &n)
{
    const Function *f = functions().at(n.function);
    if (!f)
        fail(u"неизвестная функция "_s + n.name, n.position);
    // SQLite decides how often and in what order it calls a function, so one that is not marked
    // pure cannot go into a query.
    if (!f->pure)
        fail(u"функция "_s + n.name + u" не переводится в SQL"_s, n.position);
    const QString upper = foldRussian(f->name);
    std::vector<Frag> args;
    for (const NodePtr &a : n.args)
        args.push_back(node(a));
    // The first argument's text appears twice, but its parameters carry numbers and are bound
    // once. compare() checks the types of both pairs and applies the text mode.
    if (upper == u"BETWEEN"_s) {
        const Frag ge = compare(Op::Ge, args[0], args[1], n.position);
        const Frag le = compare(Op::Le, args[0], args[2], n.position);
        return Frag {u'(' + ge.sql + u" AND "_s + le.sql + u')', Type::Logical};
    }
    // INLIST(x, 1, 2) becomes ((x = ?1) OR (x = ?2)) for a column x that is not REAL. Going
    // through compare() gives the same equality as the = operator, text mode included.
    if (upper == u"INLIST"_s) {
        QString s = u"("_s;
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (i > 1)
                s += u" OR "_s;
            s += compare(Op::Eq, args[0], args[i], n.position).sql;
        }
        return Frag {s + u')', Type::Logical};
    }
    if (upper == u"ISNULL"_s)
        return Frag {u'(' + args[0].sql + u" IS NULL)"_s, Type::Logical};
    Type result = f->result;
    if (f->resultFromArg >= 0 && std::size_t(f->resultFromArg) < args.size()) {
        result = args[std::size_t(f->resultFromArg)].type;
        // NVL, MIN, MAX: the first argument that is not the null literal
        for (std::size_t i = 0; result == Type::Null && i < args.size(); ++i)
            result = args[i].type;
        // Null fits beside whatever type the others have. If the result follows the first
        // argument, then for null, 5, 'a' it starts as Null, moves to Number at the 5, and the 'a'
        // fails here.
        for (const Frag &a : args)
            if (a.type != Type::Null && result != Type::Null
                && typeClass(a.type) != typeClass(result))
                fail(u"параметры функции "_s + n.name + u" разных типов"_s, n.position);
    }
    // An unknown type is refused, as the checks on the surrounding operators could not judge it.
    if (result == Type::Unknown)
        fail(u"тип результата функции "_s + n.name + u" неизвестен"_s, n.position);
    // SQLite values carry no engine type, a date being plain text there, so one type code per
    // argument travels with the call, in argument order.
    QString sig;
    for (const Frag &a : args) {
        if (a.type == Type::Unknown)
            fail(u"тип параметра функции "_s + n.name + u" неизвестен"_s, n.position);
        sig += QChar(char16_t(typeCode(a.type)));
    }
    QString s;
    // Index text stays in the database, so it names the function; a place in functions() could
    // shift when that table changes. A statement passes the place, n.function, as a bound number.
    // Only functions marked foldable may enter an index.
    if (m_inline) {
        if (!f->foldable)
            fail(u"функция "_s + n.name + u" не допускается в индексе"_s, n.position);
        s = u"fw_fn("_s + sqlText(f->name) + u", "_s + sqlText(sig);
    } else {
        // With two literal arguments already numbered 1 and 2, these parameters take 3 and 4
        // although they stand first in the text. Binding goes by number, not by place.
        s = u"fw_call("_s + param(double(n.function)).sql + u", "_s + param(sig).sql;
    }
    for (const Frag &a : args)
        s += u", "_s + a.sql;
    return Frag {s + u')', result};
}

Frag Translator::special(const Node &n)
{
    switch (n.special) {
    case SpecialFn::Iif: {
        const Frag c = node(n.args[0]);
        if (c.type != Type::Logical && c.type != Type::Null)
            fail(u"первый параметр IIF должен быть логическим"_s, n.position);
        const Frag a = node(n.args[1]);
        const Frag b = node(n.args[2]);
        // Branches must be of one class, since the result has a single static type. A null branch
        // takes on the type of the other.
        if (a.type != Type::Null && b.type != Type::Null && typeClass(a.type) != typeClass(b.type))
            fail(u"параметры IIF разных типов"_s, n.position);
        // A null condition is not true, so CASE takes the ELSE side for it.
        return Frag {
            u"(CASE WHEN "_s + c.sql + u" THEN "_s + a.sql + u" ELSE "_s + b.sql + u" END)"_s,
            a.type == Type::Null ? b.type : a.type};
    }
    case SpecialFn::Recno:
    case SpecialFn::Deleted: {
        const BoundTable *t = nullptr;
        // Without an alias the function speaks of the first table of the innermost level, in a
        // sub-query that query's own first table.
        if (n.alias.isEmpty()) {
            if (!m_levels.empty() && !m_levels.back().isEmpty())
                t = &m_levels.back().front();
        } else {
            t = findTable(n.alias);
        }
        if (!t)
            fail(u"неизвестная таблица "_s + n.alias, n.position);
        if (m_inline) {
            // An index holds the columns of its own row only.
            if (n.special == SpecialFn::Recno)
                fail(u"функция RECNO не допускается в индексе"_s, n.position);
            return Frag {quote(m_schema.deletionMarkColumn(t->table)), Type::Logical};
        }
        if (n.special == SpecialFn::Recno) {
            // The record number is the row's place in key order, marked rows
            // counted, as the cursor gives it; keys have gaps.
            const QString col = quote(m_schema.recnoColumn(t->table));
            // For keys 1, 2 and 5 the row with key 5 gets 3. The count runs again for each row it
            // is asked for, so it grows costly on a large table.
            return Frag {u"(SELECT count(*) FROM "_s + quote(t->table)
                    + u" AS \"__recno\" WHERE \"__recno\"."_s + col + u" <= "_s + quote(t->alias)
                    + u'.' + col + u')',
                Type::Number};
        }
        return Frag {
            quote(t->alias) + u'.' + quote(m_schema.deletionMarkColumn(t->table)), Type::Logical};
    }
    case SpecialFn::Eval: {
        // Bounds text that unfolds into further EVAL calls; node() limits the depth of the
        // combined tree separately.
        if (m_evalDepth >= kMaxEvalDepth)
            fail(u"слишком глубокая вложенность EVAL"_s, n.position);
        const Node &a = *n.args[0];
        // The text has to be known now, because the SQL is fixed before a row is read.
        if (!isConstantNode(a, false))
            fail(u"EVAL от неконстантного текста не переводится в SQL"_s, n.position);
        ErrorSink sink;
        Evaluator ev(Expr(n.args[0], QString()), nullptr);
        // The text is computed first, then parsed and translated in place, so EVAL('a' + ' > 1')
        // gives the same SQL as a > 1. Names in it are resolved against the current table levels.
        const Value text = ev.value();
        if (sink.failed() || !text.isText())
            fail(u"параметр EVAL должен быть текстом"_s, n.position);
        Diagnostic d;
        const Expr inner = parse(text.toString(), &d);
        if (!inner.isValid())
            fail(d.message.mid(QStringLiteral("Ошибка в выражении: ").size()), n.position);
        ++m_evalDepth;
        // The deleter frees nothing itself: it holds a copy of inner, which keeps the parsed tree
        // alive for as long as the pointer is used.
        const Frag f = node(std::shared_ptr<const Node>(inner.root(), [inner](const Node *) {}));
        --m_evalDepth;
        return f;
    }
    case SpecialFn::None:
        break;
    }
    fail(u"неизвестная функция "_s + n.name, n.position);
}

// The entry for each operand: counts the depth, settles literals and constants, then passes the
// node to the method for its kind.
Frag Translator::node(const NodePtr &p)
{
    // Trees nested through EVAL add up: their depth in all is bounded.
    struct Level {
        explicit Level(int &d)
            : m_d(d)
        {
            ++m_d;
        }
        // Runs on return and on a thrown failure alike, so the count follows the real nesting.
        ~Level() { --m_d; }
        int &m_d;
    } level(m_depth);
    const Node &n = *p;
    if (m_depth > kMaxNestedDepth)
        fail(u"выражение слишком сложное"_s, n.position);
    // A literal needs no evaluation and skips the Evaluator that fold() would start.
    if (n.kind == NodeKind::Literal)
        return param(n.literal);
    // Tested from the top down, so the largest constant subtree is folded at once: the whole of 2
    // * 3 + 1 becomes one value, not three.
    if (isConstantNode(n, m_inline))
        return fold(p);
    switch (n.kind) {
    case NodeKind::Name:
        return name(n);
    case NodeKind::Binary:
        return binary(n);
    case NodeKind::Call:
        return call(n);
    case NodeKind::Special:
        return special(n);
    case NodeKind::Unary:
    case NodeKind::InList:
    case NodeKind::InSelect:
    case NodeKind::IsNull:
    case NodeKind::Like:
    case NodeKind::Between:
    case NodeKind::Aggregate:
        // Each kind in a function of its own: a level of the descent costs
        // only the frame of its kind, so a deep tree fits the stack.
        return other(n);
    default:
        break;
    }
    fail(u"выражение не переводится в SQL"_s, n.position);
}

Frag Translator::other(const Node &n)
{
    switch (n.kind) {
    case NodeKind::Unary: {
        const Frag a = node(n.args[0]);
        if (n.op == Op::Not) {
            if (a.type != Type::Logical && a.type != Type::Null)
                fail(u"операция NOT не применима к типу "_s + typeName(a.type), n.position);
            return Frag {u"(NOT "_s + a.sql + u')', Type::Logical};
        }
        if (!isNumeric(a.type) && a.type != Type::Null)
            fail(u"операция - не применима к типу "_s + typeName(a.type), n.position);
        // A unary plus leaves its operand unchanged. The brackets around a negation keep two minus
        // signs apart, since -- would start an SQL comment.
        return Frag {n.op == Op::Neg ? u"(-"_s + a.sql + u')' : a.sql, a.type};
    }
    case NodeKind::InList: {
        const Frag x = node(n.args[0]);
        QString s = u"("_s;
        for (std::size_t i = 1; i < n.args.size(); ++i) {
            if (i > 1)
                s += u" OR "_s;
            // The comparisons are joined with OR instead of using SQL's IN, so that text follows
            // the same equality rules as the = operator.
            s += compare(Op::Eq, x, node(n.args[i]), n.position).sql;
        }
        s += u')';
        return Frag {n.negated ? u"(NOT "_s + s + u')' : s, Type::Logical};
    }
    case NodeKind::InSelect: {
        const Frag x = node(n.args[0]);
        QList<Type> types;
        // select() uses this flag for its own clauses and leaves it false. It is put back
        // afterwards, or the rest of a SELECT list after the sub-query could not hold aggregates.
        const bool was = aggregates;
        // With top false the sub-query's ORDER BY is not written; order has no bearing on
        // membership.
        const Frag sub = select(*n.select, false, nullptr, &types);
        aggregates = was;
        if (types.size() != 1)
            fail(u"подзапрос в IN должен давать один столбец"_s, n.position);
        // Checked against the static type of the one result column, which is why select() reports
        // its types.
        if (x.type != Type::Null && typeClass(x.type) != typeClass(types.front()))
            fail(mismatchText(Op::Eq, x.type, types.front()), n.position);
        return Frag {u'(' + x.sql + (n.negated ? u" NOT IN ("_s : u" IN ("_s) + sub.sql + u"))"_s,
            Type::Logical};
    }
    case NodeKind::IsNull: {
        const Frag x = node(n.args[0]);
        return Frag {
            u'(' + x.sql + (n.negated ? u" IS NOT NULL)"_s : u" IS NULL)"_s), Type::Logical};
    }
    case NodeKind::Like: {
        const Frag a = node(n.args[0]);
        const Frag b = node(n.args[1]);
        if ((a.type != Type::Text && a.type != Type::Null)
            || (b.type != Type::Text && b.type != Type::Null))
            fail(mismatchText(Op::Eq, a.type, b.type), n.position);
        // SQLite's built-in LIKE ignores case for ASCII letters only; the function used here
        // follows the text mode instead.
        const QString f =
            (m_mode.russian ? u"fw_like_r("_s : u"fw_like_b("_s) + a.sql + u", "_s + b.sql + u')';
        return Frag {n.negated ? u"(NOT "_s + f + u')' : f, Type::Logical};
    }
    case NodeKind::Between: {
        const Frag x = node(n.args[0]);
        // Both ends are included. The text of x is used twice, while its parameters are bound
        // once.
        const Frag ge = compare(Op::Ge, x, node(n.args[1]), n.position);
        const Frag le = compare(Op::Le, x, node(n.args[2]), n.position);
        const QString s = u'(' + ge.sql + u" AND "_s + le.sql + u')';
        return Frag {n.negated ? u"(NOT "_s + s + u')' : s, Type::Logical};
    }
    case NodeKind::Aggregate: {
        // The flag is raised by select() for the list, HAVING and ORDER BY, and is down in WHERE
        // and GROUP BY.
        if (!aggregates)
            fail(u"функция "_s + n.name + u" допустима только в списке SELECT"_s, n.position);
        if (n.args[0]->kind == NodeKind::Star)
            return Frag {u"count(*)"_s, Type::Number};
        aggregates = false; // no aggregate inside an aggregate
        const Frag a = node(n.args[0]);
        // Setting true outright is right, as the check above let the code through with the flag
        // raised.
        aggregates = true;
        if (n.name == u"COUNT"_s)
            return Frag {u"count("_s + a.sql + u')', Type::Number};
        if (n.name == u"SUM"_s || n.name == u"AVG"_s) {
            if (!isNumeric(a.type) && a.type != Type::Null)
                fail(u"функция "_s + n.name + u" требует числа"_s, n.position);
            // Amounts add up as the core adds them: exactly, by the decimal rule.
            if (n.name == u"AVG"_s)
                return Frag {u"fw_avg("_s + a.sql + u')', Type::Number};
            // A sum of currency stays Currency, while an average is a Number even for currency.
            return Frag {u"fw_sum("_s + a.sql + u')',
                a.type == Type::Currency ? Type::Currency : Type::Number};
        }
        // Without the collation the smallest and largest text would be picked by another order
        // than compare() uses.
        const QString coll = a.type == Type::Text ? u" COLLATE "_s + collation() : QString();
        return Frag {(n.name == u"MIN"_s ? u"min("_s : u"max("_s) + a.sql + coll + u')', a.type};
    }
    default:
        break;
    }
    fail(u"выражение не переводится в SQL"_s, n.position);
}

// Builds a SELECT from its tree. The tables are bound and pushed as a new level first, the clauses
// are translated in the order they are written, and the level is popped at the end. The flag
// aggregates is raised and lowered on the way to say where an aggregate may stand. names and types
// may be null and receive the result columns.
Frag Translator::select(const SelectAst &s, bool top, QStringList *names, QList<Type> *types)
{
    QList<BoundTable> tables;
    for (const FromItem &f : s.from) {
        BoundTable t = bindTable(f.table, f.alias, f.position);
        // The check is on aliases: one table may appear twice if its aliases differ, but two equal
        // aliases would make its columns impossible to tell apart.
        for (const BoundTable &o : tables)
            if (foldRussian(o.alias) == foldRussian(t.alias))
                fail(u"таблица "_s + t.alias + u" названа дважды"_s, f.position);
        tables.append(std::move(t));
    }
    pushLevel(tables);
    QStringList cols;
    QList<Type> colTypes;
    QStringList parts;
    auto addColumn = [&](const QString &sql, QString colName, Type t) {
        // Result names are made unique regardless of case: a second name becomes name_2, a third
        // name_3. The three lists grow together, so one index fits them all, as byColumnNumber()
        // below relies on.
        QString unique = colName;
        for (int k = 2; cols.contains(unique, Qt::CaseInsensitive); ++k)
            unique = colName + u'_' + QString::number(k);
        cols << unique;
        colTypes << t;
        parts << sql + u" AS "_s + quote(unique);
    };
    aggregates = true;
    int expNo = 0;
    for (const SelectItem &item : s.items) {
        // An item without an expression is a star, for all tables or for the one named before it.
        // It is spelled out column by column from the schema, so the result does not depend on
        // SQLite's own expansion.
        if (!item.expr) {
            bool any = false;
            for (const BoundTable &t : tables) {
                if (!item.starAlias.isEmpty() && foldRussian(t.alias) != foldRussian(item.starAlias)
                    && foldRussian(t.table) != foldRussian(item.starAlias))
                    continue;
                any = true;
                for (const Column &c : t.columns)
                    addColumn(quote(t.alias) + u'.' + quote(c.name), c.name, c.type);
            }
            if (!any)
                fail(u"неизвестная таблица "_s + item.starAlias, item.position);
            continue;
        }
        const Frag f = node(item.expr);
        QString colName = item.as;
        if (colName.isEmpty()) {
            if (item.expr->kind == NodeKind::Name) {
                // the column's own spelling
                const QString sql = f.sql;
                // Takes the last quoted part of "t"."ab": the "." is found at 2, the name starts
                // at 5 and is 8 - 2 - 4 = 2 characters long, giving ab. A variable yields ?1
                // without such a mark and keeps the name as written in the query.
                const qsizetype dot = sql.lastIndexOf(u"\".\""_s);
                colName = dot >= 0
                    ? sql.mid(dot + 3, sql.size() - dot - 4).replace(u"\"\""_s, u"\""_s)
                    : item.expr->name;
            } else {
                // Only unnamed expressions are counted, so the first is Exp_1 wherever it stands
                // in the list.
                colName = u"Exp_"_s + QString::number(++expNo);
            }
        }
        addColumn(f.sql, colName, f.type);
    }
    // Lowered before WHERE is translated: SQL filters rows before it groups them, so an aggregate
    // there is refused.
    aggregates = false;
    QString sql = u"SELECT "_s + (s.distinct ? u"DISTINCT "_s : QString()) + parts.join(u", "_s)
        + u" FROM "_s;
    QStringList from;
    // AS is left out when the alias equals the table name, because the columns are then already
    // qualified correctly.
    for (const BoundTable &t : tables)
        from << quote(t.table) + (t.alias != t.table ? u" AS "_s + quote(t.alias) : QString());
    sql += from.join(u", "_s);
    QStringList where;
    if (s.where) {
        const Frag w = node(s.where);
        if (w.type != Type::Logical && w.type != Type::Null)
            fail(u"условие WHERE должно быть логическим"_s, s.where->position);
        where << w.sql;
    }
    // Each table of the join gets its own test, so a marked row in one of them removes the joined
    // row.
    if (m_hideDeleted)
        for (const BoundTable &t : tables)
            where << u"NOT "_s + quote(t.alias) + u'.'
                    + quote(m_schema.deletionMarkColumn(t.table));
    if (!where.isEmpty())
        sql += u" WHERE "_s + where.join(u" AND "_s);
    // Handles a GROUP BY or ORDER BY term that points at a result column, by its place or by its
    // AS name, and returns true. On false the caller translates the term as an ordinary
    // expression.
    auto byColumnNumber = [&](const NodePtr &e, QString *out) {
        if (e->kind == NodeKind::Literal && e->literal.isNumber()) {
            const double k = e->literal.toDouble();
            // The number must be whole and within 1 to the count of columns. It is replaced by the
            // column's name, since as a bound parameter it would be a constant and order nothing.
            if (k != double(qint64(k)) || k < 1 || k > cols.size())
                fail(u"неверный номер столбца"_s, e->position);
            const int i = int(k) - 1;
            *out = quote(cols[i])
                + (colTypes[i] == Type::Text ? u" COLLATE "_s + collation() : QString());
            return true;
        }
        if (e->kind == NodeKind::Name && e->alias.isEmpty()) {
            // a result column named with AS
            for (int i = 0; i < cols.size(); ++i) {
                if (foldRussian(cols[i]) != foldRussian(e->name)
                    || s.items.size() <= std::size_t(i))
                    continue;
                // A table column of the same name takes precedence over the result name; the break
                // then leaves the term to node().
                bool isColumn = false;
                for (const BoundTable &t : tables)
                    for (const Column &c : t.columns)
                        isColumn = isColumn || foldRussian(c.name) == foldRussian(e->name);
                if (isColumn)
                    break;
                *out = quote(cols[i])
                    + (colTypes[i] == Type::Text ? u" COLLATE "_s + collation() : QString());
                return true;
            }
        }
        return false;
    };
    if (!s.groupBy.empty()) {
        QStringList g;
        for (const NodePtr &e : s.groupBy) {
            QString part;
            if (!byColumnNumber(e, &part))
                part = node(e).sql;
            g << part;
        }
        sql += u" GROUP BY "_s + g.join(u", "_s);
        if (s.having) {
            // HAVING works on finished groups, so aggregates are allowed again, for this clause
            // alone.
            aggregates = true;
            const Frag h = node(s.having);
            aggregates = false;
            sql += u" HAVING "_s + h.sql;
        }
    }
    if (top && !s.orderBy.empty()) {
        QStringList o;
        aggregates = true;
        for (const OrderItem &item : s.orderBy) {
            QString part;
            if (!byColumnNumber(item.expr, &part)) {
                const Frag f = node(item.expr);
                // Text is sorted by the collation of the text mode, so the order agrees with what
                // < and > say in a condition.
                part = f.sql + (f.type == Type::Text ? u" COLLATE "_s + collation() : QString());
            }
            o << part + (item.desc ? u" DESC"_s : QString());
        }
        aggregates = false;
        sql += u" ORDER BY "_s + o.join(u", "_s);
    }
    // Popped after ORDER BY, since its terms may still name columns of these tables.
    popLevel();
    if (names)
        *names = cols;
    if (types)
        *types = colTypes;
    // A whole SELECT has no single value type; callers take the column types from the types
    // argument.
    return Frag {sql, Type::Unknown};
}

// Translates a single expression, such as a filter or an index key, against the given tables. It
// differs from translateStatement() in taking a parsed tree and giving back a fragment, not a full
// statement.
bool translate(const Expr &expr, const Schema &schema, const QList<TableRef> &tables, Sql *out,
    Diagnostic *diag, const TranslateOptions &options)
{
    if (!expr.isValid()) {
        if (diag)
            *diag = Diagnostic {exprError(u"пустое выражение"_s), 0};
        return false;
    }
    try {
        Translator tr(schema, options.variables, options.hideDeleted, options.forIndex);
        QList<BoundTable> level;
        for (const TableRef &t : tables)
            level.append(tr.bindTable(t.table, t.alias, 0));
        // The tables form one level, so for an unqualified name the first table that has it wins.
        tr.pushLevel(level);
        const Frag f =
            tr.node(std::shared_ptr<const Node>(expr.root(), [e = expr](const Node *) {}));
        // Filled only after the translation has succeeded; on failure the caller's Sql keeps its
        // old content.
        if (out) {
            out->text = f.sql;
            out->type = f.type;
            out->params = tr.takeParams();
        }
        return true;
    } catch (const TranslateFailure &f) {
        if (diag)
            *diag = Diagnostic {exprErrorAt(f.message, f.position), f.position};
    }
    return false;
}

} // namespace engine::expr
