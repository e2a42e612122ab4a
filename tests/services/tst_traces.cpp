/*
 * Checks WaitEVAL, which evaluates variables and expressions and, by a switch among its arguments,
 * collects them as table rows, shows the table in a viewer, puts the values in a notice or saves
 * the rows to a file. The development flag, the rows, the notice and the variables live outside
 * the test object, so init() sets them afresh before each test. Windows opened by a call are
 * modal, and their answers are queued beforehand in the order in which the windows appear.
 */
#include "services/traces.h"

#include "core/vars.h"
#include "platform/codepages.h"
#include "platform/fakeos.h"
#include "runtime/screen.h"
#include "services/notice.h"
#include "tests/support/settings.h"
#include "tests/support/testkit.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;
using testkit::ModalAnswerer;

namespace {

// Notes the viewer's text and where it came from, then closes it.
ModalAnswerer::Action view(QString *text, QString *file)
{
    // The capture copies the two pointers, so the strings they point to must live until the viewer
    // has been answered. The window title carries the path of the shown file, which lets a test
    // check that file later.
    return [=](QWidget *w) {
        QCOMPARE(w->objectName(), u"WaitEVAL"_s);
        *text = w->findChild<QPlainTextEdit *>(u"Текст"_s)->toPlainText();
        *file = w->windowTitle();
        w->close();
    };
}

// The file dialog asks itself before it gives an existing file.
ModalAnswerer::Action confirmOverwrite()
{
    return [](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY(box);
        box->button(QMessageBox::Yes)->click();
    };
}

ModalAnswerer::Action saveAs(const QString &path)
{
    return [=](QWidget *w) {
        auto *d = qobject_cast<QFileDialog *>(w);
        QVERIFY(d);
        // This object name belongs to the dialog that Qt draws itself; a native dialog has no such
        // child. The accept() below goes through QDialog because QFileDialog declares its own as
        // protected.
        d->findChild<QLineEdit *>(u"fileNameEdit"_s)->setText(path);
        // Later: the dialog may ask about an existing file, and that box is
        // answered by the next action.
        QTimer::singleShot(0, d, [d] { static_cast<QDialog *>(d)->accept(); });
    };
}

QString read(const QString &path)
{
    QFile f(path);
    // Opened without the Text flag, so \r\n survives and the tests can compare line ends.
    f.open(QIODevice::ReadOnly);
    return platform::decode(f.readAll());
}

} // namespace

class TestTraces : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void shippedRunDoesNothing();
    void emptyShow();
    void collectAndShow();
    void notices_data();
    void notices();
    void saving();
    void nothingToSave();

private:
    // One fake system serves the whole run and outlives the screen, which cleanupTestCase()
    // deletes.
    platform::FakeOsScope m_os;
    runtime::Screen *m_screen = nullptr;
    QTemporaryDir m_dir;
};

void TestTraces::initTestCase()
{
    testkit::useProgramSettings();
    m_screen = new runtime::Screen;
    m_screen->resize(800, 600);
    m_screen->show();
}

void TestTraces::cleanupTestCase()
{
    services::setDevelopmentRun(false);
    delete m_screen;
}

void TestTraces::init()
{
    // Must come before the \0 switch: outside a development run WaitEVAL does nothing, and rows
    // from the previous test would stay.
    services::setDevelopmentRun(true);
    services::WaitEVAL({u"\\0"_s});
    services::clearNotice();
    core::vars().set(u"Сумма"_s, 12.5);
    core::vars().set(u"Имя"_s, u"Иванов"_s);
}

void TestTraces::shippedRunDoesNothing()
{
    services::setDevelopmentRun(false);
    ModalAnswerer answerer(2000);
    services::WaitEVAL({});
    services::WaitEVAL({u"Сумма"_s, u"\\+"_s});
    QVERIFY(answerer.seenTitles().isEmpty());
    // The collected rows hang on the screen as a property, so an invalid one means that nothing
    // was collected.
    QVERIFY(!m_screen->property(services::kTraceTable).isValid());
    QCOMPARE(services::currentNotice(), QString());
}

void TestTraces::emptyShow()
{
    ModalAnswerer answerer(5000);
    QString text, file;
    answerer.then(view(&text, &file));
    services::WaitEVAL({});
    QCOMPARE(text, u"... пусто ..."_s);
    QVERIFY(file.endsWith(u".TXT"_s));
    QVERIFY(!QFile::exists(file)); // deleted after the viewer closed
}

void TestTraces::collectAndShow()
{
    // Values are taken at the time of the call: changing the variable afterwards leaves this row
    // at 12.50 and gives the next one 0.50. Switches work with either slash and, for letters, in
    // either case.
    services::WaitEVAL({u"\\+"_s, u"Сумма"_s, u"Имя"_s, 7});
    core::vars().set(u"Сумма"_s, 0.5);
    services::WaitEVAL({u"/+"_s, u"Сумма"_s, u"Имя"_s, 8});
    ModalAnswerer answerer(5000);
    QString text, file;
    answerer.then(view(&text, &file));
    services::WaitEVAL({u"\\S"_s});
    const QStringList lines = text.split(u'\n');
    QCOMPARE(lines.size(), 3);
    // Each column is 15 characters wide and right-aligned. A variable's name heads its column,
    // while a value passed directly, such as 7, gets an asterisk.
    QCOMPARE(lines.at(0), u"          Сумма            Имя              *"_s);
    QCOMPARE(lines.at(1), u"          12.50       'Иванов'              7"_s);
    QCOMPARE(lines.at(2), u"           0.50       'Иванов'              8"_s);
    // Cleared: the next show is empty.
    services::WaitEVAL({u"\\0"_s});
    answerer.then(view(&text, &file));
    services::WaitEVAL({u"\\s"_s});
    QCOMPARE(text, u"... пусто ..."_s);
}

void TestTraces::notices_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<QString>("notice");

    // The text is evaluated as an expression: 12.5 * 2 gives 25, without the two decimals that the
    // table uses.
    QTest::newRow("expression") << Args {u"Сумма * 2"_s, u""_s} << u"Сумма * 2 = 25"_s;
    // A named value is shown with its name and a direct one with the equals sign alone; \r
    // separates them, and the switch itself adds no entry.
    QTest::newRow("two") << Args {u"Имя"_s, u"\\Y"_s, QDate(2026, 1, 2)}
                         << u"Имя = 'Иванов'\r= {02.01.2026}"_s;
    QTest::newRow("nothing") << Args {u"/y"_s} << u"... пусто ..."_s;
}

void TestTraces::notices()
{
    QFETCH(Args, args);
    QFETCH(QString, notice);
    services::WaitEVAL(args);
    QCOMPARE(services::currentNotice(), notice);
}

void TestTraces::saving()
{
    const QString file = m_dir.filePath(u"trace.txt"_s);
    services::WaitEVAL({u"\\+"_s, u"Сумма"_s});
    ModalAnswerer answerer(5000);
    answerer.then(saveAs(file));
    services::WaitEVAL({u"\\F"_s});
    const QString first = read(file);
    // A heading and one row, with no line break after the last line.
    QCOMPARE(first, u"          Сумма\r\n          12.50"_s);
    // An existing file: yes appends after three line breaks, no writes anew.
    answerer.then(saveAs(file));
    // The order matters: first the file dialog, then its own overwrite question, then the
    // program's question about appending.
    answerer.then(confirmOverwrite());
    answerer.then([](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY(box);
        QVERIFY(box->text().endsWith(u"Файл уже существует. Добавить в него новые записи?"_s));
        box->button(QMessageBox::Yes)->click();
    });
    services::WaitEVAL({u"\\F"_s});
    // Saving does not clear the rows, so the second save writes the same text again after the old
    // one.
    QCOMPARE(read(file), first + u"\r\n\r\n\r\n"_s + first);
    answerer.then(saveAs(file));
    answerer.then(confirmOverwrite());
    answerer.then(
        [](QWidget *w) { qobject_cast<QMessageBox *>(w)->button(QMessageBox::No)->click(); });
    services::WaitEVAL({u"\\F"_s});
    // Answering No drops both earlier copies and leaves a single one.
    QCOMPARE(read(file), first);
    QCOMPARE(answerer.pending(), 0);
}

void TestTraces::nothingToSave()
{
    ModalAnswerer answerer(5000);
    QString text;
    // init() has cleared the rows, so a message box comes up in place of the file dialog.
    answerer.then([&](QWidget *w) {
        text = qobject_cast<QMessageBox *>(w)->text();
        w->close();
    });
    services::WaitEVAL({u"\\F"_s});
    QCOMPARE(text, u"Нет накопленных данных"_s);
}

QTEST_MAIN(TestTraces)
#include "tst_traces.moc"
