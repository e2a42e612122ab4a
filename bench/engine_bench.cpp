// The same work through the engine and through raw SQLite, and the ratio.
#include "engine/collation.h"
#include "engine/cursor.h"
#include "engine/cursormodel.h"
#include "engine/database.h"
#include "engine/query.h"
#include "engine/session.h"

#include "core/runsettings.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using namespace engine;

namespace {

constexpr int bigRows = 1'000'000;
constexpr int browseRows = 100'000;
constexpr int saveRows = 10'000;

QTemporaryDir *g_dir = nullptr;
QString g_path;

struct Raw {
    sqlite3 *db = nullptr;
    ~Raw() { sqlite3_close_v2(db); }
};

void fill(sqlite3 *db, const char *table, int rows)
{
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    const QByteArray sqlText = "INSERT INTO \"" + QByteArray(table)
        + "\" (\"Группа\", \"Название\", \"Цена\", \"Дата\") VALUES (?, ?, ?, ?)";
    sqlite3_prepare_v2(db, sqlText.constData(), -1, &st, nullptr);
    QRandomGenerator gen(42);
    for (int i = 1; i <= rows; ++i) {
        sqlite3_bind_int(st, 1, i % 100);
        const QByteArray name = QStringLiteral("Товар %1").arg(gen.bounded(1'000'000)).toUtf8();
        sqlite3_bind_text(st, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 3, double(gen.bounded(100000)) / 100.0);
        sqlite3_bind_text(st, 4, "2026-12-01", -1, SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

void setUp()
{
    g_dir = new QTemporaryDir;
    g_path = g_dir->filePath(u"bench"_s);
    const std::vector<Field> fields {Field::key(u"Ключ"_s), Field::integer(u"Группа"_s),
        Field::text(u"Название"_s, 40), Field::number(u"Цена"_s, 12, 2), Field::date(u"Дата"_s)};
    Schema schema;
    schema.add(TableDef(u"Большая"_s, fields));
    schema.add(TableDef(u"Список"_s, fields, {IndexTag(u"Название"_s, u"Название"_s)}));
    QString err;
    if (!database::create(g_path, schema, &err))
        qFatal("%s", qPrintable(err));
    Raw raw;
    sqlite3_open(QFile::encodeName(g_path).constData(), &raw.db);
    engine::registerCollation(raw.db);
    fill(raw.db, "Большая", bigRows);
    fill(raw.db, "Список", browseRows);
}

// A raw connection as the engine sets its own up.
std::unique_ptr<Raw> rawConnection()
{
    auto r = std::make_unique<Raw>();
    sqlite3_open_v2(QFile::encodeName(g_path).constData(), &r->db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(r->db, 1000);
    sqlite3_exec(r->db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    engine::registerCollation(r->db); // the same collation for the sorted list
    return r;
}

// Reads a row into Qt values, as a program would.
double readRow(sqlite3_stmt *st, QString &text)
{
    const double key = double(sqlite3_column_int64(st, 0));
    const double group = double(sqlite3_column_int64(st, 4));
    text = QString::fromUtf8(
        reinterpret_cast<const char *>(sqlite3_column_text(st, 5)), sqlite3_column_bytes(st, 5));
    const double price = sqlite3_column_double(st, 6);
    const QDate d = QDate::fromString(
        QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 7)),
            sqlite3_column_bytes(st, 7)),
        Qt::ISODate);
    return key + group + price + d.day();
}

const char *cols = "rowid, __del, __ver, \"Ключ\", \"Группа\", \"Название\", \"Цена\", \"Дата\"";

// ---------------------------------------------------------------- seek by key

void Engine_SeekByKey(benchmark::State &state)
{
    Session s;
    s.open(g_path, OpenMode::Shared);
    Cursor *c = s.use(u"Большая"_s);
    c->count();
    QRandomGenerator gen(7);
    double sum = 0;
    for (auto _ : state) {
        c->seekKey(1 + gen.bounded(bigRows));
        sum += c->value(3).toDouble() + c->value(2).toString().size();
    }
    benchmark::DoNotOptimize(sum);
}

void Raw_SeekByKey(benchmark::State &state)
{
    auto r = rawConnection();
    sqlite3_stmt *st = nullptr;
    const QByteArray q =
        QByteArray("SELECT ") + cols + " FROM \"Большая\" WHERE rowid = ? AND __del = 0";
    sqlite3_prepare_v2(r->db, q.constData(), -1, &st, nullptr);
    QRandomGenerator gen(7);
    double sum = 0;
    QString text;
    for (auto _ : state) {
        sqlite3_bind_int64(st, 1, 1 + gen.bounded(bigRows));
        if (sqlite3_step(st) == SQLITE_ROW)
            sum += readRow(st, text) + text.size();
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(sum);
}

// ---------------------------------------------------------------- scan with a condition

void Engine_ScanWithCondition(benchmark::State &state)
{
    Session s;
    s.open(g_path, OpenMode::Shared);
    Cursor *c = s.use(u"Большая"_s);
    double sum = 0;
    for (auto _ : state) {
        setFilter(*c, u"Цена > 500 AND Группа # 3"_s);
        for (c->goTop(); !c->eof(); c->skip())
            sum += c->value(3).toDouble();
    }
    benchmark::DoNotOptimize(sum);
}

void Raw_ScanWithCondition(benchmark::State &state)
{
    auto r = rawConnection();
    double sum = 0;
    QString text;
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        const QByteArray q = QByteArray("SELECT ") + cols
            + " FROM \"Большая\" WHERE __del = 0 AND (\"Цена\" > ? AND \"Группа\" <> ?) ORDER BY "
              "rowid";
        sqlite3_prepare_v2(r->db, q.constData(), -1, &st, nullptr);
        sqlite3_bind_int(st, 1, 500);
        sqlite3_bind_int(st, 2, 3);
        while (sqlite3_step(st) == SQLITE_ROW)
            sum += readRow(st, text);
        sqlite3_finalize(st);
    }
    benchmark::DoNotOptimize(sum);
}

// ---------------------------------------------------------------- sorted browse list

void Engine_SortedBrowse(benchmark::State &state)
{
    Session s;
    s.open(g_path, OpenMode::Shared);
    Cursor *c = s.use(u"Список"_s);
    qint64 chars = 0;
    for (auto _ : state) {
        c->setOrder(u"Название"_s);
        // A view scrolled down the whole list: each batch is shown as it comes.
        CursorModel model(c);
        while (model.canFetchMore({})) {
            const int from = model.rowCount();
            model.fetchMore({});
            for (int row = from; row < model.rowCount(); ++row)
                for (int col = 0; col < model.columnCount(); ++col)
                    chars += model.data(model.index(row, col)).toString().size();
        }
        c->setOrder(QString());
    }
    benchmark::DoNotOptimize(chars);
}

void Raw_SortedBrowse(benchmark::State &state)
{
    auto r = rawConnection();
    qint64 chars = 0;
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        const QByteArray q = QByteArray("SELECT ") + cols
            + " FROM \"Список\" WHERE __del = 0 ORDER BY \"Название\" COLLATE RUSSIAN, rowid";
        sqlite3_prepare_v2(r->db, q.constData(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList cells;
            for (int col = 3; col < 8; ++col) {
                if (col == 6)
                    cells << QString::number(sqlite3_column_double(st, col), 'f', 2);
                else if (col == 7)
                    cells << QDate::fromString(QString::fromUtf8(reinterpret_cast<const char *>(
                                                   sqlite3_column_text(st, col))),
                        Qt::ISODate)
                                 .toString(u"dd.MM.yyyy"_s);
                else
                    cells << QString::fromUtf8(
                        reinterpret_cast<const char *>(sqlite3_column_text(st, col)),
                        sqlite3_column_bytes(st, col));
            }
            for (const QString &cell : cells)
                chars += cell.size();
        }
        sqlite3_finalize(st);
    }
    benchmark::DoNotOptimize(chars);
}

// ---------------------------------------------------------------- buffered save

void Engine_BufferedSave(benchmark::State &state)
{
    Session s;
    s.open(g_path, OpenMode::Shared);
    Cursor *c = s.use(u"Список"_s);
    c->setBuffering(Buffering::Table);
    double price = 1;
    for (auto _ : state) {
        price += 1;
        c->goTop();
        for (int i = 0; i < saveRows; ++i, c->skip())
            c->setValue(3, price);
        if (!c->save().ok)
            state.SkipWithError("save failed");
    }
}

void Raw_BufferedSave(benchmark::State &state)
{
    auto r = rawConnection();
    double price = 1;
    sqlite3_stmt *read = nullptr;
    const QByteArray q =
        QByteArray("SELECT ") + cols + " FROM \"Список\" WHERE __del = 0 ORDER BY rowid LIMIT ?";
    sqlite3_prepare_v2(r->db, q.constData(), -1, &read, nullptr);
    sqlite3_stmt *upd = nullptr;
    sqlite3_prepare_v2(r->db,
        "UPDATE \"Список\" SET \"Цена\" = ?, __del = ?, __ver = __ver + 1 WHERE rowid = ? AND "
        "__ver = ?",
        -1, &upd, nullptr);
    QString text;
    for (auto _ : state) {
        price += 1;
        struct Row {
            qint64 key, ver;
        };
        std::vector<Row> rows;
        sqlite3_bind_int(read, 1, saveRows);
        while (sqlite3_step(read) == SQLITE_ROW) {
            readRow(read, text);
            rows.push_back({sqlite3_column_int64(read, 0), sqlite3_column_int64(read, 2)});
        }
        sqlite3_reset(read);
        sqlite3_exec(r->db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        bool ok = true;
        for (const Row &row : rows) {
            sqlite3_bind_double(upd, 1, price);
            sqlite3_bind_int(upd, 2, 0);
            sqlite3_bind_int64(upd, 3, row.key);
            sqlite3_bind_int64(upd, 4, row.ver);
            sqlite3_step(upd);
            sqlite3_reset(upd);
            ok = ok && sqlite3_changes(r->db) == 1;
        }
        sqlite3_exec(r->db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
        if (!ok)
            state.SkipWithError("conflict");
    }
    sqlite3_finalize(read);
    sqlite3_finalize(upd);
}

// Collects the time per iteration of every run for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (!r.error_occurred && r.iterations > 0 && r.aggregate_name == "median")
                times[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

BENCHMARK(Engine_SeekByKey)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(Raw_SeekByKey)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(Engine_ScanWithCondition)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(Raw_ScanWithCondition)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(Engine_SortedBrowse)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(Raw_SortedBrowse)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(Engine_BufferedSave)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(Raw_BufferedSave)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    core::runSettings().deleted = true;
    core::runSettings().collation = u"RUSSIAN"_s;
    benchmark::Initialize(&argc, argv);
    std::printf("Preparing %d and %d rows...\n", bigRows, browseRows);
    setUp();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nengine / raw SQLite (goal <= 1.5):\n");
    for (const char *m : {"SeekByKey", "ScanWithCondition", "SortedBrowse", "BufferedSave"}) {
        const double e = reporter.times[std::string("Engine_") + m];
        const double r = reporter.times[std::string("Raw_") + m];
        if (e > 0 && r > 0)
            std::printf("  %-20s %6.2f\n", m, e / r);
    }
    delete g_dir;
    return 0;
}
