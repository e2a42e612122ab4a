/*
 * Opens one SQLite database file at a time per session and serves it through numbered work areas,
 * each with a cursor and an alias. open() takes a lock on a companion file, then a connection,
 * then the table descriptions; close() undoes this in reverse and hands the connection on for
 * reuse. use() puts a table into an area, openQuery() puts a temporary copy of a query result
 * there. Writes check writeRefusal(), stop pending reads with beforeWrite() and run in a
 * transaction. Failures leave their text in m_error. SessionScope and AreaGuard switch the current
 * session and restore an area.
 */
#include "engine/session.h"

#include "engine/connection.h"
#include "engine/cursor.h"
#include "engine/indexsql.h"
#include "engine/sqlitehandle.h"

#include "core/clock.h"
#include "core/closeall.h"
#include "core/error.h"
#include "core/runsettings.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace engine {

namespace {

// Holds plain pointers and owns none. The constructor of a static session calls this function, so
// the vector is finished first and destroyed after that session, whose destructor still needs it.
std::vector<Session *> &allSessions()
{
    static std::vector<Session *> s;
    return s;
}

// Null means that defaultSession() is the current one.
Session *g_current = nullptr;

// The position of the letter is the value of the enum, so the string must keep the order of
// FieldType: "N" is at position 1 and gives FieldType(1). The search is case-sensitive, and an
// unknown letter gives Text.
FieldType typeFromLetter(const QString &s)
{
    static const QString letters = u"INYCMDTL"_s;
    const int i = letters.indexOf(s.left(1));
    return i < 0 ? FieldType::Text : FieldType(i);
}

} // namespace

// ---------------------------------------------------------------- settings

SessionSettings SessionSettings::fromRunSettings()
{
    const core::RunSettings &r = core::runSettings();
    SessionSettings s;
    s.deletedHidden = r.deleted;
    s.collation = r.collation.trimmed().toUpper();
    s.exact = r.exact;
    // The lock retry: reprocess seconds; one second when not set.
    s.busyTimeoutMs = r.reprocess > 0 ? int(r.reprocess * 1000) : 1000;
    return s;
}

// ---------------------------------------------------------------- session

Session::Session(QString name)
    : m_name(std::move(name))
    , m_settings(SessionSettings::fromRunSettings())
{
    // Shut-down closes every session ("unlock and close all tables").
    static const int hook = core::addCloseAllHook(closeAllSessions);
    Q_UNUSED(hook);
    // The pointer stays listed until the destructor, also while the session is closed, so
    // closeAllSessions() can reach it.
    allSessions().push_back(this);
}

Session::~Session()
{
    close();
    auto &all = allSessions();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    // currentSession() must not return a destroyed object; with null it falls back to the default
    // session.
    if (g_current == this)
        g_current = nullptr;
}

// Checks the file, takes the lock, gets a connection, reads the schema and last looks for the
// required tables. Each refusal returns false with the reason in m_error and leaves the session
// closed.
bool Session::open(const QString &path, OpenMode mode, const QStringList &required)
{
    // The old lock has to go first: flock conflicts between two descriptors even within one
    // process, so a session reopening its own file exclusively would refuse itself. The error is
    // cleared afterwards because close() may set it through prepared().
    close();
    m_error.clear();
    if (!QFileInfo::exists(path)) {
        m_error = u"Нет файла базы данных "_s + path;
        return false;
    }
    if (const QString problem = fileProblem(path); !problem.isEmpty()) {
        m_error = problem;
        return false;
    }
    // A folder where nothing can be written (read-only media, no rights) is
    // read as it stands; a write is refused with the reason.
    const QString blocker = writeBlocker(path);
    const bool writable = blocker.isEmpty();
    if (!writable && mode == OpenMode::Exclusive) {
        m_error = blocker + u", монопольный доступ невозможен"_s;
        return false;
    }
    // The companion lock: shared for every open, exclusive for exclusive use.
    const QByteArray lockName = QFile::encodeName(path + u".lck"_s);
    // O_CLOEXEC keeps the descriptor, and with it the lock, from being carried into programs this
    // process starts.
    int fd = writable ? ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666) : -1;
    // An existing lock file that cannot be written is still good for flock, which does not need
    // write access.
    if (fd < 0)
        fd = ::open(lockName.constData(), O_RDONLY | O_CLOEXEC);
    // Only a read-only open, or one in a folder that cannot be written, goes on without a lock
    // file. m_lockFd is then -1 and lockTable() grants requests without locking.
    if (fd < 0 && writable && mode != OpenMode::ReadOnly) {
        m_error = u"Нет доступа к файлу блокировки "_s + QString::fromLocal8Bit(lockName);
        return false;
    }
    // LOCK_NB makes a conflict fail at once instead of waiting for the other user.
    if (fd >= 0 && ::flock(fd, (mode == OpenMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        ::close(fd);
        m_error = mode == OpenMode::Exclusive
            ? u"База данных открыта другим пользователем, монопольный доступ невозможен: "_s + path
            : u"База данных занята другим пользователем (монопольный доступ): "_s + path;
        return false;
    }
    // From here on close() owns the descriptor and releases it, so the failure paths below call
    // close().
    m_lockFd = fd;
    const Access access = !writable  ? Access::ReadOnlyFolder
        : mode == OpenMode::ReadOnly ? Access::ReadOnly
                                     : Access::ReadWrite;
    // A reused connection may bring its statement shelf and the tables as last read. The shelf is
    // built on the raw handle of the connection, so a new one is made only when none came along.
    KeptSchema kept;
    m_db = reuseConnection(path, access, m_settings.busyTimeoutMs, &m_shelf, &kept);
    if (!m_db)
        m_db = openConnection(path, access, false, m_settings.busyTimeoutMs, &m_error);
    if (m_db && !m_shelf)
        m_shelf = std::make_shared<StatementShelf>(m_db.get());
    if (!m_db) {
        close();
        return false;
    }
    // These are set before the schema is read: loadSchema() puts m_path into its messages, and
    // close() works out the access of the connection from m_mode and m_readOnlyReason.
    m_mode = mode;
    m_path = path;
    m_canonicalPath = QFileInfo(path).canonicalFilePath();
    m_readOnlyReason = blocker;
    // The kept tables are tried first; the full read runs only when there are none or their stamp
    // no longer matches.
    if (!takeSchema(kept) && !loadSchema()) {
        const QString err = m_error;
        // Dropping the connection before close() keeps it from being handed on to the next
        // session.
        dropConnection();
        close();
        m_error = err;
        return false;
    }
    for (const QString &t : required)
        if (!m_schema.table(t)) {
            dropConnection();
            close();
            m_error = u"В базе данных нет таблицы "_s + t;
            return false;
        }
    return true;
}

// Covers the open mode and the folder only. Damage to the file and a closed database show up in
// writeRefusal().
bool Session::isReadOnly() const
{
    return m_mode == OpenMode::ReadOnly || !m_readOnlyReason.isEmpty();
}

// Gives the reasons that lie in the file itself, or an empty string when there are none.
QString Session::fileRefusal() const
{
    // The reason follows a colon here, so its first letter is put in lower case.
    if (!m_readOnlyReason.isEmpty())
        return u"Запись невозможна: "_s + m_readOnlyReason.left(1).toLower()
            + m_readOnlyReason.mid(1);
    if (sql::isDamaged(m_canonicalPath))
        return u"База данных повреждена, запись в нее запрещена: "_s + m_path;
    return {};
}

// An empty result means that writing is allowed. The file reasons come before the open mode, so a
// read-only open in an unwritable folder names the folder's reason.
QString Session::writeRefusal() const
{
    if (!m_db)
        return u"База данных не открыта"_s;
    if (const QString refusal = fileRefusal(); !refusal.isEmpty())
        return refusal;
    if (m_mode == OpenMode::ReadOnly)
        return u"База данных открыта только для чтения"_s;
    return {};
}

// The shelf works on the raw handle of m_db and therefore goes before it. Called before close(),
// this keeps the connection from being released for reuse.
void Session::dropConnection()
{
    m_readSchema.reset();
    m_shelf.reset();
    m_db.reset();
}

// data_version changes when another connection commits, schema_version when the table structure
// changes. Neither shows row changes made by this connection, so the callers also compare
// sqlite3_total_changes64. A failed read of schema_version gives -1.
KeptSchema Session::schemaStamp()
{
    KeptSchema now;
    now.dataVersion = dataVersion();
    sql::Stmt &st = prepared(u"PRAGMA schema_version"_s);
    now.schemaVersion = st.isValid() && st.step() == SQLITE_ROW ? st.int64(0) : -1;
    st.reset();
    return now;
}

// Takes over the tables read by an earlier session of the same connection, provided the file still
// has the stamp stored with them. On false nothing is changed and open() goes on to loadSchema().
bool Session::takeSchema(const KeptSchema &kept)
{
    if (!kept.schema)
        return false;
    const KeptSchema now = schemaStamp();
    if (now.dataVersion != kept.dataVersion || now.schemaVersion != kept.schemaVersion)
        return false;
    m_schema = *kept.schema;
    m_readSchema = kept.schema;
    m_readDataVersion = kept.dataVersion;
    m_readSchemaVersion = kept.schemaVersion;
    // The counter runs for the whole life of the connection, so a reused one seldom starts at
    // zero; close() compares against this starting value.
    m_readChanges = sqlite3_total_changes64(m_db.get());
    return true;
}

// Builds the schema from __tables, __fields and __tags, and checks that each listed table really
// exists in the file. On false m_error is set and m_schema may be partly filled, so open() closes
// the session.
bool Session::loadSchema()
{
    m_schema = Schema();
    m_readSchema.reset();
    // The stamp is taken before the reading. If another user commits meanwhile, the stored stamp
    // is already old, and the next comparison leads to a fresh read instead of trusting mixed
    // data.
    const KeptSchema before = schemaStamp();
    sqlite3 *db = m_db.get();
    sql::Stmt tables(m_shelf, u"SELECT name, codepage FROM __tables ORDER BY rowid"_s);
    if (!tables.isValid()) {
        // An SQLite file without the description of its tables is another
        // program's; a file SQLite cannot read says why.
        const int code = sqlite3_extended_errcode(db) & 0xff;
        // The low byte of an extended code is the primary code: 266 (SQLITE_IOERR_READ) gives 10
        // (SQLITE_IOERR). A missing table or column fails to compile with SQLITE_ERROR.
        m_error = code == SQLITE_ERROR ? u"Файл не является базой данных программы: "_s + m_path
                                       : sql::errorText(db) + u": "_s + m_path;
        return false;
    }
    sql::Stmt exists(m_shelf, u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"_s);
    sql::Stmt fields(
        m_shelf, u"SELECT name, type, width, decimals FROM __fields WHERE tbl = ? ORDER BY pos"_s);
    sql::Stmt tags(m_shelf,
        u"SELECT name, expr, filter, descending, uniq, collation FROM __tags "_s
        "WHERE tbl = ? ORDER BY pos"_s);
    // A row and the end of the rows are the two normal results of a step; anything else becomes
    // the error text.
    auto failed = [this](const sql::Stmt &st, int rc) {
        if (rc == SQLITE_ROW || rc == SQLITE_DONE)
            return false;
        m_error = st.error() + u": "_s + m_path;
        return true;
    };
    int rc;
    while ((rc = tables.step()) == SQLITE_ROW) {
        const QString name = tables.text(0);
        exists.bindText(1, name);
        const int found = exists.step();
        // Reset at once, so the statement can be bound again for the next table; the result is
        // already in found.
        exists.reset();
        if (failed(exists, found))
            return false;
        if (found != SQLITE_ROW) {
            m_error = u"В базе данных нет таблицы "_s + name;
            return false;
        }
        std::vector<Field> fs;
        fields.bindText(1, name);
        while ((rc = fields.step()) == SQLITE_ROW)
            fs.push_back(Field {fields.text(0), typeFromLetter(fields.text(1)),
                int(fields.int64(2)), int(fields.int64(3))});
        fields.reset();
        if (failed(fields, rc))
            return false;
        std::vector<IndexTag> ts;
        tags.bindText(1, name);
        // IndexTag takes its members in another order than the query delivers them: the two flags,
        // columns 3 and 4, come before the filter, column 2.
        while ((rc = tags.step()) == SQLITE_ROW)
            ts.push_back(IndexTag {tags.text(0), tags.text(1), tags.int64(3) != 0,
                tags.int64(4) != 0, tags.text(2), tags.text(5)});
        tags.reset();
        if (failed(tags, rc))
            return false;
        TableDef t(name, std::move(fs), std::move(ts));
        t.setCodePage(int(tables.int64(1)));
        m_schema.add(std::move(t));
    }
    // The loop ends on the last row and on an error alike, so the last result is checked here.
    if (failed(tables, rc))
        return false;
    // This snapshot cannot be changed and may outlive the session together with the connection,
    // while addTag() and dropTag() go on changing m_schema.
    m_readSchema = std::make_shared<const Schema>(m_schema);
    m_readDataVersion = before.dataVersion;
    m_readSchemaVersion = before.schemaVersion;
    m_readChanges = sqlite3_total_changes64(db);
    return true;
}

// Safe to call on a closed session, which open() and the destructor rely on. Areas go first
// because dropping temporary tables needs the connection and unlocking tables needs the lock file.
void Session::close()
{
    closeAreas();
    // The tables as read go on with the connection while nothing changed
    // the file since (this session's own writes included).
    KeptSchema tables;
    // The count covers inserts into temporary tables too, so a session that copied query rows with
    // openQuery() does not pass its snapshot on.
    if (m_db && m_readSchema && sqlite3_total_changes64(m_db.get()) == m_readChanges) {
        const KeptSchema now = schemaStamp();
        if (now.dataVersion == m_readDataVersion && now.schemaVersion == m_readSchemaVersion) {
            tables = now;
            tables.schema = m_readSchema;
        }
    }
    // The cached statements belong to the connection and are let go before it changes hands.
    m_stmts.clear();
    if (m_db) {
        // The next session of the file takes the connection over.
        const Access access = !m_readOnlyReason.isEmpty() ? Access::ReadOnlyFolder
            : m_mode == OpenMode::ReadOnly                ? Access::ReadOnly
                                                          : Access::ReadWrite;
        releaseConnection(std::move(m_db), std::move(m_shelf), std::move(tables), m_path, access);
    }
    dropConnection();
    m_readOnlyReason.clear();
    m_canonicalPath.clear();
    // The file lock goes after the connection, so the file stays held for as long as this session
    // can touch it. The descriptor also carries the byte locks of the tables.
    if (m_lockFd >= 0) {
        ::flock(m_lockFd, LOCK_UN);
        ::close(m_lockFd);
        m_lockFd = -1;
    }
    m_schema = Schema();
    m_stamped.clear();
    m_tableUse.clear();
    m_tableExclusive.clear();
    m_selected = 1;
}

TableDef *Session::tableDef(const QString &name) { return m_schema.table(name); }

namespace {

// The byte of the lock file that stands for a table (byte 0: the container).
bool ofdLock(int fd, short type, off_t byte)
{
    // Zeroing matters: F_OFD_SETLK requires l_pid to be 0. These locks belong to the open file
    // description, not to the process, so two sessions in one program do conflict. The call does
    // not wait.
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

} // namespace

// Takes a shared or exclusive lock on the byte of a table and counts its users in this session.
// The table must be in the schema. On false m_error is set and the counts stay as they were.
bool Session::lockTable(const QString &table, bool exclusive)
{
    const QString key = foldName(table);
    // The third table has index 2 and so byte 3. Sessions exclude each other only when
    // tableNames() gives the table the same position in each of them.
    const int index = int(m_schema.tableNames().indexOf(m_schema.table(table)->name()));
    if (m_lockFd < 0 || index < 0)
        return true;
    // A new lock on the same descriptor replaces the old one. A shared request must therefore ask
    // for the write lock again while another area holds the table exclusively, or it would weaken
    // that lock.
    const bool wantExclusive = exclusive || m_tableExclusive.value(key) > 0;
    if (!ofdLock(m_lockFd, wantExclusive ? F_WRLCK : F_RDLCK, 1 + index)) {
        m_error = exclusive ? u"Таблица "_s + m_schema.table(table)->name()
                + u" используется другим пользователем, монопольный доступ невозможен"_s
                            : u"Таблица "_s + m_schema.table(table)->name()
                + u" открыта другим пользователем монопольно"_s;
        return false;
    }
    m_tableUse[key] += 1;
    if (exclusive)
        m_tableExclusive[key] += 1;
    return true;
}

// The lock is freed with the last user. closeArea() lowers the exclusive count before calling
// this, and the choice below depends on it.
void Session::unlockTable(const QString &table)
{
    const QString key = foldName(table);
    const TableDef *t = m_schema.table(table);
    if (m_lockFd < 0 || !t)
        return;
    const int index = int(m_schema.tableNames().indexOf(t->name()));
    const int left = --m_tableUse[key];
    if (left <= 0) {
        m_tableUse.remove(key);
        m_tableExclusive.remove(key);
        ofdLock(m_lockFd, F_UNLCK, 1 + index);
    } else if (m_tableExclusive.value(key) <= 0) {
        // Other areas still use the table, but none exclusively. With one exclusive and one shared
        // user, closing the exclusive area leaves counts of 1 and 0, and the write lock becomes a
        // read lock.
        ofdLock(m_lockFd, F_RDLCK, 1 + index);
    }
}

// Exclusive use of the whole file counts as exclusive use of each table in it.
bool Session::isExclusive(const QString &table) const
{
    return m_mode == OpenMode::Exclusive || m_tableExclusive.value(foldName(table)) > 0;
}

// Opens a table in the given area, or in the lowest free one when areaNo is 0 or less, and selects
// it. Returns null with m_error set on refusal. The cursor belongs to the area and dies with it.
Cursor *Session::use(
    const QString &table, const QString &alias, int areaNo, bool readOnly, bool exclusive)
{
    m_error.clear();
    if (!m_db) {
        m_error = u"База данных не открыта"_s;
        return nullptr;
    }
    const TableDef *t = m_schema.table(table);
    if (!t) {
        m_error = u"Нет таблицы "_s + table;
        return nullptr;
    }
    const QString a = alias.trimmed().isEmpty() ? t->name() : alias.trimmed();
    // The same alias is allowed when it sits in the area about to be replaced.
    if (WorkArea *other = area(a); other && other->number != areaNo) {
        m_error = u"Псевдоним уже используется: "_s + a;
        return nullptr;
    }
    const int n = areaNo > 0 ? areaNo : freeArea();
    // The old cursor goes before the new lock is asked for, so its own hold on the table is given
    // back first. A refusal after this point leaves the area empty.
    closeArea(n);
    if (exclusive && isReadOnly()) {
        m_error = writeRefusal();
        return nullptr;
    }
    if (!lockTable(t->name(), exclusive))
        return nullptr;
    WorkArea &w = m_areas[n];
    w.number = n;
    w.alias = a;
    w.exclusive = exclusive;
    w.cursor = std::make_unique<Cursor>(*this, *t, readOnly || isReadOnly(), false);
    m_selected = n;
    return w.cursor.get();
}

// Marks a failure while running, as opposed to one while compiling. It throws when the statement
// was aborted, so callers must undo their work before calling it.
void Session::stepFailed(const sql::Stmt &st)
{
    m_error = st.error();
    m_stepFailed = true;
    if (st.aborted())
        throw core::AbortError();
}

// Copies the result of a query into a temporary table and opens a read-only cursor on the copy, so
// later changes to the source tables do not show in it. The areas are left alone until the copy is
// complete; a failure before that returns null.
Cursor *Session::openQuery(const QString &alias, const QString &sqlText,
    const std::vector<core::Value> &params, int areaNo,
    const std::vector<std::optional<FieldType>> &types)
{
    m_error.clear();
    m_stepFailed = false;
    if (!m_db) {
        m_error = u"База данных не открыта"_s;
        return nullptr;
    }
    beforeWrite();
    // The probe is compiled but not run; it supplies the read-only check and the names, origins
    // and declared types of the columns.
    sql::Stmt probe(m_db.get(), sqlText);
    if (!probe.isValid()) {
        m_error = probe.error();
        return nullptr;
    }
    if (!sqlite3_stmt_readonly(probe.get())) {
        m_error = u"Запрос должен только читать данные"_s;
        return nullptr;
    }
    // The columns of the copy take their types from the fields they come from.
    std::vector<Field> fields;
    QHash<QString, int> seen;
    for (int i = 0; i < probe.columnCount(); ++i) {
        QString name = probe.columnName(i);
        // The starting guess is text 254 wide; it stays for a column whose declared type matches
        // none of the tests below, such as TEXT.
        Field f = Field::text(name, 254);
        bool typed = false;
        // The origin is null for an expression. A column taken straight from a known table gets
        // the full field description, width and decimals included.
        const char *origin = sqlite3_column_origin_name(probe.get(), i);
        const char *tbl = sqlite3_column_table_name(probe.get(), i);
        if (origin && tbl)
            if (const TableDef *src = m_schema.table(QString::fromUtf8(tbl)))
                if (int p = src->indexOf(QString::fromUtf8(origin)); p >= 0) {
                    f = src->field(p);
                    typed = true;
                }
        // The caller's hint counts only where no source field was found.
        if (!typed && std::size_t(i) < types.size() && types[std::size_t(i)]) {
            switch (*types[std::size_t(i)]) {
            // A hint carries a type but no width, so both text kinds become memo.
            case FieldType::Text:
            case FieldType::Memo:
                f = Field::memo(name);
                break;
            case FieldType::Number:
                f = Field::number(name, 20, 4);
                break;
            case FieldType::Currency:
                f = Field::currency(name);
                break;
            case FieldType::Integer:
                f = Field::integer(name);
                break;
            case FieldType::Date:
                f = Field::date(name);
                break;
            case FieldType::DateTime:
                f = Field::dateTime(name);
                break;
            case FieldType::Logical:
                f = Field::logical(name);
                break;
            }
            typed = true;
        }
        if (!typed) {
            const char *decl = sqlite3_column_decltype(probe.get(), i);
            const QString d = decl ? QString::fromLatin1(decl).toUpper() : QString();
            // The test looks for parts of the declared type: BIGINT gives an integer,
            // NUMERIC(10,2) a number of 20 with 4 decimals.
            if (d.contains(u"INT"_s))
                f = Field::integer(name);
            else if (d.contains(u"REAL"_s) || d.contains(u"NUM"_s))
                f = Field::number(name, 20, 4);
            else if (d.isEmpty())
                f = Field::number(name, 20, 4); // an expression: numbers unless text is seen
        }
        // Repeated names get a number, compared without regard to spelling variants that
        // foldName() evens out: three columns named SUM become SUM, SUM_2 and SUM_3. A copied
        // source field also takes the name from the query here.
        const QString folded = foldName(name);
        if (const int k = seen.value(folded); k > 0) {
            name += u'_' + QString::number(k + 1);
        }
        seen[folded] += 1;
        f.name = name;
        fields.push_back(f);
    }
    // Untyped columns: text when the first row says so (read from the copy,
    // so the query runs once).
    std::vector<int> untyped;
    // A null declared type marks an expression; a hinted column keeps the type the caller gave.
    for (int i = 0; i < probe.columnCount(); ++i) {
        const bool hinted = std::size_t(i) < types.size() && types[std::size_t(i)];
        if (!sqlite3_column_decltype(probe.get(), i) && !hinted)
            untyped.push_back(i);
    }

    // The counter keeps the names of temporary tables apart while several query results are open.
    const QString tempName = u"q_"_s + QString::number(++m_tempCounter);
    QStringList cols;
    for (const Field &f : fields)
        cols << sql::quoted(f.name);
    QString err;
    // The columns are created without types, so SQLite converts nothing on insert and typeof()
    // below sees each value as the query produced it.
    if (!sql::exec(m_db.get(),
            u"CREATE TEMP TABLE "_s + sql::quoted(tempName) + u" ("_s + cols.join(u", "_s)
                + u", __del INTEGER NOT NULL DEFAULT 0, __ver INTEGER NOT NULL DEFAULT 1)"_s,
            &err)) {
        m_error = err;
        return nullptr;
    }
    // The column list leaves out __del and __ver, which take their defaults. The query stands
    // inside parentheses, so it must be a bare SELECT without a closing semicolon.
    sql::Stmt fill(m_db.get(),
        u"INSERT INTO temp."_s + sql::quoted(tempName) + u" ("_s + cols.join(u", "_s)
            + u") SELECT * FROM ("_s + sqlText + u')');
    if (!fill.isValid()) {
        m_error = fill.error();
        sql::exec(m_db.get(), u"DROP TABLE temp."_s + sql::quoted(tempName));
        return nullptr;
    }
    for (int i = 0; i < int(params.size()); ++i)
        fill.bind(i + 1, params[std::size_t(i)]);
    // The copy is dropped before stepFailed(), which may throw.
    if (!fill.exec()) {
        sql::exec(m_db.get(), u"DROP TABLE temp."_s + sql::quoted(tempName));
        stepFailed(fill);
        return nullptr;
    }
    // Only the first row decides. If it holds NULL, typeof() says "null" and the column stays a
    // number even when later rows hold text.
    if (!untyped.empty()) {
        QStringList kinds;
        for (const int i : untyped)
            kinds << u"typeof("_s + cols[i] + u')';
        sql::Stmt first(m_db.get(),
            u"SELECT "_s + kinds.join(u", "_s) + u" FROM temp."_s + sql::quoted(tempName)
                + u" ORDER BY rowid LIMIT 1"_s);
        if (first.isValid() && first.step() == SQLITE_ROW)
            for (int j = 0; j < int(untyped.size()); ++j)
                if (first.text(j) == u"text"_s) {
                    Field &f = fields[std::size_t(untyped[std::size_t(j)])];
                    f = Field::memo(f.name);
                }
    }
    const QString a = alias.trimmed().isEmpty() ? tempName : alias.trimmed();
    // Unlike use(), a query takes over an alias already in use and closes the area that had it.
    if (WorkArea *other = area(a))
        closeArea(other->number);
    const int n = areaNo > 0 ? areaNo : freeArea();
    closeArea(n);
    WorkArea &w = m_areas[n];
    w.number = n;
    w.alias = a;
    // The cursor is a temporary one: closeArea() drops its table and has no table lock to give
    // back.
    w.cursor = std::make_unique<Cursor>(*this, TableDef(tempName, fields), true, true);
    m_selected = n;
    return w.cursor.get();
}

namespace {

// Allows writes to one table only (its version trigger included). Called
// from SQLite: nothing unwinds through it.
int onlyTableAuthorizer(
    void *data, int action, const char *a, const char *, const char *, const char *)
{
    try {
        const QString &table = *static_cast<const QString *>(data);
        switch (action) {
        // For these actions SQLite passes the table name as the first text argument. A trigger
        // that writes to another table is refused as well.
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
            return QString::fromUtf8(a).compare(table, Qt::CaseInsensitive) == 0 ? SQLITE_OK
                                                                                 : SQLITE_DENY;
        case SQLITE_SELECT:
        case SQLITE_READ:
        case SQLITE_FUNCTION:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        default:
            return SQLITE_DENY;
        }
    } catch (...) {
        return SQLITE_DENY;
    }
}

} // namespace

// Runs one writing statement in its own transaction and returns the number of changed rows, or -1
// with m_error set. A given onlyTable limits the writes to that table and also gets its update
// date stamped.
qint64 Session::execute(
    const QString &sqlText, const std::vector<core::Value> &params, const QString &onlyTable)
{
    m_error.clear();
    m_stepFailed = false;
    if (!m_db) {
        m_error = u"База данных не открыта"_s;
        return -1;
    }
    if (const QString refusal = writeRefusal(); !refusal.isEmpty()) {
        m_error = refusal;
        return -1;
    }
    beforeWrite();
    sql::Transaction tx(m_db.get());
    if (!tx.isActive()) {
        m_error = tx.error();
        return -1;
    }
    // The authorizer gets a pointer to this copy, which lives until the end of the call.
    const QString table = onlyTable;
    if (!table.isEmpty())
        sqlite3_set_authorizer(m_db.get(), onlyTableAuthorizer, const_cast<QString *>(&table));
    sql::Stmt st(m_db.get(), sqlText);
    // SQLite asks the authorizer while compiling, so it is needed for the line above only. Left in
    // place, it would deny the update of __tables in noteWrite().
    if (!table.isEmpty())
        sqlite3_set_authorizer(m_db.get(), nullptr, nullptr);
    if (!st.isValid()) {
        m_error = st.error();
        return -1;
    }
    for (int i = 0; i < int(params.size()); ++i)
        st.bind(i + 1, params[std::size_t(i)]);
    if (!st.exec()) {
        // Rolled back first, since stepFailed() may leave by an exception.
        tx.rollback();
        stepFailed(st);
        return -1;
    }
    // Read before noteWrite(), whose own UPDATE would replace the count.
    const qint64 changed = sqlite3_changes64(m_db.get());
    if (!table.isEmpty() && changed > 0)
        noteWrite(table);
    if (!tx.commit()) {
        m_error = tx.error();
        return -1;
    }
    for (auto &[n, w] : m_areas)
        w.cursor->requery();
    return changed;
}

WorkArea *Session::area(int number) const
{
    auto it = m_areas.find(number);
    return it == m_areas.end() ? nullptr : const_cast<WorkArea *>(&it->second);
}

// use() and openQuery() keep aliases unique under foldName(), so the first match is the only one.
WorkArea *Session::area(const QString &alias) const
{
    const QString f = foldName(alias);
    for (auto &[n, w] : m_areas)
        if (foldName(w.alias) == f)
            return const_cast<WorkArea *>(&w);
    return nullptr;
}

// A blank alias means the selected area; null comes back when the area is empty or the alias
// unknown.
Cursor *Session::cursor(const QString &alias) const
{
    WorkArea *w = alias.trimmed().isEmpty() ? area(m_selected) : area(alias);
    return w ? w->cursor.get() : nullptr;
}

Cursor *Session::current() const
{
    WorkArea *w = area(m_selected);
    return w ? w->cursor.get() : nullptr;
}

// An empty area may be selected too; current() then returns null.
bool Session::select(int number)
{
    if (number < 1)
        return false;
    m_selected = number;
    return true;
}

bool Session::select(const QString &alias)
{
    WorkArea *w = area(alias);
    if (!w)
        return false;
    m_selected = w->number;
    return true;
}

// Finds the lowest gap: with areas 1, 2 and 4 in use the result is 3.
int Session::freeArea() const
{
    int n = 1;
    while (m_areas.count(n))
        ++n;
    return n;
}

// Returns 0 for a cursor of no area, which cannot be mistaken for one because areas count from 1.
int Session::areaOf(const Cursor *c) const
{
    for (auto &[n, w] : m_areas)
        if (w.cursor.get() == c)
            return n;
    return 0;
}

// Ends the use of an area: a table gives back its lock, a query result loses its temporary table.
// Pointers to the cursor are invalid afterwards. Returns false when the area is empty.
bool Session::closeArea(int number)
{
    auto it = m_areas.find(number);
    if (it == m_areas.end())
        return false;
    const bool temp = it->second.cursor->isTemporary();
    // Copied, because the cursor is destroyed before the name is used for the last time.
    const QString name = it->second.cursor->tableName();
    if (!temp) {
        // Must come before unlockTable(), which reads this count to decide whether the write lock
        // may become a read lock.
        if (it->second.exclusive)
            m_tableExclusive[foldName(name)] -= 1;
        unlockTable(name);
    }
    // The cursor goes before its table, since SQLite refuses to drop a table that is still being
    // read.
    m_areas.erase(it);
    if (temp && m_db) {
        const QString q = sql::quoted(name);
        // Cached statements on the dropped table are found by its quoted name in their text; the
        // quotes keep q_1 from matching q_12.
        for (auto s = m_stmts.begin(); s != m_stmts.end();)
            s = s.key().contains(q) ? m_stmts.erase(s) : std::next(s);
        sql::exec(m_db.get(), u"DROP TABLE IF EXISTS temp."_s + q);
    }
    return true;
}

bool Session::closeArea(const QString &alias)
{
    WorkArea *w = area(alias);
    return w && closeArea(w->number);
}

void Session::closeAreas()
{
    // Starts from the beginning each time, because closeArea() erases the entry an iterator would
    // stand on.
    while (!m_areas.empty())
        closeArea(m_areas.begin()->first);
}

std::vector<int> Session::areaNumbers() const
{
    std::vector<int> out;
    for (auto &[n, w] : m_areas)
        out.push_back(n);
    return out;
}

// Compiles a statement on first use and returns the same object for the same text later. Callers
// must finish with it before asking for that text again. When compiling fails, m_error is set and
// a shared invalid statement comes back, so isValid() tells the two apart.
sql::Stmt &Session::prepared(const QString &sqlText)
{
    auto it = m_stmts.find(sqlText);
    if (it == m_stmts.end()) {
        auto st = std::make_shared<sql::Stmt>(m_shelf, sqlText);
        if (!st->isValid()) {
            static sql::Stmt invalid;
            m_error = st->error();
            return invalid;
        }
        it = m_stmts.insert(sqlText, st);
    }
    it.value()->reset();
    return *it.value();
}

// Ends the unfinished reads of the cursors in all areas, so that no open read stands in the way of
// a write or commit on the shared connection.
void Session::beforeWrite()
{
    for (auto &[n, w] : m_areas)
        w.cursor->finishReading();
}

qint64 Session::dataVersion()
{
    sql::Stmt &st = prepared(u"PRAGMA data_version"_s);
    if (!st.isValid())
        return 0;
    const qint64 v = st.step() == SQLITE_ROW ? st.int64(0) : 0;
    // A statement left on its row would keep a read transaction open.
    st.reset();
    return v;
}

// Writes the update date of a table at most once a day per session. Called inside the caller's
// transaction, so the date is saved together with the rows.
void Session::noteWrite(const QString &table)
{
    const QDate today = core::today();
    if (m_stamped.value(foldName(table)) == today)
        return;
    sql::Stmt &st = prepared(u"UPDATE __tables SET updated = ? WHERE name = ?"_s);
    if (!st.isValid())
        return;
    st.bindText(1, today.toString(Qt::ISODate));
    st.bindText(2, table);
    // Remembered only after success, so a failed stamp is tried again with the next write.
    if (st.exec())
        m_stamped.insert(foldName(table), today);
}

// The date is invalid when the table is unknown, the database is closed or no date was stored.
QDate Session::lastUpdate(const QString &table)
{
    const TableDef *t = m_schema.table(table);
    if (!m_db || !t)
        return {};
    sql::Stmt &st = prepared(u"SELECT updated FROM __tables WHERE name = ?"_s);
    st.bindText(1, t->name());
    QDate d;
    if (st.step() == SQLITE_ROW)
        d = QDate::fromString(st.text(0), Qt::ISODate);
    st.reset();
    return d;
}

// Reserves the next key of a table in sqlite_sequence, before its row exists. Returns 0 on
// failure, with m_error set.
qint64 Session::allocateKey(const QString &table)
{
    m_error.clear();
    const TableDef *t = m_schema.table(table);
    if (!m_db || !t) {
        m_error = u"Нельзя получить ключ для таблицы "_s + table;
        return 0;
    }
    if (const QString refusal = writeRefusal(); !refusal.isEmpty()) {
        m_error = refusal + u": нельзя получить ключ для таблицы "_s + t->name();
        return 0;
    }
    beforeWrite();
    // The key is made durable by the commit that saves its row (it syncs
    // the log with all that came before), so taking it needs no sync of
    // its own: after a power loss only keys that no saved row holds return.
    sql::Stmt &relaxed = prepared(u"PRAGMA synchronous=NORMAL"_s);
    relaxed.exec();
    // SQLite does not change synchronous inside a transaction. This object is declared before tx
    // and so destroyed after it, which puts FULL back once the transaction is over, on each way
    // out.
    struct Restore {
        Session &s;
        ~Restore() { s.prepared(u"PRAGMA synchronous=FULL"_s).exec(); }
    } restore {*this};
    sql::Transaction tx(m_db.get());
    if (!tx.isActive()) {
        m_error = tx.error();
        return 0;
    }
    // The larger of the stored counter and the highest rowid, plus one: with seq 7 and a highest
    // rowid of 10 the key is 11, and the next call gives 12. ifnull covers an empty table. Without
    // a row for the table in sqlite_sequence nothing is returned.
    sql::Stmt &st = prepared(u"UPDATE sqlite_sequence SET seq = max(seq, "_s
                             "(SELECT ifnull(max(rowid), 0) FROM "_s
        + sql::quoted(t->name()) + u")) + 1 WHERE name = ? RETURNING seq"_s);
    if (!st.isValid())
        return 0;
    st.bindText(1, t->name());
    qint64 key = 0;
    const int rc = st.step();
    if (rc == SQLITE_ROW)
        key = st.int64(0);
    // The statement still stands on its RETURNING row, and SQLite refuses to commit while a write
    // is unfinished.
    st.reset();
    QString cause;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        cause = st.error();
    else if (key != 0 && !tx.commit())
        cause = tx.error();
    // Two failures meet here: one with a cause from SQLite, and one where no row matched, which
    // has no cause text.
    if (key == 0 || !cause.isEmpty()) {
        m_error = (cause.isEmpty() ? QString() : cause + u": "_s)
            + u"не удалось получить новый ключ таблицы "_s + t->name();
        // Without a cause in front, the message starts the sentence and needs a capital letter.
        if (cause.isEmpty())
            m_error[0] = m_error[0].toUpper();
        return 0;
    }
    return key;
}

// Creates an index and rewrites the stored tags of the table. The work is done on a copy of the
// definition, which replaces the one in memory only after the commit, so a failure leaves memory
// matching the file.
bool Session::addTag(const QString &tableName, const IndexTag &tag)
{
    m_error.clear();
    TableDef *t = m_schema.table(tableName);
    if (!m_db || !t) {
        m_error = u"Нет таблицы "_s + tableName;
        return false;
    }
    if (!isExclusive(tableName)) {
        m_error = u"Для изменения индексов таблица должна быть открыта монопольно"_s;
        return false;
    }
    if (const QString refusal = writeRefusal(); !refusal.isEmpty()) {
        m_error = refusal;
        return false;
    }
    beforeWrite();
    sql::Transaction tx(m_db.get());
    // A tag of the same name is replaced. Its index is named after table and tag: tag A of table T
    // is T__A.
    if (const IndexTag *old = t->tag(tag.name))
        sql::exec(
            m_db.get(), u"DROP INDEX IF EXISTS "_s + sql::quoted(t->name() + u"__"_s + old->name));
    TableDef next = *t;
    next.addTag(tag);
    bool ok = indexsql::createIndex(m_db.get(), next, tag, &m_error);
    // All tags are deleted and written again, so their stored positions run from 0 without gaps in
    // the order of the new definition.
    sql::Stmt del(m_db.get(), u"DELETE FROM __tags WHERE tbl = ?"_s);
    del.bindText(1, t->name());
    ok = ok && del.exec();
    for (int i = 0; ok && i < int(next.tags().size()); ++i)
        ok = indexsql::writeTagMeta(m_db.get(), next, next.tags()[std::size_t(i)], i);
    if (!ok || !tx.commit()) {
        if (m_error.isEmpty())
            m_error = sql::errorText(m_db.get());
        return false;
    }
    *t = next;
    return true;
}

// Removes the index and its row in __tags in one transaction, and the tag in memory only after the
// commit.
bool Session::dropTag(const QString &tableName, const QString &tagName)
{
    m_error.clear();
    TableDef *t = m_schema.table(tableName);
    if (!m_db || !t || !t->tag(tagName)) {
        m_error = u"Нет индекса "_s + tagName;
        return false;
    }
    if (!isExclusive(tableName)) {
        m_error = u"Для изменения индексов таблица должна быть открыта монопольно"_s;
        return false;
    }
    if (const QString refusal = writeRefusal(); !refusal.isEmpty()) {
        m_error = refusal;
        return false;
    }
    beforeWrite();
    sql::Transaction tx(m_db.get());
    // The stored spelling is needed, because the comparison in the DELETE and the name of the
    // index use the name as it was saved.
    const QString real = t->tag(tagName)->name;
    bool ok = sql::exec(
        m_db.get(), u"DROP INDEX IF EXISTS "_s + sql::quoted(t->name() + u"__"_s + real), &m_error);
    sql::Stmt del(m_db.get(), u"DELETE FROM __tags WHERE tbl = ? AND name = ?"_s);
    del.bindText(1, t->name());
    del.bindText(2, real);
    ok = ok && del.exec();
    if (!ok || !tx.commit())
        return false;
    t->removeTag(real);
    return true;
}

// Common work of pack(), zap() and reindex(). It needs exclusive use of the table; a command other
// than PACK or ZAP is treated as a reindex.
bool Session::maintain(const QString &tableName, const QString &command)
{
    m_error.clear();
    TableDef *t = m_schema.table(tableName);
    if (!m_db || !t) {
        m_error = u"Нет таблицы "_s + tableName;
        return false;
    }
    if (!isExclusive(tableName)) {
        m_error = u"Таблица "_s + t->name() + u" должна быть открыта монопольно"_s;
        return false;
    }
    if (const QString refusal = writeRefusal(); !refusal.isEmpty()) {
        m_error = refusal;
        return false;
    }
    beforeWrite();
    const QString q = sql::quoted(t->name());
    // The tags of a table in another code page are rebuilt; all of it is one
    // transaction, so a refused step leaves the table with its indexes.
    const bool rebuild = t->codePage() != currentCodePage;
    // Makes SQLite overwrite deleted content with zeros; switched off again below whatever the
    // outcome.
    sql::exec(m_db.get(), u"PRAGMA secure_delete = ON"_s);
    bool ok;
    {
        // The inner block ends the transaction before secure_delete is switched off and the
        // cursors read again.
        sql::Transaction tx(m_db.get());
        ok = tx.isActive();
        if (!ok)
            m_error = tx.error();
        // The indexes are removed before the rows are touched and created again after, so the
        // command in between does not spend work on them.
        if (ok && rebuild)
            for (const IndexTag &tag : t->tags())
                ok = ok
                    && sql::exec(m_db.get(),
                        u"DROP INDEX IF EXISTS "_s + sql::quoted(t->name() + u"__"_s + tag.name),
                        &m_error);
        if (ok) {
            if (command == u"PACK"_s)
                ok =
                    sql::exec(m_db.get(), u"DELETE FROM "_s + q + u" WHERE __del <> 0"_s, &m_error);
            else if (command == u"ZAP"_s)
                ok = sql::exec(m_db.get(), u"DELETE FROM "_s + q, &m_error);
            else
                ok = sql::exec(m_db.get(), u"REINDEX "_s + q, &m_error);
        }
        if (ok && rebuild)
            for (const IndexTag &tag : t->tags())
                ok = ok && indexsql::createIndex(m_db.get(), *t, tag, &m_error);
        if (ok) {
            // Forgetting today's stamp makes noteWrite() write the date even when the table was
            // already stamped today.
            m_stamped.remove(foldName(t->name()));
            noteWrite(t->name());
            ok = tx.commit();
            if (!ok)
                m_error = tx.error();
        }
    }
    sql::exec(m_db.get(), u"PRAGMA secure_delete = OFF"_s);
    // Done after a failure as well, since beforeWrite() ended the reads of the cursors.
    for (auto &[n, w] : m_areas)
        w.cursor->requery();
    return ok;
}

bool Session::pack(const QString &table) { return maintain(table, u"PACK"_s); }

// Deletes all rows, while pack() deletes only those marked in __del.
bool Session::zap(const QString &table) { return maintain(table, u"ZAP"_s); }

bool Session::reindex(const QString &table) { return maintain(table, u"REINDEX"_s); }

// ---------------------------------------------------------------- current session

Session &defaultSession()
{
    // Created on first use and kept until the program ends.
    static Session s(u"default"_s);
    return s;
}

Session &currentSession() { return g_current ? *g_current : defaultSession(); }

// Makes a session the current one for the life of the object. Scopes may be nested, and must end
// in the reverse order, as local objects do.
SessionScope::SessionScope(Session &s)
    : m_previous(g_current)
{
    g_current = &s;
}

SessionScope::~SessionScope() { g_current = m_previous; }

// Remembers the selected area with its alias, order and row, so code in between may move about
// freely. The session must outlive the guard.
AreaGuard::AreaGuard(Session &s)
    : m_session(s)
    , m_area(s.selected())
{
    if (WorkArea *w = s.area(m_area)) {
        m_alias = w->alias;
        m_key = w->cursor->key();
        m_eof = w->cursor->eof();
        m_order = w->cursor->order();
    }
}

AreaGuard::~AreaGuard()
{
    // The selection is restored in any case, the position only when the area still holds the same
    // alias.
    m_session.select(m_area);
    if (m_alias.isEmpty())
        return;
    WorkArea *w = m_session.area(m_area);
    if (!w || foldName(w->alias) != foldName(m_alias))
        return;
    Cursor &c = *w->cursor;
    // The order comes first, because the end of the table below is reached by moving in that
    // order.
    if (foldName(c.order()) != foldName(m_order))
        c.setOrder(m_order);
    // The end has no key to go to; it is reached by stepping one past the last row. A key of 0
    // stands for no row and is left alone.
    if (m_eof)
        c.goBottom(), c.skip(1);
    else if (m_key != 0 && c.key() != m_key)
        c.goKey(m_key);
}

// Closes the sessions but leaves them registered, so they can be opened again. The idle
// connections go last, since each close() may have just handed one over.
void closeAllSessions()
{
    // The loop runs over a copy, so a change to the list cannot invalidate it.
    const auto all = allSessions();
    for (Session *s : all)
        s->close();
    dropIdleConnections();
}

} // namespace engine
