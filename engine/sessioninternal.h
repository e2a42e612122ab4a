#pragma once

// Private to the engine: a session's connection and its SQL entries, for the
// engine's own classes (cursors, statements, the container's creation).
// Nothing outside engine/ includes this header; the program runs statements
// of its own language through engine::runStatement (engine/query.h).

#include "engine/session.h"
#include "engine/sqlitehandle.h"

struct sqlite3;

namespace engine {

class SessionAccess
{
public:
    static sqlite3 *handle(const Session &s) { return s.m_db.get(); }
    // A statement of the text, kept for the session's connection once the
    // caller is done with it (the next one of the same text is not prepared).
    static sql::Stmt statement(const Session &s, const QString &sqlText)
    {
        return s.m_shelf ? sql::Stmt(s.m_shelf, sqlText) : sql::Stmt(s.m_db.get(), sqlText);
    }
    // A statement of the session's cache, reset before use.
    static sql::Stmt &prepared(Session &s, const QString &sqlText) { return s.prepared(sqlText); }
    // Lets go of the running reads of every cursor (before a write).
    static void beforeWrite(Session &s) { s.beforeWrite(); }
    // Moves on when another connection has written to the file.
    static qint64 dataVersion(Session &s) { return s.dataVersion(); }
    // Why the file refuses writes (its folder, damage), else "".
    static QString fileRefusal(const Session &s) { return s.fileRefusal(); }
    // Stamps the date of the last change of a table.
    static void noteWrite(Session &s, const QString &table) { s.noteWrite(table); }

    // See Session::openQuery and Session::execute: SQLite SQL as the
    // statement translator writes it, every literal bound from params.
    static Cursor *openQuery(Session &s, const QString &alias, const QString &sqlText,
        const std::vector<core::Value> &params, int area = 0,
        const std::vector<std::optional<FieldType>> &types = {})
    {
        return s.openQuery(alias, sqlText, params, area, types);
    }
    static qint64 execute(Session &s, const QString &sqlText,
        const std::vector<core::Value> &params, const QString &onlyTable = {})
    {
        return s.execute(sqlText, params, onlyTable);
    }
    // The last openQuery or execute failed while its statement ran (a
    // function of the language raised, a read failed), not in its text.
    static bool stepFailed(const Session &s) { return s.m_stepFailed; }
};

} // namespace engine
