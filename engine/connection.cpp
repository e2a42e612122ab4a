#include "engine/connection.h"

#include "engine/collation.h"
#include "engine/expr/expr.h"
#include "engine/sqlitehandle.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace engine {

sql::DbHandle openConnection(
    const QString &path, bool readOnly, bool create, int busyMs, QString *error)
{
    sqlite3 *raw = nullptr;
    // One thread uses each connection: no locking inside SQLite.
    int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    if (create)
        flags |= SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr);
    sql::DbHandle db(raw);
    if (rc != SQLITE_OK) {
        if (error)
            *error = u"Не удалось открыть базу данных "_s + path + u": "_s
                + (db ? sql::errorText(db.get()) : QString());
        return {};
    }
    sqlite3_busy_timeout(db.get(), busyMs);
    sqlite3_extended_result_codes(db.get(), 1);
    registerCollation(db.get());
    expr::registerSqlFunctions(db.get());
    sql::exec(db.get(), u"PRAGMA synchronous=NORMAL"_s);
    return db;
}

} // namespace engine
