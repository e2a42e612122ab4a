/*
 * Joins the expression module to the cursors of a session. SessionSchema answers questions about
 * names while text is translated to SQL; CursorScope gives the values when an expression is
 * evaluated on a row instead. A filter tries the SQL way first and falls back to the row test,
 * while a statement has only the SQL way and runs through SessionAccess. The stack of rows at hand
 * lets nested evaluations find the cursor being read.
 */
#include "engine/query.h"

#include "engine/expr/statement.h"
#include "engine/session.h"
#include "engine/sessioninternal.h"

#include "core/error.h"

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace engine {

expr::Type exprType(FieldType t)
{
    switch (t) {
    case FieldType::Integer:
    case FieldType::Number:
        return expr::Type::Number;
    case FieldType::Currency:
        return expr::Type::Currency;
    case FieldType::Text:
    case FieldType::Memo:
        return expr::Type::Text;
    case FieldType::Date:
        return expr::Type::Date;
    case FieldType::DateTime:
        return expr::Type::DateTime;
    case FieldType::Logical:
        return expr::Type::Logical;
    }
    return expr::Type::Unknown;
}

namespace {

// The schema's tables win over temporary cursors of the same name. An area that is not temporary
// is passed over, so its alias alone does not resolve here. The pointer belongs to the schema or
// the cursor; null means the name is unknown.
const TableDef *findTable(const Session &s, const QString &name)
{
    if (const TableDef *t = s.schema().table(name))
        return t;
    if (WorkArea *w = s.area(name); w && w->cursor->isTemporary())
        return &w->cursor->table();
    // A copy by its own name (q_1), as translated SQL names it.
    for (int n : s.areaNumbers())
        if (WorkArea *w = s.area(n);
            w->cursor->isTemporary() && foldName(w->cursor->tableName()) == foldName(name))
            return &w->cursor->table();
    return nullptr;
}

} // namespace

QString SessionSchema::tableName(const QString &name) const
{
    const TableDef *t = findTable(m_session, name);
    return t ? t->name() : QString();
}

QList<expr::Column> SessionSchema::columns(const QString &table) const
{
    QList<expr::Column> out;
    // Integer and Number both become Type::Number, so the last flag is what still tells them
    // apart: it is false for an Integer.
    if (const TableDef *t = findTable(m_session, table))
        for (const Field &f : t->fields())
            out.append(expr::Column {f.name, exprType(f.type),
                f.type == FieldType::Number || f.type == FieldType::Currency});
    return out;
}

QString SessionSchema::deletionMarkColumn(const QString &) const { return u"__del"_s; }

QString SessionSchema::recnoColumn(const QString &) const { return u"rowid"_s; }

QString SessionSchema::keyColumn(const QString &table) const
{
    const TableDef *t = findTable(m_session, table);
    return t && t->fieldCount() > 0 ? t->keyField().name : QString();
}

// The alias may be the work area's alias or the table's own name, both case-blind. A cursor that
// is in no area matches no alias and gives -1; without an alias the field is looked up directly.
int CursorScope::find(const QString &alias, const QString &name) const
{
    if (!alias.isEmpty()) {
        const int area = m_cursor.session().areaOf(&m_cursor);
        WorkArea *w = area ? m_cursor.session().area(area) : nullptr;
        if (!w
            || (foldName(w->alias) != foldName(alias)
                && foldName(m_cursor.tableName()) != foldName(alias)))
            return -1;
    }
    return m_cursor.fieldIndex(name);
}

expr::Value CursorScope::value(int slot) const
{
    // With a given row the cursor's current record is not touched, and a slot outside the row's
    // values gives an empty value.
    if (m_row)
        return slot >= 0 && slot < int(m_row->values.size()) ? m_row->values[std::size_t(slot)]
                                                             : expr::Value();
    return m_cursor.value(slot);
}

double CursorScope::recno(const QString &) const
{
    // A filter tests rows that are not the current one.
    return double(m_row ? m_cursor.recNoOf(m_row->key) : m_cursor.recNo());
}

bool CursorScope::deleted(const QString &) const
{
    return m_row ? m_row->deleted : m_cursor.isDeleted();
}

bool setFilter(Cursor &c, const QString &condition, QString *error)
{
    // Blank text counts as success, and *error is left as it was.
    if (condition.trimmed().isEmpty()) {
        c.clearFilter();
        return true;
    }
    expr::Diagnostic diag;
    const expr::Expr e = expr::parse(condition, &diag);
    if (!e.isValid()) {
        if (error)
            *error = diag.message;
        return false;
    }
    static const expr::VarsScope vars;
    const SessionSchema schema(c.session());
    expr::Sql out;
    expr::TranslateOptions opts;
    opts.variables = &vars;
    // A failed translation is no error for the caller: its message stays in diag and the row test
    // below takes over. Only a parse failure reaches *error.
    if (expr::translate(e, schema, {expr::TableRef {c.tableName(), {}}}, &out, &diag, opts)) {
        c.setFilterSql(out.text, std::move(out.params));
        return true;
    }
    // No SQL form: every row is tested here.
    struct State {
        // The order of these members matters: chain is given the address of rowScope, and eval
        // that of chain. The object must therefore stay where it was built, which the shared
        // pointer ensures; vars is static because the filter outlives this call.
        CursorScope rowScope;
        expr::ChainScope chain;
        expr::Evaluator eval;
        State(const Cursor &cur, expr::Expr ex)
            : rowScope(cur)
            , chain(&rowScope, &vars)
            , eval(std::move(ex), &chain)
        {
        }
    };
    auto state = std::make_shared<State>(c, e);
    // The captured pointer keeps the state alive as long as the filter does. The scope refers to
    // the cursor itself, so the filter must not outlive that cursor.
    c.setFilterPredicate([state](const Cursor &, const RowData &row) {
        state->rowScope.setRow(&row);
        const bool ok = state->eval.test();
        // The row is lent for one test only; without it the scope reads the cursor's current
        // record again.
        state->rowScope.setRow(nullptr);
        return ok;
    });
    return true;
}

namespace {
std::vector<const Cursor *> &rowsAtHand()
{
    // One stack for all sessions; it holds plain pointers and owns no cursor.
    static std::vector<const Cursor *> rows;
    return rows;
}
} // namespace

RowAtHand::RowAtHand(const Cursor &c) { rowsAtHand().push_back(&c); }

// Removes the last entry, whichever it is, so these objects must end in the reverse order of their
// making, as locals do.
RowAtHand::~RowAtHand() { rowsAtHand().pop_back(); }

const Cursor *RowAtHand::of(const QString &table)
{
    const auto &rows = rowsAtHand();
    // Searched from the end: if an evaluation on one cursor starts another on a second cursor over
    // the same table, the second is found until it finishes.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        // Mostly the very name: compared as it is before case-blind.
        const QString &name = (*it)->tableName();
        if (name == table || name.compare(table, Qt::CaseInsensitive) == 0)
            return *it;
    }
    return nullptr;
}

core::Value evaluateOn(const Cursor &c, const QString &expression)
{
    static const expr::VarsScope vars;
    const RowAtHand atHand(c);
    const CursorScope row(c);
    const expr::ChainScope chain(&row, &vars);
    return expr::evaluate(expression, &chain);
}

namespace {

// A statement that failed while it ran is raised here, once, after SQLite
// has let go of it; true when the user asks to run it again.
bool raisedRunError(const Session &s, RunResult &r)
{
    // A failure outside the step is not raised; the caller gets it in r.error with reported still
    // false.
    if (!SessionAccess::stepFailed(s))
        return false;
    r.reported = true;
    return core::raise(r.error) == core::ErrorChoice::Retry;
}

} // namespace

RunResult runStatement(Session &s, const QString &text)
{
    RunResult r;
    static const expr::VarsScope vars;
    const SessionSchema schema(s);
    expr::Statement st;
    expr::Diagnostic diag;
    expr::StatementOptions opts;
    opts.hideDeleted = s.settings().deletedHidden;
    opts.variables = &vars;
    if (!expr::translateStatement(text, schema, &st, &diag, opts)) {
        r.error = diag.message;
        return r;
    }
    if (st.kind == expr::Statement::Kind::Select) {
        const QString alias = st.intoCursor.isEmpty() ? u"Query"_s : st.intoCursor;
        // One entry per result column, in order; a type with no counterpart keeps its place as
        // nullopt. Text becomes Memo because an expression type carries no width.
        std::vector<std::optional<FieldType>> types;
        for (const expr::Type t : st.columnTypes) {
            switch (t) {
            case expr::Type::Number:
                types.emplace_back(FieldType::Number);
                break;
            case expr::Type::Currency:
                types.emplace_back(FieldType::Currency);
                break;
            case expr::Type::Text:
                types.emplace_back(FieldType::Memo);
                break;
            case expr::Type::Date:
                types.emplace_back(FieldType::Date);
                break;
            case expr::Type::DateTime:
                types.emplace_back(FieldType::DateTime);
                break;
            case expr::Type::Logical:
                types.emplace_back(FieldType::Logical);
                break;
            default:
                types.emplace_back(std::nullopt);
                break;
            }
        }
        // Each pass runs the whole query again and goes on only after Retry. The error text is
        // stored first, as raisedRunError raises what r.error holds.
        while (!(r.cursor = SessionAccess::openQuery(s, alias, st.sql, st.params, 0, types))) {
            r.error = s.errorText();
            if (!raisedRunError(s, r))
                return r;
        }
        r.rows = r.cursor->count();
        r.cursor->goTop();
        r.ok = true;
        return r;
    }
    // Only a negative count means failure; 0 is a statement that changed nothing. The count is set
    // back to 0 so that a failed result never carries the negative value.
    while ((r.rows = SessionAccess::execute(s, st.sql, st.params, st.table)) < 0) {
        r.error = s.errorText();
        r.rows = 0;
        if (!raisedRunError(s, r))
            return r;
    }
    r.ok = true;
    return r;
}

} // namespace engine
