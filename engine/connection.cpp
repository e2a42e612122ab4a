#include "engine/connection.h"

#include "engine/collation.h"
#include "engine/expr/expr.h"
#include "engine/sqlitehandle.h"

#include <QFile>
#include <QFileInfo>

#include <utility>
#include <vector>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace engine {

namespace {

bool mayWrite(const QString &path)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0;
}

// The file as an SQLite URI (a path may hold '?', '#' and '%').
QByteArray uriOf(const QString &path, const char *query)
{
    QByteArray p = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    p.replace('%', "%25").replace('?', "%3f").replace('#', "%23");
    return "file:" + p + query;
}

// One value of a pragma, as text.
QString pragmaValue(sqlite3 *db, const QString &pragma)
{
    sql::Stmt st(db, u"PRAGMA "_s + pragma);
    return st.isValid() && st.step() == SQLITE_ROW ? st.text(0).toLower() : QString();
}

bool setUp(sqlite3 *db, Access access, QString *error)
{
    // A commit survives power loss; the settings take effect or the
    // connection is refused.
    if (access == Access::ReadWrite) {
        if (pragmaValue(db, u"journal_mode=WAL"_s) != u"wal"_s) {
            *error = u"Не удалось включить журнал базы данных (WAL): "_s + sql::errorText(db);
            return false;
        }
    }
    if (!sql::exec(db, u"PRAGMA synchronous=FULL"_s, error))
        return false;
    if (pragmaValue(db, u"synchronous"_s) != u"2"_s) {
        *error = u"Не удалось включить надежную запись базы данных (synchronous=FULL)"_s;
        return false;
    }
    return true;
}

// A connection left by a closed session, for the same file (the same inode:
// a file replaced under the name is another file) and access.
bool fileId(const QString &path, dev_t *dev, ino_t *ino);

struct Idle {
    QString path;
    Access access;
    dev_t dev = 0;
    ino_t ino = 0;
    sql::DbHandle db;
    std::shared_ptr<StatementShelf> shelf; // finalized before db closes
    KeptSchema schema;

    Idle(QString p, Access a)
        : path(std::move(p))
        , access(a)
    {
    }
    Idle(const Idle &) = delete;
    Idle &operator=(const Idle &) = delete;
    ~Idle()
    {
        // Closing removes the side files by their names: those of a file
        // made since under the same name are not this connection's.
        dev_t d = 0;
        ino_t i = 0;
        if (db && (!fileId(path, &d, &i) || d != dev || i != ino)) {
            int persist = 1;
            sqlite3_file_control(db.get(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        }
    }
};

// Each closed by its own destructor (never by a move over it).
std::vector<std::unique_ptr<Idle>> &idle()
{
    static std::vector<std::unique_ptr<Idle>> all;
    return all;
}

constexpr std::size_t kMaxShelved = 64;

void closeWithShelf(sql::DbHandle &db, std::shared_ptr<StatementShelf> &shelf)
{
    shelf.reset();
    db.reset();
}

// Only connections of SQLite's own default layer are kept: another layer
// (one a test installs) may be gone before the connection is closed.
bool builtInLayer()
{
    sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
    return vfs && vfs == sqlite3_vfs_find("unix");
}

bool fileId(const QString &path, dev_t *dev, ino_t *ino)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *dev = st.st_dev;
    *ino = st.st_ino;
    return true;
}

constexpr std::size_t kMaxIdle = 4;

} // namespace

StatementShelf::~StatementShelf()
{
    for (const Kept &k : m_kept)
        sqlite3_finalize(k.st);
}

sqlite3_stmt *StatementShelf::take(const QByteArray &text)
{
    for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) {
        if (it->text == text) {
            sqlite3_stmt *st = it->st;
            m_kept.erase(std::next(it).base());
            return st;
        }
    }
    return nullptr;
}

void StatementShelf::give(const QByteArray &text, sqlite3_stmt *st)
{
    if (!st)
        return;
    if (sqlite3_db_handle(st) != m_db) {
        sqlite3_finalize(st);
        return;
    }
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (m_kept.size() >= kMaxShelved) {
        sqlite3_finalize(m_kept.front().st);
        m_kept.erase(m_kept.begin());
    }
    m_kept.push_back({text, st});
}

sql::DbHandle reuseConnection(const QString &path, Access access, int busyMs,
    std::shared_ptr<StatementShelf> *shelf, KeptSchema *schema)
{
    shelf->reset();
    *schema = KeptSchema();
    auto &all = idle();
    if (all.empty())
        return {};
    if (!builtInLayer()) {
        all.clear();
        return {};
    }
    const QString canonical = QFileInfo(path).canonicalFilePath();
    dev_t dev = 0;
    ino_t ino = 0;
    if (canonical.isEmpty() || !fileId(canonical, &dev, &ino))
        return {};
    for (auto it = all.begin(); it != all.end(); ++it) {
        Idle &entry = **it;
        if (entry.path != canonical || entry.access != access)
            continue;
        if (entry.dev != dev || entry.ino != ino) {
            all.erase(it);
            return {};
        }
        sql::DbHandle db = std::move(entry.db);
        std::shared_ptr<StatementShelf> kept = std::move(entry.shelf);
        KeptSchema tables = std::move(entry.schema);
        all.erase(it);
        sqlite3_busy_timeout(db.get(), busyMs);
        if (!kept)
            kept = std::make_shared<StatementShelf>(db.get());
        // What a session may have changed, as a new connection has it.
        for (const QString &pragma :
            {u"PRAGMA synchronous=FULL"_s, u"PRAGMA secure_delete=OFF"_s}) {
            sql::Stmt st(kept, pragma);
            if (!st.isValid() || !st.exec()) {
                st = sql::Stmt();
                closeWithShelf(db, kept);
                return {};
            }
        }
        *shelf = std::move(kept);
        *schema = std::move(tables);
        return db;
    }
    return {};
}

void releaseConnection(sql::DbHandle db, std::shared_ptr<StatementShelf> shelf, KeptSchema schema,
    const QString &path, Access access)
{
    if (!db || access == Access::ReadOnlyFolder || !builtInLayer()
        || (shelf && shelf->db() != db.get())) {
        closeWithShelf(db, shelf);
        return;
    }
    sqlite3 *raw = db.get();
    // Nothing running and no statement but the ones on the shelf.
    int statements = 0;
    for (sqlite3_stmt *st = sqlite3_next_stmt(raw, nullptr); st; st = sqlite3_next_stmt(raw, st))
        ++statements;
    if (!sqlite3_get_autocommit(raw) || statements != (shelf ? shelf->size() : 0)) {
        closeWithShelf(db, shelf);
        return;
    }
    {
        sql::Stmt temp(raw, u"SELECT count(*) FROM temp.sqlite_master"_s);
        if (!temp.isValid() || temp.step() != SQLITE_ROW || temp.int64(0) != 0) {
            temp = sql::Stmt();
            closeWithShelf(db, shelf);
            return;
        }
    }
    auto entry = std::make_unique<Idle>(QFileInfo(path).canonicalFilePath(), access);
    if (entry->path.isEmpty() || !fileId(entry->path, &entry->dev, &entry->ino)) {
        closeWithShelf(db, shelf);
        return;
    }
    entry->db = std::move(db);
    entry->shelf = std::move(shelf);
    entry->schema = std::move(schema);
    auto &all = idle();
    if (all.size() >= kMaxIdle)
        all.erase(all.begin());
    all.push_back(std::move(entry));
}

void dropIdleConnections() { idle().clear(); }

QString writeBlocker(const QString &path)
{
    const QFileInfo file(path);
    if (!mayWrite(file.absolutePath()))
        return u"Папка базы данных недоступна для записи ("_s + file.absolutePath() + u')';
    for (const char *side : {"", "-wal", "-shm"}) {
        const QString name = path + QLatin1StringView(side);
        if (QFileInfo::exists(name) && !mayWrite(name))
            return u"Файл базы данных недоступен для записи ("_s + name + u')';
    }
    return {};
}

bool isWritable(const QString &path) { return writeBlocker(path).isEmpty(); }

QString fileProblem(const QString &path)
{
    // Read through SQLite's own file layer: closing a descriptor of our own
    // would drop every lock this process's connections hold on the file,
    // and another process could then take the log away under them.
    sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
    const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    std::unique_ptr<const char, void (*)(const char *)> fileName(
        sqlite3_create_filename(name.constData(), "", "", 0, nullptr),
        [](const char *p) { sqlite3_free_filename(p); });
    std::unique_ptr<sqlite3_file, void (*)(sqlite3_file *)> file(
        static_cast<sqlite3_file *>(sqlite3_malloc(vfs->szOsFile)), [](sqlite3_file *f) {
            if (f && f->pMethods)
                f->pMethods->xClose(f);
            sqlite3_free(f);
        });
    if (!fileName || !file)
        return u"Нет памяти для проверки файла базы данных "_s + path;
    std::memset(file.get(), 0, size_t(vfs->szOsFile));
    int outFlags = 0;
    if (vfs->xOpen(
            vfs, fileName.get(), file.get(), SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &outFlags)
        != SQLITE_OK) {
        const int err = errno;
        return u"Нет доступа к файлу базы данных "_s + path + u": "_s
            + QString::fromLocal8Bit(std::strerror(err));
    }
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file.get(), &size) != SQLITE_OK)
        return u"Нет доступа к файлу базы данных "_s + path;
    if (size == 0)
        return u"Файл базы данных пуст: "_s + path;
    QByteArray head(100, '\0');
    const int rc = file->pMethods->xRead(file.get(), head.data(), int(head.size()), 0);
    if (rc == SQLITE_IOERR_SHORT_READ)
        head.truncate(int(size));
    else if (rc != SQLITE_OK)
        return u"Ошибка чтения файла базы данных "_s + path;
    if (head.size() < 100 || !head.startsWith(QByteArrayView("SQLite format 3\0", 16)))
        return u"Файл не является базой данных программы: "_s + path;
    auto be = [&head](int at, int n) {
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | quint8(head[at + i]);
        return v;
    };
    const quint64 pageSize = be(16, 2) == 1 ? 65536 : be(16, 2);
    const quint64 pages = be(28, 4);
    // The size in the header holds when it was written with the change
    // counter it names and no log is being copied into the file (a log left
    // over is SQLite's to bring in).
    const bool log = QFileInfo(path + u"-wal"_s).size() > 0;
    if (!log && be(92, 4) == be(24, 4) && pages > 0 && quint64(size) < pages * pageSize)
        return u"Файл базы данных обрезан (%1 байт из %2): "_s.arg(size).arg(pages * pageSize)
            + path;
    return {};
}

sql::DbHandle openConnection(
    const QString &path, Access access, bool create, int busyMs, QString *error)
{
    sqlite3 *raw = nullptr;
    // One thread uses each connection: no locking inside SQLite.
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    flags |= access == Access::ReadWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    if (create && access == Access::ReadWrite)
        flags |= SQLITE_OPEN_CREATE;
    // Where nothing can be written and no log is left over, the file is
    // read as it stands (no side files, no locks: nobody can change it).
    const bool leftLog = QFileInfo(path + u"-wal"_s).size() > 0;
    const char *query = access == Access::ReadOnlyFolder && !leftLog ? "?immutable=1" : "";
    const int rc = sqlite3_open_v2(uriOf(path, query).constData(), &raw, flags, nullptr);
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
    if (access == Access::ReadOnlyFolder && leftLog) {
        // A log left by a writer needs its index of the log beside it.
        sql::Stmt probe(db.get(), u"SELECT count(*) FROM sqlite_master"_s);
        if (!probe.isValid() || probe.step() != SQLITE_ROW) {
            if (error)
                *error = u"База данных не была закрыта после записи, а папка недоступна "_s
                         u"для записи: "_s
                    + path;
            return {};
        }
    }
    QString err;
    if (!setUp(db.get(), access, &err)) {
        if (error)
            *error = err;
        return {};
    }
    return db;
}

} // namespace engine
