/*
 * Follows a coverage log from recording to table. CoverageFile with a name alone starts a log; a
 * later call with a mode stops it and turns the log into a table: 1 copies the rows, -2 sums them,
 * -1 also opens a window on them. Two small functions with frames give a real run, while other
 * tests write the log text themselves to have known durations. rowsOf reads the table back as
 * joined texts. A new folder for each test keeps their files apart.
 */
#include "services/coverage.h"

#include "core/coverage.h"
#include "core/error.h"
#include "core/notice.h"
#include "engine/cursor.h"
#include "engine/session.h"
#include "runtime/screen.h"
#include "tests/support/testkit.h"

#include <QFile>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

using namespace Qt::StringLiterals;
using core::Value;
using testkit::ModalAnswerer;

namespace {

// Set by alpha itself, so the expected rows hold the right line number however the file is edited.
int g_alphaLine = 0;

void alpha()
{
    // FW_FRAME has to stay on the very next line, or this number no longer matches the logged one.
    g_alphaLine = __LINE__ + 1;
    FW_FRAME("Alpha");
    // Some work, so that the log's microseconds show it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
    // Waits in a busy loop for 20 microseconds. Totals of 0 are left out of the summed table, so a
    // frame with no measurable time could vanish from it.
    while (std::chrono::steady_clock::now() < end) { }
}

void beta()
{
    // The name is split at the dot: the part before it is stored as the class, the rest as the
    // procedure.
    FW_FRAME("Склад.Пересчёт");
    alpha();
    alpha();
}

// The rows of the table file, each as "field=value" texts in table order.
QStringList rowsOf(const QString &file, QList<int> *widths = nullptr)
{
    // If the table cannot be opened, the reason is returned as a row, so it shows up in the failed
    // comparison.
    engine::Session s;
    if (!s.open(file, engine::OpenMode::ReadOnly))
        return {u"<not opened: "_s + s.errorText() + u'>'};
    engine::Cursor *c = s.use(u"COVERAGE"_s);
    if (!c)
        return {u"<no table>"_s};
    if (widths) {
        for (int i = 1; i < c->fieldCount(); ++i)
            *widths << c->table().field(i).width;
    }
    QStringList out;
    for (c->goTop(); !c->eof(); c->skip(1)) {
        QStringList row;
        // Starts at 1 because field 0 is the key, which is not part of the log.
        for (int i = 1; i < c->fieldCount(); ++i) {
            const Value v = c->value(i);
            // Texts are padded to the field width, so they are trimmed. Numbers lose their
            // trailing zeros: 0.500000 becomes 0.5.
            row << (v.isText() ? v.toString().trimmed() : QString::number(v.toDouble()));
        }
        out << row.join(u'|');
    }
    return out;
}

} // namespace

class TestCoverage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void shortRun();
    void raw();
    void totals();
    void browseWindow();
    void withoutLog();

private:
    void writeLog(const QString &text);
    QString name() const { return m_dir->filePath(u"cov.txt"_s); }
    QString logFile() const { return m_dir->filePath(u"cov.LOG"_s); }
    QString tableFile() const { return m_dir->filePath(u"cov.DBF"_s); }
    runtime::Screen *m_screen = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_notices;
};

void TestCoverage::initTestCase()
{
    m_screen = new runtime::Screen;
    m_screen->show();
    // The sink writes into this object, so cleanupTestCase removes it before the object goes.
    core::setNoticeSink([this](const QString &t) { m_notices << t; });
}

void TestCoverage::cleanupTestCase()
{
    core::setNoticeSink({});
    delete m_screen;
}

void TestCoverage::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_notices.clear();
}

void TestCoverage::writeLog(const QString &text)
{
    QFile f(logFile());
    // A failure here returns from writeLog only; the calling test goes on. The file is closed and
    // flushed when f goes out of scope, before the conversion reads it.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

void TestCoverage::shortRun()
{
    services::CoverageFile(name());
    QVERIFY(core::coverageOn());
    beta();
    alpha();
    services::CoverageFile(name(), 1); // converted only
    QVERIFY(!core::coverageOn());
    QVERIFY(!QFile::exists(logFile()));
    const QStringList rows = rowsOf(tableFile());
    // beta calls alpha twice and the test once more, and beta adds its own row.
    QCOMPARE(rows.size(), 4); // 3 x Alpha and Склад.Пересчёт
    const QString alphaRow = u"|Alpha|"_s + QString::number(g_alphaLine) + u"|tst_coverage.cpp"_s;
    QCOMPARE(rows.filter(alphaRow).size(), 3);
    QCOMPARE(rows.filter(u"|Склад|Пересчёт|"_s).size(), 1);
    // The same run summed by procedure and line.
    services::CoverageFile(name());
    beta();
    alpha();
    services::CoverageFile(name(), -2);
    const QStringList totals = rowsOf(tableFile());
    const QStringList alphaTotal = totals.filter(u"|Alpha|"_s);
    QCOMPARE(alphaTotal.size(), 1);
    // The total depends on how fast the machine is, so it is skipped and just the next two fields,
    // count and line, are compared.
    QCOMPARE(alphaTotal.first().section(u'|', 1, 2),
        u"3|"_s + QString::number(g_alphaLine)); // count and line
}

void TestCoverage::raw()
{
    // The last line has no fields and is passed over without stopping the conversion.
    writeLog(u"0.500000,,Alpha,10,a.cpp\r\n0.250000,Форма,Init,20,form.cpp\r\nbroken line\r\n"_s);
    services::CoverageFile(name(), 1);
    QCOMPARE(rowsOf(tableFile()),
        (QStringList {u"0.5||Alpha|10|a.cpp"_s, u"0.25|Форма|Init|20|form.cpp"_s}));
    QVERIFY(!QFile::exists(logFile()));
    QVERIFY(m_notices.contains(u"Coverage: LOG-->DBF..."_s));
    QCOMPARE(m_notices.last(), QString()); // the notice is cleared at the end
}

void TestCoverage::totals()
{
    writeLog(u"0.1,,Alpha,10,a.cpp\r\n"
             u"0.3,,Beta,5,b.cpp\r\n"
             u"0.2,,Alpha,10,a.cpp\r\n"
             u"0.3,,Alpha,12,a.cpp\r\n"
             u"0,,Idle,1,idle.cpp\r\n"
             u"0.3,Класс,Gamma,7,long_file_name.cpp\r\n"_s);
    services::CoverageFile(name(), -2);
    QList<int> widths;
    // Biggest total first, then by procedure and line; a total of 0 is left out.
    QCOMPARE(rowsOf(tableFile(), &widths),
        (QStringList {u"0.3|2|10|Alpha|a.cpp|"_s, u"0.3|1|12|Alpha|a.cpp|"_s,
            u"0.3|1|5|Beta|b.cpp|"_s, u"0.3|1|7|Gamma|long_file_name.cpp|Класс"_s}));
    // total, count, line, then the texts one character wider than the longest.
    QCOMPARE(widths.mid(3), (QList<int> {6, 19, 6}));
    QVERIFY(m_notices.contains(u"Coverage: Group by..."_s));
}

void TestCoverage::browseWindow()
{
    writeLog(u"0.5,,Alpha,10,a.cpp\r\n0.25,,Beta,20,b.cpp\r\n"_s);
    ModalAnswerer answerer(5000);
    QString title;
    QStringList columns;
    int rows = 0;
    answerer.then([&](QWidget *w) {
        title = w->windowTitle();
        auto *view = w->findChild<QTableView *>(u"Grid"_s);
        QVERIFY(view);
        QHeaderView *h = view->horizontalHeader();
        // Walks the columns from left to right as the user sees them. Their order in the model can
        // differ, and hidden ones are passed over.
        for (int visual = 0; visual < h->count(); ++visual) {
            const int logical = h->logicalIndex(visual);
            if (!h->isSectionHidden(logical))
                columns << view->model()->headerData(logical, Qt::Horizontal).toString();
        }
        // The model may load rows in portions, and rowCount gives those loaded so far, so the rest
        // is fetched first.
        while (view->model()->canFetchMore({}))
            view->model()->fetchMore({});
        rows = view->model()->rowCount();
        w->close();
    });
    services::CoverageFile(name(), -1);
    // Shows that the window did open; otherwise the values compared below would be those set at
    // the start.
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(title, QFileInfo(tableFile()).absoluteFilePath());
    QCOMPARE(columns.join(u','), u"class,line,procedure,duration,file"_s);
    QCOMPARE(rows, 2);
}

void TestCoverage::withoutLog()
{
    // 0 is an empty mode: the log starts anew.
    services::CoverageFile(name(), 0);
    QVERIFY(core::coverageOn());
    QVERIFY(QFile::exists(logFile()));
    // Takes the log away while coverage is on, so the next call finds nothing to convert.
    QVERIFY(QFile::remove(logFile()));
    services::CoverageFile(name(), -2);
    // One notice and nothing else: the call gives up before the conversion starts and makes no
    // table.
    QCOMPARE(m_notices, QStringList {u"Нет файла COVERAGE "_s + logFile()});
    QVERIFY(!QFile::exists(tableFile()));
    // Recording is switched off even when there was no log to convert.
    QVERIFY(!core::coverageOn());
}

QTEST_MAIN(TestCoverage)
#include "tst_coverage.moc"
