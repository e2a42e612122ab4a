// The query "sales of one employee in one month" over 1,000,000 sale lines:
// the WHERE chain of the query tool (the conditions of its two filter
// panels, chained as the tool chains them) and the selection of the query
// action through the engine, against the same query typed by hand in SQL on
// a raw SQLite connection opened as the engine opens its own. Both sides end
// with the selected rows read into memory. Prints the time of each side over
// interleaved runs, median, min and max, and "ratio NAME VALUE" lines.
#include "core/runsettings.h"
#include "engine/collation.h"
#include "engine/cursor.h"
#include "engine/query.h"
#include "engine/session.h"
#include "shop/database.h"
#include "shop/forms/zaprosy.h"
#include "shop/privatesession.h"
#include "shop/queryaction.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// kLines must stay a whole multiple of kSales: fill() divides the two as integers to give every
// sale the same number of lines, here 1,000,000 / 100,000 = 10.
constexpr int kLines = 1'000'000;
constexpr int kSales = 100'000;
constexpr int kEmployees = 20;
constexpr int kClients = 500;
constexpr int kGoods = 2'000;
// An odd number of runs gives stats() a true middle: 15 / 2 is index 7, with seven values on
// either side.
constexpr int kRuns = 15;
// Must lie within 1 to kEmployees, the range fill() draws from. The breakdown in main() repeats
// this 7 and the dates below as literal text, so change them together.
constexpr int kEmployee = 7;
// The month must fall in 2026, because fill() spreads the sales over that year alone. About
// 100,000 / 20 * 30 / 365, or 411 sales, should match, which is some 4,110 lines.
const QDate kFrom(2026, 6, 1);
const QDate kTo(2026, 6, 30);

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

void exec(sqlite3 *db, const char *sqlText)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sqlText, nullptr, nullptr, &err) != SQLITE_OK)
        qFatal("%s: %s", sqlText, err);
}

// Rows written straight into the container the program's schema made.
void fill(const QString &path)
{
    if (!shop::createDatabase(path))
        qFatal("no database");
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    engine::registerCollation(db); // the index tags use it
    // One transaction holds all the inserts; without it each row would be a commit of its own and
    // filling would take far longer.
    exec(db, "BEGIN");
    // The fixed seed draws the same data on each start, so the number of selected rows and the
    // times can be compared between starts. Adding or reordering draws changes the data.
    QRandomGenerator gen(42);
    // Prepares the statement once and steps it for i = 1 to rows. A reset keeps the old bindings,
    // so bind has to set each parameter again for every row. A failure ends the program, which is
    // why nothing is cleaned up on those paths.
    auto run = [db](const char *sqlText, int rows,
                   const std::function<void(sqlite3_stmt *, int)> &bind) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sqlText, -1, &st, nullptr) != SQLITE_OK)
            qFatal("%s: %s", sqlText, sqlite3_errmsg(db));
        for (int i = 1; i <= rows; ++i) {
            bind(st, i);
            if (sqlite3_step(st) != SQLITE_DONE)
                qFatal("%s: %s", sqlText, sqlite3_errmsg(db));
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    };
    auto text = [](sqlite3_stmt *st, int col, const QString &t) {
        const QByteArray b = t.toUtf8();
        // The byte array dies when this lambda returns, before the statement is stepped, so SQLite
        // has to take its own copy.
        sqlite3_bind_text(st, col, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    };
    run("INSERT INTO \"Сотрудники\" (\"ФИО\", \"Должность\") VALUES (?, 'Продавец')", kEmployees,
        [&](sqlite3_stmt *st, int i) { text(st, 1, u"Сотрудник %1 Иванович"_s.arg(i)); });
    run("INSERT INTO \"Клиенты\" (\"ФИО\") VALUES (?)", kClients,
        [&](sqlite3_stmt *st, int i) { text(st, 1, u"Клиент %1"_s.arg(i)); });
    run("INSERT INTO \"Товары\" (\"Название\") VALUES (?)", kGoods,
        [&](sqlite3_stmt *st, int i) { text(st, 1, u"Товар %1"_s.arg(i)); });
    run("INSERT INTO \"Продажа\" (\"КодСотрудн\", \"КодКлиента\", \"Дата\") VALUES (?, ?, ?)",
        kSales, [&](sqlite3_stmt *st, int) {
            // bounded(n) gives 0 to n - 1; adding 1 makes it a code from 1 to n, matching rows
            // numbered from 1.
            sqlite3_bind_int(st, 1, 1 + gen.bounded(kEmployees));
            sqlite3_bind_int(st, 2, 1 + gen.bounded(kClients));
            // Offsets 0 to 364 cover 1 January to 31 December 2026. ISO text sorts in date order,
            // which the comparisons in byHand() depend on.
            text(st, 3, QDate(2026, 1, 1).addDays(gen.bounded(365)).toString(Qt::ISODate));
        });
    run("INSERT INTO \"Продано\" (\"КодПродажи\", \"КодТовара\", \"КолПартий\", \"Цена\", "
        "\"СкидкаПроц\") VALUES (?, ?, ?, ?, ?)",
        kLines, [&](sqlite3_stmt *st, int i) {
            sqlite3_bind_int(st, 1, 1 + (i - 1) / (kLines / kSales));
            sqlite3_bind_int(st, 2, 1 + gen.bounded(kGoods));
            sqlite3_bind_int(st, 3, 1 + gen.bounded(10));
            sqlite3_bind_double(st, 4, double(gen.bounded(100000)) / 100.0);
            sqlite3_bind_double(st, 5, double(gen.bounded(20)));
        });
    exec(db, "COMMIT");
    // An optional extra index on the link column, for measuring both sides with it present. It is
    // made after the commit, so it is built once from the full table and not updated row by row.
    if (qEnvironmentVariableIsSet("QUERY_BENCH_PLAIN_INDEX"))
        exec(db, "CREATE INDEX plain_link ON \"Продано\" (\"КодПродажи\")");
    sqlite3_close_v2(db);
}

// The query tool's side: the conditions of the two panels, the chain, the
// selection, its rows read.
qint64 throughTheTool(engine::Session &s)
{
    const QString employee = u"КОДСОТРУДН="_s + QString::number(kEmployee);
    const QString period = u"Дата>=CTOD('"_s + kFrom.toString(u"dd.MM.yyyy"_s)
        + u"') AND Дата<=CTOD('"_s + kTo.toString(u"dd.MM.yyyy"_s) + u"')"_s;
    // The employee and period conditions belong to the sales panel. The panel of sale lines has an
    // empty condition and brings in only its key and table names.
    const std::vector<shop::ChainPanel> panels = {
        {employee + u" AND "_s + period, u"КодПродажи"_s, u"Продажа"_s, u"Продажа"_s},
        {QString(), u"КодПродано"_s, u"Продано"_s, u"Продано"_s}};
    const QString text = shop::whereChain(panels).remove(u"\r\n"_s);
    QString error;
    engine::Cursor *c = shop::selectRows(s, u"Продано"_s, text, u"Выборка"_s, &error);
    if (!c)
        qFatal("selection: %s", qPrintable(error));
    qint64 rows = 0;
    double sum = 0;
    // Every row's values are fetched, as the hand query does too; stepping the cursor alone would
    // leave the reading out of the measured time.
    for (bool more = c->goTop(); more && !c->eof(); more = c->skip(1)) {
        const std::vector<core::Value> values = c->values();
        sum += values[4].toDouble();
        ++rows;
    }
    // Guards against a walk that stops early or repeats rows: the rows visited must equal the
    // cursor's own count.
    if (rows != c->count())
        qFatal("rows");
    // Each call makes its selection under this same alias, so it is closed before returning. The
    // closing is part of the measured time.
    s.closeArea(u"Выборка"_s);
    // The sum is multiplied by zero, so the result is the row count alone.
    return rows + qint64(sum) * 0;
}

// Owns the connection and closes it when main() ends. It is declared after the session and the
// temporary directory there, so it closes first and the directory is removed last.
struct Raw {
    sqlite3 *db = nullptr;
    ~Raw() { sqlite3_close_v2(db); }
};

// The same rows by hand: one statement, the rows read into memory.
qint64 byHand(sqlite3 *db)
{
    // The loop below reads by position: columns 0 to 3 are integers, 4 and 5 doubles, 6 an integer
    // and 7 text. Rows with __del set are left out both among the sales and among the lines.
    static const char *sqlText =
        "SELECT \"КодПродано\", \"КодПродажи\", \"КодТовара\", \"КолПартий\", \"Цена\", "
        "\"СкидкаПроц\", \"ТК_ОПЕР\", \"ТК_ДАТА\" FROM \"Продано\" WHERE \"КодПродажи\" IN "
        "(SELECT \"КодПродажи\" FROM \"Продажа\" WHERE \"КодСотрудн\" = ? AND \"Дата\" >= ? AND "
        "\"Дата\" <= ? AND NOT __del) AND NOT __del";
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sqlText, -1, &st, nullptr) != SQLITE_OK)
        qFatal("%s", sqlite3_errmsg(db));
    sqlite3_bind_int(st, 1, kEmployee);
    // The dates are bound as ISO text, the form fill() writes, so comparing text compares dates.
    const QByteArray from = kFrom.toString(Qt::ISODate).toUtf8();
    const QByteArray to = kTo.toString(Qt::ISODate).toUtf8();
    sqlite3_bind_text(st, 2, from.constData(), int(from.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, to.constData(), int(to.size()), SQLITE_TRANSIENT);
    std::vector<std::vector<QVariant>> rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<QVariant> row;
        row.reserve(8);
        for (int i = 0; i < 6; ++i)
            row.emplace_back(i < 4 ? QVariant(qint64(sqlite3_column_int64(st, i)))
                                   : QVariant(sqlite3_column_double(st, i)));
        row.emplace_back(qint64(sqlite3_column_int64(st, 6)));
        row.emplace_back(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 7)),
                sqlite3_column_bytes(st, 7)));
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    return qint64(rows.size());
}

struct Stats {
    double median = 0, min = 0, max = 0;
};

// Takes a copy, so sorting leaves the caller's values in run order. It needs at least one value;
// for an even count the median is the upper of the two middle ones.
Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"SD.db"_s);
    QElapsedTimer t;
    t.start();
    fill(path);
    out() << "filled " << kLines << " lines of " << kSales << " sales in " << t.elapsed()
          << " ms\n";

    engine::Session s(u"ZAPROSY"_s);
    shop::Load_Спр(s);
    // Comes after fill() has closed its own connection, so the session finds the complete data.
    if (!s.open(path, engine::OpenMode::Shared, shop::databaseTables()))
        qFatal("%s", qPrintable(s.errorText()));
    shop::Load_Спр(s);
    for (const QString &table : shop::databaseTables())
        s.use(table, table, 0,
            table != u"Продано"_s && table != u"Поставка"_s && table != u"Закупка"_s);

    Raw raw;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw.db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(raw.db, 1000);
    exec(raw.db, "PRAGMA journal_mode=WAL");
    exec(raw.db, "PRAGMA synchronous=FULL");
    // A collation belongs to one connection, so the registration in fill() does not reach this
    // one.
    engine::registerCollation(raw.db);

    // Warm both sides once; both must select the same rows.
    const qint64 own = throughTheTool(s);
    const qint64 hand = byHand(raw.db);
    // Times of different selections could not be compared, so a mismatch ends the program. Only
    // the counts are checked, not the rows themselves.
    if (own != hand)
        qFatal("the tool selects %lld rows, the hand query %lld", own, hand);
    out() << "rows selected: " << own << "\n";

    // Splits the tool's time into selecting, counting and reading, five rounds over, and sets
    // beside it the same condition run directly through runStatement(). These figures do not enter
    // the ratios below.
    if (qEnvironmentVariableIsSet("QUERY_BENCH_BREAKDOWN")) {
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer e;
            e.start();
            QString error;
            engine::Cursor *c = shop::selectRows(s, u"Продано"_s,
                u"WHERE КодПродажи IN (SELECT КодПродажи FROM Продажа WHERE КОДСОТРУДН=7 AND "
                u"Дата>=CTOD('01.06.2026') AND Дата<=CTOD('30.06.2026'))"_s,
                u"Выборка"_s, &error);
            const double sel = double(e.nsecsElapsed()) / 1e6;
            // count() is timed before the reading, so any work its first call does shows in its
            // own figure.
            e.start();
            c->count();
            const double count = double(e.nsecsElapsed()) / 1e6;
            e.start();
            for (bool more = c->goTop(); more && !c->eof(); more = c->skip(1))
                c->values();
            const double read = double(e.nsecsElapsed()) / 1e6;
            s.closeArea(u"Выборка"_s);
            e.start();
            engine::RunResult r = engine::runStatement(s,
                u"SELECT * FROM Продано WHERE КодПродажи IN (SELECT КодПродажи FROM Продажа WHERE "
                u"КОДСОТРУДН=7 AND "
                u"Дата>=CTOD('01.06.2026') AND Дата<=CTOD('30.06.2026')) INTO CURSOR Выборка"_s);
            const double plain = double(e.nsecsElapsed()) / 1e6;
            s.closeArea(u"Выборка"_s);
            out() << "select " << sel << " count " << count << " read " << read
                  << " without the guard " << plain << " rows " << r.rows << "\n";
        }
    }
    std::vector<double> tool, manual, ratios;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer e;
        // Restarts the shared timer, runs one side and returns milliseconds with their fraction.
        auto time = [&e](auto &&f) {
            e.start();
            f();
            return double(e.nsecsElapsed()) / 1e6;
        };
        double a, b;
        // The sides take turns going first, so what one leaves in the caches does not favour the
        // same side each time. Over 15 runs the tool leads 8 times and the hand query 7.
        if (run % 2 == 0) {
            a = time([&] { throughTheTool(s); });
            b = time([&] { byHand(raw.db); });
        } else {
            b = time([&] { byHand(raw.db); });
            a = time([&] { throughTheTool(s); });
        }
        tool.push_back(a);
        manual.push_back(b);
        // Both times come from the same run, so a slow spell of the machine tends to affect both
        // and cancel out.
        ratios.push_back(a / b);
    }
    const Stats ts = stats(tool), hs = stats(manual), rs = stats(ratios);
    out() << "query tool ms: median " << ts.median << " min " << ts.min << " max " << ts.max
          << "\n";
    out() << "by hand ms:    median " << hs.median << " min " << hs.min << " max " << hs.max
          << "\n";
    out() << "ratio per run: median " << rs.median << " min " << rs.min << " max " << rs.max
          << "\n";
    // The quotient of the two medians, which can differ from the median of the per-run ratios
    // above. Medians of 12 ms and 8 ms would give 1.5: the tool takes half as long again.
    out() << "ratio query_employee_month " << ts.median / hs.median << "\n";
    out().flush();
    return 0;
}
