#pragma once

#include "engine/cursor.h"
#include "engine/expr/expr.h"

#include <QString>

namespace engine {

class Session;

// The tables of a session as the expression module sees them: the tables of
// the container and the private query copies by their aliases.
class SessionSchema : public expr::Schema
{
public:
    explicit SessionSchema(const Session &s)
        : m_session(s)
    {
    }
    QString tableName(const QString &name) const override;
    QList<expr::Column> columns(const QString &table) const override;
    QString deletionMarkColumn(const QString &table) const override;
    QString recnoColumn(const QString &table) const override;
    QString keyColumn(const QString &table) const override;

private:
    const Session &m_session;
};

expr::Type exprType(FieldType t);

// The fields of a cursor's row as names of an expression (the current row,
// or a given one); RECNO() and DELETED() of that row.
class CursorScope : public expr::Scope
{
public:
    explicit CursorScope(const Cursor &c, const RowData *row = nullptr)
        : m_cursor(c)
        , m_row(row)
    {
    }
    void setRow(const RowData *row) { m_row = row; }
    int find(const QString &alias, const QString &name) const override;
    expr::Value value(int slot) const override;
    double recno(const QString &alias) const override;
    bool deleted(const QString &alias) const override;

private:
    const Cursor &m_cursor;
    const RowData *m_row;
};

// Filters a cursor by a condition of the language: in SQL when the condition
// has an SQL form, else evaluated on every row. Empty text clears the filter.
// False with the message in *error when the condition does not parse.
bool setFilter(Cursor &c, const QString &condition, QString *error = nullptr);

// The value of an expression on the current row of a cursor (fields first,
// then the public variables). Meanwhile that row is the row at hand of the
// cursor's table.
core::Value evaluateOn(const Cursor &c, const QString &expression);

// The row at hand: the cursor whose current row an evaluation is reading,
// innermost first. Functions that render the current row of a table (the
// display texts) read it from here before the table's own cursor.
class RowAtHand
{
public:
    explicit RowAtHand(const Cursor &c);
    ~RowAtHand();
    RowAtHand(const RowAtHand &) = delete;
    RowAtHand &operator=(const RowAtHand &) = delete;
    // The innermost cursor over the table (case-blind), or null.
    static const Cursor *of(const QString &table);
};

// The result of one statement.
struct RunResult {
    bool ok = false;
    qint64 rows = 0; // rows selected into the cursor, or changed
    Cursor *cursor = nullptr; // SELECT: the private cursor with the rows
    QString error; // the engine's message
    // The error was raised already (it happened while the statement ran):
    // the caller shows nothing more.
    bool reported = false;
};

// Runs one statement of the language (SELECT [INTO CURSOR], UPDATE, DELETE)
// in a session. Literals are bound, names checked against the schema, one
// statement only, and nothing but the named table changes. A SELECT without
// INTO goes into the private cursor "Query". A failure while the statement
// runs (a function of the language that raised, a read that failed) is
// raised here after the step, Abort, Retry (the statement runs again) and
// Ignore as everywhere; a failure of the text is only returned.
RunResult runStatement(Session &s, const QString &text);

} // namespace engine
