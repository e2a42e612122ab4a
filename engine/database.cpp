/*
 * Builds a SQLite database file from a schema and adds tables to an existing one. create() fills a
 * temporary file beside the target in one transaction, closes the connection and only then gives
 * the file its real name. addTable() makes the same table and index steps inside a transaction of
 * an exclusive session. Each table is written twice, as SQL DDL and as rows in the __tables,
 * __fields and __tags catalogue, and the two must agree. The inner helpers write through their
 * error pointer unchecked, while the two public functions accept null.
 */
#include "engine/database.h"

#include "engine/connection.h"
#include "engine/indexsql.h"
#include "engine/session.h"
#include "engine/sessioninternal.h"
#include "engine/sqlitehandle.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace engine {

namespace {

// A column left out of an INSERT gets 0 or an empty text instead of NULL. There is no NOT NULL, so
// an explicit NULL is still accepted.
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

// Borrows the letter from a throwaway Field, so that __fields uses the same letters as Field
// itself.
QString typeName(FieldType t) { return Field {QString(), t, 0, 0}.typeLetter(); }

// Needs __tables and __fields to exist and a transaction opened by the caller: a failure halfway
// returns without undoing the statements already run.
bool createTableIn(sqlite3 *db, const TableDef &t, QString *error)
{
    if (t.fieldCount() == 0 || t.keyField().type != FieldType::Integer) {
        *error = u"Первое поле таблицы "_s + t.name() + u" должно быть целым ключом"_s;
        return false;
    }
    QStringList cols;
    // INTEGER PRIMARY KEY makes the key an alias of rowid, which the trigger below relies on.
    // AUTOINCREMENT keeps the keys of deleted rows from being reused and makes SQLite create
    // sqlite_sequence, which is written to below.
    cols << sql::quoted(t.keyField().name) + u" INTEGER PRIMARY KEY AUTOINCREMENT"_s;
    for (int i = 1; i < t.fieldCount(); ++i)
        cols << fieldDdl(t.field(i));
    // These two columns get no row in __fields, as the loop at the end covers the fields of the
    // definition alone.
    cols << u"__del INTEGER NOT NULL DEFAULT 0"_s << u"__ver INTEGER NOT NULL DEFAULT 1"_s;
    const QString q = sql::quoted(t.name());
    QString ddl = u"CREATE TABLE "_s + q + u" ("_s + cols.join(u", "_s) + u");"_s;
    // Every change of a row moves its version on, whoever writes it.
    ddl += u"CREATE TRIGGER "_s + sql::quoted(t.name() + u"__ver"_s) + u" AFTER UPDATE ON "_s + q
        + u" WHEN NEW.__ver = OLD.__ver BEGIN UPDATE "_s + q
        + u" SET __ver = OLD.__ver + 1 WHERE rowid = NEW.rowid; END;"_s;
    // An update that leaves __ver at 4 fires the trigger, which sets 5. That inner update changes
    // __ver itself, so the WHEN clause stops it from firing again, and a writer that sets its own
    // version keeps it.
    if (!sql::exec(db, ddl, error))
        return false;
    // SQLite would add this row at the first insert. Written now with 0, it is there from the
    // start, and the first automatic key is 1.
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
    // pos counts from 0, so the key field is stored at position 0.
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

// The primary keys refuse a second table of the same name and a second field or tag at the same
// position.
const char *metaDdl =
    "CREATE TABLE IF NOT EXISTS __tables(name TEXT PRIMARY KEY, codepage INTEGER NOT NULL, "
    "updated TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS __fields(tbl TEXT, pos INTEGER, name TEXT, type TEXT, "
    "width INTEGER, decimals INTEGER, PRIMARY KEY(tbl, pos));"
    "CREATE TABLE IF NOT EXISTS __tags(tbl TEXT, pos INTEGER, name TEXT, expr TEXT, "
    "filter TEXT, descending INTEGER, uniq INTEGER, collation TEXT, PRIMARY KEY(tbl, pos));";

// The tables and tags of a schema, in one transaction.
bool createAll(sqlite3 *db, const Schema &schema, QString *error)
{
    // A return before commit() leaves the work uncommitted, and create() then deletes the whole
    // temporary file.
    sql::Transaction tx(db);
    if (!tx.isActive()) {
        *error = tx.error();
        return false;
    }
    // The catalogue comes first, because createTableIn inserts into it.
    if (!sql::exec(db, QString::fromLatin1(metaDdl), error))
        return false;
    for (const TableDef &t : schema.tables())
        if (!createTableIn(db, t, error))
            return false;
    for (const TableDef &t : schema.tables())
        for (int i = 0; i < int(t.tags().size()); ++i) {
            const IndexTag &tag = t.tags()[std::size_t(i)];
            if (!indexsql::createIndex(db, t, tag, error))
                return false;
            // Unlike createIndex, this call takes no error pointer, so the text is fetched from
            // the connection.
            if (!indexsql::writeTagMeta(db, t, tag, i)) {
                *error = sql::errorText(db);
                return false;
            }
        }
    if (!tx.commit()) {
        *error = tx.error();
        return false;
    }
    return true;
}

// A new empty file beside path, under a name nobody else uses.
QString freshName(const QString &path, QString *error)
{
    // For /data/a.db the name looks like /data/.a.db.1x9k2f.new. It must be in the same folder,
    // since a rename cannot cross file systems.
    const QFileInfo info(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = info.absolutePath() + u"/."_s + info.fileName() + u'.'
            + QString::number(QRandomGenerator::global()->generate(), 36) + u".new"_s;
        // O_EXCL joins the test for the name and its creation in one step, so two processes cannot
        // get the same file. The file stays empty, which SQLite accepts as a new database.
        const int fd = ::open(
            QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        // Only a taken name is worth another try. Other errors would come back with a new name
        // too, so the loop ends with errno kept for the message.
        if (errno != EEXIST)
            break;
    }
    *error = u"Не удалось создать файл в папке базы данных "_s + info.absolutePath() + u": "_s
        + QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

// The empty suffix is the file itself, the others are SQLite's side files. Files that do not exist
// are passed over.
void removeWithSides(const QString &path)
{
    for (const char *side : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1StringView(side));
}

// Gives the finished file its name, never over another file, and makes the
// name itself survive power loss.
bool putInPlace(const QString &from, const QString &to, QString *error)
{
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    // The kernel refuses an existing target within the rename itself, so a file that appeared
    // after the check in create() is not overwritten.
    int rc = ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE);
    // link() also fails with EEXIST on an existing target, so the rule against overwriting holds
    // on this path as well.
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without the call: a second link, then the first goes.
        rc = ::link(a.constData(), b.constData());
        if (rc == 0)
            ::unlink(a.constData());
    }
    if (rc != 0) {
        *error = errno == EEXIST ? u"Файл базы данных уже существует: "_s + to
                                 : u"Не удалось записать файл базы данных "_s + to + u": "_s
                + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const int dir = ::open(QFile::encodeName(QFileInfo(to).absolutePath()).constData(),
        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The file already has its name here, so a folder that cannot be opened does not turn the
    // result into a failure.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace

namespace database {

bool create(const QString &path, const Schema &schema, QString *error)
{
    QString err;
    auto refuse = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    // An early answer before any work is done; the binding test is the rename in putInPlace.
    if (QFileInfo::exists(path))
        return refuse(u"Файл базы данных уже существует: "_s + path);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir())
        return refuse(u"Нет папки базы данных: "_s + folder);
    if (!isWritable(path))
        return refuse(u"Нет права записи в папку базы данных: "_s + folder);
    // Made under a name of its own in the same folder and renamed when
    // whole: a creation cut short leaves nothing under the real name.
    const QString temp = freshName(path, &err);
    if (temp.isEmpty())
        return refuse(err);
    bool ok;
    {
        sql::DbHandle db = openConnection(temp, Access::ReadWrite, true, 1000, &err);
        ok = db && createAll(db.get(), schema, &err);
    } // the last connection writes the log into the file
    // The connection must be closed by now: a log still beside the temporary file would not follow
    // the rename.
    ok = ok && putInPlace(temp, path, &err);
    if (!ok) {
        removeWithSides(temp);
        return refuse(err);
    }
    return true;
}

bool addTable(const QString &path, const TableDef &table, QString *error)
{
    Session s(u"create"_s);
    if (!s.open(path, OpenMode::Exclusive) || !s.writeRefusal().isEmpty()) {
        if (error)
            *error = s.isOpen() ? s.writeRefusal() : s.errorText();
        return false;
    }
    sqlite3 *db = SessionAccess::handle(s);
    QString err;
    // Declared after the session, so it is destroyed first, while the connection is still open.
    sql::Transaction tx(db);
    bool ok = tx.isActive() && createTableIn(db, table, &err);
    for (int i = 0; ok && i < int(table.tags().size()); ++i) {
        const IndexTag &tag = table.tags()[std::size_t(i)];
        ok = indexsql::createIndex(db, table, tag, &err)
            && indexsql::writeTagMeta(db, table, tag, i);
    }
    if (!ok || !tx.commit()) {
        // The most specific text wins: first that of the failed step, then that of the
        // transaction, then the connection's, which covers writeTagMeta.
        if (error)
            *error = !err.isEmpty() ? err : !tx.error().isEmpty() ? tx.error() : sql::errorText(db);
        return false;
    }
    return true;
}

} // namespace database

} // namespace engine
