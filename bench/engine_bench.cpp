// The table engine against raw SQLite doing the same work, with the
// SQLite-only floor under both.
//
//   engine_bench [--sizes=10000,100000,1000000] [--reps=11] [--memory-reps=3]
//                [--data=DIR] [--no-memory] [--memory-only] [--smoke]
//                [Google Benchmark flags, e.g. --benchmark_filter=scan]
//
// Every benchmark runs at each size. One repetition runs the three sides in
// turn, each on a connection of its own opened just before it, the order
// moved on by one every repetition:
//   engine - the program's way: engine::Session, Cursor, CursorModel;
//   raw    - the same result through the SQLite C API, on a connection set
//            up as the engine's own (the settings are read from the engine's
//            connection, set alike and compared), converting only what the
//            result holds (a QString where the engine gives text);
//   floor  - what SQLite alone costs: the same reads with the columns taken
//            as SQLite gives them (no conversion at all); for the save, the
//            updates alone with the keys known.
// Printed: min, median and max of each side, the ratio engine/raw pair by
// pair as "ratio NAME VALUE", and the peak memory of the browse and the save,
// each measured in a process of its own.
#include "bench/raw_sqlite.h"

#include "engine/collation.h"
#include "engine/cursor.h"
#include "engine/cursormodel.h"
#include "engine/database.h"
#include "engine/query.h"
#include "engine/session.h"

#include "core/runsettings.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of environ to the program; peakOf hands it to posix_spawn so that a
// child runs in the same environment as this process.
extern char **environ;

using namespace Qt::StringLiterals;

namespace {

// ---------------------------------------------------------------- options

struct Options {
    // parseSizes refuses a size below 2: fill writes row 1 through the engine and the rest itself,
    // so a table holding one row can be told from a finished one.
    std::vector<int> sizes {10'000, 100'000, 1'000'000};
    int reps = 11;
    int memoryReps = 3;
    // Used both as the number of keys in seekKeys and as the divisor in unitScale, so the time per
    // seek is right only if it stays fixed during a run.
    int seeks = 20'000;
    bool timing = true;
    bool memory = true;
    // main puts the temporary folder's path here when it is empty, so peakOf can pass a real
    // folder to its children.
    QString data; // the folder of the database; a temporary one when empty
    // For example buffered_save:raw:10000. The word none is taken too and measures a process that
    // opens no database.
    QString child; // KIND:SIDE:ROWS, a memory measurement in this process
};

Options g_opt;
QString g_db; // the database file
// How the engine stores a number, as found by probeStorage. The raw sides bind and read prices
// through it, so fill, prepareData or runChild must set it before a raw Work runs or
// seedNextNumber reads.
bench::Storage g_storage;
// writeProbeRow stores this price in row 1 and probeStorage is given the same value for that row.
// Changing it puts it at odds with the tables of a kept data folder.
constexpr double kProbeNumber = 12.34;
// RawScan spells the same condition in SQL, price above 500 and group not 3. Change the two
// together, or the sides no longer select the same rows.
const QString kCondition = u"Цена > 500 AND Группа # 3"_s;

// The values index kKindNames, and kKinds is both the count and the "not found" result of the name
// searches, so a new kind goes before kKinds with its name at the same position.
enum Kind { Seek, Scan, Browse, Save, kKinds };
// The values index kSideNames and the per-side arrays of round and measureMemory; the order here
// must match the names.
enum Side { Engine, Raw, Floor, kSides };
// These names serve as benchmark names, as the KIND part of --child and in the ratio lines.
// ReportRuns and runChild turn them back into a Kind by comparing text.
constexpr const char *kKindNames[] = {
    "seek_by_key", "scan_with_condition", "sorted_browse", "buffered_save"};
constexpr const char *kSideNames[] = {"engine", "raw", "floor"};

// The number after the underscore is read back by prepareData to learn how many rows to fill, so
// the name must keep this form.
QString readTable(int rows) { return u"Чтение_"_s + QString::number(rows); }
QString saveTable(int rows) { return u"Запись_"_s + QString::number(rows); }

// Ends the process with status 1. In a child started by peakOf that status turns the measurement
// into nullopt, whatever was printed before.
[[noreturn]] void die(const QString &message)
{
    std::fprintf(stderr, "engine_bench: %s\n", qPrintable(message));
    std::exit(1);
}

// ---------------------------------------------------------------- the data

engine::TableDef tableDef(const QString &name)
{
    using engine::Field;
    // Cursor calls address these fields by position from 0, so 1 is the group, 2 the name and 3
    // the price. Reordering them breaks each value(2), value(3) and setValue in the work classes.
    // EngineBrowse sorts by the index tag declared here.
    return engine::TableDef(name,
        {Field::key(u"Ключ"_s), Field::integer(u"Группа"_s), Field::text(u"Название"_s, 40),
            Field::number(u"Цена"_s, 12, 2), Field::date(u"Дата"_s)},
        {engine::IndexTag(u"Название"_s, u"Название"_s)});
}

// A plain connection for laying out and checking the data.
bench::RawDb openPlain()
{
    // SQLITE_OPEN_READWRITE without the create flag makes a missing file an error instead of a new
    // empty database. The handle goes into RawDb before the result is checked, because SQLite can
    // return a handle even on failure, and it is needed for the message and must still be closed.
    sqlite3 *raw = nullptr;
    const int rc =
        sqlite3_open_v2(QFile::encodeName(g_db).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    bench::RawDb db(raw);
    if (rc != SQLITE_OK)
        die(u"cannot open "_s + g_db + u": "_s + QString::fromUtf8(sqlite3_errmsg(raw)));
    sqlite3_busy_timeout(raw, 60'000);
    engine::registerCollation(raw); // the index on the name uses it
    return db;
}

// The first row through the engine, so the raw rows are stored as it stores.
void writeProbeRow(const QString &table)
{
    // Expects an empty table: the row must get key 1, which is the key that probeStorage is asked
    // for, and fill goes on from 2. The session ends with this function, before fill opens its own
    // connection.
    engine::Session s(u"bench"_s);
    if (!s.open(g_db, engine::OpenMode::Shared))
        die(s.errorText());
    engine::Cursor *c = s.use(table);
    if (!c || !c->setBuffering(engine::Buffering::Row) || c->appendBlank() == 0)
        die(s.errorText());
    c->setValue(1, 0.0);
    c->setValue(2, u"Товар 000000"_s);
    c->setValue(3, kProbeNumber);
    c->setValue(4, core::Value(core::Date {QDate(2026, 12, 1)}));
    if (!c->save().ok)
        die(c->errorText());
}

// Expects a table just created. The engine writes row 1, probeStorage learns the number format
// from it, and the other rows go in through one prepared INSERT that uses that format.
void fill(const QString &table, int rows)
{
    writeProbeRow(table);
    const bench::RawDb db = openPlain();
    sqlite3 *raw = db.get();
    QString error;
    if (!bench::probeStorage(raw, table, 1, kProbeNumber, &g_storage, &error))
        die(error);
    // One transaction for the whole fill spares a commit per row. It also means that an
    // interrupted fill rolls back to the single probe row, which prepareData then recognises as
    // incomplete.
    bench::execOrDie(raw, "BEGIN");
    bench::RawStmt st = bench::prepare(raw,
        "INSERT INTO \"" + table.toUtf8()
            + "\" (\"Группа\", \"Название\", \"Цена\", \"Дата\") VALUES (?, ?, ?, ?)");
    // A fixed seed gives the same names and prices for a given size in each run. The names come in
    // random order, so sorting by name differs from sorting by key.
    QRandomGenerator gen(42);
    std::vector<QByteArray> dates;
    for (int d = 0; d < 365; ++d)
        dates.push_back(QDate(2026, 1, 1).addDays(d).toString(Qt::ISODate).toLatin1());
    // Row 1 is the probe row. The group is the row number modulo 100, so rows 3, 103, 203 and so
    // on fall in group 3 and one row in a hundred fails that half of the scan condition.
    for (int i = 2; i <= rows; ++i) {
        sqlite3_bind_int(st.get(), 1, i % 100);
        // Padding to six digits, as in 42 giving "Товар 000042", makes all names equally long and
        // their text order the same as their numeric order. Two rows can draw the same name.
        const QByteArray name =
            (u"Товар "_s + QString::number(gen.bounded(1'000'000)).rightJustified(6, u'0'))
                .toUtf8();
        // SQLite copies the name, since this buffer dies at the end of the pass while the binding
        // stays. The dates below are bound without a copy because the vector outlives the
        // statement's last use.
        sqlite3_bind_text(st.get(), 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        // Prices run from 0.00 to 999.99 in steps of 0.01, so about half are above 500: a draw of
        // 50000 gives 500.00 and fails the condition, 50001 gives 500.01 and passes.
        g_storage.bindNumber(st.get(), 3, double(gen.bounded(100'000)) / 100.0);
        const QByteArray &date = dates[std::size_t(i % 365)];
        sqlite3_bind_text(st.get(), 4, date.constData(), int(date.size()), SQLITE_STATIC);
        if (sqlite3_step(st.get()) != SQLITE_DONE)
            die(QString::fromUtf8(sqlite3_errmsg(raw)));
        sqlite3_reset(st.get());
    }
    st.reset();
    bench::execOrDie(raw, "COMMIT");
    // With a write-ahead log, this moves the new rows into the database file and cuts the log to
    // zero length, so the benchmarks do not start by reading through a large log.
    bench::execOrDie(raw, "PRAGMA wal_checkpoint(TRUNCATE)");
}

// The rows of a table; -1 when there is no such table (or no file).
qint64 rowCount(const QString &table)
{
    // openPlain would end the program on a missing file, so the file is looked for first.
    if (!QFileInfo::exists(g_db))
        return -1;
    const bench::RawDb db = openPlain();
    sqlite3 *raw = db.get();
    bench::RawStmt exists =
        bench::prepare(raw, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?");
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(exists.get(), 1, name.constData(), int(name.size()), SQLITE_STATIC);
    if (sqlite3_step(exists.get()) != SQLITE_ROW)
        die(u"cannot read "_s + g_db + u": "_s + QString::fromUtf8(sqlite3_errmsg(raw)));
    // The table must be known to exist before the next statement, because preparing a SELECT on a
    // missing table fails.
    if (sqlite3_column_int64(exists.get(), 0) == 0)
        return -1;
    bench::RawStmt count = bench::prepare(raw, "SELECT count(*) FROM \"" + name + '"');
    if (sqlite3_step(count.get()) != SQLITE_ROW)
        die(u"cannot read "_s + g_db + u": "_s + QString::fromUtf8(sqlite3_errmsg(raw)));
    return sqlite3_column_int64(count.get(), 0);
}

// The database with a table to read and one to write at every size; an
// existing one (--data) keeps the tables that are complete.
void prepareData()
{
    QString error;
    std::vector<QString> missing;
    // A table counts as complete only when its row count equals the size exactly; both a missing
    // table (-1) and a short one land in the list.
    for (int rows : g_opt.sizes)
        for (const QString &t : {readTable(rows), saveTable(rows)})
            if (rowCount(t) != rows)
                missing.push_back(t);
    // With nothing to fill, fill never runs, so g_storage has to be probed here from row 1 of an
    // existing table. On the other path fill sets it.
    if (missing.empty()) {
        const bench::RawDb db = openPlain();
        if (!bench::probeStorage(
                db.get(), readTable(g_opt.sizes.front()), 1, kProbeNumber, &g_storage, &error))
            die(error);
        return;
    }
    // A table cut short by an interrupted fill is not mended: the folder must be emptied.
    for (const QString &t : missing)
        if (rowCount(t) >= 0)
            die(u"the table "_s + t + u" is incomplete: empty the folder of "_s + g_db);
    std::printf("Preparing the data in %s...\n", qPrintable(g_db));
    std::fflush(stdout);
    for (const QString &t : missing) {
        // The first missing table may have no file yet and then creates it with its own schema;
        // the tables after it find the file and are added to it.
        if (!QFileInfo::exists(g_db)) {
            engine::Schema schema;
            schema.add(tableDef(t));
            if (!engine::database::create(g_db, schema, &error))
                die(error);
        } else if (!engine::database::addTable(g_db, tableDef(t), &error)) {
            die(error);
        }
        // "Чтение_10000" gives 10000: section takes what follows the first underscore.
        fill(t, t.section(u'_', 1).toInt());
    }
}

// ---------------------------------------------------------------- the work

// One side of one benchmark at one size: set up when made (not timed), then
// run once (timed). sink keeps the results, so nothing is optimised away.
class Work
{
public:
    // makeWork returns a pointer to this base, so the destructor must be virtual for the sessions,
    // connections and statements of the derived classes to be released.
    virtual ~Work() = default;
    // Called once per object, under the clock. Work that should not count belongs in the
    // constructor.
    virtual void run() = 0;
    double sink = 0;
};

// Shared by the three sides, since they write the same save table: each run takes a new value. A
// fraction of .25 is exact in binary, so adding 1.0 again and again gathers no rounding error.
double g_nextNumber = 100.25;
// A value no row holds yet: every save writes every row.
double nextNumber() { return g_nextNumber += 1.0; }

// Starts the values of the saves above every value the save tables hold, so
// a save in a new process (a memory measurement, a run on kept data) writes
// every row too and never finds them holding its value already.
void seedNextNumber(const std::vector<int> &sizes)
{
    // Takes the highest price over the save tables of all given sizes. A highest price of 999.98
    // sets the counter to 999.25, and the first save then writes 1000.25. Prices are read through
    // g_storage, so the storage must have been probed before.
    const bench::RawDb db = openPlain();
    for (int rows : sizes) {
        bench::RawStmt st = bench::prepare(
            db.get(), "SELECT max(\"Цена\") FROM \"" + saveTable(rows).toUtf8() + '"');
        if (sqlite3_step(st.get()) == SQLITE_ROW)
            g_nextNumber =
                std::max(g_nextNumber, std::floor(g_storage.readNumber(st.get(), 0)) + 0.25);
    }
}

// The fixed seed gives the engine, raw and floor sides the same keys in the same order.
// bounded(rows) yields 0 to rows - 1, so the 1 added gives keys from 1 to rows, the range that
// fill lays out.
std::vector<qint64> seekKeys(int rows)
{
    QRandomGenerator gen(7);
    std::vector<qint64> keys(std::size_t(g_opt.seeks));
    for (qint64 &k : keys)
        k = 1 + gen.bounded(rows);
    return keys;
}

// The order is fixed by Col: three service columns come first, so field f of the engine's table is
// column f + 3 here, and the price, field 3, is column 6.
const char *kColumns =
    "rowid, __del, __ver, \"Ключ\", \"Группа\", \"Название\", \"Цена\", \"Дата\"";
// The columns of kColumns by name.
enum Col { cKey = 3, cGroup = 4, cName = 5, cNumber = 6, cDate = 7 };

// SQLite's pointer holds only until the statement is stepped or reset, so the text is turned into
// a QString of its own. The byte count sets its end.
QString textAt(sqlite3_stmt *st, int col)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, col)),
        sqlite3_column_bytes(st, col));
}

class EngineWork : public Work
{
public:
    explicit EngineWork(const QString &table)
        : m_session(u"bench"_s)
    {
        if (!m_session.open(g_db, engine::OpenMode::Shared))
            die(m_session.errorText());
        m_cursor = m_session.use(table);
        if (!m_cursor)
            die(m_session.errorText());
    }

protected:
    // The cursor is obtained from this session and is not deleted here, so it is to be used only
    // while the session lives.
    engine::Session m_session;
    engine::Cursor *m_cursor = nullptr;
};

class RawWork : public Work
{
public:
    RawWork()
    {
        // The engine's connection is opened only to read its settings.
        engine::Session own(u"bench"_s);
        // The session ends with the constructor, before run() is timed, so the raw side works on
        // m_db alone.
        if (!own.open(g_db, engine::OpenMode::Shared))
            die(own.errorText());
        QString error;
        m_db = bench::openLikeEngine(own, &error);
        if (!m_db)
            die(error);
    }

protected:
    sqlite3 *db() const { return m_db.get(); }
    // Puts kColumns in front, so the Col positions hold for each statement made here. The rest
    // goes in as SQL text; values belong in its ? marks.
    bench::RawStmt select(const QString &table, const QByteArray &rest) const
    {
        return bench::prepare(
            db(), QByteArray("SELECT ") + kColumns + " FROM \"" + table.toUtf8() + "\" " + rest);
    }

private:
    // Being in the base class, the connection is destroyed after the members of the derived
    // classes. A statement kept there, such as RawSeek's m_st, is therefore finalized before its
    // connection closes.
    bench::RawDb m_db;
};

// -- seek by key: random keys, two fields of each row read

class EngineSeek : public EngineWork
{
public:
    explicit EngineSeek(int rows)
        : EngineWork(readTable(rows))
        , m_keys(seekKeys(rows))
    {
        m_cursor->count(); // the cursor knows its rows, as a browse that was scrolled
    }
    void run() override
    {
        // Reads the price and the name of each key, the same two fields that RawSeek takes from
        // its columns.
        for (qint64 k : m_keys) {
            m_cursor->seekKey(k);
            sink += m_cursor->value(3).toDouble() + double(m_cursor->value(2).toString().size());
        }
    }

private:
    std::vector<qint64> m_keys;
};

class RawSeek : public RawWork
{
public:
    RawSeek(int rows, bool floor)
        : m_keys(seekKeys(rows))
        , m_floor(floor)
    {
        // Prepared once in the constructor, so the timed part only binds, steps and resets. Rows
        // marked in __del are left out.
        m_st = select(readTable(rows), "WHERE rowid = ? AND __del = 0");
    }
    void run() override
    {
        sqlite3_stmt *st = m_st.get();
        for (qint64 k : m_keys) {
            sqlite3_bind_int64(st, 1, k);
            if (sqlite3_step(st) == SQLITE_ROW) {
                // The floor adds the length in bytes and the raw side the length in characters:
                // "Товар 000042" counts 17 in UTF-8 and 12 in a QString. The sinks of the two
                // sides are therefore not comparable.
                if (m_floor)
                    sink += sqlite3_column_double(st, cNumber) + sqlite3_column_bytes(st, cName);
                else
                    sink += g_storage.readNumber(st, cNumber) + double(textAt(st, cName).size());
            }
            // Needed before the next bind: SQLite refuses to bind to a statement that has been
            // stepped and not reset, and the old key would stay in place.
            sqlite3_reset(st);
        }
    }

private:
    std::vector<qint64> m_keys;
    bool m_floor;
    bench::RawStmt m_st;
};

// -- scan with a condition: every row that passes, two fields read

class EngineScan : public EngineWork
{
public:
    explicit EngineScan(int rows)
        : EngineWork(readTable(rows))
    {
    }
    void run() override
    {
        // The filter is set inside run(), so its cost is timed, as RawScan's prepare is.
        QString error;
        if (!engine::setFilter(*m_cursor, kCondition, &error))
            die(error);
        for (m_cursor->goTop(); !m_cursor->eof(); m_cursor->skip())
            sink += m_cursor->value(3).toDouble() + double(m_cursor->value(2).toString().size());
    }
};

class RawScan : public RawWork
{
public:
    RawScan(int rows, bool floor)
        : m_table(readTable(rows))
        , m_floor(floor)
    {
    }
    void run() override
    {
        // Prepared under the clock to match setFilter on the engine side. With the data of fill,
        // about half the prices and 99 of 100 groups pass, so roughly 4,950 of 10,000 rows come
        // back.
        bench::RawStmt owned = select(
            m_table, "WHERE __del = 0 AND ((\"Цена\" > ?) AND (\"Группа\" <> ?)) ORDER BY rowid");
        sqlite3_stmt *st = owned.get();
        // The limit is bound in the same form in which fill stored the prices, so the comparison
        // in SQL sets like against like.
        g_storage.bindNumber(st, 1, 500);
        sqlite3_bind_int(st, 2, 3);
        while (sqlite3_step(st) == SQLITE_ROW) {
            if (m_floor)
                sink += sqlite3_column_double(st, cNumber) + sqlite3_column_bytes(st, cName);
            else
                sink += g_storage.readNumber(st, cNumber) + double(textAt(st, cName).size());
        }
    }

private:
    QString m_table;
    bool m_floor;
};

// -- sorted browse: a grid in name order scrolled to the end, every cell shown

class EngineBrowse : public EngineWork
{
public:
    explicit EngineBrowse(int rows)
        : EngineWork(readTable(rows))
    {
    }
    void run() override
    {
        // Order, model and fetching are all inside run(), so the time covers opening the grid as
        // well as scrolling it.
        m_cursor->setOrder(u"Название"_s);
        engine::CursorModel model(m_cursor);
        qint64 chars = 0;
        // Each pass reads only the rows that the fetch has added: if it takes the count from 100
        // to 200, rows 100 to 199 are read. No cell is asked for twice.
        while (model.canFetchMore({})) {
            const int from = model.rowCount();
            model.fetchMore({});
            for (int row = from; row < model.rowCount(); ++row)
                for (int col = 0; col < model.columnCount(); ++col)
                    chars += model.data(model.index(row, col)).toString().size();
        }
        sink += double(chars);
    }
};

class RawBrowse : public RawWork
{
public:
    RawBrowse(int rows, bool floor)
        : m_table(readTable(rows))
        , m_floor(floor)
    {
    }
    void run() override
    {
        // Names can repeat, so rowid settles the order among equal ones and makes it the same in
        // each run.
        bench::RawStmt owned =
            select(m_table, "WHERE __del = 0 ORDER BY \"Название\" COLLATE RUSSIAN, rowid");
        sqlite3_stmt *st = owned.get();
        // The grid keeps the key of every row it has shown, to come back to it.
        std::vector<qint64> keys;
        qint64 chars = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            keys.push_back(sqlite3_column_int64(st, 0));
            // The floor adds key and group as plain numbers and takes lengths for the texts, so
            // its total means something else than the raw side's; it only has to depend on each
            // column.
            if (m_floor) {
                chars += sqlite3_column_int64(st, cKey) + sqlite3_column_int64(st, cGroup)
                    + sqlite3_column_bytes(st, cName) + sqlite3_column_bytes(st, cDate)
                    + qint64(sqlite3_column_double(st, cNumber));
                // The lengths alone would not use the text pointers, so the two calls are kept
                // from being optimised away.
                benchmark::DoNotOptimize(sqlite3_column_text(st, cName));
                benchmark::DoNotOptimize(sqlite3_column_text(st, cDate));
                continue;
            }
            // From here each cell is made into a string, as the model's data() gives it to the
            // grid, and its length is added.
            chars += QString::number(sqlite3_column_int64(st, cKey)).size();
            chars += QString::number(sqlite3_column_int64(st, cGroup)).size();
            chars += textAt(st, cName).size();
            chars += g_storage.numberText(st, cNumber).size();
            chars += bench::isoDateAsGerman(
                sqlite3_column_text(st, cDate), sqlite3_column_bytes(st, cDate))
                         .size();
        }
        sink += double(chars) + double(keys.size());
    }

private:
    QString m_table;
    bool m_floor;
};

// -- buffered save: every row of the table changed in one field, then saved

class EngineSave : public EngineWork
{
public:
    explicit EngineSave(int rows)
        : EngineWork(saveTable(rows))
    {
        // run() changes all rows before it calls save() once, so buffering of the whole table has
        // to be on before it starts.
        if (!m_cursor->setBuffering(engine::Buffering::Table))
            die(m_cursor->errorText());
    }
    void run() override
    {
        // One value goes into all rows. It differs from what they hold, so no row can be passed
        // over as unchanged.
        const double v = nextNumber();
        for (m_cursor->goTop(); !m_cursor->eof(); m_cursor->skip())
            m_cursor->setValue(3, v);
        const engine::SaveResult r = m_cursor->save();
        if (!r.ok)
            die(u"the engine's save failed: "_s + r.error);
        sink += v;
    }
};

class RawSave : public RawWork
{
public:
    RawSave(int rows, bool floor)
        : m_table(saveTable(rows).toUtf8())
        , m_floor(floor)
    {
        // The floor reads its keys here, outside the clock. They stay right until run(), since the
        // saves update rows and neither add nor remove them.
        if (m_floor) {
            bench::RawStmt st = bench::prepare(
                db(), "SELECT rowid FROM \"" + m_table + "\" WHERE __del = 0 ORDER BY rowid");
            while (sqlite3_step(st.get()) == SQLITE_ROW)
                m_keys.push_back(sqlite3_column_int64(st.get(), 0));
        }
    }
    void run() override
    {
        const double v = nextNumber();
        // The floor skips the version check but still raises __ver, so each row gets the same two
        // columns written as on the raw side.
        if (m_floor) {
            // The keys known: only the writes.
            bench::execOrDie(db(), "BEGIN IMMEDIATE");
            bench::RawStmt upd = bench::prepare(db(),
                "UPDATE \"" + m_table + "\" SET \"Цена\" = ?, __ver = __ver + 1 WHERE rowid = ?");
            for (qint64 k : m_keys) {
                g_storage.bindNumber(upd.get(), 1, v);
                sqlite3_bind_int64(upd.get(), 2, k);
                if (sqlite3_step(upd.get()) != SQLITE_DONE)
                    die(QString::fromUtf8(sqlite3_errmsg(db())));
                sqlite3_reset(upd.get());
            }
            upd.reset();
            bench::execOrDie(db(), "COMMIT");
            sink += v;
            return;
        }
        // The rows read with their versions, then written in one transaction
        // where the version still holds.
        struct Row {
            qint64 key, version;
        };
        // All keys and versions are collected first, and the block around the read finalizes its
        // statement before the write transaction begins.
        std::vector<Row> rows;
        {
            bench::RawStmt read = bench::prepare(db(),
                "SELECT rowid, __ver FROM \"" + m_table + "\" WHERE __del = 0 ORDER BY rowid");
            while (sqlite3_step(read.get()) == SQLITE_ROW)
                rows.push_back(
                    {sqlite3_column_int64(read.get(), 0), sqlite3_column_int64(read.get(), 1)});
        }
        // IMMEDIATE takes the write lock at once, so waiting for another writer happens here and
        // not in the middle of the updates.
        bench::execOrDie(db(), "BEGIN IMMEDIATE");
        bench::RawStmt upd = bench::prepare(db(),
            "UPDATE \"" + m_table
                + "\" SET \"Цена\" = ?, __ver = __ver + 1 WHERE rowid = ? AND __ver = ?");
        for (const Row &r : rows) {
            g_storage.bindNumber(upd.get(), 1, v);
            sqlite3_bind_int64(upd.get(), 2, r.key);
            sqlite3_bind_int64(upd.get(), 3, r.version);
            // An UPDATE that matches no row still ends in SQLITE_DONE, so the change count has to
            // be checked too. If a row was read at version 4 and is now at 5, the WHERE finds
            // nothing, the count is 0 and the save stops uncommitted.
            if (sqlite3_step(upd.get()) != SQLITE_DONE || sqlite3_changes(db()) != 1)
                die(u"the raw save found a conflict"_s);
            sqlite3_reset(upd.get());
        }
        upd.reset();
        bench::execOrDie(db(), "COMMIT");
        sink += v;
    }

private:
    QByteArray m_table;
    bool m_floor;
    // Filled for the floor only; the raw side reads keys and versions inside run().
    std::vector<qint64> m_keys;
};

// Raw and Floor share one class per kind and differ by the flag. Save is handled after the switch,
// where kKinds lands too, so callers must pass a real kind.
std::unique_ptr<Work> makeWork(Kind kind, Side side, int rows)
{
    const bool floor = side == Floor;
    switch (kind) {
    case Seek:
        if (side == Engine)
            return std::make_unique<EngineSeek>(rows);
        return std::make_unique<RawSeek>(rows, floor);
    case Scan:
        if (side == Engine)
            return std::make_unique<EngineScan>(rows);
        return std::make_unique<RawScan>(rows, floor);
    case Browse:
        if (side == Engine)
            return std::make_unique<EngineBrowse>(rows);
        return std::make_unique<RawBrowse>(rows, floor);
    case Save:
    case kKinds:
        break;
    }
    if (side == Engine)
        return std::make_unique<EngineSave>(rows);
    return std::make_unique<RawSave>(rows, floor);
}

// ---------------------------------------------------------------- timing

// Microseconds per seek; milliseconds per pass for the others.
double unitScale(Kind kind) { return kind == Seek ? 1e6 / double(g_opt.seeks) : 1e3; }
const char *unitName(Kind kind) { return kind == Seek ? "us/seek" : "ms"; }

// Kept outside round because the library calls round anew for each repetition, and a local counter
// would start from 0 each time.
std::map<std::pair<int, int>, int> g_turns; // (kind, rows) -> repetitions run

// One repetition: the three sides run one after another, and their times and ratios go out as
// counters, from which the library makes the median, min and max.
void round(benchmark::State &state, Kind kind)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        const int turn = g_turns[{kind, rows}]++;
        std::array<Side, kSides> order {Engine, Raw, Floor};
        // Turn 0 runs engine, raw, floor; turn 1 raw, floor, engine; turn 2 floor, engine, raw;
        // turn 3 begins again. No side is thus always the one to find the file cache warmed by the
        // others.
        std::rotate(order.begin(), order.begin() + turn % kSides, order.end());
        std::array<double, kSides> seconds {};
        for (Side side : order) {
            // Made and destroyed within the pass, so one side's connection is closed before the
            // next side opens its own. Both steps lie outside the clock readings.
            std::unique_ptr<Work> work = makeWork(kind, side, rows);
            const auto start = std::chrono::steady_clock::now();
            work->run();
            // Indexed by the side and not by its place in the order, so the rotation does not mix
            // up the figures.
            seconds[side] =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize(work->sink);
        }
        // The library's own time column shows the engine alone; the other sides appear only as
        // counters. This works together with UseManualTime in main.
        state.SetIterationTime(seconds[Engine]);
        for (int s = 0; s < kSides; ++s)
            state.counters[kSideNames[s]] = seconds[std::size_t(s)] * unitScale(kind);
        // The ratio is formed inside one repetition, and the summary takes the median of the
        // ratios. Engine times 10, 12, 20 against raw 5, 4, 10 give ratios 2, 3, 2 and a median of
        // 2, whereas the medians 12 and 5 would give 2.4.
        state.counters["engine/raw"] = seconds[Engine] / seconds[Raw];
        state.counters["engine/floor"] = seconds[Engine] / seconds[Floor];
    }
}

// minOf and maxOf need at least one value, as they dereference the iterator found.
double minOf(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }
double maxOf(const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); }

struct Figures {
    std::map<std::string, double> median, min, max; // by counter
};

// Keeps the aggregates of every benchmark for the summary.
class Collector : public benchmark::ConsoleReporter
{
public:
    Collector()
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular)
    {
    }
    // Being a map, it lists the summary by kind and then by rising number of rows, whatever the
    // order of --sizes.
    std::map<std::pair<int, int>, Figures> figures; // (kind, rows)

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            // One repetition has no aggregates: the run stands for all three.
            const bool single = g_opt.reps == 1 && r.run_type == Run::RT_Iteration;
            // Single runs are passed over in favour of the aggregates, and failed ones are left
            // out altogether.
            if ((r.run_type != Run::RT_Aggregate && !single) || r.error_occurred)
                continue;
            int kind = 0;
            while (kind < kKinds && r.run_name.function_name != kKindNames[kind])
                ++kind;
            const int rows = std::atoi(r.run_name.args.c_str());
            Figures &f = figures[{kind, rows}];
            // The names min and max are those given to ComputeStatistics in main; median is one of
            // the library's own. Its other aggregates, such as the mean, get a null pointer and
            // are dropped below.
            std::map<std::string, double> *into = r.aggregate_name == "median" ? &f.median
                : r.aggregate_name == "min"                                    ? &f.min
                : r.aggregate_name == "max"                                    ? &f.max
                                                                               : nullptr;
            for (auto *m : single ? std::vector {&f.median, &f.min, &f.max}
                                  : std::vector<std::map<std::string, double> *> {into})
                if (m)
                    for (const auto &[name, counter] : r.counters)
                        (*m)[name] = counter.value;
        }
        // The base class still has to be called, as it prints the usual console table.
        ConsoleReporter::ReportRuns(runs);
    }
};

void printSummary(const Collector &c)
{
    std::printf("\nmedian [min .. max] over %d repetitions; engine/raw and engine/floor taken "
                "pair by pair\n",
        g_opt.reps);
    std::printf("%-20s %9s  %-28s %-28s %-28s %-22s %s\n", "benchmark", "rows", "engine", "raw",
        "floor (SQLite alone)", "engine/raw", "engine/floor");
    // at() throws when a counter is missing, so the loop below first skips entries that have no
    // engine median.
    const auto cell = [](const Figures &f, const char *name) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.3g [%.3g .. %.3g]", f.median.at(name), f.min.at(name),
            f.max.at(name));
        return std::string(buf);
    };
    for (const auto &[key, f] : c.figures) {
        if (f.median.count("engine") == 0)
            continue;
        std::printf("%-20s %9d  %-28s %-28s %-28s %-22s %.2f   (%s)\n", kKindNames[key.first],
            key.second, cell(f, "engine").c_str(), cell(f, "raw").c_str(), cell(f, "floor").c_str(),
            cell(f, "engine/raw").c_str(), f.median.at("engine/floor"), unitName(Kind(key.first)));
    }
    std::printf("\n");
    for (const auto &[key, f] : c.figures)
        if (f.median.count("engine/raw"))
            std::printf(
                "ratio %s_%d %.3f\n", kKindNames[key.first], key.second, f.median.at("engine/raw"));
    std::fflush(stdout);
}

// ---------------------------------------------------------------- memory

// Runs one side of one benchmark in a process of its own; its peak resident
// memory in MiB, or nullopt. The process reports its own high-water mark: the
// operating system's figure for a child started from this process starts at
// this process's own peak.
std::optional<double> peakOf(const QString &what)
{
    // The child is this same program, started again with --child. These byte arrays must live
    // until posix_spawn returns, since argv only points into them.
    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    const QByteArray child = "--child=" + what.toUtf8();
    const QByteArray data = "--data=" + QFile::encodeName(g_opt.data);
    const QByteArray seeks = "--seeks=" + QByteArray::number(g_opt.seeks);
    char *argv[] = {const_cast<char *>(self.constData()), const_cast<char *>(child.constData()),
        const_cast<char *>(data.constData()), const_cast<char *>(seeks.constData()), nullptr};
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child's standard output becomes the write end of the pipe. Its standard error is left
    // alone, so a message from die still reaches the user.
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, self.constData(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent has to close its own write end, or read() below would never report the end of the
    // data after the child exits.
    close(out[1]);
    QByteArray text;
    char buf[512];
    // Reads to the end before waiting for the child, so a child with much output cannot block on a
    // full pipe. An interrupted read is tried again, and after a failed spawn nothing is read.
    for (ssize_t n; rc == 0 && (n = read(out[0], buf, sizeof buf)) != 0;) {
        if (n > 0)
            text.append(buf, n);
        else if (errno != EINTR)
            break;
    }
    close(out[0]);
    if (rc != 0)
        return std::nullopt;
    int status = 0;
    // Collects the child's exit status, which also keeps it from staying behind as a zombie; a
    // signal only makes it wait again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    const qsizetype at = text.indexOf("peak-kib ");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at < 0)
        return std::nullopt;
    // 9 is the length of "peak-kib ". The text "peak-kib 51200" gives 51200 / 1024 = 50.0 MiB.
    return text.mid(at + 9).trimmed().toDouble() / 1024.0;
}

// The high-water mark of this process's resident memory, in KiB.
qint64 ownPeakKib()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line like "VmHWM: 51200 kB" loses its label and padding and is split at the space, which
    // leaves 51200. Without such a line the result is -1.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

void measureMemory()
{
    std::printf(
        "\npeak memory of a whole process, MiB: median [min .. max] of %d\n", g_opt.memoryReps);
    // A baseline for reading the other figures. A failed measurement is merely left out here,
    // while a failed one of a benchmark side below ends the program.
    std::vector<double> idle;
    for (int i = 0; i < g_opt.memoryReps; ++i)
        if (auto p = peakOf(u"none"_s))
            idle.push_back(*p);
    std::sort(idle.begin(), idle.end());
    if (!idle.empty())
        std::printf("  a process that does nothing: %.1f\n", idle[idle.size() / 2]);
    std::vector<std::string> ratios;
    for (Kind kind : {Browse, Save})
        for (int rows : g_opt.sizes) {
            std::array<std::vector<double>, kSides> peaks;
            for (int i = 0; i < g_opt.memoryReps; ++i)
                for (int s = 0; s < kSides; ++s) {
                    const QString what = QString::fromLatin1(kKindNames[kind]) + u':'
                        + QString::fromLatin1(kSideNames[s]) + u':' + QString::number(rows);
                    const auto p = peakOf(what);
                    if (!p)
                        die(u"the memory measurement failed: "_s + what);
                    peaks[std::size_t(s)].push_back(*p);
                }
            std::printf("  %-16s %9d", kKindNames[kind], rows);
            std::array<double, kSides> median {};
            for (int s = 0; s < kSides; ++s) {
                auto &v = peaks[std::size_t(s)];
                std::sort(v.begin(), v.end());
                // memoryReps is at least 1, so there is a value to take. With an even number this
                // is the upper of the middle two: of 4 sorted values, the third.
                median[std::size_t(s)] = v[v.size() / 2];
                std::printf("   %s %.1f [%.1f .. %.1f]", kSideNames[s], median[std::size_t(s)],
                    v.front(), v.back());
            }
            std::printf("\n");
            char line[128];
            // Here the ratio is that of the two medians, not a median of pairs as in the timing.
            std::snprintf(line, sizeof line, "ratio memory_%s_%d %.3f", kKindNames[kind], rows,
                median[Engine] / median[Raw]);
            // Kept back and printed after the table, so the ratio lines stand together.
            ratios.emplace_back(line);
        }
    std::printf("\n");
    for (const std::string &r : ratios)
        std::printf("%s\n", r.c_str());
    std::fflush(stdout);
}

int runChild()
{
    // Answered before any database is opened, so the figure covers little more than the program's
    // start.
    if (g_opt.child == u"none"_s) {
        std::printf("peak-kib %lld\n", ownPeakKib());
        return 0;
    }
    const QStringList parts = g_opt.child.split(u':');
    if (parts.size() != 3)
        die(u"--child=KIND:SIDE:ROWS"_s);
    // A name that is not found leaves the index at the count, which the check below refuses.
    int kind = 0;
    while (kind < kKinds && parts[0] != QString::fromLatin1(kKindNames[kind]))
        ++kind;
    int side = 0;
    while (side < kSides && parts[1] != QString::fromLatin1(kSideNames[side]))
        ++side;
    const int rows = parts[2].toInt();
    if (kind == kKinds || side == kSides || rows <= 0)
        die(u"unknown measurement "_s + g_opt.child);
    {
        // A new process knows nothing of the parent's probe, so g_storage is filled again from the
        // read table. The block closes this connection before the work opens its own.
        const bench::RawDb db = openPlain();
        QString error;
        if (!bench::probeStorage(db.get(), readTable(rows), 1, kProbeNumber, &g_storage, &error))
            die(error);
    }
    // Must follow the probe above, because it reads prices through g_storage.
    if (kind == Save)
        seedNextNumber({rows});
    std::unique_ptr<Work> work = makeWork(Kind(kind), Side(side), rows);
    work->run();
    benchmark::DoNotOptimize(work->sink);
    // The mark is the highest reached since the process started, so it includes the setup in the
    // constructor, which the timing leaves out.
    std::printf("peak-kib %lld\n", ownPeakKib());
    return 0;
}

// ---------------------------------------------------------------- main

std::vector<int> parseSizes(const QString &text)
{
    std::vector<int> sizes;
    for (const QString &s : text.split(u',', Qt::SkipEmptyParts)) {
        // Text that is not a number becomes 0 and is refused by the same check. Empty parts are
        // skipped, so "1000,,2000" gives two sizes.
        const int n = s.toInt();
        if (n < 2)
            die(u"a size is a number of rows, at least 2: "_s + s);
        sizes.push_back(n);
    }
    if (sizes.empty())
        die(u"no sizes"_s);
    return sizes;
}

// Takes this program's own flags out of argv; the rest is for Google Benchmark.
void parseOptions(int &argc, char **argv)
{
    // The program's name in argv[0] stays; unknown arguments are moved down behind it.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        // Takes all that follows the first equals sign, so a folder such as /a=b comes through
        // whole.
        const QString value = a.section(u'=', 1);
        if (a.startsWith(u"--sizes="_s))
            g_opt.sizes = parseSizes(value);
        else if (a.startsWith(u"--reps="_s))
            g_opt.reps = std::max(1, value.toInt());
        else if (a.startsWith(u"--memory-reps="_s))
            g_opt.memoryReps = std::max(1, value.toInt());
        else if (a.startsWith(u"--seeks="_s))
            g_opt.seeks = std::max(1, value.toInt());
        else if (a.startsWith(u"--data="_s))
            g_opt.data = value;
        else if (a.startsWith(u"--child="_s))
            g_opt.child = value;
        else if (a == u"--no-memory"_s)
            g_opt.memory = false;
        else if (a == u"--memory-only"_s)
            g_opt.timing = false;
        else if (a == u"--smoke"_s) {
            // Flags apply in the order given, so --smoke --reps=5 runs 5 repetitions while
            // --reps=5 --smoke runs 2.
            g_opt.sizes = {1000};
            g_opt.reps = 2;
            g_opt.memoryReps = 1;
            g_opt.seeks = 200;
        } else
            argv[kept++] = argv[i];
    }
    argc = kept;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    parseOptions(argc, argv);
    // These settings are in place before any session is opened, and they are set in the children
    // too, so parent and children run the engine alike. The collation is the one RawBrowse names
    // in its ORDER BY.
    core::runSettings().deleted = true;
    core::runSettings().collation = u"RUSSIAN"_s;

    // Lives until main returns, so the folder is still there when the memory children open the
    // database in it.
    std::unique_ptr<QTemporaryDir> temporary;
    if (g_opt.data.isEmpty()) {
        temporary = std::make_unique<QTemporaryDir>();
        g_opt.data = temporary->path();
    }
    QDir().mkpath(g_opt.data);
    g_db = QDir(g_opt.data).absoluteFilePath(u"bench.db"_s);
    // A child leaves here, before the library is initialised and before any data is prepared: it
    // works on the tables its parent has made.
    if (!g_opt.child.isEmpty())
        return runChild();

    benchmark::Initialize(&argc, argv);
    prepareData();
    // Comes after prepareData, which makes the save tables and fills g_storage, both needed for
    // reading the highest price.
    seedNextNumber(g_opt.sizes);
    {
        // The block closes this session and the check connection before the timing starts.
        engine::Session s(u"bench"_s);
        if (!s.open(g_db, engine::OpenMode::Shared))
            die(s.errorText());
        QString error;
        const bench::RawDb check = bench::openLikeEngine(s, &error);
        if (!check)
            die(error);
        std::printf("both sides' connections:");
        for (const auto &[name, value] : bench::connectionSettings(check.get()))
            std::printf(" %s=%s", qPrintable(name), qPrintable(value));
        std::printf("\nstorage: %s\n\n", qPrintable(g_storage.describe()));
        std::fflush(stdout);
    }

    if (g_opt.timing) {
        for (int kind = 0; kind < kKinds; ++kind) {
            // kind is captured by value, because round is called later, from
            // RunSpecifiedBenchmarks, when this loop is over.
            benchmark::internal::Benchmark *b = benchmark::RegisterBenchmark(
                kKindNames[kind], [kind](benchmark::State &s) { round(s, Kind(kind)); });
            for (int rows : g_opt.sizes)
                b->Arg(rows);
            // round does a whole pass by itself, so one iteration is enough; left alone, the
            // library would repeat it to reach its minimum time.
            b->Iterations(1)
                ->Repetitions(g_opt.reps)
                ->UseManualTime()
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMillisecond)
                ->ComputeStatistics("min", minOf)
                ->ComputeStatistics("max", maxOf);
        }
        Collector collector;
        benchmark::RunSpecifiedBenchmarks(&collector);
        printSummary(collector);
    }
    // Runs last, on the tables already in place. The children read the highest stored price for
    // themselves, so the saves made during the timing do not disturb them.
    if (g_opt.memory)
        measureMemory();
    return 0;
}
