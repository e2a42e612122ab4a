// The reference browser over 100,000 goods against the same list made by
// hand: one SQL statement joining the goods to their category, firm and
// country, the display texts built and sorted in plain C++ with the same
// collation. Prints the time of a refresh and the peak memory of each side
// (measured in child processes of this program), median, min and max, and
// "ratio NAME VALUE" lines.
#include "core/literal.h"
#include "core/runsettings.h"
#include "core/vars.h"
#include "engine/collation.h"
#include "engine/cursor.h"
#include "engine/session.h"
#include "runtime/main_cls.h"
#include "runtime/screen.h"
#include "shop/database.h"
#include "shop/defglobb.h"
#include "shop/display.h"
#include "shop/forms/main.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Fills a temporary database with generated goods, then times a refresh of the shop's goods
// browser against reading, formatting and sorting the same rows by hand. The hand-made path runs
// from readRaw through displayText and sortText to handMadeList. Both sides take turns within a
// run, and the first run also proves that they list the same rows. For memory, main starts its own
// executable again with --child, so each side is measured in a fresh process. A Program object has
// to exist before a browser is opened, since it sets the folder, registers the forms and opens the
// database.
constexpr int kGoods = 100'000;
constexpr int kCategories = 60;
constexpr int kFirms = 400;
constexpr int kCountries = 40;
// An odd count, so stats() finds a true middle value: with 7 runs it takes index 3.
constexpr int kRuns = 7;

QTextStream &out()
{
    // One buffered stream shared by the whole process. qFatal aborts without flushing it, hence
    // the explicit flush() calls in main.
    static QTextStream s(stdout);
    return s;
}

// --- filling ---------------------------------------------------------------

void fillTable(engine::Session &s, const QString &table, int rows,
    const std::function<void(engine::Cursor &, int)> &row)
{
    // The session opens the table under its own name, and that name closes it again below. With
    // table buffering, appended rows wait in the cursor until save().
    engine::Cursor *c = s.use(table);
    c->setBuffering(engine::Buffering::Table);
    // Counts from 1, because the callbacks put the number into names such as "Категория 1".
    for (int i = 1; i <= rows; ++i) {
        c->appendBlank();
        row(*c, i);
        // Saves in batches so that the buffer never holds more than 5,000 rows: 100,000 goods take
        // 20 saves here. Smaller tables reach only the save after the loop.
        if (i % 5000 == 0 && !c->save().ok)
            qFatal("fill %s: %s", qPrintable(table), qPrintable(c->errorText()));
    }
    if (!c->save().ok)
        qFatal("fill %s: %s", qPrintable(table), qPrintable(c->errorText()));
    s.closeArea(table);
}

// Creates the database and fills the lookup tables before the goods that refer to them. No key is
// set here: the goods' codes count on new rows being numbered from 1.
void fill(const QString &path)
{
    if (!shop::createDatabase(path))
        qFatal("no database");
    engine::Session s(u"fill"_s);
    if (!s.open(path, engine::OpenMode::Shared))
        qFatal("%s", qPrintable(s.errorText()));
    // A fixed seed repeats the same data from one execution to the next. Firms and goods draw from
    // the same generator, so changing the order or number of draws changes everything after them.
    QRandomGenerator gen(42);
    fillTable(s, u"Категория"_s, kCategories,
        [](engine::Cursor &c, int i) { c.setValue(u"Название"_s, u"Категория %1"_s.arg(i)); });
    fillTable(s, u"Страна"_s, kCountries,
        [](engine::Cursor &c, int i) { c.setValue(u"Страна"_s, u"Страна %1"_s.arg(i)); });
    fillTable(s, u"Фирма"_s, kFirms, [&gen](engine::Cursor &c, int i) {
        c.setValue(u"Название"_s, u"Фирма \"Производитель %1\""_s.arg(i));
        // bounded(899999) gives 0 to 899998, so the index runs from 100000 to 999998. It is never
        // 0, which displayText reads as "no index".
        c.setValue(u"ПочтИндекс"_s, double(100000 + gen.bounded(899999)));
    });
    fillTable(s, u"Товары"_s, kGoods, [&gen](engine::Cursor &c, int i) {
        // Some names begin with quotes, which do not count in the order.
        const QString name = (i % 7 == 0 ? u"\""_s : QString()) + u"Товар "_s
            + QString::number(gen.bounded(1'000'000)) + u" сорт "_s + QString::number(i % 13);
        c.setValue(u"Название"_s, name);
        c.setValue(u"КодКатегор"_s, double(1 + gen.bounded(kCategories)));
        c.setValue(u"КодСтраны"_s, double(1 + gen.bounded(kCountries)));
        c.setValue(u"КодФирмы"_s, double(1 + gen.bounded(kFirms)));
        // Adds 0 to 1999 days, so the dates lie between 1 January 2020 and 22 June 2025.
        c.setValue(u"ДатаИзг"_s, QDate(2020, 1, 1).addDays(gen.bounded(2000)));
    });
}

// --- the hand-made list ----------------------------------------------------

struct RawRow {
    qint64 key = 0;
    QString name, category, firm, country, made;
    // Stays 0 when the join finds no firm, because SQLite returns 0 for a NULL read as an integer.
    qint64 postal = 0;
};

// Reads a text column as a QString; NULL becomes an empty string. The byte count is asked for
// after the text, so it is the length of the UTF-8 form, and the bytes are copied because SQLite's
// pointer lasts only until the next step.
QString column(sqlite3_stmt *st, int i)
{
    const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(st, i)) : QString();
}

// Opens its own read-only connection on each call, so the timed hand-made side includes opening
// the database and preparing the statement.
std::vector<RawRow> readRaw(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // The __del tests of the joined tables stand in the ON clauses: goods with a deleted category
    // stay in the list with an empty category. In the WHERE clause the same tests would drop those
    // goods.
    const char *sql =
        "SELECT t.\"КодТовара\", t.\"Название\", c.\"Название\", f.\"Название\", "
        "f.\"ПочтИндекс\", s.\"Страна\", t.\"ДатаИзг\" FROM \"Товары\" t "
        "LEFT JOIN \"Категория\" c ON c.\"КодКатегор\" = t.\"КодКатегор\" AND c.__del = 0 "
        "LEFT JOIN \"Фирма\" f ON f.\"КодФирмы\" = t.\"КодФирмы\" AND f.__del = 0 "
        "LEFT JOIN \"Страна\" s ON s.\"КодСтраны\" = t.\"КодСтраны\" AND s.__del = 0 "
        "WHERE t.__del = 0";
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        qFatal("raw: %s", sqlite3_errmsg(db));
    std::vector<RawRow> rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
        RawRow r;
        r.key = sqlite3_column_int64(st, 0);
        r.name = column(st, 1);
        r.category = column(st, 2);
        r.firm = column(st, 3);
        r.postal = sqlite3_column_int64(st, 4);
        r.country = column(st, 5);
        r.made = column(st, 6);
        rows.push_back(std::move(r));
    }
    // The statement goes first, as sqlite3_close_v2 would keep the connection alive while a
    // statement remains.
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    return rows;
}

// The goods' display text as the shop writes it, from the joined row.
QString displayText(const RawRow &r)
{
    // Builds the name followed by the non-empty parts in brackets, for example: Товар 5 сорт 1
    // (Категория 3, Фирма "Производитель 7" (п/и 123456), Страна 2, изг. 09.03.2021). main
    // compares the result character by character with the browser's text, so any change of format
    // here ends the benchmark.
    QString text = r.name.trimmed();
    QString parts;
    parts.reserve(96);
    // Skips empty parts, so a missing category or country leaves no stray comma.
    const auto add = [&parts](const QString &p) {
        if (p.isEmpty())
            return;
        if (!parts.isEmpty())
            parts += u", "_s;
        parts += p;
    };
    add(r.category.trimmed());
    QString firm = r.firm.trimmed();
    if (r.postal != 0)
        firm += u" (п/и "_s + QString::number(r.postal) + u')';
    add(firm);
    add(r.country.trimmed());
    // The length test rejects an empty date. For "2021-03-09", positions 8, 5 and 0 give 09, 03
    // and 2021, written as 09.03.2021.
    if (r.made.size() == 10) // yyyy-MM-dd as stored
        add(u"изг. "_s + r.made.mid(8, 2) + u'.' + r.made.mid(5, 2) + u'.' + r.made.left(4));
    if (!parts.isEmpty())
        text += u" ("_s + parts + u')';
    return text.left(1000);
}

// Makes the text to sort by: leading single and double quotes are dropped and at most 250
// characters kept. "Товар 5" in quotes therefore sorts under Т; quotes further inside stay. A text
// of nothing but quotes becomes empty.
QString sortText(const QString &t)
{
    qsizetype from = 0;
    while (from < t.size() && (t.at(from) == u'"' || t.at(from) == u'\''))
        ++from;
    return t.mid(from, 250);
}

// Keeps the sort text beside the display text, so it is built once for a row and not again in each
// comparison.
struct Listed {
    QString text;
    qint64 key;
    QString sort;
};

// Does the whole job of the hand-made side and stores in *position the index of the row whose key
// is standOn, or -1 if there is none.
std::vector<Listed> handMadeList(const QString &path, qint64 standOn, int *position)
{
    std::vector<Listed> list;
    for (const RawRow &r : readRaw(path)) {
        QString text = displayText(r);
        // Must come before the next line, which moves text away.
        QString sort = sortText(text);
        list.push_back({std::move(text), r.key, std::move(sort)});
    }
    // Rows with equal sort texts keep the order in which they were read. main compares the two
    // lists index by index, so the order of ties counts too.
    std::stable_sort(list.begin(), list.end(), [](const Listed &a, const Listed &b) {
        return engine::compareRussian(a.sort, b.sort) < 0;
    });
    const auto it = std::find_if(
        list.begin(), list.end(), [standOn](const Listed &l) { return l.key == standOn; });
    *position = it == list.end() ? -1 : int(it - list.begin());
    return list;
}

// --- measuring -------------------------------------------------------------

struct Stats {
    double median, min, max;
};

// Takes the vector by value, so sorting leaves the caller's run order intact; main still needs
// that order to pair the runs. The vector must not be empty.
Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

// Reads one figure in KiB from the Linux process status. The field is passed with its colon:
// "VmRSS:   51200 kB" gives 51200. An unreadable file or an absent field gives 0.
qint64 statusKb(const char *field)
{
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// The program on a folder with the database, as the browser needs it.
struct Program {
    // Declared before main, which receives its address, and therefore destroyed after it.
    runtime::Screen screen;
    runtime::Main main {&screen};
    explicit Program(const QString &folder)
    {
        // open_db is given no path, so the folder is made current first.
        QDir::setCurrent(folder);
        shop::registerDisplayFunctions();
        shop::registerShopForms();
        if (!shop::open_db({1}).toBool())
            qFatal("no database for work");
        core::vars().set(u"CASHIER_ТИПОПЕРА"_s, 3);
        core::vars().set(u"CASHIER_КОДСОТРУДН"_s, 1);
    }
};

// A child: the peak memory that one side adds to the process, in KiB.
int child(const QString &side, const QString &folder)
{
    // The raw side returns before a Program is made, so nothing of the shop's start-up enters its
    // figures.
    const QString path = QDir(folder).filePath(shop::kDatabaseFile);
    if (side == u"raw"_s) {
        const qint64 before = statusKb("VmRSS:");
        std::vector<RawRow> rows = readRaw(path);
        const qint64 peak = statusKb("VmHWM:");
        // Two numbers with a space between them, memory and then rows, are what runChild parses.
        // The rows are still held when the peak is read.
        std::printf("%lld %zu\n", peak - before, rows.size());
        return 0;
    }
    Program program(folder);
    // Taken after the Program is set up, so its cost belongs to the baseline and not to the
    // browser.
    const qint64 before = statusKb("VmRSS:");
    shop::MainBrowser *b = shop::Main(u"Товары"_s);
    const qint64 peak = statusKb("VmHWM:");
    // A browser that did not open reports -1 rows, which fails the parent's row check.
    std::printf("%lld %d\n", peak - before, b ? b->list()->rowCount() : -1);
    return 0;
}

// Runs one side in a new process and waits up to 600,000 ms, that is ten minutes. A child that
// fails to start, times out or exits with an error stops the benchmark.
qint64 runChild(const QString &side, const QString &folder, int *rows)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {u"--child"_s, side, folder});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        qFatal("child %s failed", qPrintable(side));
    // value() returns an empty item for a missing index, so short output turns into 0 rows and
    // main rejects it.
    const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
    *rows = parts.value(1).toInt();
    return parts.value(0).toLongLong();
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, as Qt picks its platform plugin there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Handled before the temporary folder is made: a child works on the folder its parent passes.
    if (args.size() == 4 && args.at(1) == u"--child"_s)
        return child(args.at(2), args.at(3));

    QTemporaryDir dir;
    QDir(dir.path()).mkpath(u"DATA"_s);
    const QString path = QDir(dir.path()).filePath(shop::kDatabaseFile);
    QElapsedTimer t;
    t.start();
    fill(path);
    if (qEnvironmentVariableIsSet("BROWSER_BENCH_KEEP")) {
        // For profiling one side: the filled folder stays.
        dir.setAutoRemove(false);
        out() << "folder " << dir.path() << "\n";
    }
    out() << "filled " << kGoods << " goods in " << t.elapsed() << " ms\n";
    out().flush();

    Program program(dir.path());
    shop::MainBrowser *browser = shop::Main(u"Товары"_s);
    if (!browser)
        qFatal("no browser");
    const qint64 standOn = kGoods / 2;
    std::vector<double> own, hand;
    int ownPos = -1, handPos = -1;
    for (int run = 0; run < kRuns; ++run) {
        // The browser stands on a key, reads every row again and keeps its row.
        browser->setCurrentRow(-1);
        // The refresh may place rows anew, so the key is looked up again in each run. The search
        // is over before the clock restarts.
        const auto &rows = browser->list()->rows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].key == standOn)
                browser->setCurrentRow(int(i));
        }
        t.restart();
        browser->Обновить();
        own.push_back(double(t.nsecsElapsed()) / 1e6);
        ownPos = browser->currentRow();

        t.restart();
        // The list lives until the end of the run, so freeing it is not part of the measured time.
        const std::vector<Listed> list = handMadeList(path, standOn, &handPos);
        hand.push_back(double(t.nsecsElapsed()) / 1e6);
        if (run == 0) {
            // Both sides make the same list.
            const auto &mine = browser->list()->rows();
            // The sizes are compared first, which keeps the indexing below within both lists.
            bool same = mine.size() == list.size();
            for (std::size_t i = 0; same && i < list.size(); ++i)
                same = mine[i].key == list[i].key && mine[i].text == list[i].text;
            if (!same)
                qFatal("the browser's list differs from the hand-made one");
        }
    }
    // Both positions come from the last run. The test for a negative value catches the case where
    // neither side found the key and both hold -1.
    if (ownPos != handPos || ownPos < 0)
        qFatal("the browser does not stand on the key");
    const Stats o = stats(own);
    const Stats h = stats(hand);
    out() << "browser refresh ms: median " << o.median << " min " << o.min << " max " << o.max
          << "\n";
    out() << "hand-made list ms:  median " << h.median << " min " << h.min << " max " << h.max
          << "\n";
    std::vector<double> ratios;
    for (int i = 0; i < kRuns; ++i)
        ratios.push_back(own[std::size_t(i)] / hand[std::size_t(i)]);
    const Stats r = stats(ratios);
    out() << "refresh ratio per run: median " << r.median << " min " << r.min << " max " << r.max
          << "\n";
    // Divides the two medians, unlike the line above, which takes the median of the single runs'
    // ratios.
    out() << "ratio browser_refresh " << o.median / h.median << "\n";

    std::vector<double> memRatios;
    qint64 ownKb = 0, rawKb = 0;
    for (int i = 0; i < 3; ++i) {
        int ownRows = 0, rawRows = 0;
        ownKb = runChild(u"browser"_s, dir.path(), &ownRows);
        rawKb = runChild(u"raw"_s, dir.path(), &rawRows);
        // A memory figure counts only if the child really held all 100,000 rows.
        if (ownRows != kGoods || rawRows != kGoods)
            qFatal("a child read %d and %d rows", ownRows, rawRows);
        memRatios.push_back(double(ownKb) / double(rawKb));
    }
    const Stats m = stats(memRatios);
    // The KiB figures are those of the last repetition; the ratios cover all three.
    out() << "peak memory KiB: browser " << ownKb << " raw rows " << rawKb << "\n";
    out() << "memory ratio: median " << m.median << " min " << m.min << " max " << m.max << "\n";
    out() << "ratio browser_peak_memory " << m.median << "\n";
    out().flush();
    // Deleted by hand while the screen and main object inside program still exist.
    delete browser;
    return 0;
}
