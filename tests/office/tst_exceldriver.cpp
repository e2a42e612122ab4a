/*
 * Exercises office::RPTxlt from three sides: the step string chosen from the kinds of its
 * arguments, the row operation number split into letters and a target, and the effect on
 * workbooks, files, the desktop opener and the fake printer. Around each test method, init()
 * empties the records and installs recording hooks, and cleanup() takes them out and releases the
 * applications. Books written to disk are read back with xl::readXlsx, and several are checked
 * again through probe::suiteShows or suiteSheets. One temporary folder and one fake OS serve the
 * whole class, so files and print jobs of one test are still there in the next.
 */
#include "office/exceldriver.h"

#include "office/worddriver.h"

#include "office/cells.h"
#include "office/excelapp.h"
#include "office/externaldoc.h"
#include "office/xlsxread.h"
#include "office/xlsxwrite.h"

#include "core/array.h"
#include "core/literal.h"
#include "engine/expr/expr.h"
#include "platform/fakeos.h"
#include "services/notice.h"
#include "tests/office/docxfixture.h"
#include "tests/office/xlsxprobe.h"
#include "tests/support/testkit.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Value;
using office::ExcelApplication;
namespace xl = office::xl;

namespace {

// A document application as the spreadsheet meets it: its selection's text.
class DocumentStub : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString SelectionText MEMBER text)
public:
    // Read by the driver through the SelectionText property, so a test changes the selection
    // between two calls just by assigning here.
    QString text;
};

// Builds the two-column array of search text and replacement that RPTxlt takes as its second
// argument. Rows and columns count from 1: {{"{a}", 1}, {"{b}", 2}} puts "{a}" at (1, 1), 1 at (1,
// 2), "{b}" at (2, 1) and 2 at (2, 2).
core::ArrayRef fillArray(std::initializer_list<std::pair<QString, Value>> rows)
{
    core::ArrayRef a = core::FwArray::create(int(rows.size()), 2);
    int r = 1;
    for (const auto &[what, with] : rows) {
        a->set(r, 1, what);
        a->set(r, 2, with);
        ++r;
    }
    return a;
}

} // namespace

// The workbook driver: its step strings by argument kinds, and what the
// steps do to workbooks, files, the desktop and the printer.
class TestExcelDriver : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Lives from initTestCase() to cleanupTestCase(). The fake itself is two steps away: the
    // pointer gives the scope, and the scope's own operator gives the fake.
    std::unique_ptr<platform::FakeOsScope> m_os;
    // Paths handed to the opener hook since init(), in call order.
    QStringList m_shown;
    // The opener in force before init(). It has to be put back, because the hook captures this
    // test object.
    office::DocumentOpener m_previous;
    // Kinds of the beeps raised since init(); the two tests that look at it expect exactly one
    // beep, of kind 3.
    std::vector<double> m_beeps;

    QString at(const QString &n) const { return m_dir.filePath(n); }

    // Writes a one-sheet book with a1 in row 1 and, unless it is empty, a2 in row 2 of the first
    // column. A failed write is recorded as a failure of the running test.
    void makeBook(const QString &path, const QString &a1, const QString &a2 = {})
    {
        xl::Workbook book(u"Книга1"_s);
        xl::Worksheet &s = book.addSheet();
        s.setValue(1, 1, a1);
        if (!a2.isEmpty())
            s.setValue(2, 1, a2);
        QString error;
        QVERIFY2(xl::writeXlsx(book, path, &error), qPrintable(error));
    }

    // Hands the parsed book over to the caller, who owns it. When the reader fails, its reason
    // goes to the log and the result is null.
    std::unique_ptr<xl::Workbook> read(const QString &path)
    {
        QString error;
        auto book = xl::readXlsx(path, &error);
        if (!book)
            qWarning() << error;
        return book;
    }

private slots:
    // Runs once, before the first test. The temporary folder is created on disk here because a
    // book that was never saved is shown from a copy placed in it.
    void initTestCase()
    {
        m_os = std::make_unique<platform::FakeOsScope>();
        (*m_os)->tempDir = at(u"tmp"_s);
        QDir().mkpath((*m_os)->tempDir);
        office::registerWorkbookFunctions();
    }

    // Clears the records before each test and each data row, so counts such as m_shown.size()
    // start from zero.
    void init()
    {
        m_shown.clear();
        m_beeps.clear();
        // Returning true reports the document as opened, so the driver carries on as after a real
        // display while no desktop program starts.
        m_previous = office::setDocumentOpener([this](const QString &p) {
            m_shown << p;
            return true;
        });
        services::setBeepWatcher([this](double kind) { m_beeps.push_back(kind); });
    }

    // Runs after failed tests too, so a check that returned early leaves behind no hook, no
    // switched-off spreadsheet and no application. The tests that expect liveCount() to be 0 count
    // on releaseAll() here.
    void cleanup()
    {
        office::setDocumentOpener(m_previous);
        services::setBeepWatcher({});
        ExcelApplication::setAvailable(true);
        ExcelApplication::releaseAll();
    }

    void cleanupTestCase() { m_os.reset(); }

    // Each row pairs the arguments of one call with the step string expected for them. The first
    // argument alone can change the string: with an empty text and an existing target behind it,
    // an application gives "<| MX( :FgB):W- 0-", while the name a.xlsx gives "+|v .FgMX( :FgB)W=".
    void stepStrings_data()
    {
        QTest::addColumn<core::Args>("args");
        QTest::addColumn<QString>("steps");
        // The application is made by the test itself (cleanup releases them).
        const Value excel(u"\x01"_s);
        // The append rows need a target that exists when the string is chosen, so an empty file is
        // made first. The save rows name a target that this method doesn't create, and they get
        // the shorter string without the bracketed part.
        const QString existing = at(u"есть.xlsx"_s);
        QFile f(existing);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const Value list = Value(fillArray({{u"{a}"_s, 1}, {u"{b}"_s, 2}}));
        auto row = [](const char *name, core::Args a, const char16_t *s) {
            QTest::newRow(name) << a << QString::fromUtf16(s);
        };
        row("quit", {excel}, u"<Q");
        // A third argument of one space counts as no task, so the result is the same "<Q" as for
        // the application alone, in spite of the "x" before it.
        row("quit, blank task", {excel, u"x"_s, u" "_s}, u"<Q");
        row("append, application", {excel, u""_s, existing}, u"<| MX( :FgB):W- 0-");
        row("append, file", {u"a.xlsx"_s, u""_s, existing}, u"+|v .FgMX( :FgB)W=");
        row("save, application", {excel, u""_s, u"новая.xls"_s}, u"<| MX:W-");
        row("save, file", {u"a.xlsx"_s, list, u"новая.xls"_s}, u"+|v .FgMX:W=");
        // An empty text followed by a number prints. A boolean in the same place makes the call
        // show the book instead, as the next rows have it.
        row("print, application", {excel, u""_s, 1}, u"<| MXP-");
        row("print, file", {u"a.xlsx"_s, u""_s, 3}, u"+|v .FgMXP=");
        // The boolean picks T or t, that is whether the book counts as saved once it is shown;
        // aHiddenBookFilledAndShown checks both outcomes on a live book.
        row("show saved", {excel, true, 0}, u"<|MXVTG");
        row("show", {excel, false, 0}, u"<|MXVtG");
        row("show a file", {u"a.xlsx"_s}, u"+|v .FgMXVtG");
        row("show a file saved", {u"a.xlsx"_s, true, 2}, u"+|v .FgMXVTG");
        // From here on the third argument is null or an application, and the strings begin with ~
        // and end with ^. When such calls succeed in the tests below they give back the
        // application, so the caller can go on with it, where the calls of the rows above give
        // true.
        row("open hidden read-only", {u""_s, false, Value()}, u"~+|v.fg   X  ^");
        row("open shown read-only", {u"a.xlsx"_s, true, Value()}, u"~+| .fgVT X  ^");
        row("open for writing", {u"a.xlsx"_s, u""_s, Value()}, u"~+|v.Fg  MX  ^");
        // An empty name with an application in third place works on the book that is already open
        // there. The array and the number of the next row share one step string, so the string
        // alone doesn't tell a fill from a row operation; the argument does.
        row("fill the book being built", {u""_s, list, excel}, u"~>|v    MX        ^");
        row("row operation on it", {u""_s, 5.02, excel}, u"~>|v    MX        ^");
        // A leading CR or LF asks for a new sheet, and the two differ only in the b or B step.
        // Without either of them just L is left, which renames the active sheet.
        row("new sheet after CR", {u""_s, u"\rИтоги"_s, excel}, u"~>|v     X    bL  ^");
        row("new sheet after LF", {u""_s, u"\nИтоги"_s, excel}, u"~>|v     X    BL  ^");
        row("rename the sheet", {u""_s, u"Итоги"_s, excel}, u"~>|v     X     L  ^");
        // With a file name in front, the same kinds of second argument give strings with a .Fg
        // step and a bracketed part, for the book that is copied in.
        row("copy a book in", {u"b.xlsx"_s, list, excel}, u"~>|v .FgMX(- 0B ) ^");
        row("copy in, new sheet after CR", {u"b.xlsx"_s, u"\rX"_s, excel}, u"~>|v .Fg X(- 0bL) ^");
        row("copy in, new sheet after LF", {u"b.xlsx"_s, u"\nX"_s, excel}, u"~>|v .Fg X(- 0BL) ^");
        row("copy over the sheet", {u"b.xlsx"_s, u"X"_s, excel}, u"~>|v .Fg X(- 0 L) ^");
    }

    // Swaps the "\x01" marker for a new application just before the call. The data method runs
    // once ahead of all its rows while cleanup() runs after each row, so an application created
    // there would be gone after the first one.
    void stepStrings()
    {
        QFETCH(core::Args, args);
        QFETCH(QString, steps);
        std::vector<Value> values = args.values();
        for (Value &v : values)
            if (v == Value(u"\x01"_s))
                v = Value(ExcelApplication::create());
        QCOMPARE(office::excelSteps(core::Args(values)), steps);
    }

    // A boolean can't be the second argument when the third is an application, whether a file is
    // named or not. excelSteps then gives an empty string and RPTxlt gives false, and the message
    // writes the value as .T. or .F. ScriptedErrors keeps the messages in order for the
    // comparison.
    void aWrongSecondArgumentIsRaised()
    {
        testkit::ScriptedErrors errors;
        ExcelApplication *app = ExcelApplication::create();
        QCOMPARE(office::excelSteps({u"b.xlsx"_s, true, Value(app)}), QString());
        QCOMPARE(office::RPTxlt({u""_s, false, Value(app)}), Value(false));
        QCOMPARE(errors.messages(),
            (QStringList {u"Неверный 2й параметр .T."_s, u"Неверный 2й параметр .F."_s}));
        // An unknown step is reported with both its letter and the whole string, so it can be
        // found in a long one.
        office::runExcelSteps(u"~Z"_s, {});
        QCOMPARE(errors.messages().last(), u"Неверная микрокоманда Z в ~Z"_s);
    }

    // The hundredths of the number act as flags that add up: 1 makes the target negative, 2 turns
    // a into A, 4 adds f, 8 adds P and 16 drops the a. So 5.1 is 10 hundredths, 2 + 8, and gives
    // SAP, while 5.2 is 20, 16 + 4, and gives Sf.
    void rowOperationNumbers_data()
    {
        QTest::addColumn<double>("z");
        QTest::addColumn<QString>("letters");
        QTest::addColumn<double>("target");
        QTest::newRow("5") << 5.0 << u"Sa"_s << 5.0;
        QTest::newRow("5.02") << 5.02 << u"SA"_s << 5.0;
        QTest::newRow("5.01") << 5.01 << u"Sa"_s << -5.0;
        QTest::newRow("5.04") << 5.04 << u"Saf"_s << 5.0;
        QTest::newRow("5.08") << 5.08 << u"SaP"_s << 5.0;
        QTest::newRow("5.1") << 5.1 << u"SAP"_s << 5.0;
        QTest::newRow("5.16") << 5.16 << u"S"_s << 5.0;
        QTest::newRow("5.2") << 5.2 << u"Sf"_s << 5.0;
        // The minus sign puts D in place of a and doesn't reach the target, which stays 5; it
        // takes the .01 of the next row to make it -5.
        QTest::newRow("-5") << -5.0 << u"SD"_s << 5.0;
        QTest::newRow("-5.01") << -5.01 << u"SD"_s << -5.0;
        // With a whole part of zero the first letter is a small s and the target is 0.
        QTest::newRow("0.02") << 0.02 << u"sA"_s << 0.0;
    }

    void rowOperationNumbers()
    {
        QFETCH(double, z);
        QFETCH(QString, letters);
        QFETCH(double, target);
        const auto [l, t] = office::excelRowOperation(z);
        QCOMPARE(l, letters);
        // QCOMPARE allows doubles a small relative difference, so a target worked out from 5.02,
        // which has no exact binary form, still matches 5.
        QCOMPARE(t, target);
    }

    // Follows one book from creation to display. The null third argument returns an application
    // with a hidden one-sheet book, oCellsLine changes that book, and the call with true and 0
    // shows it, marks it as saved and leaves the application running.
    void aHiddenBookFilledAndShown()
    {
        const Value app = office::RPTxlt({u""_s, false, Value()});
        ExcelApplication *excel = ExcelApplication::of(app);
        QVERIFY(excel);
        QVERIFY(!excel->visible());
        QCOMPARE(excel->windowCount(), 1);
        QCOMPARE(excel->activeWorkbook()->sheetCount(), 1);
        QVERIFY(m_shown.isEmpty());
        // The values fill neighbouring columns from row 1, column 1, so 12.5 lands in column 2,
        // where the shown copy is checked for it.
        office::oCellsLine({app, 1, 1, u"Итого"_s, 12.5});
        QVERIFY(!excel->activeWorkbook()->saved);
        QCOMPARE(office::RPTxlt({app, true, 0}), Value(true));
        QVERIFY(excel->visible());
        QVERIFY(excel->displayAlerts());
        QVERIFY(excel->activeWorkbook()->saved);
        QCOMPARE(excel->windowState(), int(xl::xlMaximized));
        QVERIFY(!excel->isQuit()); // left to the user
        QCOMPARE(m_shown.size(), 1);
        // A book never saved is shown from a private temporary copy.
        QVERIFY(m_shown[0].startsWith((*m_os)->tempDir));
        const auto book = read(m_shown[0]);
        QVERIFY(book);
        QCOMPARE(book->sheet(1).value(1, 2), Value(12.5));
        QString why;
        QVERIFY2(probe::suiteShows(m_shown[0], {{u"Итого"_s, u"12.5"_s}}, &why), qPrintable(why));
        // Shown without the saved mark.
        const Value other = office::RPTxlt({u""_s, false, Value()});
        office::oCellsLine({other, 1, 1, u"изменено"_s});
        QCOMPARE(office::RPTxlt({other, false, 0}), Value(true));
        QVERIFY(!ExcelApplication::of(other)->activeWorkbook()->saved);
    }

    // Template, replacements and target in a single call. The array's {имя} fills the {ИМЯ} of the
    // cell, so the search ignores case, and a date goes in as day, month and year parted by
    // points.
    void fillSaveAndQuit()
    {
        makeBook(at(u"шаблон.xlsx"_s), u"Продавец {ИМЯ} от {ДАТА}"_s, u"{ПУСТО} и {ЧИСЛО}"_s);
        const core::ArrayRef fill = fillArray({{u"{имя}"_s, u"Иванов"_s},
            {u"{ДАТА}"_s, QDate(2024, 1, 15)}, {u"{ПУСТО}"_s, Value()}, {u"{ЧИСЛО}"_s, 12.5}});
        QCOMPARE(office::RPTxlt({at(u"шаблон.xlsx"_s), fill, at(u"итог.xlsx"_s)}), Value(true));
        QCOMPARE(ExcelApplication::liveCount(), 0); // quit at "="
        const auto book = read(at(u"итог.xlsx"_s));
        QVERIFY(book);
        QCOMPARE(book->sheet(1).value(1, 1), Value(u"Продавец Иванов от 15.01.2024"_s));
        // A number as the typed-literal text gives it; a null leaves its placeholder.
        QCOMPARE(book->sheet(1).value(2, 1), Value(u"{ПУСТО} и "_s + core::toLiteral(12.5)));
        QString why;
        QVERIFY2(
            probe::suiteShows(at(u"итог.xlsx"_s),
                {{u"Продавец Иванов от 15.01.2024"_s}, {u"{ПУСТО} и "_s + core::toLiteral(12.5)}},
                &why),
            qPrintable(why));
        // The template is as it was.
        QCOMPARE(
            read(at(u"шаблон.xlsx"_s))->sheet(1).value(1, 1), Value(u"Продавец {ИМЯ} от {ДАТА}"_s));
    }

    // The case of the extension doesn't matter, and a name without one gets the same leading bytes
    // as xls. The csv row expects the first line of cells itself, with the text quoted and the
    // number bare.
    void theExtensionChoosesTheFormat_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("magic");
        QTest::newRow("xlsx") << u"a.xlsx"_s << QByteArray("PK\x03\x04");
        QTest::newRow("xls") << u"a.XLS"_s << QByteArray("\xD0\xCF\x11\xE0");
        QTest::newRow("no extension") << u"отчёт"_s << QByteArray("\xD0\xCF\x11\xE0");
        QTest::newRow("ods") << u"a.ods"_s << QByteArray("PK\x03\x04");
        QTest::newRow("pdf") << u"a.pdf"_s << QByteArray("%PDF");
        QTest::newRow("csv") << u"a.csv"_s << QByteArray("\"Итого\",12.5");
    }

    // Saves the same two cells under each name and looks at the first bytes of the result. Names
    // other than .xlsx need the converter, so those rows are skipped where it is missing.
    void theExtensionChoosesTheFormat()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, magic);
        if (!name.endsWith(u".xlsx"_s) && !office::converterAvailable())
            QSKIP("LibreOffice is not installed");
        const Value app = office::RPTxlt({u""_s, false, Value()});
        office::oCellsLine({app, 1, 1, u"Итого"_s, 12.5});
        const QString target = at(u"fmt/"_s + name);
        QDir().mkpath(at(u"fmt"_s));
        // A target that already exists would select the append steps instead of a plain save.
        QFile::remove(target);
        QCOMPARE(office::RPTxlt({app, u""_s, target}), Value(true));
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY2(f.read(magic.size()) == magic, qPrintable(name));
        // The xlsx and ods rows expect the same first four bytes, so the ods file is also told by
        // its mimetype part.
        if (name == u"a.ods"_s)
            QVERIFY(probe::part(target, u"mimetype"_s).contains("opendocument.spreadsheet"));
        // The pdf and csv results aren't read back as sheets; their leading bytes are the whole
        // check.
        if (!name.endsWith(u".pdf"_s) && !name.endsWith(u".csv"_s)) {
            QString why;
            QVERIFY2(probe::suiteShows(target, {{u"Итого"_s, u"12.5"_s}}, &why), qPrintable(why));
        }
    }

    // Saving into a folder that doesn't exist gives false, one beep and a notice with the folder
    // and the file. The application must stay open, since the book in it has been written nowhere.
    void aFailedSaveIsShownAndKeepsTheApplication()
    {
        const Value app = office::RPTxlt({u""_s, false, Value()});
        const QString target = at(u"нет/такой/папки.xlsx"_s);
        QCOMPARE(office::RPTxlt({app, u""_s, target}), Value(false));
        // The notice holds at most 250 characters. The expected text is cut the same way, because
        // it has the temporary path in it twice and its length varies from machine to machine.
        QCOMPARE(services::currentNotice(),
            (u"Нет папки "_s + QFileInfo(target).absolutePath() + u'\r' + target).left(250));
        QCOMPARE(m_beeps, std::vector<double> {3});
        QVERIFY(!ExcelApplication::of(app)->isQuit());
    }

    // The missing file is tried while the spreadsheet is still available, so the first notice is
    // about the file. After setAvailable(false) even a new empty book fails; cleanup() switches it
    // on again.
    void aMissingFileAndNoSpreadsheet()
    {
        const QString missing = at(u"нет.xlsx"_s);
        QCOMPARE(office::RPTxlt({missing, true, Value()}), Value(false));
        QCOMPARE(services::currentNotice(), u"Файл отсутствует\r"_s + missing);
        QCOMPARE(m_beeps, std::vector<double> {3});
        ExcelApplication::setAvailable(false);
        QCOMPARE(office::RPTxlt({u""_s, false, Value()}), Value(false));
        QCOMPARE(services::currentNotice(),
            u"Программа EXCEL не установлена\rПросмотр и печать документа невозможна"_s);
    }

    // The extension promises a workbook but the content is plain text. The call gives false with a
    // message, and the bytes of the file stay as they were.
    void aForeignFileIsAMessage()
    {
        QFile f(at(u"чужой.xlsx"_s));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("не книга");
        f.close();
        QCOMPARE(office::RPTxlt({at(u"чужой.xlsx"_s), true, Value()}), Value(false));
        QVERIFY(services::currentNotice().contains(u"не является книгой Excel"_s));
        QFile again(at(u"чужой.xlsx"_s));
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), QByteArray("не книга"));
    }

    // The added sheet goes in front: afterwards sheet 1 holds the source's two rows and the
    // target's old sheet is number 2. Since the call was given a file name and not an application,
    // none may be left alive.
    void appendToAnExistingBook()
    {
        makeBook(at(u"цель.xlsx"_s), u"было"_s);
        makeBook(at(u"источник.xlsx"_s), u"добавлено"_s, u"ещё"_s);
        QCOMPARE(office::RPTxlt({at(u"источник.xlsx"_s), u""_s, at(u"цель.xlsx"_s)}), Value(true));
        const auto book = read(at(u"цель.xlsx"_s));
        QVERIFY(book);
        QCOMPARE(book->sheetCount(), 2);
        QCOMPARE(book->sheet(1).value(1, 1), Value(u"добавлено"_s));
        QCOMPARE(book->sheet(1).value(2, 1), Value(u"ещё"_s));
        QCOMPARE(book->sheet(2).value(1, 1), Value(u"было"_s));
        QCOMPARE(ExcelApplication::liveCount(), 0);
        if (office::converterAvailable()) {
            const auto sheets = probe::suiteSheets(at(u"цель.xlsx"_s));
            QCOMPARE(sheets.size(), 2);
            QCOMPARE(sheets[0].rows, (QList<QStringList> {{u"добавлено"_s}, {u"ещё"_s}}));
            QCOMPARE(sheets[1].rows, QList<QStringList> {{u"было"_s}});
        }
    }

    // The application brings two windows of its own, with the first one active. The final = step,
    // at which fillSaveAndQuit expects its application to quit, must here leave both windows, the
    // active index and the alert setting as the caller had them. The steps are passed in directly,
    // past the choice by argument kinds.
    void finishingClosesOnlyTheRunsWindows()
    {
        ExcelApplication *app = ExcelApplication::create();
        app->addWorkbook();
        app->addWorkbook();
        app->activateWindow(1);
        app->setVisible(true);
        m_shown.clear();
        app->setDisplayAlerts(true);
        QCOMPARE(office::runExcelSteps(u"<| .F .F="_s, {Value(app)}), Value(true));
        QCOMPARE(app->windowCount(), 2);
        QCOMPARE(app->activeWindowIndex(), 1);
        QVERIFY(app->displayAlerts());
        QVERIFY(!app->isQuit());
    }

    // Calls on the open book return the same application. "\rИтоги" adds a second sheet and makes
    // it active, "Свод" renames that sheet while the count stays at 2, and an empty text leaves
    // the name alone.
    void sheetsOfTheBookBeingBuilt()
    {
        const Value app = office::RPTxlt({u""_s, false, Value()});
        ExcelApplication *excel = ExcelApplication::of(app);
        QCOMPARE(office::RPTxlt({u""_s, u"\rИтоги"_s, app}), app);
        QCOMPARE(excel->worksheetCount(), 2);
        QCOMPARE(excel->activeSheet()->name(), u"Итоги"_s);
        QCOMPARE(office::RPTxlt({u""_s, u"Свод"_s, app}), app);
        QCOMPARE(excel->worksheetCount(), 2);
        QCOMPARE(excel->activeSheet()->name(), u"Свод"_s);
        QCOMPARE(office::RPTxlt({u""_s, u""_s, app}), app);
        QCOMPARE(excel->activeSheet()->name(), u"Свод"_s);
        // A row operation number on the active sheet.
        office::oCellsLine({app, 5, 1, u"пятая"_s});
        // 5.02 splits into SA and row 5. The content of row 5 is then found in row 6 as well, and
        // row 5 keeps its own.
        QCOMPARE(office::RPTxlt({u""_s, 5.02, app}), app);
        QCOMPARE(excel->activeSheet()->value(5, 1), Value(u"пятая"_s));
        QCOMPARE(excel->activeSheet()->value(6, 1), Value(u"пятая"_s));
    }

    // Tabs part the columns and CRs the rows of the selection; the CR at the end adds no third
    // row. "12,5" with a decimal comma arrives as the number 12.5.
    void aDocumentsSelectionBecomesABook()
    {
        DocumentStub doc;
        doc.text = u"Имя\tСумма\rИванов\t12,5\r"_s;
        QCOMPARE(office::RPTxlt({u""_s, Value(&doc), at(u"из документа.xlsx"_s)}), Value(true));
        auto book = read(at(u"из документа.xlsx"_s));
        QVERIFY(book);
        QCOMPARE(book->sheet(1).value(1, 2), Value(u"Сумма"_s));
        QCOMPARE(book->sheet(1).value(2, 1), Value(u"Иванов"_s));
        QCOMPARE(book->sheet(1).value(2, 2), Value(12.5));
        // Into an existing book: a new sheet of it holds the text.
        doc.text = u"второй"_s;
        QCOMPARE(office::RPTxlt({u""_s, Value(&doc), at(u"из документа.xlsx"_s)}), Value(true));
        book = read(at(u"из документа.xlsx"_s));
        QCOMPARE(book->sheetCount(), 2);
        QCOMPARE(book->sheet(1).value(1, 1), Value(u"второй"_s));
        QCOMPARE(book->sheet(2).value(2, 1), Value(u"Иванов"_s));
        if (office::converterAvailable()) {
            const auto sheets = probe::suiteSheets(at(u"из документа.xlsx"_s));
            QCOMPARE(sheets.size(), 2);
            QCOMPARE(sheets[0].rows, QList<QStringList> {{u"второй"_s}});
            QCOMPARE(sheets[1].rows,
                (QList<QStringList> {{u"Имя"_s, u"Сумма"_s}, {u"Иванов"_s, u"12.5"_s}}));
        }
    }

    // A paragraph without tabs stays whole in one cell, so "Итого 12,5" remains text here, unlike
    // the lone "12,5" of the test above.
    void aDocumentSavedUnderAWorkbookName()
    {
        // The document driver hands its text over by name; the workbook
        // holds it, a paragraph a row.
        const QString doc = at(u"письмо.docx"_s);
        QVERIFY(fixture::write(doc,
            fixture::docx(fixture::textPara(u"Счёт № 5"_s) + fixture::textPara(u"Итого 12,5"_s))));
        const QString out = at(u"из письма.xlsx"_s);
        QCOMPARE(office::RPTdot({doc, u""_s, out}), Value(true));
        const auto book = read(out);
        QVERIFY(book);
        QCOMPARE(book->sheet(1).value(1, 1), Value(u"Счёт № 5"_s));
        QCOMPARE(book->sheet(1).value(2, 1), Value(u"Итого 12,5"_s));
        QString why;
        QVERIFY2(
            probe::suiteShows(out, {{u"Счёт № 5"_s}, {u"Итого 12,5"_s}}, &why), qPrintable(why));
    }

    // The fake's default printer and the application's own active printer are both "Общий", while
    // the program's current printer is "Бухгалтерия". The job must go to the current one, and the
    // notice must name it.
    void printOnTheChosenPrinter()
    {
        if (!office::converterAvailable())
            QSKIP("LibreOffice is not installed");
        (*m_os)->printerList = {u"Общий"_s, u"Бухгалтерия"_s};
        (*m_os)->defaultName = u"Общий"_s;
        (*m_os)->setCurrentPrinter(u"Бухгалтерия"_s);
        const Value app = office::RPTxlt({u""_s, false, Value()});
        office::oCellsLine({app, 1, 1, u"печать"_s});
        ExcelApplication::of(app)->setActivePrinter(u"Общий"_s);
        // The fake OS lives for the whole run and may hold jobs of earlier tests, so only the
        // increase is checked.
        const auto before = (*m_os)->printed.size();
        QCOMPARE(office::RPTxlt({app, u""_s, 1}), Value(true));
        QCOMPARE((*m_os)->printed.size(), before + 1);
        QCOMPARE((*m_os)->printed.back().printer, u"Бухгалтерия"_s);
        QCOMPARE(services::currentNotice(), u"Документ послан на принтер\rБухгалтерия"_s);
        (*m_os)->setCurrentPrinter(u"Общий"_s);
    }

    // Calls the driver through the function table, as an expression does, and ends with the
    // application as sole argument, which is the quit call.
    void registeredByName()
    {
        const engine::expr::Function *f = engine::expr::functions().find(u"rptxlt"_s);
        QVERIFY(f);
        const Value app = f->call({u""_s, false, Value()});
        QVERIFY(ExcelApplication::of(app));
        QCOMPARE(f->call({app}), Value(true));
        // Both ways of ending pass: the value no longer leads to an application, or it leads to
        // one that reports itself as quit.
        QVERIFY(ExcelApplication::of(app) == nullptr || ExcelApplication::of(app)->isQuit());
    }
};

// The test classes with Q_OBJECT are defined in this source file, so their moc output has to be
// included below it.
QTEST_MAIN(TestExcelDriver)
#include "tst_exceldriver.moc"
