#include "engine/database.h"

#include "engine/connection.h"
#include "engine/session.h"
#include "engine/sessioninternal.h"
#include "engine/sqlitehandle.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace engine {

namespace {

QString fieldDdl(const Field &f)
{
    QString type;
    QString def;
    switch (f.type) {
    case FieldType::Integer:
    case FieldType::Logical:
        type = u"INTEGER"_s;
        def = u"0"_s;
        break;
    case FieldType::Number:
    case FieldType::Currency:
        type = u"REAL"_s;
        def = u"0"_s;
        break;
    case FieldType::Text:
    case FieldType::Memo:
    case FieldType::Date:
    case FieldType::DateTime:
        type = u"TEXT"_s;
        def = u"''"_s;
        break;
    }
    return sql::quoted(f.name) + u' ' + type + u" DEFAULT "_s + def;
}

QString typeName(FieldType t) { return Field {QString(), t, 0, 0}.typeLetter(); }

bool createTableIn(sqlite3 *db, const TableDef &t, QString *error)
{
    if (t.fieldCount() == 0 || t.keyField().type != FieldType::Integer) {
        *error = u"Первое поле таблицы "_s + t.name() + u" должно быть целым ключом"_s;
        return false;
    }
    QStringList cols;
    cols << sql::quoted(t.keyField().name) + u" INTEGER PRIMARY KEY AUTOINCREMENT"_s;
    for (int i = 1; i < t.fieldCount(); ++i)
        cols << fieldDdl(t.field(i));
    cols << u"__del INTEGER NOT NULL DEFAULT 0"_s << u"__ver INTEGER NOT NULL DEFAULT 1"_s;
    const QString q = sql::quoted(t.name());
    QString ddl = u"CREATE TABLE "_s + q + u" ("_s + cols.join(u", "_s) + u");"_s;
    // Every change of a row moves its version on, whoever writes it.
    ddl += u"CREATE TRIGGER "_s + sql::quoted(t.name() + u"__ver"_s) + u" AFTER UPDATE ON "_s + q
        + u" WHEN NEW.__ver = OLD.__ver BEGIN UPDATE "_s + q
        + u" SET __ver = OLD.__ver + 1 WHERE rowid = NEW.rowid; END;"_s;
    if (!sql::exec(db, ddl, error))
        return false;
    sql::Stmt seq(db, u"INSERT INTO sqlite_sequence(name, seq) VALUES (?, 0)"_s);
    seq.bindText(1, t.name());
    sql::Stmt meta(db, u"INSERT INTO __tables(name, codepage, updated) VALUES (?, ?, '')"_s);
    meta.bindText(1, t.name());
    meta.bindInt(2, t.codePage());
    if (!seq.exec() || !meta.exec()) {
        *error = sql::errorText(db);
        return false;
    }
    sql::Stmt fld(
        db, u"INSERT INTO __fields(tbl, pos, name, type, width, decimals) VALUES (?,?,?,?,?,?)"_s);
    for (int i = 0; i < t.fieldCount(); ++i) {
        const Field &f = t.field(i);
        fld.bindText(1, t.name());
        fld.bindInt(2, i);
        fld.bindText(3, f.name);
        fld.bindText(4, typeName(f.type));
        fld.bindInt(5, f.width);
        fld.bindInt(6, f.decimals);
        if (!fld.exec()) {
            *error = sql::errorText(db);
            return false;
        }
    }
    return true;
}

const char *metaDdl =
    "CREATE TABLE IF NOT EXISTS __tables(name TEXT PRIMARY KEY, codepage INTEGER NOT NULL, "
    "updated TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS __fields(tbl TEXT, pos INTEGER, name TEXT, type TEXT, "
    "width INTEGER, decimals INTEGER, PRIMARY KEY(tbl, pos));"
    "CREATE TABLE IF NOT EXISTS __tags(tbl TEXT, pos INTEGER, name TEXT, expr TEXT, "
    "filter TEXT, descending INTEGER, uniq INTEGER, collation TEXT, PRIMARY KEY(tbl, pos));";

} // namespace

namespace database {

bool create(const QString &path, const Schema &schema, QString *error)
{
    QString err;
    if (QFileInfo::exists(path)) {
        err = u"Файл базы данных уже существует: "_s + path;
        if (error)
            *error = err;
        return false;
    }
    {
        sql::DbHandle db = openConnection(path, false, true, 1000, &err);
        if (db) {
            sql::exec(db.get(), u"PRAGMA journal_mode=WAL"_s);
            sql::Transaction tx(db.get());
            bool ok = sql::exec(db.get(), QString::fromLatin1(metaDdl), &err);
            for (const TableDef &t : schema.tables())
                ok = ok && createTableIn(db.get(), t, &err);
            if (ok) {
                // Indexes come from a session, which knows how to write tag expressions.
                ok = tx.commit();
                if (!ok)
                    err = tx.error();
            }
            if (!ok) {
                db.reset();
                QFile::remove(path);
                if (error)
                    *error = err;
                return false;
            }
        } else {
            if (error)
                *error = err;
            return false;
        }
    }
    Session s(u"create"_s);
    if (!s.open(path, OpenMode::Exclusive)) {
        if (error)
            *error = s.errorText();
        return false;
    }
    for (const TableDef &t : schema.tables())
        for (const IndexTag &tag : t.tags())
            if (!s.addTag(t.name(), tag)) {
                if (error)
                    *error = s.errorText();
                s.close();
                QFile::remove(path);
                return false;
            }
    return true;
}

bool addTable(const QString &path, const TableDef &table, QString *error)
{
    Session s(u"create"_s);
    if (!s.open(path, OpenMode::Exclusive)) {
        if (error)
            *error = s.errorText();
        return false;
    }
    QString err;
    {
        sql::Transaction tx(SessionAccess::handle(s));
        if (!createTableIn(SessionAccess::handle(s), table, &err) || !tx.commit()) {
            if (error)
                *error = err.isEmpty() ? tx.error() : err;
            return false;
        }
    }
    s.close();
    if (!s.open(path, OpenMode::Exclusive)) {
        if (error)
            *error = s.errorText();
        return false;
    }
    for (const IndexTag &tag : table.tags())
        if (!s.addTag(table.name(), tag)) {
            if (error)
                *error = s.errorText();
            return false;
        }
    return true;
}

} // namespace database

} // namespace engine
