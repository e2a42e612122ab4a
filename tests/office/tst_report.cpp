/*
 * Exercises the report command end to end: splitting its arguments, decoding its option bits,
 * loading a layout, choosing rows by clauses, paging, and then previewing, printing or writing a
 * PDF. One temporary folder, which is also the current directory, holds the layout files and a
 * database with three products, four sale lines and two purchase lines. These are made once and
 * shared, so expected totals and row keys throughout depend on that data. Before each test the
 * recorders for beeps, print dialogs and printed jobs are emptied and the sale lines are selected
 * at their first row. Modal windows are answered by scripted actions, with a watchdog behind them.
 */
#include "office/report.h"

#include "core/notice.h"
#include "core/vars.h"
#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/query.h"
#include "engine/session.h"
#include "office/reportlayout.h"
#include "office/reportlayouts.h"
#include "office/reportpreview.h"
#include "office/reportrender.h"
#include "platform/fakeos.h"
#include "runtime/main_cls.h"
#include "runtime/screen.h"
#include "services/editors.h"
#include "services/notice.h"
#include "services/talkwindow.h"
#include "shop/database.h"
#include "shop/display.h"
#include "tests/support/onetable.h"
#include "tests/support/settings.h"
#include "tests/support/testkit.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;
using testkit::ModalAnswerer;

namespace {

using Fields = QList<QPair<QString, Value>>;

// The pages of a PDF as its page objects count them.
int pdfPages(const QByteArray &pdf)
{
    // The pattern is 11 characters long, so the character at i + 11 tells a page object from the
    // page tree node: "/Type /Pages" has an "s" there and is not counted. The search works on raw
    // bytes, so it needs page objects that are written uncompressed.
    int n = 0;
    for (qsizetype i = pdf.indexOf("/Type /Page"); i >= 0; i = pdf.indexOf("/Type /Page", i + 1))
        if (pdf.mid(i + 11, 1) != "s")
            ++n;
    return n;
}

// A file that cannot be opened gives the same empty result as an empty file. Callers that expect a
// PDF therefore check for the "%PDF-" start, which fails in both cases.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots as tests and feeds each one the rows of its _data partner.
// initTestCase and cleanupTestCase run once around everything, while init and cleanup run around
// every data row. State kept in the members outlives a row, so whatever a test changes must be
// reset in init or put back by the test itself.
class TestReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void arguments_data();
    void arguments();
    void options_data();
    void options();
    void preview_data();
    void preview();
    void previewPrintsThroughTheDialog();
    void printing_data();
    void printing();
    void printDialogChoosesAFile();
    void printToTheProgramsFilePrinter();
    void standardLayouts();
    void clauseRows_data();
    void clauseRows();
    void moneyTotalsAreExact_data();
    void moneyTotalsAreExact();
    void pages();
    void failures_data();
    void failures();
    void printerFailures_data();
    void printerFailures();
    void injection_data();
    void injection();
    void calledByName();

private:
    qint64 add(engine::Session &s, const QString &table, const Fields &fields);
    // The name comes without its extension; ".rpt" is added and the file goes into the temporary
    // folder.
    void writeLayout(const QString &name, const QString &text);
    // Runs fn with a modal answerer that runs action on the first modal window.
    void answering(const std::function<void()> &fn, const ModalAnswerer::Action &action,
        QString *title = nullptr, QString *text = nullptr);
    QByteArray databaseState() const;
    // Finds the sale lines by table name, so it does not depend on which area is selected at the
    // moment.
    engine::Cursor *lines() const { return m_session->cursor(u"Продано"_s); }

    platform::FakeOsScope m_os;
    runtime::Screen *m_screen = nullptr;
    QTemporaryDir m_dir;
    // The working directory from before the run, restored at the end so that the temporary folder
    // is no longer current when it is removed.
    QString m_before;
    QString m_db;
    std::unique_ptr<engine::Session> m_session;
    // Declared after the session it refers to, so that even without the explicit resets it would
    // be destroyed first.
    std::unique_ptr<engine::SessionScope> m_scope;
    // Filled by the beep watcher in call order. A reported failure is expected to leave exactly
    // one entry, 5, and a successful report none.
    QList<double> m_beeps;
    // Counts how often the replaced print dialog was asked, whatever it answered.
    int m_dialogs = 0;
    // Closes any modal window a test leaves unanswered, so no test hangs.
    std::unique_ptr<ModalAnswerer> m_watchdog;
    // What the replaced print dialog does with the printer; returning true accepts. When it is
    // empty the dialog counts as cancelled, which is the state init sets for each row.
    std::function<bool(QPrinter &)> m_dialogAnswer;
};

// Appends one row, sets the given fields by name and saves. Rows get their keys in the order of
// the calls, and the fixture relies on this: the products added as first, second and third are
// referred to as КодТовара 1, 2 and 3 in the sale and purchase lines.
qint64 TestReport::add(engine::Session &s, const QString &table, const Fields &fields)
{
    engine::Cursor *c = s.cursor(table);
    const qint64 key = c->appendBlank();
    for (const auto &[name, value] : fields)
        c->setValue(name, value);
    c->save();
    return key;
}

void TestReport::writeLayout(const QString &name, const QString &text)
{
    QFile f(m_dir.filePath(name + u".rpt"_s));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

// Queues the action before running fn, because fn blocks inside the modal window until something
// closes it. The action must therefore close the window itself. The pending count of 0 proves that
// a window really appeared; without that check a report that opened nothing would pass. The title
// and text are copied only after both checks have held, and a failed check returns from this
// helper, not from the test that called it.
void TestReport::answering(const std::function<void()> &fn, const ModalAnswerer::Action &action,
    QString *title, QString *text)
{
    ModalAnswerer answerer(5000);
    answerer.then(action);
    fn();
    QVERIFY(!answerer.timedOut());
    QCOMPARE(answerer.pending(), 0);
    if (title)
        *title = answerer.seenTitles().value(0);
    if (text)
        *text = answerer.seenTexts().value(0);
}

// SQLite in write-ahead mode puts new changes into the "-wal" file first, so hashing the main file
// alone could miss a write. A missing "-wal" file adds nothing to the hash.
QByteArray TestReport::databaseState() const
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(fileBytes(m_db));
    h.addData(fileBytes(m_db + u"-wal"_s));
    return h.result();
}

// Builds the shared fixture. The order matters: the layouts need the valid temporary folder, the
// rows need the created database and its opened tables, and the watchers must be in place before
// the first report runs.
void TestReport::initTestCase()
{
    testkit::useProgramSettings();
    // Two printers are needed so that tests can tell the chosen one from the default: captions
    // show Office when nothing is chosen, while the printing test picks the other.
    m_os->printerList = {u"Office"_s, u"Склад"_s};
    m_os->defaultName = u"Office"_s;
    m_screen = new runtime::Screen;
    m_screen->resize(1000, 700);
    m_screen->show();
    new runtime::Main(m_screen);
    shop::registerDisplayFunctions();
    office::registerReport();
    services::setBeepWatcher([this](double k) { m_beeps << k; });
    // Takes the place of the real print dialog, which would wait for a user. It captures this, so
    // cleanupTestCase has to remove it before the test object goes away.
    office::setReportPrintDialog([this](QPrinter &printer) {
        ++m_dialogs;
        return m_dialogAnswer ? m_dialogAnswer(printer) : false;
    });

    QVERIFY(m_dir.isValid());
    QString error;
    QVERIFY2(office::writeStandardReportLayouts(m_dir.path(), &error), qPrintable(error));
    // One column showing the key of the sale line, so the cells of column 0 name exactly which
    // rows a clause let through and in what order.
    writeLayout(u"Keys"_s, u"[Колонка]\nЗначение = КодПродано\n"_s);
    writeLayout(u"Broken"_s, u"[Отчет]\nЗаголовок = 'a' +\n[Колонка]\nЗначение = 1\n"_s);
    // This layout parses, because an unknown name shows up only when a row is evaluated. It lets
    // the failure test expect a message with the row and column number instead of a layout line.
    writeLayout(u"BadField"_s, u"[Колонка]\nЗаголовок = 'X'\nЗначение = НетТакогоПоля\n"_s);
    writeLayout(u"TextTotal"_s, u"[Колонка]\nЗаголовок = 'Т'\nЗначение = 'текст'\nИтог\n"_s);
    m_before = QDir::currentPath();
    // Layouts are later asked for by bare name or as ".\prodano.RPT", and one printer test uses a
    // relative output path, so the current directory must be the temporary folder.
    QVERIFY(QDir::setCurrent(m_dir.path()));

    m_db = m_dir.filePath(u"SD.db"_s);
    QVERIFY2(shop::createDatabase(m_db, &error), qPrintable(error));
    m_session = std::make_unique<engine::Session>(u"report"_s);
    QVERIFY(m_session->open(m_db, engine::OpenMode::Shared));
    for (const QString &t : {u"Товары"_s, u"Поставка"_s, u"Продано"_s})
        QVERIFY2(m_session->use(t), qPrintable(m_session->errorText()));
    m_scope = std::make_unique<engine::SessionScope>(*m_session);
    engine::Session &s = *m_session;
    add(s, u"Товары"_s, {{u"Название"_s, u"Кефир"_s}});
    add(s, u"Товары"_s, {{u"Название"_s, u"Сыр"_s}});
    add(s, u"Товары"_s, {{u"Название"_s, u"Хлеб"_s}});
    // The four lines amount to 3 × 12.5 = 37.50, 2 × 100 less 10 % = 180.00, 1 × 0.1 = 0.10 and 7
    // × 0.07 = 0.49, which makes 218.09 for 13 units. Changing a value here changes the totals,
    // clause rows and failure messages expected below.
    add(s, u"Продано"_s,
        {{u"КодПродажи"_s, 1}, {u"КодТовара"_s, 1}, {u"КолПартий"_s, 3}, {u"Цена"_s, 12.5}});
    add(s, u"Продано"_s,
        {{u"КодПродажи"_s, 1}, {u"КодТовара"_s, 2}, {u"КолПартий"_s, 2}, {u"Цена"_s, 100},
            {u"СкидкаПроц"_s, 10}});
    add(s, u"Продано"_s,
        {{u"КодПродажи"_s, 2}, {u"КодТовара"_s, 3}, {u"КолПартий"_s, 1}, {u"Цена"_s, 0.1}});
    add(s, u"Продано"_s,
        {{u"КодПродажи"_s, 2}, {u"КодТовара"_s, 1}, {u"КолПартий"_s, 7}, {u"Цена"_s, 0.07}});
    // The purchase sums use ЦенаЗакупки, not ЦенаРеализации: 5 × 10 = 50.00 and 3 × 0.35 = 1.05,
    // together 51.05 for 8 pieces.
    add(s, u"Поставка"_s,
        {{u"КодЗакупки"_s, 1}, {u"КодТовара"_s, 2}, {u"ЦенаЗакупки"_s, 10},
            {u"ЦенаРеализации"_s, 12}, {u"КолШтукВпартии"_s, 5}, {u"Описание"_s, u"партия"_s}});
    add(s, u"Поставка"_s,
        {{u"КодЗакупки"_s, 1}, {u"КодТовара"_s, 3}, {u"ЦенаЗакупки"_s, 0.35},
            {u"ЦенаРеализации"_s, 0.5}, {u"КолШтукВпартии"_s, 3}});
}

// The two callbacks go first because they hold a pointer to this object. The scope is released
// before the session it was built on.
void TestReport::cleanupTestCase()
{
    services::setBeepWatcher({});
    office::setReportPrintDialog({});
    m_scope.reset();
    m_session.reset();
    QDir::setCurrent(m_before);
    delete m_screen;
}

// Gives every data row the same start. The selected area matters because a report runs over the
// current one, and the first record matters to clauses that count from the current row. The
// default printer name is not reset here, so a test that changes it must restore it.
void TestReport::init()
{
    m_watchdog = std::make_unique<ModalAnswerer>(5000);
    m_beeps.clear();
    m_dialogs = 0;
    m_dialogAnswer = {};
    m_os->printed.clear();
    m_os->chosenPrinter.clear();
    m_os->printFails = false;
    core::vars().set(u"ЗаголовокРепорта"_s, u"WHERE КодПродажи > 0"_s);
    m_session->select(u"Продано"_s);
    lines()->goTop();
}

// The timeout is read before the watchdog is destroyed, and the check comes last because a failing
// QVERIFY2 returns at once and would skip the rest of the cleaning.
void TestReport::cleanup()
{
    core::vars().remove(u"ЗаголовокРепорта"_s);
    const bool timedOut = m_watchdog->timedOut();
    m_watchdog.reset();
    QVERIFY2(!timedOut, "a modal window was left unanswered");
}

// The first text is the layout name and later texts are joined with a space into the clauses,
// wherever numbers stand between them. Numbers set the options.
void TestReport::arguments_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("clauses");
    QTest::addColumn<qint64>("options");
    QTest::newRow("nothing") << Args {} << QString() << QString() << qint64(0);
    QTest::newRow("a name") << Args {u"Prodano"_s} << u"Prodano"_s << QString() << qint64(0);
    QTest::newRow("clauses joined in order")
        << Args {u"Prodano"_s, u"FOR Цена > 1"_s, 3, u"NEXT 2"_s} << u"Prodano"_s
        << u"FOR Цена > 1 NEXT 2"_s << qint64(3);
    QTest::newRow("a number first")
        << Args {7, u"Prodano"_s} << u"Prodano"_s << QString() << qint64(7);
    // 2 has bit 0 clear and is passed over, so the earlier 3 stays. In the next row 3 is odd and
    // replaces the 1.
    QTest::newRow("bit 0 clear changes nothing")
        << Args {u"Prodano"_s, 3, 2} << u"Prodano"_s << QString() << qint64(3);
    QTest::newRow("the later number wins")
        << Args {u"Prodano"_s, 1, 3} << u"Prodano"_s << QString() << qint64(3);
    QTest::newRow("other kinds ignored") << Args {true, Value(), u"Prodano"_s, QDate(2026, 1, 1)}
                                         << u"Prodano"_s << QString() << qint64(0);
    // 3.9 is cut to 3. Rounding would give 4, which has bit 0 clear and would not count as an
    // option number at all.
    QTest::newRow("a fraction is cut")
        << Args {u"Prodano"_s, 3.9} << u"Prodano"_s << QString() << qint64(3);
}

void TestReport::arguments()
{
    QFETCH(Args, args);
    QFETCH(QString, layout);
    QFETCH(QString, clauses);
    QFETCH(qint64, options);
    const office::ReportCall call = office::reportCall(args);
    QCOMPARE(call.layout, layout);
    QCOMPARE(call.clauses, clauses);
    QCOMPARE(call.options, options);
}

// Bit 0 turns printing on, while bits 1, 2 and 3 each turn something off: the dialog, the progress
// window and the last eject. So 7 = 1 + 2 + 4 prints with neither dialog nor progress but still
// ejects, and 2 without bit 0 remains a preview.
void TestReport::options_data()
{
    QTest::addColumn<qint64>("bits");
    QTest::addColumn<bool>("print");
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<bool>("progress");
    QTest::addColumn<bool>("eject");
    QTest::newRow("0") << qint64(0) << false << true << true << true;
    QTest::newRow("2 still previews") << qint64(2) << false << false << true << true;
    QTest::newRow("1 after the dialog") << qint64(1) << true << true << true << true;
    QTest::newRow("3 at once") << qint64(3) << true << false << true << true;
    QTest::newRow("7 without progress") << qint64(7) << true << false << false << true;
    QTest::newRow("15 without the last eject") << qint64(15) << true << false << false << false;
}

void TestReport::options()
{
    QFETCH(qint64, bits);
    QFETCH(bool, print);
    QFETCH(bool, dialog);
    QFETCH(bool, progress);
    QFETCH(bool, eject);
    const office::ReportOptions o = office::ReportOptions::fromBits(bits);
    QCOMPARE(o.print, print);
    QCOMPARE(o.dialog, dialog);
    QCOMPARE(o.progress, progress);
    QCOMPARE(o.eject, eject);
}

void TestReport::preview_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("rows");
    QTest::newRow("only a layout name")
        << Args {u"Prodano"_s} << u"Отчет Prodano (принтер Office)"_s << 4;
    QTest::newRow("the number 2 still previews")
        << Args {u"Prodano"_s, 2} << u"Отчет Prodano (принтер Office)"_s << 4;
    // The caption keeps the letter case the caller typed, yet the same layout must be found. Two
    // sale lines cost more than 1: those at 12.5 and 100.
    QTest::newRow("folder and extension left out of the caption") << Args {u".\\prodano.RPT"_s,
        u"FOR Цена > 1"_s} << u"Отчет prodano (принтер Office)"_s << 2;
}

void TestReport::preview()
{
    QFETCH(Args, args);
    QFETCH(QString, caption);
    QFETCH(int, rows);
    // Record 3 is neither the first nor the last row, so a report that left the cursor at either
    // end would be caught by the check at the end.
    lines()->goRecord(3);
    const int area = m_session->selected();
    int pages = 0;
    int shownRows = -1;
    bool fills = false;
    bool modal = false;
    QString title;
    answering([&] { QCOMPARE(office::RPT(args), Value(true)); },
        [&](QWidget *w) {
            // The action only records what it sees; the checks wait until the window is gone. A
            // failing check in here would return before close() and leave the report blocked in
            // its modal window.
            modal = w->isModal() && qobject_cast<services::TalkWindow *>(w);
            if (auto *p = w->findChild<office::ReportPreview *>()) {
                pages = p->pageCount();
                shownRows = p->document().rowCount();
                fills = p->geometry() == w->rect();
            }
            w->close();
        },
        &title);
    QCOMPARE(title, caption);
    QVERIFY(modal);
    QCOMPARE(pages, 1);
    QCOMPARE(shownRows, rows);
    QVERIFY(fills);
    QCOMPARE(core::lastNotice(), u"Принтер Office"_s);
    // The caller's area, record and order as they were.
    QCOMPARE(m_session->selected(), area);
    QCOMPARE(lines()->recNo(), 3);
    QVERIFY(m_beeps.isEmpty());
}

// The preview's own print action must ask the dialog too. The dialog answer is empty here, so it
// cancels, and one request is all that is expected. If the preview or its action is missing,
// printed stays false and the window is still closed.
void TestReport::previewPrintsThroughTheDialog()
{
    bool printed = false;
    answering([] { office::RPT(u"Prodano"_s); },
        [&](QWidget *w) {
            auto *p = w->findChild<office::ReportPreview *>();
            QAction *print = p ? p->findChild<QAction *>(u"print"_s) : nullptr;
            if (print) {
                print->trigger();
                printed = true;
            }
            w->close();
        });
    QVERIFY(printed);
    QCOMPARE(m_dialogs, 1);
}

void TestReport::printing_data()
{
    QTest::addColumn<qint64>("options");
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<bool>("progress");
    QTest::newRow("3 prints at once") << qint64(3) << false << true;
    QTest::newRow("7 also without the progress window") << qint64(7) << false << false;
    QTest::newRow("15 also without the last eject") << qint64(15) << false << false;
    // Progress is false here although bit 2 is clear: the cancelled dialog ends the job before a
    // progress window is shown.
    QTest::newRow("1 shows the print dialog, cancelled") << qint64(1) << true << false;
}

// Uses the form of RPT that returns an outcome rather than a plain value, so each stage can be
// checked. Sale 1 has two lines, and the count is 2 even after a cancel, so the rows are collected
// regardless of the dialog's answer. Cancelling still counts as ok.
void TestReport::printing()
{
    QFETCH(qint64, options);
    QFETCH(bool, dialog);
    QFETCH(bool, progress);
    m_os->chosenPrinter = u"Склад"_s;
    const office::ReportOutcome out = office::RPT(u"Prodano"_s, u"FOR КодПродажи = 1"_s, options);
    QVERIFY2(out.ok, qPrintable(out.error));
    QCOMPARE(out.dialogShown, dialog);
    QCOMPARE(m_dialogs, dialog ? 1 : 0);
    QCOMPARE(out.progressShown, progress);
    // Whether or not a progress window was shown, its stored object must be gone once the report
    // returns.
    QVERIFY(!services::storedObject(QString::fromUtf16(services::kWWWindow)));
    QCOMPARE(out.rows, 2);
    QVERIFY(!out.previewed);
    if (dialog) {
        // Cancelled in the dialog: nothing printed, and no failure either.
        QVERIFY(out.cancelled);
        QVERIFY(!out.printed);
        QVERIFY(m_os->printed.empty());
    } else {
        QVERIFY(out.printed);
        QCOMPARE(out.target, u"Склад"_s);
        QCOMPARE(int(m_os->printed.size()), 1);
        QCOMPARE(m_os->printed[0].printer, u"Склад"_s);
        QCOMPARE(m_os->printed[0].title, u"Prodano.pdf"_s);
        QVERIFY(m_os->printed[0].content.startsWith("%PDF-"));
        QCOMPARE(pdfPages(m_os->printed[0].content), out.pages);
    }
    QVERIFY(m_beeps.isEmpty());
}

// The dialog may redirect the job: it sets an output file and a page range on the printer it is
// given, and the report must follow. Options 5 = 1 + 4 print with the dialog but without progress.
// Any older file is removed first so that the PDF found afterwards comes from this run.
void TestReport::printDialogChoosesAFile()
{
    const QString path = m_dir.filePath(u"dialog.pdf"_s);
    QFile::remove(path);
    QPageLayout asked;
    m_dialogAnswer = [&](QPrinter &printer) {
        asked = printer.pageLayout();
        printer.setOutputFileName(path);
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(1, 1);
        return true;
    };
    // The layout reads purchase fields and the report runs over the selected area, so that table
    // must be selected first.
    m_session->select(u"Поставка"_s);
    const office::ReportOutcome out = office::RPT(u"Postavka"_s, {}, 5);
    QVERIFY2(out.ok, qPrintable(out.error));
    QVERIFY(out.dialogShown);
    QVERIFY(!out.progressShown);
    QVERIFY(out.printed);
    QCOMPARE(out.target, path);
    // The dialog was offered the layout's paper.
    QCOMPARE(asked.orientation(), QPageLayout::Landscape);
    const QByteArray pdf = fileBytes(path);
    QVERIFY(pdf.startsWith("%PDF-"));
    QCOMPARE(pdfPages(pdf), 1);
    QVERIFY(m_os->printed.empty());
}

void TestReport::printToTheProgramsFilePrinter()
{
    // The program's printer may be a file: the report becomes a PDF there.
    const QString path = m_dir.filePath(u"out/report.pdf"_s);
    // The folder is made beforehand because the report does not create it; a missing folder is one
    // of the expected printer failures.
    QVERIFY(QDir(m_dir.path()).mkpath(u"out"_s));
    m_os->chosenPrinter = path;
    const office::ReportOutcome out = office::RPT(u"Prodano"_s, u"FOR Цена > 1"_s, 7);
    QVERIFY2(out.ok, qPrintable(out.error));
    QCOMPARE(out.target, path);
    QCOMPARE(out.rows, 2);
    const QByteArray pdf = fileBytes(path);
    QVERIFY(pdf.startsWith("%PDF-"));
    QCOMPARE(pdfPages(pdf), 1);
    QVERIFY(m_os->printed.empty());
}

// Builds the documents directly, without RPT, windows or a printer, so the cell texts can be
// compared with the fixture. Row and column numbers start at 0: cell (1, 5) is the sum of the
// second sale line, 180.00, and cell (3, 5) that of the fourth, 0.49.
void TestReport::standardLayouts()
{
    QString error;
    // Sale lines.
    auto prodano = office::loadReportLayout(u"Prodano"_s, &error);
    QVERIFY2(prodano, qPrintable(error));
    auto clauses = office::parseReportClauses({}, &error);
    QVERIFY(clauses);
    auto doc = office::ReportDocument::build(*prodano, *lines(), *clauses, &error);
    QVERIFY2(doc, qPrintable(error));
    QCOMPARE(doc->title(), u"Продано товара"_s);
    QCOMPARE(doc->subtitle(), u"WHERE КодПродажи > 0"_s);
    QCOMPARE(doc->headings(),
        QStringList({u"Продажа"_s, u"Товар"_s, u"Кол-во"_s, u"Цена, р."_s, u"Скидка, %"_s,
            u"Сумма, р."_s}));
    QCOMPARE(doc->rowCount(), 4);
    const QStringList second = {doc->cellText(1, 0), doc->cellText(1, 1), doc->cellText(1, 2),
        doc->cellText(1, 3), doc->cellText(1, 4), doc->cellText(1, 5)};
    QCOMPARE(second, QStringList({u"1"_s, u"Сыр"_s, u"2"_s, u"100.00"_s, u"10.00"_s, u"180.00"_s}));
    QCOMPARE(doc->cellText(3, 5), u"0.49"_s);
    QCOMPARE(doc->totals(),
        QStringList(
            {u"Итого (строк: 4):"_s, QString(), u"13"_s, QString(), QString(), u"218.09"_s}));
    QCOMPARE(doc->pageCount(), 1);
    QCOMPARE(doc->header(0),
        (std::array<QString, 3> {u"Магазин \"Тривель\""_s, QString(), u"21.12.2026"_s}));
    QCOMPARE(doc->footer(0),
        (std::array<QString, 3> {u"Продано товара"_s, QString(), u"Страница 1 из 1"_s}));

    // Purchase lines; a caller that left no filter text gets an empty subtitle.
    core::vars().remove(u"ЗаголовокРепорта"_s);
    auto postavka = office::loadReportLayout(u"Postavka"_s, &error);
    QVERIFY2(postavka, qPrintable(error));
    engine::Cursor *purchases = m_session->cursor(u"Поставка"_s);
    doc = office::ReportDocument::build(*postavka, *purchases, *clauses, &error);
    QVERIFY2(doc, qPrintable(error));
    QCOMPARE(doc->subtitle(), QString());
    QCOMPARE(doc->rowCount(), 2);
    QCOMPARE(doc->cellText(0, 1), u"Сыр"_s);
    QCOMPARE(doc->cellText(0, 2), u"партия"_s);
    QCOMPARE(doc->cellText(1, 6), u"1.05"_s);
    QCOMPARE(doc->totals(),
        QStringList({u"Итого (строк: 2):"_s, QString(), QString(), u"8"_s, QString(), QString(),
            u"51.05"_s}));
    QCOMPARE(doc->pageLayout().orientation(), QPageLayout::Landscape);
}

// The keys equal the record numbers 1 to 4. FOR and ALL go from the top wherever the cursor
// stands; NEXT, REST and a plain WHILE begin at the current row. WHILE stops at the first row that
// fails, whereas FOR skips it and goes on.
void TestReport::clauseRows_data()
{
    QTest::addColumn<QString>("clauses");
    QTest::addColumn<int>("start"); // record number the cursor stands on
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("every row") << QString() << 3 << QStringList {u"1"_s, u"2"_s, u"3"_s, u"4"_s};
    QTest::newRow("for") << u"FOR Цена > 1"_s << 3 << QStringList {u"1"_s, u"2"_s};
    QTest::newRow("for with a public variable")
        << u"FOR КолПартий >= m.Сколько"_s << 1 << QStringList {u"1"_s, u"4"_s};
    // NEXT limits the rows looked at, not the rows printed. In the following case NEXT 3 from
    // record 1 looks at products 1, 2 and 3 and keeps one; record 4 is product 1 as well but lies
    // beyond the three.
    QTest::newRow("next from the current row") << u"NEXT 2"_s << 2 << QStringList {u"2"_s, u"3"_s};
    QTest::newRow("next counts the rows the condition skips")
        << u"NEXT 3 FOR КодТовара = 1"_s << 1 << QStringList {u"1"_s};
    QTest::newRow("next 0") << u"NEXT 0"_s << 1 << QStringList {};
    QTest::newRow("rest") << u"REST"_s << 3 << QStringList {u"3"_s, u"4"_s};
    QTest::newRow("record") << u"RECORD 3"_s << 1 << QStringList {u"3"_s};
    QTest::newRow("no such record") << u"RECORD 99"_s << 1 << QStringList {};
    QTest::newRow("while from the current row")
        << u"WHILE КодПродажи = 1"_s << 2 << QStringList {u"2"_s};
    QTest::newRow("while that fails at once") << u"WHILE КодПродажи = 1"_s << 3 << QStringList {};
    QTest::newRow("all while from the top")
        << u"ALL WHILE КодПродажи = 1"_s << 3 << QStringList {u"1"_s, u"2"_s};
    QTest::newRow("a field as the value")
        << u"FOR КодТовара = КодПродажи"_s << 1 << QStringList {u"1"_s};
    QTest::newRow("text comparison is case-blind")
        << u"FOR StringFromTable('Товары', КодТовара) == 'КЕФИР'"_s << 1
        << QStringList {u"1"_s, u"4"_s};
}

void TestReport::clauseRows()
{
    QFETCH(QString, clauses);
    QFETCH(int, start);
    QFETCH(QStringList, keys);
    // Read by the clause through the m. prefix. With 3 the quantities 3, 2, 1 and 7 leave records
    // 1 and 4.
    core::vars().set(u"Сколько"_s, 3.0);
    QString error;
    const auto layout = office::loadReportLayout(u"Keys"_s, &error);
    QVERIFY2(layout, qPrintable(error));
    const auto c = office::parseReportClauses(clauses, &error);
    QVERIFY2(c, qPrintable(error));
    QVERIFY(lines()->goRecord(start));
    const auto doc = office::ReportDocument::build(*layout, *lines(), *c, &error);
    QVERIFY2(doc, qPrintable(error));
    QStringList got;
    for (int r = 0; r < doc->rowCount(); ++r)
        got << doc->cellText(r, 0);
    QCOMPARE(got, keys);
    core::vars().remove(u"Сколько"_s);
}

// A total must equal the sum of the printed figures, which plain addition of doubles does not
// guarantee. Three times 0.005 prints as 0.01 each and totals 0.03, while adding first and
// rounding afterwards would give 0.02. Ten times 0.1 has to show 1, not a value just below it.
void TestReport::moneyTotalsAreExact_data()
{
    QTest::addColumn<QList<double>>("amounts");
    QTest::addColumn<QString>("decimals"); // the layout's "Знаков", or empty
    QTest::addColumn<QString>("total");
    QTest::newRow("a thousand times 0.07") << QList<double>(1000, 0.07) << u"2"_s << u"70.00"_s;
    QTest::newRow("1.15 three times") << QList<double> {1.15, 1.15, 1.15} << u"2"_s << u"3.45"_s;
    QTest::newRow("the shown values are summed")
        << QList<double> {0.005, 0.005, 0.005} << u"2"_s << u"0.03"_s;
    QTest::newRow("negative amounts") << QList<double> {-0.1, -0.2, 0.05} << u"2"_s << u"-0.25"_s;
    QTest::newRow("ten tenths without decimals") << QList<double>(10, 0.1) << QString() << u"1"_s;
    QTest::newRow("no rows") << QList<double> {} << u"2"_s << u"0.00"_s;
}

void TestReport::moneyTotalsAreExact()
{
    QFETCH(QList<double>, amounts);
    QFETCH(QString, decimals);
    QFETCH(QString, total);
    engine::Session s(u"money"_s);
    QTemporaryDir dir;
    // The amount field keeps three decimals, so 0.005 is stored unrounded and the rounding is left
    // to the report.
    engine::Cursor *c = testkit::openOneTable(s, dir.filePath(u"m.db"_s),
        engine::TableDef(
            u"Суммы"_s, {engine::Field::key(u"Код"_s), engine::Field::number(u"Сумма"_s, 12, 3)}));
    QVERIFY(c);
    for (double a : amounts) {
        c->appendBlank();
        c->setValue(u"Сумма"_s, a);
    }
    c->save();
    QString text = u"[Колонка]\nЗначение = Сумма\nИтог\n"_s;
    if (!decimals.isEmpty())
        text += u"Знаков = "_s + decimals + u'\n';
    QString error;
    const auto layout = office::parseReportLayout(text, u"m.rpt"_s, &error);
    QVERIFY2(layout, qPrintable(error));
    const auto doc = office::ReportDocument::build(*layout, *c, {}, &error);
    QVERIFY2(doc, qPrintable(error));
    QCOMPARE(doc->totals(), QStringList {total});
}

// Checks that paging loses and repeats no row. pageRows gives a half-open range, so each page must
// begin where the one before ended and the last must end at 300. The last page may hold no rows.
// The tall record 150 has row index 149. The keys 1 to 300 add up to 300 × 301 / 2 = 45150.
void TestReport::pages()
{
    engine::Session s(u"pages"_s);
    QTemporaryDir dir;
    engine::Cursor *c = testkit::openOneTable(s, dir.filePath(u"p.db"_s),
        engine::TableDef(
            u"Строки"_s, {engine::Field::key(u"Код"_s), engine::Field::memo(u"Текст"_s)}));
    QVERIFY(c);
    for (int i = 1; i <= 300; ++i) {
        c->appendBlank();
        // Line 150 is taller than a page.
        c->setValue(u"Текст"_s,
            i == 150 ? QStringList(200, u"строка"_s).join(u"\r\n"_s)
                     : u"Строка номер "_s + QString::number(i));
    }
    c->save();
    const QString text =
        u"[Отчет]\nЗаголовок = 'Страницы'\n"
        u"[НизСтраницы]\nСправа = 'Страница ' + ALLTRIM(STR(НомерСтраницы)) + ' из ' + "
        u"ALLTRIM(STR(ВсегоСтраниц))\n"
        u"[Колонка]\nЗначение = Код\nИтог\n[Колонка]\nЗначение = Текст\nШирина = 30\n"_s;
    QString error;
    const auto layout = office::parseReportLayout(text, u"p.rpt"_s, &error);
    QVERIFY2(layout, qPrintable(error));
    const auto doc = office::ReportDocument::build(*layout, *c, {}, &error);
    QVERIFY2(doc, qPrintable(error));
    const int n = doc->pageCount();
    // Guards the loop below: with very few pages it would prove little about page breaks.
    QVERIFY(n > 5);
    int next = 0;
    for (int p = 0; p < n; ++p) {
        const auto [first, last] = doc->pageRows(p);
        QCOMPARE(first, next);
        QVERIFY(last > first || p == n - 1);
        next = last;
        QCOMPARE(doc->footer(p)[2],
            u"Страница "_s + QString::number(p + 1) + u" из "_s + QString::number(n));
        if (first <= 149 && 149 < last) // the tall line stands alone
            QCOMPARE(last - first, 1);
    }
    QCOMPARE(next, 300);
    QCOMPARE(doc->totals().value(0), u"45150"_s);
    // Every page reaches the PDF.
    const QByteArray pdf = doc->pdf();
    QVERIFY(pdf.startsWith("%PDF-"));
    QCOMPARE(pdfPages(pdf), n);
}

// Messages are compared by their beginning only, since some go on with a path or further detail.
void TestReport::failures_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("no such layout") << Args {u"NoSuch"_s} << u"Нет макета отчета NoSuch (файл "_s;
    QTest::newRow("no text argument") << Args {2} << u"Не задано имя макета отчета"_s;
    QTest::newRow("no text argument, printing") << Args {3} << u"Не задано имя макета отчета"_s;
    QTest::newRow("a wrong layout")
        << Args {u"Broken"_s} << u"Макет отчета Broken.rpt, строка 2: Ошибка в выражении"_s;
    QTest::newRow("a wrong clause") << Args {u"Prodano"_s,
        u"FOR Цена >"_s} << u"Неверное условие отчета «FOR Цена >»: FOR: Ошибка в выражении"_s;
    QTest::newRow("an unknown name in a clause")
        << Args {u"Prodano"_s, u"FOR НетПоля = 1"_s}
        << u"Условие отчета FOR: Ошибка в выражении: неизвестное имя НетПоля"_s;
    // The value 12.5 is the price of the first sale line, although the test stands on record 2:
    // the condition is evaluated from the top and its type is checked on the value it yields.
    QTest::newRow("a condition that is no condition") << Args {u"Prodano"_s, u"FOR Цена"_s,
        3} << u"Условие отчета FOR должно быть логическим, а дало 12.5"_s;
    QTest::newRow("a count that is no count")
        << Args {u"Prodano"_s, u"NEXT 'пять'"_s} << u"Условие отчета NEXT: нужно целое число"_s;
    QTest::newRow("an unknown field in a column")
        << Args {u"BadField"_s}
        << u"Строка отчета 1, колонка 1 «X»: Ошибка в выражении: неизвестное имя НетТакогоПоля"_s;
    QTest::newRow("a total of texts")
        << Args {u"TextTotal"_s}
        << u"Строка отчета 1, колонка 1 «Т»: итог считается только по числам, а здесь 'текст'"_s;
    // The condition itself calls RPT while the outer report is being built, and the inner call
    // must be refused without leaving the outer one half done.
    QTest::newRow("a report inside the report")
        << Args {u"Prodano"_s, u"FOR RPT('Prodano')"_s}
        << u"Условие отчета FOR: Отчет уже строится: отчет внутри отчета не печатается"_s;
}

// The value form of RPT returns true even when the report fails, so the box is where the failure
// shows: the message comes first, the printer on the last line. The selected area and record must
// be restored on this path as well as after success.
void TestReport::failures()
{
    QFETCH(Args, args);
    QFETCH(QString, message);
    testkit::ScriptedErrors errors;
    lines()->goRecord(2);
    m_session->select(u"Товары"_s);
    m_session->select(u"Продано"_s);
    const int area = m_session->selected();
    QString title;
    QString text;
    answering([&] { QCOMPARE(office::RPT(args), Value(true)); }, [](QWidget *w) { w->close(); },
        &title, &text);
    QCOMPARE(title, u"Информация"_s);
    const QStringList parts = text.split(u'\n');
    QVERIFY2(parts.value(0).startsWith(message), qPrintable(text));
    QCOMPARE(parts.last(), u"Принтер: Office"_s);
    QCOMPARE(m_beeps, QList<double> {5});
    QCOMPARE(core::lastNotice(), QString());
    // No error box: the failure is the report's own box.
    QCOMPARE(errors.count(), 0);
    QCOMPARE(m_session->selected(), area);
    QCOMPARE(lines()->recNo(), 2);
}

void TestReport::printerFailures_data()
{
    QTest::addColumn<QString>("printer");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("message");
    QTest::newRow("no printer") << QString() << false << u"Не выбран принтер для печати отчета"_s;
    QTest::newRow("the printer refuses")
        << u"Office"_s << true << u"Принтер Office не принял задание: "_s;
    QTest::newRow("a file in a missing folder")
        << u"no/such/folder/r.pdf"_s << false << u"Не удалось записать отчет в файл "_s;
}

// The default name is emptied for the first case, because otherwise the report would fall back on
// Office. It is put back before any check, since a failed check returns early and later tests
// expect the default printer.
void TestReport::printerFailures()
{
    QFETCH(QString, printer);
    QFETCH(bool, fails);
    QFETCH(QString, message);
    const QString defaultName = m_os->defaultName;
    m_os->defaultName = printer.isEmpty() ? QString() : defaultName;
    m_os->chosenPrinter = printer;
    m_os->printFails = fails;
    office::ReportOutcome out;
    QString text;
    answering([&] { out = office::RPT(u"Prodano"_s, {}, 3); }, [](QWidget *w) { w->close(); },
        nullptr, &text);
    m_os->defaultName = defaultName;
    QVERIFY(!out.ok);
    QVERIFY2(out.error.startsWith(message), qPrintable(out.error));
    QCOMPARE(text, out.error + u"\nПринтер: "_s + printer);
    QCOMPARE(m_beeps, QList<double> {5});
}

// The runs column says whether the clause is a valid expression. Texts with statement separators,
// SQL comments or other commands must be turned down as a whole, not cut at the first odd
// character. Quoted text remains a value: 'КодТовара' is compared as letters, matches no product
// name, and the empty report still succeeds.
void TestReport::injection_data()
{
    QTest::addColumn<QString>("clause");
    QTest::addColumn<bool>("runs");
    QTest::newRow("single quote") << u"FOR Цена = 1'; DROP TABLE Продано; --"_s << false;
    QTest::newRow("double quote") << u"FOR Цена = \"1\"\"; DELETE FROM Продано"_s << false;
    QTest::newRow("bracket") << u"FOR Цена = [1]]; UPDATE Продано SET Цена = 0"_s << false;
    QTest::newRow("comment dashes") << u"FOR .T. -- x"_s << false;
    QTest::newRow("block comment") << u"FOR .T. /* x */"_s << false;
    QTest::newRow("second statement") << u"FOR .T.; DELETE FROM Продано WHERE .T."_s << false;
    QTest::newRow("attach") << u"ATTACH DATABASE 'x.db' AS x"_s << false;
    QTest::newRow("pragma") << u"PRAGMA writable_schema = 1"_s << false;
    QTest::newRow("a quoted statement as a value")
        << u"FOR Описание = '''; DELETE FROM Продано; --'"_s << false;
    QTest::newRow("a text compared with a field name")
        << u"FOR StringFromTable('Товары', КодТовара) = 'КодТовара'"_s << true;
    QTest::newRow("a field name as a value") << u"FOR КодТовара = КодПродажи"_s << true;
    // 1 << 20 is 1,048,576 characters in one literal, which must be accepted. The same length as a
    // single name is refused.
    QTest::newRow("1 MB of text") << u"FOR StringFromTable('Товары', КодТовара) = '"_s
            + QString(1 << 20, u'я')
            + u"'"_s << true;
    QTest::newRow("1 MB of names") << u"FOR "_s + QString(1 << 20, u'a') << false;
    // QString::fromUtf8 puts replacement characters where the bytes cannot be decoded, so the text
    // after OR is no operand.
    QTest::newRow("invalid UTF-8") << QString::fromUtf8("FOR Цена = '\xff\xfe' OR \xc3") << false;
}

// Options 7 keep the dialog and progress window away, so the one modal window that can appear is
// the failure box. The output file is removed first, so its presence or absence afterwards belongs
// to this clause. Comparing the hash of the database files is stricter than comparing rows: it
// also notices a change that leaves the sale lines as they were.
void TestReport::injection()
{
    QFETCH(QString, clause);
    QFETCH(bool, runs);
    testkit::ScriptedErrors errors;
    const QString path = m_dir.filePath(u"injection.pdf"_s);
    QFile::remove(path);
    m_os->chosenPrinter = path;
    const QByteArray before = databaseState();
    office::ReportOutcome out;
    if (runs) {
        out = office::RPT(u"Prodano"_s, clause, 7);
        QVERIFY2(out.ok, qPrintable(out.error));
        QVERIFY(QFile::exists(path));
    } else {
        QString text;
        answering([&] { out = office::RPT(u"Prodano"_s, clause, 7); },
            [](QWidget *w) { w->close(); }, nullptr, &text);
        QVERIFY(!out.ok);
        QVERIFY2(out.error.startsWith(u"Неверное условие отчета «"_s)
                || out.error.startsWith(u"Условие отчета FOR: Ошибка в выражении"_s),
            qPrintable(out.error.left(300)));
        // The message quotes the clause, so a very long one has to be shortened before it reaches
        // the box.
        QVERIFY(text.size() < 500);
        QVERIFY(!QFile::exists(path));
    }
    QCOMPARE(errors.count(), 0);
    QCOMPARE(databaseState(), before);
    // The lines are all there, unchanged.
    QCOMPARE(lines()->count(), 4);
}

// Runs the report from expression text, which reaches RPT through the registration made in
// initTestCase. The texts and the number take the same path as in a direct call, and 7 prints
// straight to the file without opening a window.
void TestReport::calledByName()
{
    const QString path = m_dir.filePath(u"byname.pdf"_s);
    m_os->chosenPrinter = path;
    QCOMPARE(engine::evaluateOn(*lines(), u"RPT('Prodano', 'FOR Цена > 1', 7)"_s), Value(true));
    QVERIFY(fileBytes(path).startsWith("%PDF-"));
}

// Supplies a main that creates the widget application the windows need. The class is declared in
// this .cpp, so its generated moc code has to be included below it.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
