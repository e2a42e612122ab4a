#pragma once

#include "engine/database.h"
#include "engine/dbhandle.h"
#include "engine/schema.h"

#include "core/value.h"

#include <QHash>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace engine {

class Cursor;
class SessionAccess; // the engine's own access, engine/sessioninternal.h
class StatementShelf; // engine/connection.h
struct KeptSchema; // engine/connection.h

// The settings of one data workspace.
struct SessionSettings {
    bool deletedHidden = true; // rows marked deleted are hidden
    QString collation = QStringLiteral("RUSSIAN"); // text order and comparison
    bool exact = false; // text comparison whole, not by prefix
    int busyTimeoutMs = 1000; // how long a lock is retried

    // The settings as the main object set them (core::runSettings()).
    static SessionSettings fromRunSettings();
};

// A numbered work area: a cursor opened under an alias.
struct WorkArea {
    int number = 0;
    QString alias;
    bool exclusive = false;
    std::unique_ptr<Cursor> cursor;
};

// A data session: the private data workspace of one form. One SQLite
// connection, numbered work areas with aliases, the selected area.
class Session
{
public:
    explicit Session(QString name = {});
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    const QString &name() const { return m_name; }
    SessionSettings &settings() { return m_settings; }
    const SessionSettings &settings() const { return m_settings; }

    // Opens the container. A container that lacks one of its tables (or one
    // of required, when given) does not count as open. False with a message.
    bool open(const QString &path, OpenMode mode, const QStringList &required = {});
    void close(); // closes every area, unlocks the container
    bool isOpen() const { return m_db != nullptr; }
    OpenMode mode() const { return m_mode; }
    // Opened for reading only, or in a folder where nothing can be written
    // (read-only media, no rights: the container opens for reading then).
    bool isReadOnly() const;
    // Why a write is refused ("" when it is not): reading only, a folder that
    // cannot be written, a file found damaged (by any session of the program).
    QString writeRefusal() const;
    const QString &path() const { return m_path; }
    const Schema &schema() const { return m_schema; }
    const QString &errorText() const { return m_error; }

    // Opens a table in a work area (0: the lowest free one) under an alias
    // (empty: the table's name) and selects it. nullptr with a message.
    // Exclusive use of a table (for packing) is refused while another session
    // uses the table, and refuses every other session's use while it lasts.
    Cursor *use(const QString &table, const QString &alias = {}, int area = 0,
        bool readOnly = false, bool exclusive = false);
    // Whether this session may maintain the table: the container open
    // exclusively, or the table in exclusive use here.
    bool isExclusive(const QString &table) const;
    // Area by number or alias (case-blind); nullptr when not open.
    WorkArea *area(int number) const;
    WorkArea *area(const QString &alias) const;
    Cursor *cursor(const QString &alias) const;
    Cursor *current() const; // the cursor of the selected area, or nullptr
    int selected() const { return m_selected; }
    bool select(int number); // any number from 1 (an empty area may be selected)
    bool select(const QString &alias);
    int freeArea() const;
    int areaOf(const Cursor *c) const; // 0 when none holds it
    bool closeArea(int number);
    bool closeArea(const QString &alias);
    void closeAreas();
    std::vector<int> areaNumbers() const;

    // Table maintenance; each needs the container open exclusively.
    bool pack(const QString &table);
    bool zap(const QString &table);
    bool reindex(const QString &table);
    bool addTag(const QString &table, const IndexTag &tag);
    bool dropTag(const QString &table, const QString &tag);
    // Date of the last change of a table (empty when never changed).
    QDate lastUpdate(const QString &table);

    // The next key of a table, taken for good (never given again).
    qint64 allocateKey(const QString &table);

    // Ends the reads that the session's cursors keep open, so that the next
    // read sees what other sessions wrote since.
    void refreshReads() { beforeWrite(); }

    TableDef *tableDef(const QString &name);
    void setError(const QString &message) { m_error = message; }

private:
    // The connection and the SQL entries are the engine's own: its classes
    // reach them through SessionAccess (engine/sessioninternal.h).
    friend class SessionAccess;

    // Opens a cursor under alias over a private copy made by a query (a
    // temporary table of this session only). sqlText selects the rows; its
    // literals are bound from params. nullptr with a message.
    // types: the kinds of the columns where known (else taken from the
    // fields the columns come from, or from the values).
    Cursor *openQuery(const QString &alias, const QString &sqlText,
        const std::vector<core::Value> &params, int area = 0,
        const std::vector<std::optional<FieldType>> &types = {});
    // Runs one statement that changes rows; the number of rows changed, or
    // -1 with a message. Every literal comes bound from params. With
    // onlyTable, a statement that would write any other table is refused.
    qint64 execute(const QString &sqlText, const std::vector<core::Value> &params,
        const QString &onlyTable = {});
    sql::Stmt &prepared(const QString &sqlText); // cached; reset before use
    void beforeWrite(); // lets go of running reads
    qint64 dataVersion(); // moves on when another session writes
    void noteWrite(const QString &table); // stamps the last change date
    // A statement failed while it ran (not in its text): the message, and
    // an Abort chosen inside a function thrown on.
    void stepFailed(const sql::Stmt &st);

    bool loadSchema();
    // The tables as the connection's last session read them, while the file
    // has not moved on since; false when they are to be read.
    bool takeSchema(const KeptSchema &kept);
    // The stamps of the file as it is now, no schema.
    KeptSchema schemaStamp();
    void dropConnection(); // the shelf's statements, then the connection
    bool lockTable(const QString &table, bool exclusive);
    void unlockTable(const QString &table);
    bool maintain(const QString &table, const QString &command);
    // A write refused for the file's sake (its folder, damage), else "".
    QString fileRefusal() const;

    QString m_name;
    SessionSettings m_settings;
    sql::DbHandle m_db;
    std::shared_ptr<StatementShelf> m_shelf; // the connection's kept statements
    int m_lockFd = -1;
    OpenMode m_mode = OpenMode::Shared;
    QString m_path;
    QString m_canonicalPath;
    QString m_readOnlyReason; // the folder cannot be written
    QString m_error;
    Schema m_schema;
    // The tables as read, with the file's stamps then, for the next session
    // of the connection; the connection's changes counted then.
    std::shared_ptr<const Schema> m_readSchema;
    qint64 m_readDataVersion = 0;
    qint64 m_readSchemaVersion = 0;
    qint64 m_readChanges = 0;
    std::map<int, WorkArea> m_areas;
    QHash<QString, int> m_tableUse; // folded table name -> areas using it
    QHash<QString, int> m_tableExclusive; // folded table name -> areas using it exclusively
    int m_selected = 1;
    QHash<QString, std::shared_ptr<sql::Stmt>> m_stmts;
    QHash<QString, QDate> m_stamped;
    int m_tempCounter = 0;
    bool m_stepFailed = false; // the last query or statement failed while it ran
};

// The session that routines without one of their own work in: the one set
// by the innermost SessionScope, else the default session.
Session &currentSession();
Session &defaultSession();

// RAII: makes a session current for a while.
class SessionScope
{
public:
    explicit SessionScope(Session &s);
    ~SessionScope();
    SessionScope(const SessionScope &) = delete;
    SessionScope &operator=(const SessionScope &) = delete;

private:
    Session *m_previous;
};

// RAII: remembers the selected area of a session and, for the cursor there,
// its record and order; puts all three back on destruction.
class AreaGuard
{
public:
    explicit AreaGuard(Session &s = currentSession());
    ~AreaGuard();
    AreaGuard(const AreaGuard &) = delete;
    AreaGuard &operator=(const AreaGuard &) = delete;

private:
    Session &m_session;
    int m_area;
    QString m_alias;
    qint64 m_key = 0;
    bool m_eof = false;
    QString m_order;
};

// Unlocks and closes every session (shut-down).
void closeAllSessions();

} // namespace engine
