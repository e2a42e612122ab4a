/*
 * Turns expression text given as arguments into callables that the array and settings routines of
 * core run over their data. Cell text is rewritten by withCellReferences, parsed and bound to a
 * CellState, which gets the current value and row before each evaluation. The settings routines
 * hand core a lambda instead, and MAXPOLE walks an engine cursor itself. core::fail may return, so
 * the code after it goes on with an empty, false or zero result.
 */
#include "engine/arrayexpr.h"

#include "core/array.h"
#include "core/arrays.h"
#include "core/defsections.h"
#include "core/error.h"
#include "core/settingsstore.h"
#include "core/settingstext.h"
#include "engine/cursor.h"
#include "engine/expr/expr.h"
#include "engine/query.h"
#include "engine/session.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace engine {

namespace {

const QString kCellName = u"fw_cell_"_s;
const QString kParamName = u"fw_param_name"_s;

bool isAliasM(const QString &alias)
{
    return alias.isEmpty() || alias.compare(u"M"_s, Qt::CaseInsensitive) == 0;
}

// m.v, m.i and the cells of the current row.
class CellScope : public expr::Scope
{
public:
    explicit CellScope(core::ArrayRef array)
        : m_array(std::move(array))
    {
    }

    // A slot is 0 for the value, 1 for the row and 1000 plus the column for a cell, so "*[3]",
    // rewritten to m.fw_cell_3, gets slot 1003. -1 means the name is not known here.
    int find(const QString &alias, const QString &name) const override
    {
        if (!isAliasM(alias))
            return -1;
        if (name.compare(u"v"_s, Qt::CaseInsensitive) == 0)
            return 0;
        if (name.compare(u"i"_s, Qt::CaseInsensitive) == 0)
            return 1;
        if (name.startsWith(kCellName, Qt::CaseInsensitive)) {
            bool ok = false;
            const int column = name.mid(kCellName.size()).toInt(&ok);
            if (ok && column > 0)
                return 1000 + column;
        }
        return -1;
    }

    core::Value value(int slot) const override
    {
        if (slot == 0)
            return current;
        if (slot == 1)
            return row;
        // The cell is checked here and not in find, because the row is known only at evaluation.
        const int column = slot - 1000;
        if (m_array && m_array->validCell(row, column))
            return m_array->at(row, column);
        core::fail(u"Индекс массива вне допустимого диапазона"_s);
        return core::Value();
    }

    core::Value current;
    int row = 0;

private:
    core::ArrayRef m_array;
};

// The name of a settings line.
class NameScope : public expr::Scope
{
public:
    int find(const QString &alias, const QString &name) const override
    {
        return isAliasM(alias) && name.compare(kParamName, Qt::CaseInsensitive) == 0 ? 0 : -1;
    }
    core::Value value(int) const override { return lineName; }

    QString lineName;
};

// "*[n]" outside quoted text becomes a reference to column n of the row.
QString withCellReferences(const QString &text)
{
    QString out;
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        // The whole reference is consumed at its star, before its '[' could open bracket-quoted
        // text: "m.v+*[2]" becomes "m.v+m.fw_cell_2". In "*[a]" the star is copied and "[a]" then
        // passes as quoted text.
        if (c == u'*' && i + 1 < text.size() && text.at(i + 1) == u'[') {
            qsizetype j = i + 2;
            while (j < text.size() && text.at(j).isDigit())
                ++j;
            if (j > i + 2 && j < text.size() && text.at(j) == u']') {
                out += u"m."_s + kCellName + text.mid(i + 2, j - i - 2);
                i = j;
                continue;
            }
        }
        if (c == u'\'' || c == u'"')
            quote = c;
        else if (c == u'[')
            quote = u']';
        out += c;
    }
    return out;
}

// On a parse error the message is raised and the invalid expression still returned, so callers
// test isValid() before use.
expr::Expr parsed(const QString &text)
{
    expr::Diagnostic diag;
    expr::Expr e = expr::parse(text, &diag);
    if (!e.isValid())
        core::fail(diag.message);
    return e;
}

// chain points at cells and vars, and the evaluator at chain, so a CellState must stay at one
// address. Member order matters: chain is built after the scopes it refers to, and the evaluator
// is destroyed first.
struct CellState {
    explicit CellState(const core::ArrayRef &array)
        : cells(array)
        , chain(&cells, &vars)
    {
    }

    CellScope cells;
    expr::VarsScope vars;
    expr::ChainScope chain;
    std::unique_ptr<expr::Evaluator> evaluator;
};

core::ArrayRef targetOf(const core::Args &args)
{
    const core::ArrayRef a = core::arrayOf(args.value(0));
    if (!a)
        core::fail(u"Массив не задан"_s);
    return a;
}

// A column that is not numeric gives column 1; a fraction is cut off, 2.7 to 2.
int columnOf(const core::Args &args)
{
    return args.value(1).isNumeric() ? int(args[1].toDouble()) : 1;
}

core::CellExpression expressionArg(const core::Args &args, int i, const core::ArrayRef &array)
{
    if (!args.value(i).isText())
        return {};
    return cellExpression(args[i].toString(), array);
}

// Values of unlike kinds give false both ways round, so MAXPOLE then keeps the value it has. A
// date and a date with time do compare.
bool greater(const core::Value &a, const core::Value &b)
{
    if (a.isNumeric() && b.isNumeric())
        return a.toDouble() > b.toDouble();
    if (a.isText() && b.isText())
        return a.toString().compare(b.toString()) > 0;
    if ((a.isDate() || a.isDateTime()) && (b.isDate() || b.isDateTime()))
        return a.toDateTime() > b.toDateTime();
    if (a.isLogical() && b.isLogical())
        return a.toBool() && !b.toBool();
    return false;
}

} // namespace

core::CellExpression cellExpression(const QString &text, const core::ArrayRef &array)
{
    if (text.trimmed().isEmpty())
        return {};
    const expr::Expr e = parsed(withCellReferences(text));
    if (!e.isValid())
        return {};
    // The returned callable owns the state, which keeps the scopes, the evaluator and the array
    // reference alive after this function ends. Copies of the callable share one state, so value
    // and row are both set before each evaluation.
    auto state = std::make_shared<CellState>(array);
    state->evaluator = std::make_unique<expr::Evaluator>(e, &state->chain);
    return [state](const core::Value &current, int row) {
        state->cells.current = current;
        state->cells.row = row;
        return state->evaluator->value();
    };
}

void REPLCOL(const core::Args &args)
{
    FW_FRAME("REPLCOL");
    const core::ArrayRef array = targetOf(args);
    if (!array)
        return;
    std::vector<core::CellExpression> expressions;
    // Arguments 2 to 5 hold up to four expressions. A blank or unparsable one is left out and the
    // later ones move up.
    for (int i = 2; i < std::min(args.size(), 6); ++i) {
        if (core::CellExpression e = expressionArg(args, i, array))
            expressions.push_back(std::move(e));
    }
    core::aREPLCOL(array, columnOf(args), expressions);
}

void aREPLCOL(const core::Args &args) { REPLCOL(args); }

core::Value SUMCOL(const core::Args &args)
{
    FW_FRAME("SUMCOL");
    const core::ArrayRef array = targetOf(args);
    if (!array)
        return core::Value();
    core::SumColumn how;
    how.sum = expressionArg(args, 2, array);
    how.filter = expressionArg(args, 3, array);
    if (args.size() >= 5)
        how.start = args[4];
    how.separator = args.value(5).toString();
    return core::aSUMCOL(array, columnOf(args), how);
}

core::Value aSUMCOL(const core::Args &args) { return SUMCOL(args); }

core::Value SetGetStringValue(const core::Args &args)
{
    const auto evaluate = [](const QString &expression, const QString &name) -> core::Value {
        QString text = expression;
        // The placeholder becomes a name that NameScope answers, so the line's name enters as a
        // value and quotes or operators in it cannot change the expression.
        text.replace(u"%ИмяПараметра%"_s, u"m."_s + kParamName);
        const expr::Expr e = parsed(text);
        if (!e.isValid())
            return core::Value();
        NameScope names;
        names.lineName = name;
        expr::VarsScope vars;
        expr::ChainScope chain(&names, &vars);
        return expr::evaluate(e, &chain);
    };
    return core::SetGetStringValue(args, evaluate);
}

core::Value SetGetPropFILE(const core::Args &args)
{
    const auto condition = [](const QString &text) {
        const expr::Expr e = parsed(text);
        if (!e.isValid())
            return false;
        expr::VarsScope vars;
        expr::Evaluator evaluator(e, &vars);
        return evaluator.test();
    };
    return core::SetGetPropFILE(args, condition);
}

core::Value FileSectionToMass(const core::Args &args)
{
    const auto resolve = [](const QString &name) -> core::SectionCallback {
        const expr::Function *f = expr::functions().find(name);
        if (!f) {
            core::fail(u"Не найдена процедура "_s + name);
            return {};
        }
        const auto call = f->call;
        return [call](const QString &text, const QString &lineName, const core::Value &value,
                   const QString &comment) {
            const core::Value answer = call(core::Args {text, lineName, value, comment});
            // Only a logical true counts; a number or text answer is taken as false.
            return answer.isLogical() && answer.toBool();
        };
    };
    return core::FileSectionToMass(args, resolve);
}

core::Value MAXPOLE(const core::Args &args)
{
    FW_FRAME("MAXPOLE");
    const expr::Expr e = parsed(args.value(0).toString());
    if (!e.isValid())
        return 0;
    Session &session = currentSession();
    // The guards are undone in reverse order: position first restores the worked table, then
    // selected returns to the area current before the alias was chosen. This happens on the early
    // returns too.
    const AreaGuard selected(session);
    const QString alias = args.value(2).isText() ? args[2].toString().trimmed() : QString();
    if (!alias.isEmpty() && !session.select(alias)) {
        core::fail(u"Псевдоним не найден "_s + alias);
        return 0;
    }
    Cursor *c = session.current();
    if (!c || c->fieldCount() == 0)
        return 0;
    const AreaGuard position(session); // record and order of the table worked on
    core::Value wanted = args.value(1);
    // The default key has to be read before the seek moves the record; an empty value counts as
    // one not passed.
    if (!args.has(1) || wanted.isEmpty())
        wanted = c->value(0);
    if (!c->setOrder(c->table().field(0).name) || !c->seek(wanted, true))
        return 0;
    CursorScope fields(*c);
    expr::VarsScope vars;
    expr::ChainScope scope(&fields, &vars);
    expr::Evaluator evaluator(e, &scope);
    core::Value best;
    // The order set above keeps equal keys together, so the scan can end at the first record with
    // another key. Values 3, 7 and 5 leave 7 in best.
    for (; !c->eof() && core::keyEquals(c->value(0), wanted); c->skip(1)) {
        const core::Value v = evaluator.value();
        if (best.isNull() || greater(v, best))
            best = v;
    }
    return best.isNull() ? core::Value(0) : best;
}

} // namespace engine
