// A sale of 1,000 lines opened in the sale form, its grid filled with the
// lines' display texts, against the same lines read by one hand-written SQL
// statement (the lines joined to their goods, categories, firms and
// countries) and their texts made in plain C++. Both sides run interleaved;
// prints median, min and max of each and "ratio NAME VALUE" lines:
//
//   document_open  the whole opening of the form (its data workspace, the
//                  lookup lists, the mode step and the grid) / hand-made texts
//   document_grid  the grid's fill of the texts alone / hand-made texts
#include "core/literal.h"
#include "core/runsettings.h"
#include "core/vars.h"
#include "engine/cursor.h"
#include "engine/session.h"
#include "runtime/main_cls.h"
#include "runtime/screen.h"
#include "services/grid.h"
#include "shop/database.h"
#include "shop/defglobb.h"
#include "shop/display.h"
#include "shop/forms/main.h"
#include "shop/forms/prodaga.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Stores one sale of 1,000 lines in a temporary database and measures how long the sale form takes
// to show it. Each run times three things in turn: opening a new form, refreshing its grid, and
// building the same texts through handMade. The first run compares the grid with those texts cell
// by cell, so the times stand for equal work. The shop's environment and the raw SQLite connection
// are set up once before the loop and stay outside the measured times. Ratios are formed within a
// run and reported as medians.
constexpr int kLines = 1000;
constexpr int kGoods = 400;
constexpr int kCategories = 30;
constexpr int kFirms = 60;
constexpr int kCountries = 20;
// Runs of each side; DOCUMENT_BENCH_RUNS sets more for profiling.
const int kRuns = qEnvironmentVariableIsSet("DOCUMENT_BENCH_RUNS")
    ? std::max(3, qEnvironmentVariableIntValue("DOCUMENT_BENCH_RUNS"))
    : 15;

QTextStream &out()
{
    // Buffered, so it has to be flushed before qFatal, which aborts the process.
    static QTextStream s(stdout);
    return s;
}

// --- filling ---------------------------------------------------------------

void fillTable(engine::Session &s, const QString &table, int rows,
    const std::function<void(engine::Cursor &, int)> &row)
{
    // The rows of a table collect in the cursor's buffer and are written by a single save; the
    // largest table here has 1,000 rows.
    engine::Cursor *c = s.use(table);
    c->setBuffering(engine::Buffering::Table);
    for (int i = 1; i <= rows; ++i) {
        c->appendBlank();
        row(*c, i);
    }
    if (!c->save().ok)
        qFatal("fill %s: %s", qPrintable(table), qPrintable(c->errorText()));
    s.closeArea(table);
}

// Builds the sale from the outside in: lookup tables, goods, one employee, one client, the sale,
// its lines. The codes assume that new rows are keyed from 1, as no key is set here.
void fill(const QString &path)
{
    if (!shop::createDatabase(path))
        qFatal("no database");
    engine::Session s(u"fill"_s);
    if (!s.open(path, engine::OpenMode::Shared))
        qFatal("%s", qPrintable(s.errorText()));
    // The fixed seed makes the goods, prices and discounts the same in each execution, so results
    // can be compared.
    QRandomGenerator gen(42);
    fillTable(s, u"Категория"_s, kCategories,
        [](engine::Cursor &c, int i) { c.setValue(u"Название"_s, u"Категория %1"_s.arg(i)); });
    fillTable(s, u"Страна"_s, kCountries,
        [](engine::Cursor &c, int i) { c.setValue(u"Страна"_s, u"Страна %1"_s.arg(i)); });
    fillTable(s, u"Фирма"_s, kFirms, [&gen](engine::Cursor &c, int i) {
        c.setValue(u"Название"_s, u"Фирма \"Производитель %1\""_s.arg(i));
        // Lies between 100000 and 999998. It is never 0, the value for which handMade leaves the
        // index out.
        c.setValue(u"ПочтИндекс"_s, double(100000 + gen.bounded(899999)));
    });
    fillTable(s, u"Товары"_s, kGoods, [&gen](engine::Cursor &c, int i) {
        c.setValue(u"Название"_s, u"Товар %1 сорт %2"_s.arg(gen.bounded(100000)).arg(i % 13));
        c.setValue(u"КодКатегор"_s, double(1 + gen.bounded(kCategories)));
        c.setValue(u"КодСтраны"_s, double(1 + gen.bounded(kCountries)));
        c.setValue(u"КодФирмы"_s, double(1 + gen.bounded(kFirms)));
        c.setValue(u"ДатаИзг"_s, QDate(2020, 1, 1).addDays(gen.bounded(2000)));
    });
    fillTable(s, u"Сотрудники"_s, 1, [](engine::Cursor &c, int) {
        c.setValue(u"ФИО"_s, u"Петров Пётр Петрович"_s);
        c.setValue(u"Должность"_s, u"Кассир"_s);
        c.setValue(u"ТипОпера"_s, 3);
    });
    fillTable(s, u"Клиенты"_s, 1, [](engine::Cursor &c, int) {
        c.setValue(u"ФИО"_s, u"Иванов Иван Иванович"_s);
        c.setValue(u"Организация"_s, u"ООО Ромашка"_s);
        c.setValue(u"Адрес"_s, u"Москва"_s);
    });
    // The only sale. Its lines below refer to it as 1, and main passes the same 1 to handMade.
    fillTable(s, u"Продажа"_s, 1, [](engine::Cursor &c, int) {
        c.setValue(u"КодСотрудн"_s, 1);
        c.setValue(u"КодКлиента"_s, 1);
        c.setValue(u"Дата"_s, QDate(2026, 12, 21));
    });
    fillTable(s, u"Продано"_s, kLines, [&gen](engine::Cursor &c, int) {
        c.setValue(u"КодПродажи"_s, 1);
        c.setValue(u"КодТовара"_s, double(1 + gen.bounded(kGoods)));
        // From 1 to 9, so a generated line always has a count.
        c.setValue(u"КолПартий"_s, double(1 + gen.bounded(9)));
        // From 0.00 to 999.99. A price of 0 is possible; such a line shows neither price nor
        // total.
        c.setValue(u"Цена"_s, double(gen.bounded(100000)) / 100);
        // One draw in four, on average, gives a discount of 5 percent, so the lines with and
        // without a discount text are both covered.
        c.setValue(u"СкидкаПроц"_s, gen.bounded(4) == 0 ? 5.0 : 0.0);
    });
}

// --- the hand-made texts ---------------------------------------------------

QString column(sqlite3_stmt *st, int i)
{
    // The text is fetched before its byte count, so the count belongs to the UTF-8 form. NULL, as
    // from a join without a match, becomes an empty string.
    const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(st, i)) : QString();
}

// A number as the shop writes it: whole numbers without decimals, others
// with at least two.
QString numberText(double v)
{
    // 12 gives "12". 12.5 is first written as "12.50000"; zeros are then cut while more than two
    // decimals remain, which leaves "12.50".
    if (v == std::trunc(v))
        return QString::number(qint64(v));
    QString s = QString::number(v, 'f', 5);
    while (s.endsWith(u'0') && s.indexOf(u'.') < s.size() - 3)
        s.chop(1);
    return s;
}

// Price × count × (100 − discount) / 100 in kopecks, from the hundredths.
QString amountText(double price, double count, double discount)
{
    // Works in whole numbers so that binary fractions cannot shift a kopeck. For 19.99 × 3 at 5
    // percent: p = 1999, d = 500, n = 1999 × 3 × 9500 = 56971500, and adding 5000 before the
    // division rounds to 5697 kopecks, written "56.97". The count is cut to a whole number.
    const qint64 p = std::llround(price * 100);
    const qint64 d = std::llround(discount * 100);
    const qint64 n = p * qint64(count) * (10000 - d);
    const qint64 kopecks = (n + 5000) / 10000;
    // The remainder is padded to two digits: 705 kopecks become "7.05", not "7.5".
    return QString::number(kopecks / 100) + u'.'
        + QString::number(kopecks % 100).rightJustified(2, u'0');
}

// Appends a part with a comma before it, unless it is the first. Empty parts are skipped and leave
// no separator.
void add(QString &parts, const QString &p)
{
    if (p.isEmpty())
        return;
    if (!parts.isEmpty())
        parts += u", "_s;
    parts += p;
}

// Returns one finished text for each line of the sale, in the grid's order. main checks the first
// run's result against the grid, so wording, separators and rounding must agree exactly.
std::vector<QString> handMade(sqlite3 *db, qint64 sale)
{
    // Left joins keep a line whose goods or category is missing or deleted; the __del tests sit in
    // the ON clauses for that reason. The order by rowid makes text number i belong to grid row i.
    static const char *sql =
        "SELECT t.\"Название\", c.\"Название\", f.\"Название\", f.\"ПочтИндекс\", s.\"Страна\", "
        "t.\"ДатаИзг\", p.\"КолПартий\", p.\"Цена\", p.\"СкидкаПроц\" FROM \"Продано\" p "
        "LEFT JOIN \"Товары\" t ON t.\"КодТовара\" = p.\"КодТовара\" AND t.__del = 0 "
        "LEFT JOIN \"Категория\" c ON c.\"КодКатегор\" = t.\"КодКатегор\" AND c.__del = 0 "
        "LEFT JOIN \"Фирма\" f ON f.\"КодФирмы\" = t.\"КодФирмы\" AND f.__del = 0 "
        "LEFT JOIN \"Страна\" s ON s.\"КодСтраны\" = t.\"КодСтраны\" AND s.__del = 0 "
        "WHERE p.\"КодПродажи\" = ? AND p.__del = 0 ORDER BY p.\"КодПродажи\", p.rowid";
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        qFatal("raw: %s", sqlite3_errmsg(db));
    // SQLite counts parameters from 1.
    sqlite3_bind_int64(st, 1, sale);
    std::vector<QString> texts;
    texts.reserve(kLines);
    while (sqlite3_step(st) == SQLITE_ROW) {
        QString goods = column(st, 0).trimmed();
        QString inner;
        add(inner, column(st, 1).trimmed());
        QString firm = column(st, 2).trimmed();
        // A missing firm yields NULL, which reads as 0 here and adds nothing.
        if (const qint64 postal = sqlite3_column_int64(st, 3); postal != 0)
            firm += u" (п/и "_s + QString::number(postal) + u')';
        add(inner, firm);
        add(inner, column(st, 4).trimmed());
        const QString made = column(st, 5);
        // "2021-03-09" is turned into "изг. 09.03.2021". The length test leaves out an empty date.
        if (made.size() == 10) // yyyy-MM-dd as stored
            add(inner, u"изг. "_s + made.mid(8, 2) + u'.' + made.mid(5, 2) + u'.' + made.left(4));
        if (!inner.isEmpty())
            goods += u" ("_s + inner + u')';
        const double count = sqlite3_column_double(st, 6);
        const double price = sqlite3_column_double(st, 7);
        const double discount = sqlite3_column_double(st, 8);
        QString text;
        // The limit of 1,000 characters applies to the goods' description alone; count, price and
        // total are added after the cut and cannot be lost to it.
        add(text, goods.left(1000));
        if (count != 0)
            add(text, numberText(count) + u" шт."_s);
        if (price != 0)
            add(text, numberText(price) + u" р./шт."_s);
        if (discount != 0)
            add(text, u"(скидка "_s + numberText(discount) + u"%)"_s);
        // Needs both factors. With the figures used for amountText the line ends in: 3 шт., 19.99
        // р./шт., (скидка 5%), Итого 56.97 р.
        if (price != 0 && count != 0)
            add(text, u"Итого "_s + amountText(price, count, discount) + u" р."_s);
        texts.push_back(text.trimmed());
    }
    sqlite3_finalize(st);
    return texts;
}

// --- measuring -------------------------------------------------------------

struct Stats {
    double median, min, max;
};

// Sorts its own copy, so the caller's values stay in run order for the ratios. With an even number
// of runs the median is the upper of the two middle values. Needs at least one value.
Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

void report(const char *name, const std::vector<double> &v)
{
    const Stats s = stats(v);
    out() << name << " ms: median " << s.median << " min " << s.min << " max " << s.max << "\n";
}

} // namespace

int main(int argc, char **argv)
{
    // Must precede QApplication, which chooses the platform plugin when it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(u"DATA"_s);
    const QString path = QDir(dir.path()).filePath(shop::kDatabaseFile);
    fill(path);

    // Declared before the main object that holds its address, so it is destroyed later.
    runtime::Screen screen;
    runtime::Main main(&screen);
    // Comes before open_db, which is given no path.
    QDir::setCurrent(dir.path());
    shop::registerDisplayFunctions();
    shop::registerShopForms();
    if (!shop::open_db({1}).toBool())
        qFatal("no database for work");
    core::vars().set(u"CASHIER_ТИПОПЕРА"_s, 3);
    core::vars().set(u"CASHIER_КОДСОТРУДН"_s, 1);

    // Opened once for all runs: the hand-made time covers preparing and reading the statement, but
    // not connecting.
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK)
        qFatal("raw: no database");

    // Index i in the three vectors means the same run, on which the ratios at the end depend.
    std::vector<double> open, grid, hand;
    QElapsedTimer t;
    for (int run = 0; run < kRuns; ++run) {
        // The form opened to view the sale, as the browser opens it.
        t.start();
        // A new form is built in each run, so none starts with data loaded by the one before. The
        // time includes construction, load, create and show.
        auto *form = new shop::Prodaga;
        form->load();
        if (!form->create({1.1}))
            qFatal("the form refused");
        form->show();
        open.push_back(double(t.nsecsElapsed()) / 1e6);
        services::Grid *g = form->Grid1();
        // Checked after the time is stored. A grid with fewer lines would make the opening look
        // faster than it is.
        if (g->rowCountShown() != kLines)
            qFatal("the grid shows %d lines", g->rowCountShown());

        t.restart();
        // The form is already open and filled, so this measures the refill alone.
        g->refresh();
        grid.push_back(double(t.nsecsElapsed()) / 1e6);

        t.restart();
        const std::vector<QString> texts = handMade(db, 1);
        hand.push_back(double(t.nsecsElapsed()) / 1e6);

        // One comparison is enough, as the data does not change between runs, and it lies outside
        // the measured times.
        if (run == 0) {
            // Both sides make the same texts.
            bool same = int(texts.size()) == g->rowCountShown();
            for (int i = 0; same && i < g->rowCountShown(); ++i)
                same = g->cellText(i, 0) == texts[std::size_t(i)];
            // Shows up to three pairs, grid text first, so the difference can be seen before the
            // process aborts.
            if (!same) {
                for (int i = 0; i < std::min<int>(3, int(texts.size())); ++i)
                    out() << g->cellText(i, 0) << "\n" << texts[std::size_t(i)] << "\n";
                out().flush();
                qFatal("the grid's texts differ from the hand-made ones");
            }
        }
        // g points to this form's grid and must not be used after the delete.
        form->close();
        delete form;
    }
    sqlite3_close_v2(db);
    report("form opened, grid filled", open);
    report("grid filled again       ", grid);
    report("hand-made SQL and texts ", hand);
    std::vector<double> r1, r2;
    for (int i = 0; i < kRuns; ++i) {
        // Divides values taken moments apart, so a slow spell of the machine tends to affect both
        // and cancel out.
        r1.push_back(open[std::size_t(i)] / hand[std::size_t(i)]);
        r2.push_back(grid[std::size_t(i)] / hand[std::size_t(i)]);
    }
    const Stats s1 = stats(r1);
    const Stats s2 = stats(r2);
    out() << "open ratio per run: median " << s1.median << " min " << s1.min << " max " << s1.max
          << "\n";
    out() << "grid ratio per run: median " << s2.median << " min " << s2.min << " max " << s2.max
          << "\n";
    out() << "ratio document_open " << s1.median << "\n";
    out() << "ratio document_grid " << s2.median << "\n";
    out().flush();
    // Closes the database sessions before the temporary folder is removed, which happens when dir
    // is destroyed on return.
    engine::closeAllSessions();
    return 0;
}
