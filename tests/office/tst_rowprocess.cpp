/*
 * Runs small workbooks through FILExlsFXP and checks which calls the processing routine gets and
 * what becomes of the workbook. A routine registered once for the whole run notes its arguments in
 * g_calls and passes them to g_answer, which a test sets before the run; the answers decide how
 * many rows are walked, what is logged and whether the run stops. Boxes are modal, so a
 * ModalAnswerer has to be given its clicks before the call. init writes the source workbook anew,
 * and cleanup undoes what a test left in shared state: the opener, live applications and queued
 * keys.
 */
#include "office/rowprocess.h"

#include "office/cells.h"
#include "office/excelapp.h"
#include "office/exceldriver.h"
#include "office/externaldoc.h"
#include "office/xlsxread.h"
#include "office/xlsxwrite.h"

#include "core/array.h"
#include "engine/expr/expr.h"
#include "platform/fakeos.h"
#include "platform/os.h"
#include "services/keybuffer.h"
#include "services/needexit.h"
#include "services/notice.h"
#include "tests/office/xlsxprobe.h"
#include "tests/support/testkit.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;
using core::Value;
using office::ExcelApplication;
using testkit::ModalAnswerer;
namespace xl = office::xl;

namespace {

// The processing routine of the tests: it notes each call and answers as
// the test says.
QStringList g_calls;
// Decides the reply to one call from its three arguments. Empty means a null reply; init empties
// it between tests, since one test's lambda captures a local.
std::function<Value(const Value &first, const Value &context, int row)> g_answer;

// Turns the first argument into a short mark for g_calls. The quotes keep an empty name, '', apart
// from a null value, which marks the closing call.
QString describe(const Value &v)
{
    if (ExcelApplication::of(v))
        return u"excel"_s;
    if (v.isNull())
        return u"null"_s;
    return u"'"_s + v.toString() + u"'"_s;
}

ModalAnswerer::Action answer(QMessageBox::StandardButton b)
{
    return [b](QWidget *w) {
        if (auto *box = qobject_cast<QMessageBox *>(w))
            QTest::mouseClick(box->button(b), Qt::LeftButton);
    };
}

} // namespace

// Running a workbook through a processing routine: the calls and their
// order, the answers, the log and the question, and where the result goes.
class TestRowProcess : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<platform::FakeOsScope> m_os;
    QStringList m_shown;
    office::DocumentOpener m_previous;

    QString at(const QString &n) const { return m_dir.filePath(n); }

    // Writes one sheet with a heading in A1 and 20, 30, 40, 50, 60 in A2 to A6, so a value names
    // its row: 40 belongs in row 4.
    void makeBook(const QString &path)
    {
        xl::Workbook book(u"Книга1"_s);
        xl::Worksheet &s = book.addSheet();
        s.setValue(1, 1, u"Заголовок"_s);
        for (int r = 2; r <= 6; ++r)
            s.setValue(r, 1, r * 10);
        QVERIFY(xl::writeXlsx(book, path, nullptr));
    }

private slots:
    void initTestCase()
    {
        m_os = std::make_unique<platform::FakeOsScope>();
        (*m_os)->tempDir = at(u"tmp"_s);
        QDir().mkpath((*m_os)->tempDir);
        office::registerWorkbookFunctions();
        engine::expr::Function f;
        f.name = u"ОбработкаКниги"_s;
        f.minArgs = 3;
        f.maxArgs = 3;
        f.pure = false;
        f.call = [](const core::Args &a) {
            g_calls << describe(a.value(0)) + u',' + QString::number(int(a.value(2).toDouble()));
            return g_answer ? g_answer(a.value(0), a.value(1), int(a.value(2).toDouble()))
                            : Value();
        };
        engine::expr::functions().add(std::move(f));
    }

    void init()
    {
        g_calls.clear();
        g_answer = {};
        m_shown.clear();
        m_previous = office::setDocumentOpener([this](const QString &p) {
            m_shown << p;
            return true;
        });
        makeBook(at(u"книга.xlsx"_s));
    }

    void cleanup()
    {
        office::setDocumentOpener(m_previous);
        // zeroShowsTheWorkbook leaves an application open on purpose; without this the liveCount
        // checks of later tests would count it.
        ExcelApplication::releaseAll();
        services::clearTypeahead();
    }

    void cleanupTestCase() { m_os.reset(); }

    void guards_data()
    {
        QTest::addColumn<QString>("book");
        QTest::addColumn<QString>("routine");
        QTest::addColumn<QString>("notice");
        QTest::newRow("no workbook") << QString() << u"ОбработкаКниги"_s << u"XLS-файл не задан"_s;
        QTest::newRow("no such file")
            << u"нет.xlsx"_s << u"ОбработкаКниги"_s << u"Нет XLS-файла\rнет.xlsx"_s;
        QTest::newRow("no routine")
            << u"книга.xlsx"_s << u"НетТакой"_s << u"Нет программы обработки XLS"_s;
        QTest::newRow("a module file is no routine")
            << u"книга.xlsx"_s << u"книга.fxp"_s << u"Нет программы обработки XLS"_s;
    }

    void guards()
    {
        QFETCH(QString, book);
        QFETCH(QString, routine);
        QFETCH(QString, notice);
        const QString name = book.isEmpty() || book == u"нет.xlsx"_s ? book : at(book);
        if (routine.endsWith(u".fxp"_s)) {
            QFile module(at(routine));
            QVERIFY(module.open(QIODevice::WriteOnly));
            // The literal is in two pieces because E is a hexadecimal digit and would otherwise be
            // read as part of the \x7f escape.
            module.write("\x7f"
                         "ELF");
        }
        QCOMPARE(office::FILExlsFXP({name, routine.endsWith(u".fxp"_s) ? at(routine) : routine}),
            Value(false));
        QCOMPARE(services::currentNotice(), notice);
        QCOMPARE(ExcelApplication::liveCount(), 0);
        QVERIFY(g_calls.isEmpty());
    }

    void theCallsInOrder()
    {
        // A module beside the workbook is never run; the routine named is.
        QFile module(at(u"книга.fxp"_s));
        QVERIFY(module.open(QIODevice::WriteOnly));
        module.close();
        QString noted;
        // noted keeps the latest text only, so the message about the module has to be the last one
        // logged during the run.
        const auto sink = platform::setLogSink([&](const QString &t) { noted = t; });
        // The answer to the opening call is the number of rows to walk: 3 gives rows 1 to 3. The
        // opening and the closing call both carry row 0, and the application as first argument
        // tells them apart.
        g_answer = [](const Value &first, const Value &, int row) -> Value {
            return ExcelApplication::of(first) && row == 0 ? Value(3) : Value();
        };
        QCOMPARE(office::FILExlsFXP({at(u"книга.xlsx"_s), u"ОбработкаКниги"_s}), Value(true));
        platform::setLogSink(sink);
        // Per row the application comes first, then the empty name; the run ends with one call
        // that has null and row 0.
        QCOMPARE(g_calls,
            (QStringList {u"excel,0"_s, u"excel,1"_s, u"'',1"_s, u"excel,2"_s, u"'',2"_s,
                u"excel,3"_s, u"'',3"_s, u"null,0"_s}));
        QVERIFY(noted.contains(u"не запускается"_s));
        QCOMPARE(ExcelApplication::liveCount(), 0);
    }

    void extraNamesTheLogAndANewFile()
    {
        // Two rows, and a note from name B in row 2. The leading && marks the text as an entry for
        // the log, which adds the row number and the name: Строка 2/B: заметка.
        g_answer = [](const Value &first, const Value &, int row) -> Value {
            if (row == 0 && ExcelApplication::of(first))
                return 2;
            if (row == 2 && first == Value(u"B"_s))
                return u"&&заметка"_s;
            return {};
        };
        ModalAnswerer answers;
        answers.then(answer(QMessageBox::Ok));
        const QString out = at(u"итог.xlsx"_s);
        QCOMPARE(office::FILExlsFXP(
                     {at(u"книга.xlsx"_s), u"ОбработкаКниги"_s, Value(), u"A, ,B"_s, out}),
            Value(true));
        // The blank entry between the commas of "A, ,B" is dropped, and the empty name still
        // closes each row after A and B.
        QCOMPARE(g_calls,
            (QStringList {u"excel,0"_s, u"excel,1"_s, u"'A',1"_s, u"'B',1"_s, u"'',1"_s,
                u"excel,2"_s, u"'A',2"_s, u"'B',2"_s, u"'',2"_s, u"null,0"_s}));
        // The log stands above the question in the same box. The target does not exist yet, so the
        // question is about creating it.
        QCOMPARE(
            answers.seenTexts().value(0), u"Строка 2/B: заметка\n\nСоздать файл итог.xlsx ?"_s);
        QVERIFY(QFile::exists(out));
        QString why;
        QVERIFY2(probe::suiteShows(out, {{u"Заголовок"_s}, {u"20"_s}}, &why), qPrintable(why));
    }

    void aRowErrorStopsWithoutWriting()
    {
        g_answer = [](const Value &first, const Value &, int row) -> Value {
            if (row == 0)
                return 6;
            return row == 4 && ExcelApplication::of(first) ? Value(false) : Value();
        };
        const QString out = at(u"не будет.xlsx"_s);
        QCOMPARE(
            office::FILExlsFXP({at(u"книга.xlsx"_s), u"ОбработкаКниги"_s, Value(), Value(), out}),
            Value(false));
        // Row 4 gets no call with the empty name, and the closing call with null is left out as
        // well.
        QCOMPARE(g_calls.last(), u"excel,4"_s);
        QVERIFY(!QFile::exists(out));
        QCOMPARE(ExcelApplication::liveCount(), 0);
    }

    void writingBackSavesTheWorkbookInPlace()
    {
        // The routine changes each row's cell and notes it.
        g_answer = [](const Value &first, const Value &, int row) -> Value {
            if (row == 0)
                return 2;
            if (ExcelApplication::of(first)) {
                // The routine counts rows from below the heading, so row 1 is sheet row 2: the two
                // rows walked write to B2 and B3.
                office::oCellsLine({first, row + 1, 2, u"готово"_s});
                return u"&&изменено"_s;
            }
            return {};
        };
        ModalAnswerer answers;
        answers.then(answer(QMessageBox::Ok));
        QCOMPARE(office::FILExlsFXP({at(u"книга.xlsx"_s), u"ОбработкаКниги"_s, Value(), Value(),
                     at(u"книга.xlsx"_s)}),
            Value(true));
        // The target is the source itself, so the question speaks of changes and not of a new
        // file. endsWith skips the log above it.
        QVERIFY(answers.seenTexts().value(0).endsWith(u"Записать изменения в файл книга.xlsx ?"_s));
        QString error;
        const auto book = xl::readXlsx(at(u"книга.xlsx"_s), &error);
        QVERIFY2(book, qPrintable(error));
        QCOMPARE(book->sheetCount(), 1); // saved in place, not appended to itself
        QCOMPARE(book->sheet(1).value(3, 2), Value(u"готово"_s));
        QCOMPARE(book->sheet(1).value(4, 1), Value(40));
        QString why;
        QVERIFY2(probe::suiteShows(at(u"книга.xlsx"_s),
                     {{u"Заголовок"_s}, {u"20"_s, u"готово"_s}, {u"30"_s, u"готово"_s}, {u"40"_s}},
                     &why),
            qPrintable(why));
    }

    void aResultFileHeldElsewhereStays()
    {
        const QString out = at(u"занят.xlsx"_s);
        makeBook(out);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray was = f.readAll();
        f.close();
        // A lock file named like this is what LibreOffice keeps beside a document it has open.
        QFile lock(at(u".~lock.занят.xlsx#"_s));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.close();
        // One row is walked. A 0 in answer to a row call is no refusal, unlike false:
        // zeroShowsTheWorkbook answers the same way and succeeds.
        g_answer = [](const Value &, const Value &, int row) -> Value { return row == 0 ? 1 : 0; };
        QCOMPARE(
            office::FILExlsFXP({at(u"книга.xlsx"_s), u"ОбработкаКниги"_s, Value(), Value(), out}),
            Value(false));
        lock.remove();
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), was);
        QVERIFY(services::currentNotice().contains(u"открыт другой программой"_s));
    }

    void zeroShowsTheWorkbook()
    {
        g_answer = [](const Value &, const Value &, int row) -> Value { return row == 0 ? 1 : 0; };
        // The number 0 in place of the result file name has the workbook shown through the opener
        // instead of saved.
        QCOMPARE(
            office::FILExlsFXP({at(u"книга.xlsx"_s), u"ОбработкаКниги"_s, Value(), Value(), 0}),
            Value(true));
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(ExcelApplication::liveCount(), 1); // left open for the user
    }

    void escStopsTheRun()
    {
        g_answer = [](const Value &, const Value &, int row) -> Value { return row == 0 ? 5 : 0; };
        ModalAnswerer answers;
        answers.then(answer(QMessageBox::Ok));
        // Esc waits in the queue before the run starts. It takes effect after the opening call and
        // before row 1, so five rows were asked for and none walked; the closing call is missing
        // too.
        services::putTypeaheadKey(27);
        QCOMPARE(office::FILExlsFXP({at(u"книга.xlsx"_s), u"ОбработкаКниги"_s}), Value(false));
        QCOMPARE(g_calls, QStringList {u"excel,0"_s});
    }

    void eachRowGetsACopyOfTheContext()
    {
        core::PlainRef context = core::FwObject::create();
        context->set(u"Счёт"_s, 0);
        QStringList seen;
        g_answer = [&seen](const Value &first, const Value &ctx, int row) -> Value {
            if (row == 0)
                return 2;
            if (ExcelApplication::of(first)) {
                core::PlainRef o = ctx.toPlain();
                seen << QString::number(int(o->get(u"Счёт"_s).toDouble()));
                // Row 1 writes 1 here. With a shared object row 2 would read that 1, and seen
                // would be 0, 1 instead of 0, 0.
                o->set(u"Счёт"_s, row);
            }
            return {};
        };
        QCOMPARE(
            office::FILExlsFXP({at(u"книга.xlsx"_s), u"ОбработкаКниги"_s, Value(context), true}),
            Value(true));
        QCOMPARE(seen, (QStringList {u"0"_s, u"0"_s}));
        QCOMPARE(context->get(u"Счёт"_s), Value(0));
    }
};

// The tests click message boxes, so they need the widget application QTEST_MAIN sets up, not the
// guiless one.
QTEST_MAIN(TestRowProcess)
#include "tst_rowprocess.moc"
