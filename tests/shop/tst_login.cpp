/*
 * Runs the log-in against real database files: it fills the employee table, drives the log-in form
 * directly or through queued answers to modal dialogs, and compares the operator record, the
 * notices and the program variables. Before a test, init builds a temporary folder with a database
 * and an empty configuration file, then a screen and a main object. The current folder, the
 * variables, the sessions, the notice and the installed procedures belong to the whole process, so
 * cleanup undoes them before the next test. Tests that need a missing file or a changed row alter
 * this fresh state themselves.
 */
#include "shop/login.h"

#include "core/array.h"
#include "core/notice.h"
#include "core/vars.h"
#include "engine/cursor.h"
#include "engine/session.h"
#include "runtime/dispatcher.h"
#include "runtime/main_cls.h"
#include "runtime/objstore.h"
#include "runtime/screen.h"
#include "services/notice.h"
#include "shop/database.h"
#include "shop/defglobb.h"
#include "shop/display.h"
#include "shop/schema.h"
#include "shop/starterl.h"
#include "tests/support/testkit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;
using core::Value;

namespace {

// Start of the expected window title. The log-in tests append the operator's name in parentheses
// and the access level to it.
const QString kCaption = u"Магазин \"Тривель\""_s;

// Reads the texts in list order, so one comparison covers both the content and the sorting.
QStringList items(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Types the text key by key (Cyrillic included).
void type(QWidget *w, const QString &text)
{
    // The key code says nothing about the letter; the line edit inserts the text carried by the
    // event, which is how Cyrillic gets in.
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

} // namespace

// Qt Test runs the slots in the order declared here and wraps init and cleanup around each test
// and each data row, so no test may count on what an earlier one stored.
class TestLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void bootstrapOnEmptyDatabase();
    void bootstrapWhileNobodyMayLogIn_data();
    void bootstrapWhileNobodyMayLogIn();
    void noDatabaseNoBootstrap();
    void operatorList();
    void password_data();
    void password();
    void emptiedListEndsLogIn();
    void typeChangedMeanwhileIsRefused();
    void defglobbWithBootstrap();
    void defglobbWithEmployee();
    void missingConfiguration();
    void defglobbWithoutDatabase();
    void openDatabase();
    void operatorTypeList();
    void closeBoxPressesExit();

private:
    void employees(const QList<std::tuple<QString, QString, int, QString>> &rows);
    // Held by pointer so that cleanup can remove the folder and init can make a new one within the
    // life of the same test object.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_cwd;
    runtime::Screen *m_screen = nullptr;
    runtime::Main *m_main = nullptr;
};

void TestLogin::initTestCase()
{
    // Keeps the standard locations away from the user's own settings and data.
    QStandardPaths::setTestModeEnabled(true);
    m_cwd = QDir::currentPath();
    shop::registerDisplayFunctions();
    // Without a wait a refusal does not hold up the tests. emptiedListEndsLogIn raises the value
    // for one click and puts 0 back.
    shop::setRefusalWait(0);
}

void TestLogin::cleanupTestCase() { QDir::setCurrent(m_cwd); }

void TestLogin::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QDir root(m_dir->path());
    QVERIFY(root.mkpath(u"DATA"_s));
    // The file stays empty: its presence is enough here, and missingConfiguration checks what
    // happens when it is gone.
    QFile config(root.filePath(u"CONFIG.ZTN"_s));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.close();
    QVERIFY(shop::createDatabase(root.filePath(shop::kDatabaseFile)));
    // Relative names such as CONFIG.ZTN must resolve inside the temporary root, not in the folder
    // the test was started from.
    QDir::setCurrent(root.path());
    runtime::setStartFolder(root.path());
    m_screen = new runtime::Screen;
    m_main = new runtime::Main(m_screen);
    runtime::setAnswerProcedure(shop::starterl);
    core::vars().set(u"progmode"_s, 1);
    core::vars().set(u"waytobat"_s, QString());
    // The closing slash belongs to the value; defglobbWithBootstrap checks that it is still there
    // after the log-in.
    core::vars().set(u"waytotemp"_s, QDir::tempPath() + u'/');
}

// Undoes init from the inside out: the sessions close before the database file goes, m_main goes
// before the screen it was built on, and the current folder moves away before the temporary one is
// removed.
void TestLogin::cleanup()
{
    // Two tests install a form that counts in a local variable by reference, so it must not
    // outlive them.
    shop::setLoginForm({});
    engine::closeAllSessions();
    delete m_main;
    delete m_screen;
    runtime::setAnswerProcedure({});
    core::vars().clear();
    services::clearNotice();
    QDir::setCurrent(m_cwd);
    m_dir.reset();
}

// (ФИО, Должность, ТипОпера, password)
void TestLogin::employees(const QList<std::tuple<QString, QString, int, QString>> &rows)
{
    engine::Session s(u"fill"_s);
    // A failed QVERIFY returns from this helper only: the failure is recorded, but the calling
    // test goes on.
    QVERIFY(s.open(shop::databasePath(), engine::OpenMode::Shared));
    engine::Cursor *c = s.use(u"Сотрудники"_s);
    QVERIFY(c);
    for (const auto &[name, post, type, password] : rows) {
        c->appendBlank();
        c->setValue(u"ФИО"_s, name);
        c->setValue(u"Должность"_s, post);
        c->setValue(u"ТипОпера"_s, type);
        // The row takes the signature in place of the text, and an empty password is signed like
        // any other.
        c->setValue(u"Пароль"_s, shop::passwordSignature(password));
    }
    // One save writes the whole batch. In the fresh table the first row gets key 1, which
    // typeChangedMeanwhileIsRefused seeks and defglobbWithEmployee expects as the operator's code.
    QVERIFY(c->save().ok);
}

void TestLogin::bootstrapOnEmptyDatabase()
{
    // No answer is queued, because no dialog is expected; one that opened anyway would show up as
    // a timeout.
    testkit::ModalAnswerer watchdog(5000);
    const Value rec = shop::Opera_PWRD();
    QVERIFY(!watchdog.timedOut());
    const core::PlainRef r = rec.toPlain();
    QVERIFY(r);
    QCOMPARE(r->get(u"КодСотрудн"_s), Value(999999));
    QCOMPARE(r->get(u"ФИО"_s), Value(u"SYSTEM OPERATOR"_s));
    QCOMPARE(r->get(u"ТипОпера"_s), Value(3));
    QCOMPARE(r->get(u"Должность"_s), Value(QString()));
    QCOMPARE(r->get(u"Пароль"_s), Value(0));
    // The built-in operator's record has as many fields as the employee table, although no row
    // stands behind it.
    QCOMPARE(r->count(), int(shop::table(u"Сотрудники"_s)->fields.size()));
}

// The bootstrap operator only while no employee has a type above 0, whatever
// that type is: a stored type 7 may not log in, and it does not hand out the
// administrator either.
void TestLogin::bootstrapWhileNobodyMayLogIn_data()
{
    // "types" gives one employee per number, "bootstrap" tells whether the built-in operator is
    // handed out, and "listed" counts the employees offered for choice.
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<bool>("bootstrap");
    QTest::addColumn<int>("listed");
    QTest::newRow("type 0") << QList<int> {0} << true << 0;
    QTest::newRow("types 0 and -1") << QList<int> {0, -1} << true << 0;
    // The two rules part here: 7 is above 0 and so rules out the built-in operator, but it lies
    // outside 1 to 3 and so is not listed.
    QTest::newRow("type 7") << QList<int> {7} << false << 0;
    QTest::newRow("types 0 and 7") << QList<int> {0, 7} << false << 0;
    QTest::newRow("type 4") << QList<int> {4} << false << 0;
    QTest::newRow("type 1") << QList<int> {1} << false << 1;
    QTest::newRow("types 7 and 3") << QList<int> {7, 3} << false << 1;
}

void TestLogin::bootstrapWhileNobodyMayLogIn()
{
    QFETCH(QList<int>, types);
    QFETCH(bool, bootstrap);
    QFETCH(int, listed);
    QList<std::tuple<QString, QString, int, QString>> rows;
    // The row number keeps names distinct and in row order. Types 7 and 3 give "Аааа 0" with type
    // 7 and "Аааа 1" with type 3, so the one who may not log in sorts first.
    for (int t : types) // "Аааа" first in name order
        rows.append({u"Аааа "_s + QString::number(rows.size()), QString(), t, QString()});
    // Must come before the form is made, since its list is checked straight after construction.
    employees(rows);
    {
        // The inner block destroys this form before Opera_PWRD runs a log-in of its own.
        shop::Password form;
        QCOMPARE(form.operatorExists(), !bootstrap);
        QCOMPARE(form.list()->count(), listed);
        form.show();
        // The form may close itself only once the event loop runs, so pending events are handled
        // before its visibility is read.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(form.isVisible(), !bootstrap);
        QCOMPARE(form.RetValue().isNull(), !bootstrap);
    }
    // The whole log-in: with nobody to choose, O'K ends it without anyone.
    testkit::ModalAnswerer answers(5000);
    // Type 7 alone gives a form with an empty list, ended with O'K; type 1 gives one listed
    // operator, and the log-in is cancelled with "Выход". With the built-in operator no form is
    // expected, so nothing is queued.
    if (!bootstrap && listed == 0)
        answers.then(testkit::ModalAnswerer::clickButton(u"O'K"_s));
    else if (!bootstrap)
        answers.then(testkit::ModalAnswerer::clickButton(u"Выход"_s));
    const Value rec = shop::Opera_PWRD();
    QVERIFY(!answers.timedOut());
    // Nothing left over proves that the queued click found its form.
    QCOMPARE(answers.pending(), 0);
    if (bootstrap)
        QCOMPARE(rec.toPlain()->get(u"КодСотрудн"_s), Value(999999));
    else
        QVERIFY(rec.isNull());
}

// A missing database must not pass for an empty one: the form closes without a record, and the
// built-in operator is not handed out.
void TestLogin::noDatabaseNoBootstrap()
{
    QVERIFY(QFile::remove(shop::databasePath()));
    shop::Password form;
    form.show();
    // Retries while events run, because the form need not be hidden yet when show() returns.
    QTRY_VERIFY(!form.isVisible());
    QVERIFY(form.RetValue().isNull());
    testkit::ModalAnswerer watchdog(5000);
    QVERIFY(shop::Opera_PWRD().isNull());
    QVERIFY(!watchdog.timedOut());
}

void TestLogin::operatorList()
{
    // The rows are entered out of name order, and types 7 and 0 lie outside the range allowed to
    // log in. The list should hold the other two, Иванов ahead of Сидоров.
    employees({{u"Аааа Бббб"_s, u"Охранник"_s, 7, QString()},
        {u"Сидоров Сидор"_s, QString(), 3, QString()},
        {u"Иванов Иван Иванович"_s, u"Кассир"_s, 2, u"секрет"_s},
        {u"Петров Пётр"_s, u"Грузчик"_s, 0, QString()}});
    shop::Password form;
    QCOMPARE(form.windowTitle(), u"Вход в программу"_s);
    // The parentheses hold the post and the access level; with an empty post, as for Сидоров, only
    // the level is left, without a comma.
    QCOMPARE(items(form.list()),
        (QStringList {u"Иванов Иван Иванович (Кассир, Чтение/запись)"_s,
            u"Сидоров Сидор (Администратор)"_s}));
    // The first operator by name who may log in is preselected.
    QCOMPARE(form.list()->currentText(), u"Иванов Иван Иванович (Кассир, Чтение/запись)"_s);
    QCOMPARE(form.passwordBox()->maxLength(), 20);
    QCOMPARE(form.passwordBox()->echoMode(), QLineEdit::Password);
    QCOMPARE(form.okButton()->text(), u"O'K"_s);
    // findChild matches the object name, not the caption.
    QVERIFY(form.findChild<QPushButton *>(u"Выход"_s));
}

// "stored" is signed by employees() before it reaches the table, "typed" goes into the box key by
// key, and "refusal" is the notice expected when the log-in is turned down.
void TestLogin::password_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("refusal");
    const QString wrong = u"Неверный пароль"_s;
    QTest::newRow("right") << u"Секрет 1"_s << u"Секрет 1"_s << true << QString();
    // Blanks around the password and the case of its letters do not count.
    QTest::newRow("blanks and lower case")
        << u"Секрет 1"_s << u"  секрет 1 "_s << true << QString();
    QTest::newRow("ё and Ё") << u"ЁЛКА"_s << u"ёлка"_s << true << QString();
    QTest::newRow("wrong") << u"Секрет 1"_s << u"секрет 2"_s << false << wrong;
    QTest::newRow("empty for a password") << u"Секрет 1"_s << QString() << false << wrong;
    QTest::newRow("none, empty") << QString() << QString() << true << QString();
    QTest::newRow("none, blanks") << QString() << u"   "_s << true << QString();
    // An employee without a password is let in with an empty or blank entry only; any other text
    // is refused, not ignored.
    QTest::newRow("none, typed") << QString() << u"x"_s << false << wrong;
    // Characters outside the code page sign as "?": refused, never matched.
    const QString refused = u"» нельзя использовать в пароле: допустимы русские и латинские "_s
                            u"буквы, цифры и знаки клавиатуры."_s;
    QTest::newRow("outside the code page")
        << u"??"_s << u"日本"_s << false << u"Знак «日"_s + refused;
    // The notice names the first character that cannot be used: "ab" passes, so the message is
    // about 日 and not about 本.
    QTest::newRow("outside, after signable ones")
        << u"ab??"_s << u"ab日本"_s << false << u"Знак «日"_s + refused;
    // The upper case of µ is what falls outside the code page, yet the notice shows the character
    // as it was typed.
    QTest::newRow("upper case outside the code page")
        << u"?"_s << u"µ"_s << false << u"Знак «µ"_s + refused;
    QTest::newRow("outside, for no password")
        << QString() << u"日"_s << false << u"Знак «日"_s + refused;
}

void TestLogin::password()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QString, refusal);
    // As the only operator he is preselected, so the outcome depends on the password alone.
    employees({{u"Иванов Иван Иванович"_s, u"Кассир"_s, 2, stored}});
    shop::Password form;
    form.show();
    type(form.passwordBox(), typed);
    // Return in the password box submits the form, with no click on O'K.
    QTest::keyClick(form.passwordBox(), Qt::Key_Return);
    if (accepted) {
        QVERIFY(!form.isVisible());
        QCOMPARE(form.RetValue().toPlain()->get(u"ФИО"_s), Value(u"Иванов Иван Иванович"_s));
        QCOMPARE(form.RetValue().toPlain()->get(u"ТипОпера"_s), Value(2));
    } else {
        QVERIFY(form.isVisible());
        QVERIFY(form.RetValue().isNull());
        QCOMPARE(services::currentNotice(), refusal);
        // Without an active window no widget has the focus at all, so that case is accepted too.
        QVERIFY(form.passwordBox()->hasFocus() || !QApplication::focusWidget());
        // The wrong text is selected: the next key replaces it.
        QCOMPARE(form.passwordBox()->selectedText(), form.passwordBox()->text());
        QTest::keyClick(form.passwordBox(), Qt::Key_Z);
        QCOMPARE(form.passwordBox()->text(), u"z"_s);
    }
}

void TestLogin::emptiedListEndsLogIn()
{
    employees({{u"Иванов Иван Иванович"_s, u"Кассир"_s, 2, QString()}});
    shop::Password form;
    form.show();
    // Space clears the choice in the list, so O'K has no employee to look up and the notice speaks
    // of number 0.
    QTest::keyClick(form.list(), Qt::Key_Space);
    QCOMPARE(form.list()->currentIndex(), -1);
    // The notice is up while the form still is, until a key or the time.
    shop::setRefusalWait(30);
    bool seenWhileOpen = false;
    QTimer poll; // the beeps come first, then the notice and its wait
    connect(&poll, &QTimer::timeout, &form, [&] {
        if (services::currentNotice() != u"Ошибка поиска УН 0"_s)
            return;
        // Stopped first, so that the key is sent once and the visibility is taken from the moment
        // the notice appears.
        poll.stop();
        seenWhileOpen = form.isVisible();
        QTest::keyClick(form.passwordBox(), Qt::Key_Space);
    });
    // Started before the click, because click() returns only when the log-in has ended; the timer
    // fires inside the event loop that runs during the wait.
    poll.start(0);
    QElapsedTimer clock;
    clock.start();
    form.okButton()->click();
    // Put back before the checks: a failing one leaves the function and would pass the long wait
    // on to later tests.
    shop::setRefusalWait(0);
    QVERIFY(clock.elapsed() < 10000);
    QVERIFY(seenWhileOpen);
    QVERIFY(!form.isVisible());
    QVERIFY(form.RetValue().isNull());
}

// The form was built while the stored type was still 2. The notice about type 7 shows that O'K
// goes by the row as it is now, not by what the list was filled with.
void TestLogin::typeChangedMeanwhileIsRefused()
{
    employees({{u"Иванов Иван Иванович"_s, u"Кассир"_s, 2, QString()}});
    shop::Password form;
    form.show();
    {
        // Another workstation gives the employee a type that does not exist.
        engine::Session other(u"other"_s);
        QVERIFY(other.open(shop::databasePath(), engine::OpenMode::Shared));
        engine::Cursor *c = other.use(u"Сотрудники"_s);
        QVERIFY(c->seekKey(1));
        c->setValue(u"ТипОпера"_s, 7);
        QVERIFY(c->save().ok);
    }
    form.okButton()->click();
    // An unknown type is refused like a wrong password: the form stays open and there is no
    // record.
    QCOMPARE(services::currentNotice(), u"Недопустимый уровень доступа оператора: 7"_s);
    QVERIFY(form.isVisible());
    QVERIFY(form.RetValue().isNull());
}

void TestLogin::defglobbWithBootstrap()
{
    // Requested before the log-in, as the title checked below is the program caption with the
    // operator and the level added.
    runtime::ОкружениеПрограммы({u"_SCREEN.Caption"_s});
    testkit::ModalAnswerer watchdog(5000);
    testkit::ScriptedErrors errors;
    QCOMPARE(runtime::ОкружениеПрограммы({u"Ник пользователя"_s}), Value(u"SYSTEM OPERATOR"_s));
    QCOMPARE(errors.messages(), QStringList());
    QCOMPARE(m_screen->windowTitle(), kCaption + u"  (SYSTEM OPERATOR)  Администратор"_s);
    auto &vars = core::vars();
    QCOMPARE(vars.get(u"CASHIER_КОДСОТРУДН"_s), Value(999999));
    QCOMPARE(vars.get(u"CASHIER_ТИПОПЕРА"_s), Value(3));
    QCOMPARE(vars.get(u"CASHIER_АДМИН"_s), Value(true));
    // The doubled backslash is C++ spelling: the value ends in a single one, while waytotemp ends
    // in a forward slash.
    QCOMPARE(vars.get(u"waytodata"_s), Value(u"DATA\\"_s));
    QCOMPARE(vars.get(u"waytoscr"_s), Value(u"USRW\\"_s));
    QVERIFY(vars.get(u"waytotemp"_s).toString().endsWith(u'/'));
    const QString texttocomp = vars.get(u"texttocomp"_s).toString();
    // The leading carriage return ties the match to the start of a line within the text.
    QVERIFY(texttocomp.contains(u"\rFULLPA() = "_s));
    QVERIFY(texttocomp.contains(u"\rWayToTemp="_s));
    QCOMPARE(m_main->onerror_filename(), QDir::current().absoluteFilePath(u"ERRORLOG.TXT"_s));
    // The operator's record can be found under this name after the log-in.
    const Value stored = runtime::oEXIST({u"ТекущийОператорПрограммы"_s});
    QCOMPARE(stored.toPlain()->get(u"ФИО"_s), Value(u"SYSTEM OPERATOR"_s));
    // The database stays open, shared, for the work; the bootstrap operator
    // was never stored.
    QVERIFY(engine::defaultSession().isOpen());
    QCOMPARE(engine::defaultSession().mode(), engine::OpenMode::Shared);
    // Opening again while the database is already open succeeds and leaves it open.
    QCOMPARE(shop::open_db({1}), Value(true));
    QVERIFY(engine::defaultSession().isOpen());
    // A second session reads the table as stored, independent of the default session.
    engine::Session s;
    QVERIFY(s.open(shop::databasePath(), engine::OpenMode::ReadOnly));
    QCOMPARE(s.use(u"Сотрудники"_s)->count(), 0);
}

void TestLogin::defglobbWithEmployee()
{
    employees({{u"Иванов Иван Иванович"_s, u"Кассир"_s, 2, u"пароль"_s}});
    runtime::ОкружениеПрограммы({u"_SCREEN.Caption"_s});
    testkit::ModalAnswerer answers(5000);
    // Runs while defglobb waits in the modal form. The typed text differs from the stored password
    // in case and a trailing blank and must still match.
    answers.then([](QWidget *modal) {
        auto *form = qobject_cast<shop::Password *>(modal);
        QVERIFY(form);
        type(form->passwordBox(), u"ПАРОЛЬ "_s);
        form->okButton()->click();
    });
    QCOMPARE(shop::defglobb({1}), Value(u"Иванов Иван Иванович"_s));
    QVERIFY(!answers.timedOut());
    QCOMPARE(m_screen->windowTitle(), kCaption + u"  (Иванов Иван Иванович)  Чтение/запись"_s);
    QCOMPARE(core::vars().get(u"CASHIER_КОДСОТРУДН"_s), Value(1));
    QCOMPARE(core::vars().get(u"CASHIER_АДМИН"_s), Value(false));
    // Cancelled: no operator.
    testkit::ModalAnswerer cancel(5000);
    cancel.then(testkit::ModalAnswerer::clickButton(u"Выход"_s));
    // A cancelled log-in gives an empty name and leaves the default session closed, although the
    // log-in before it had succeeded.
    QCOMPARE(shop::defglobb({1}), Value(QString()));
    QVERIFY(!engine::defaultSession().isOpen());
    // Called without an argument, it gives an empty Value in place of an operator's name.
    QCOMPARE(shop::defglobb({}), Value());
}

void TestLogin::missingConfiguration()
{
    QVERIFY(QFile::remove(QDir::current().filePath(u"CONFIG.ZTN"_s)));
    int runs = 0;
    shop::setLoginForm([&runs] {
        ++runs;
        return shop::bootstrapOperator();
    });
    QCOMPARE(runtime::ОкружениеПрограммы({u"Ник пользователя"_s}), Value(QString()));
    QCOMPARE(runs, 0);
    const QString notice = core::lastNotice();
    // The notice gives the reason, the file name and the full path on separate lines, closed by an
    // empty one.
    QVERIFY2(notice.startsWith(u"Доступ к БД пока запрещен!\rНет файла CONFIG.ZTN\r"_s
                 + QDir::current().absoluteFilePath(u"CONFIG.ZTN"_s) + u"\r\r"_s),
        qPrintable(notice));
    QVERIFY(notice.size() <= 250);
    QVERIFY(!core::vars().exists(u"CASHIER_КОДСОТРУДН"_s));
    QVERIFY(!engine::defaultSession().isOpen());
}

// A database that does not open for the log-in is no silent end: the
// engine's message is raised and no log-in form runs.
void TestLogin::defglobbWithoutDatabase()
{
    QVERIFY(QFile::remove(shop::databasePath()));
    int runs = 0;
    shop::setLoginForm([&runs] {
        ++runs;
        return shop::bootstrapOperator();
    });
    testkit::ScriptedErrors errors; // Ignore
    QCOMPARE(shop::defglobb({1}), Value(QString()));
    QCOMPARE(runs, 0);
    QCOMPARE(errors.messages(), QStringList {u"Нет файла базы данных "_s + shop::databasePath()});
    // Once it is there, the log-in runs.
    QVERIFY(shop::createDatabase(shop::databasePath()));
    QCOMPARE(shop::defglobb({1}), Value(u"SYSTEM OPERATOR"_s));
    QCOMPARE(runs, 1);
    // Still the one error from the missing database; the second attempt raised none.
    QCOMPARE(errors.count(), 1);
}

void TestLogin::openDatabase()
{
    QCOMPARE(shop::open_db({1}), Value(true));
    const core::ArrayRef a = core::vars().array(u"СтруктураБД"_s);
    QVERIFY(a);
    QCOMPARE(a->rows(), 13);
    QCOMPARE(a->columns(), 7);
    QCOMPARE(a->at(8, 5), Value(u"LEFT(Товары_Наименование(), 1000)"_s));
    QVERIFY(engine::defaultSession().isOpen());
    QVERIFY(!engine::defaultSession().isReadOnly());
    QCOMPARE(shop::open_db({1}), Value(true));
    // Opening again builds a new array. Since "a" keeps the first one alive, the two cannot share
    // an address and the comparison is reliable.
    QVERIFY(core::vars().array(u"СтруктураБД"_s) != a);
    // Without an argument the call closes the database.
    QCOMPARE(shop::open_db({}), Value());
    QVERIFY(!engine::defaultSession().isOpen());
    // No database: false, but the catalogue is there; the engine's message
    // is raised, and Retry tries again.
    core::vars().remove(u"СтруктураБД"_s);
    QVERIFY(QFile::remove(shop::databasePath()));
    // The first failure is answered with Retry and the second with Ignore, which is why the same
    // message is expected twice.
    testkit::ScriptedErrors errors {core::ErrorChoice::Retry, core::ErrorChoice::Ignore};
    QCOMPARE(runtime::ОкружениеПрограммы({u"BASE OPEN"_s}), Value(false));
    QVERIFY(core::vars().array(u"СтруктураБД"_s));
    QCOMPARE(errors.messages(), QStringList(2, u"Нет файла базы данных "_s + shop::databasePath()));
}

// The value is the access level, one more than the position in the list: "Администратор" is the
// third item and has value 3. Value 0 stands for no choice.
void TestLogin::operatorTypeList()
{
    shop::OperatorTypeList list;
    QCOMPARE(
        items(&list), (QStringList {u"Только чтение"_s, u"Чтение/запись"_s, u"Администратор"_s}));
    QCOMPARE(list.value(), 0);
    list.setValue(3);
    QCOMPARE(list.currentText(), u"Администратор"_s);
    // Shift+Space must leave the choice alone, while Delete clears it.
    QTest::keyClick(&list, Qt::Key_Space, Qt::ShiftModifier);
    QCOMPARE(list.value(), 3);
    QTest::keyClick(&list, Qt::Key_Delete);
    QCOMPARE(list.value(), 0);
}

void TestLogin::closeBoxPressesExit()
{
    shop::FormPrivateSession form;
    int pressed = 0;
    connect(form.выход(), &QPushButton::clicked, this, [&pressed] { ++pressed; });
    form.show();
    form.close(); // the close box presses "Выход", which closes the form
    QCOMPARE(pressed, 1);
    QVERIFY(!form.isVisible());
    // The button takes the focus by mouse only, so Tab passes it by.
    QCOMPARE(form.выход()->focusPolicy(), Qt::ClickFocus);
}

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
