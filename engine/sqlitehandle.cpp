/*
 * Wraps SQLite's C API in owning objects: prepared statements that can go back to a shelf of kept
 * ones, one-shot execution, and write transactions that nest. A statement is prepared or taken
 * from the shelf, then bound, stepped and reset. When a run fails, the message of an engine
 * function called from the SQL goes before SQLite's own text. Damaged files are noted in one set
 * for the whole process, so what one connection finds also holds for the others. An Abort is
 * recorded by Stmt but thrown by the free exec.
 */
#include "engine/sqlitehandle.h"

#include "engine/callout.h"
#include "engine/connection.h"
#include "engine/expr/sqlvalue.h"

#include <QFileInfo>
#include <QSet>

using namespace Qt::StringLiterals;

namespace engine::sql {

namespace {

QSet<QString> &damagedFiles()
{
    static QSet<QString> files;
    return files;
}

// A step found the file damaged: from now on it is refused for writing.
void noteDamage(sqlite3 *db, int code)
{
    // The low byte of an extended code is the primary code, so SQLITE_CORRUPT_VTAB (267, that is
    // 256 + 11) counts as damage too.
    if ((code & 0xff) != SQLITE_CORRUPT && (code & 0xff) != SQLITE_NOTADB)
        return;
    // The name is null or empty for an in-memory or temporary database, which has no path to
    // remember.
    const char *name = sqlite3_db_filename(db, "main");
    if (name && *name)
        damagedFiles().insert(QFileInfo(QFile::decodeName(name)).canonicalFilePath());
}

} // namespace

bool isDamaged(const QString &canonicalPath)
{
    // canonicalFilePath() is empty for a file that no longer exists, and noteDamage may have
    // stored that; the check keeps an empty path from matching it.
    return !canonicalPath.isEmpty() && damagedFiles().contains(canonicalPath);
}

// With close_v2 the connection lives on until its last statement is finalised, so a Stmt may
// outlive the handle.
void DbCloser::operator()(sqlite3 *db) const { sqlite3_close_v2(db); }

Stmt::Stmt(sqlite3 *db, const QString &sqlText)
    : m_db(db)
{
    prepare(sqlText.toUtf8());
}

// The shelf must not be null. The UTF-8 text is kept because it is the key under which the
// statement is taken and given back.
Stmt::Stmt(const std::shared_ptr<StatementShelf> &shelf, const QString &sqlText)
    : m_db(shelf->db())
    , m_shelf(shelf)
    , m_text(sqlText.toUtf8())
{
    if (sqlite3_stmt *kept = shelf->take(m_text))
        m_st.reset(kept);
    else
        prepare(m_text);
}

Stmt::~Stmt()
{
    if (!m_st)
        return;
    // Only a weak reference is held: when the shelf is gone, or there never was one, the
    // unique_ptr finalises the statement instead.
    if (const std::shared_ptr<StatementShelf> shelf = m_shelf.lock())
        shelf->give(m_text, m_st.release());
}

// The source is left with a null m_st, so its destructor returns early and the statement is not
// shelved twice.
Stmt::Stmt(Stmt &&other) noexcept
    : m_st(std::move(other.m_st))
    , m_db(other.m_db)
    , m_shelf(std::move(other.m_shelf))
    , m_text(std::move(other.m_text))
    , m_error(std::move(other.m_error))
    , m_code(other.m_code)
    , m_aborted(other.m_aborted)
{
}

Stmt &Stmt::operator=(Stmt &&other) noexcept
{
    if (this != &other) {
        // Moves the old statement into a local whose destructor shelves it under its own text;
        // assigning over m_st would finalise it.
        Stmt gone(std::move(*this));
        m_st = std::move(other.m_st);
        m_db = other.m_db;
        m_shelf = std::move(other.m_shelf);
        m_text = std::move(other.m_text);
        m_error = std::move(other.m_error);
        m_code = other.m_code;
        m_aborted = other.m_aborted;
    }
    return *this;
}

void Stmt::prepare(const QByteArray &utf8)
{
    sqlite3_stmt *st = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &st, &tail);
    m_st.reset(st);
    if (rc != SQLITE_OK) {
        m_error = errorText(m_db);
        m_st.reset();
        return;
    }
    // One statement per call: anything after the first statement is refused.
    if (tail && *tail) {
        // The first semicolon belongs to the statement, so "SELECT 1;" leaves no rest, while
        // "SELECT 1; DELETE FROM t" leaves a second command and is refused.
        const QString rest = QString::fromUtf8(tail).trimmed();
        if (!rest.isEmpty() && rest != u";"_s) {
            m_error = u"Допускается только одна команда"_s;
            m_st.reset();
        }
    }
}

void Stmt::bind(int i, const core::Value &v) { bindValue(m_st.get(), i, v); }

void Stmt::bindText(int i, const QString &s)
{
    const QByteArray u = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which die with u on return.
    sqlite3_bind_text(m_st.get(), i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

int Stmt::step()
{
    if (!m_st) {
        m_error = u"Команда базы данных не подготовлена"_s;
        return SQLITE_MISUSE;
    }
    // Drops what an earlier call left, so that an error taken below belongs to this step. A
    // successful step leaves m_code and m_error as they were.
    clearCalloutError();
    const int rc = sqlite3_step(m_st.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        m_code = sqlite3_extended_errcode(m_db);
        noteDamage(m_db, m_code);
        const CalloutError e = takeCalloutError();
        m_aborted = e.aborted;
        m_error = e.failed ? e.message : errorText(m_db);
    }
    return rc;
}

bool Stmt::exec()
{
    int rc;
    while ((rc = step()) == SQLITE_ROW) { }
    reset();
    return rc == SQLITE_DONE;
}

// Clears the bindings as well: parameters not bound again before the next step read as NULL.
void Stmt::reset()
{
    sqlite3_reset(m_st.get());
    sqlite3_clear_bindings(m_st.get());
}

QString Stmt::text(int col) const
{
    // The text is fetched before its length, since fetching may convert the value and change the
    // byte count.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_st.get(), col));
    const int n = sqlite3_column_bytes(m_st.get(), col);
    return p ? QString::fromUtf8(p, n) : QString();
}

QString Stmt::columnName(int col) const
{
    return QString::fromUtf8(sqlite3_column_name(m_st.get(), col));
}

bool exec(sqlite3 *db, const QString &sqlText, QString *error)
{
    // Unlike Stmt, sqlite3_exec runs several commands in one text, which rollback() relies on. Its
    // own message is freed unread, as errorText() asks the connection.
    char *msg = nullptr;
    clearCalloutError();
    const int rc = sqlite3_exec(db, sqlText.toUtf8().constData(), nullptr, nullptr, &msg);
    sqlite3_free(msg);
    if (rc != SQLITE_OK) {
        noteDamage(db, sqlite3_extended_errcode(db));
        const CalloutError e = takeCalloutError();
        if (error)
            *error = e.failed ? e.message : errorText(db);
        if (e.aborted)
            throw core::AbortError();
        return false;
    }
    return true;
}

QString errorText(sqlite3 *db)
{
    // The engine speaks Russian; SQLite's own words follow for the log.
    const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
    // The extended code comes first because it separates cases with one primary code: a repeated
    // key and an empty field are both SQLITE_CONSTRAINT.
    switch (sqlite3_extended_errcode(db)) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        return u"Значение уникального индекса повторяется ("_s + msg + u')';
    case SQLITE_CONSTRAINT_NOTNULL:
        return u"Поле не может быть пустым ("_s + msg + u')';
    case SQLITE_IOERR_SHORT_READ:
        return u"Файл базы данных обрезан ("_s + msg + u')';
    case SQLITE_IOERR_WRITE:
    case SQLITE_IOERR_FSYNC:
        return u"Ошибка записи файла базы данных ("_s + msg + u')';
    default:
        break;
    }
    switch (sqlite3_errcode(db)) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return u"База данных занята другим пользователем, повторите позже ("_s + msg + u')';
    case SQLITE_READONLY:
        return u"База данных открыта только для чтения ("_s + msg + u')';
    case SQLITE_FULL:
        return u"Нет места на диске ("_s + msg + u')';
    case SQLITE_CORRUPT:
        return u"Файл базы данных поврежден ("_s + msg + u')';
    case SQLITE_NOTADB:
        return u"Файл не является базой данных ("_s + msg + u')';
    case SQLITE_CANTOPEN:
        return u"Не удалось открыть файл базы данных ("_s + msg + u')';
    case SQLITE_IOERR:
        return u"Ошибка чтения или записи файла базы данных ("_s + msg + u')';
    default:
        return u"Ошибка базы данных: "_s + msg;
    }
}

QString quoted(const QString &name)
{
    if (!name.contains(u'"'))
        return u'"' + name + u'"';
    QString q = name;
    q.replace(u'"', u"\"\""_s);
    return u'"' + q + u'"';
}

void bindValue(sqlite3_stmt *st, int i, const core::Value &v)
{
    // One storage rule for the engine and the translated SQL.
    expr::bindValue(st, i, v);
}

} // namespace engine::sql

namespace engine::sql {

Transaction::Transaction(sqlite3 *db)
    : m_db(db)
{
    // Autocommit is on only while no transaction is open. BEGIN IMMEDIATE then takes the write
    // lock at once, so a busy database shows here and not halfway through the writes. Savepoints
    // share one name and SQLite picks the newest, so nested transactions must end in reverse
    // order.
    m_outer = sqlite3_get_autocommit(db) != 0;
    m_active = exec(db, m_outer ? u"BEGIN IMMEDIATE"_s : u"SAVEPOINT engine_tx"_s, &m_error);
}

Transaction::~Transaction()
{
    if (m_active)
        rollback();
}

bool Transaction::commit()
{
    if (!m_active)
        return false;
    if (!exec(m_db, m_outer ? u"COMMIT"_s : u"RELEASE engine_tx"_s, &m_error)) {
        // A failed COMMIT can leave the transaction open. The rollback passes no error pointer, so
        // m_error keeps the reason of the failed commit.
        rollback();
        return false;
    }
    m_active = false;
    return true;
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    // ROLLBACK TO undoes the changes but leaves the savepoint on the stack; RELEASE then removes
    // it.
    if (m_outer)
        exec(m_db, u"ROLLBACK"_s);
    else
        exec(m_db, u"ROLLBACK TO engine_tx; RELEASE engine_tx"_s);
    m_active = false;
}

} // namespace engine::sql
