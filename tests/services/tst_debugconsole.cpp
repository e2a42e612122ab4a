/*
 * Checks the debugging console from two sides: runConsoleLine is called directly with single
 * lines, and OTLADKA is run as a real modal window. A call of OTLADKA blocks until its window
 * closes, so the tests queue a ModalAnswerer action beforehand, and that action sends the keys and
 * ends the window. The session with its one table of three rows is opened once for the whole run,
 * so changed rows, the selected area and the variables carry over from test to test.
 */
#include "services/debugconsole.h"

#include "core/vars.h"
#include "engine/expr/expr.h"
#include "engine/session.h"
#include "platform/fakeos.h"
#include "runtime/screen.h"
#include "tests/support/onetable.h"
#include "tests/support/settings.h"
#include "tests/support/testkit.h"

#include <QApplication>
#include <QLabel>

#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

using namespace Qt::StringLiterals;
using testkit::ModalAnswerer;

class TestDebugConsole : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void lines_data();
    void lines();
    void onlyForAdministrators();
    void emptyFieldAndEsc();
    void failureKeepsTheLoop();

private:
    platform::FakeOsScope m_os;
    runtime::Screen *m_screen = nullptr;
    QTemporaryDir m_dir;
    std::unique_ptr<engine::Session> m_session;
    std::unique_ptr<engine::SessionScope> m_scope;
};

void TestDebugConsole::initTestCase()
{
    testkit::useProgramSettings();
    m_screen = new runtime::Screen;
    m_screen->resize(800, 600);
    m_screen->show();
    m_session = std::make_unique<engine::Session>();
    const engine::TableDef goods(u"Товары"_s,
        {engine::Field::key(u"УН"_s), engine::Field::text(u"Наименование"_s, 40),
            engine::Field::number(u"Цена"_s, 10, 2)});
    engine::Cursor *c = testkit::openOneTable(*m_session, m_dir.filePath(u"db.sqlite"_s), goods);
    QVERIFY(c);
    testkit::appendTexts(c, u"Наименование"_s, {u"хлеб"_s, u"молоко"_s, u"сыр"_s});
    // Makes 'хлеб' the current row, which the data row "field of the current row" expects a bare
    // field name to give.
    c->goTop();
    m_scope = std::make_unique<engine::SessionScope>(*m_session);
    // Throws a plain standard exception in the middle of an evaluation; the last row of
    // lines_data() expects it back as a failed line, not as an exception leaving runConsoleLine.
    engine::expr::addRoutine(u"БросаетИсключение"_s, 0, 0, [](const core::Args &) -> core::Value {
        throw std::length_error("vector::_M_range_insert");
    });
}

void TestDebugConsole::cleanupTestCase()
{
    // The scope was made from the session, so it has to go before the session does.
    m_scope.reset();
    m_session.reset();
    delete m_screen;
}

// Qt Test runs this before each test function and each data row, so the flag cleared by
// onlyForAdministrators() is set again for the next one.
void TestDebugConsole::init() { core::vars().set(u"CASHIER_АДМИН"_s, true); }

// For a line that succeeds, printed is the complete output; for one that fails it is only the
// required beginning. An empty printed in a failing row therefore asks for some message, whatever
// its words.
void TestDebugConsole::lines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<bool>("failed");

    QTest::newRow("number") << u"2 * 3 + 1"_s << u"7"_s << false;
    QTest::newRow("question mark") << u"? UPPER('да')"_s << u"'ДА'"_s << false;
    QTest::newRow("field of the current row") << u"Наименование"_s << u"'хлеб'"_s << false;
    QTest::newRow("variable") << u"m.cashier"_s << u"'Иванов'"_s << false;
    // The count of 1 shows = matching a text by its beginning: of the three names only 'сыр'
    // starts with 'с', and none equals it.
    QTest::newRow("select") << u"SELECT * FROM Товары WHERE Наименование = 'с'"_s
                            << u"Выбрано записей: 1"_s << false;
    QTest::newRow("update") << u"UPDATE Товары SET Цена = 5 WHERE УН > 1"_s
                            << u"Изменено записей: 2"_s << false;
    QTest::newRow("type error") << u"1 + 'a'"_s << QString() << true;
    QTest::newRow("parse error") << u"2 * * 3"_s << QString() << true;
    QTest::newRow("no shell") << u"ls -l /"_s << QString() << true;
    QTest::newRow("unknown table") << u"SELECT * FROM Нет"_s << QString() << true;
    QTest::newRow("two statements")
        << u"DELETE FROM Товары; DELETE FROM Товары"_s << QString() << true;
    QTest::newRow("standard exception")
        << u"БросаетИсключение()"_s << u"Внутренняя ошибка программы: "_s << true;
}

void TestDebugConsole::lines()
{
    QFETCH(QString, line);
    QFETCH(QString, printed);
    QFETCH(bool, failed);
    core::vars().set(u"cashier"_s, u"Иванов"_s);
    testkit::ScriptedErrors errors; // nothing reaches the error box
    bool didFail = false;
    const QString out = services::runConsoleLine(line, &didFail);
    QCOMPARE(didFail, failed);
    if (failed)
        QVERIFY2(!out.isEmpty() && out.startsWith(printed), qPrintable(out));
    else
        QCOMPARE(out, printed);
    QCOMPARE(errors.count(), 0);
}

// Makes two calls with the flag off: the first must end in a message box, the second must open the
// console because the replaced right returns true.
void TestDebugConsole::onlyForAdministrators()
{
    core::vars().set(u"CASHIER_АДМИН"_s, false);
    ModalAnswerer answerer(5000);
    QString text;
    answerer.then([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY(box);
        text = box->text();
        box->accept();
    });
    services::OTLADKA();
    QCOMPARE(text, u"Отладка доступна только администратору"_s);
    // A program of its own right.
    const services::ConsoleRight old = services::setConsoleRight([] { return true; });
    answerer.then([](QWidget *w) {
        QCOMPARE(w->objectName(), u"OTLADKA"_s);
        QTest::keyClick(w->findChild<QLineEdit *>(u"Строка"_s), Qt::Key_Escape);
    });
    services::OTLADKA();
    // The right is global to the service, so the former one goes back before the next test.
    services::setConsoleRight(old);
    QCOMPARE(answerer.pending(), 0);
}

void TestDebugConsole::emptyFieldAndEsc()
{
    QWidget other;
    other.setWindowTitle(u"Справочник"_s);
    other.show();
    m_session->select(3);
    ModalAnswerer answerer(5000);
    QString field, prompt;
    bool otherHidden = false;
    answerer.then([&](QWidget *w) {
        field = w->findChild<QLineEdit *>(u"Строка"_s)->text();
        prompt = w->findChild<QLabel *>(u"Prompt"_s)->text();
        // Has to be read while the console is open, since the window is visible again once OTLADKA
        // returns.
        otherHidden = !other.isVisible();
        // Moves to another area inside the console, so that the final check for 3 shows the
        // caller's area being put back.
        m_session->select(1);
        QTest::keyClick(w->findChild<QLineEdit *>(u"Строка"_s), Qt::Key_Escape);
    });
    services::OTLADKA();
    QCOMPARE(prompt, u"Zet>"_s);
    QCOMPARE(field, QString()); // the settings store gives no text
    QVERIFY(otherHidden);
    QVERIFY(other.isVisible());
    QCOMPARE(m_session->selected(), 3);
}

void TestDebugConsole::failureKeepsTheLoop()
{
    // The fake lives as long as the test object; without this the check at the end could meet
    // sounds of earlier tests.
    m_os->sounds.clear();
    ModalAnswerer answerer(5000);
    QString afterFailure, output, kept;
    bool stillOpen = false;
    answerer.then([&](QWidget *w) {
        auto *line = w->findChild<QLineEdit *>(u"Строка"_s);
        auto *out = w->findChild<QPlainTextEdit *>(u"Вывод"_s);
        line->setText(u"1 + 'a'"_s);
        QTest::keyClick(line, Qt::Key_Return);
        stillOpen = w->isVisible();
        afterFailure = line->text();
        line->setText(u"40 + 2"_s);
        QTest::keyClick(line, Qt::Key_Return);
        output = out->toPlainText();
        line->clear();
        QTest::keyClick(line, Qt::Key_Return); // an empty line ends it
    });
    services::OTLADKA();
    QCOMPARE(answerer.pending(), 0);
    QVERIFY(stillOpen);
    QCOMPARE(afterFailure, u"1 + 'a'"_s);
    const QStringList printed = output.split(u'\n');
    // Each line leaves three parts: the echo after the prompt, the result and an empty line. The
    // failed line takes indexes 0 to 2 and the good one 3 to 5.
    QCOMPARE(printed.at(0), u"Zet>1 + 'a'"_s);
    QVERIFY(!printed.at(1).isEmpty());
    QCOMPARE(printed.at(2), QString());
    QCOMPARE(printed.mid(3, 3), (QStringList {u"Zet>40 + 2"_s, u"42"_s, QString()}));
    // The bell once, for the failure.
    QCOMPARE(m_os->sounds, (std::vector<platform::FakeOs::Sound> {{-1, 0}}));
}

QTEST_MAIN(TestDebugConsole)
#include "tst_debugconsole.moc"
