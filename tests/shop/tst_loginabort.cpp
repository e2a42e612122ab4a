/*
 * Checks that choosing Abort for an error raised inside the log-in form closes the form and throws
 * through its caller. One employee who may log in is stored first, then a queued timer raises the
 * error while Opera_PWRD waits in the form, and flags record which points were reached. The
 * database and the current folder are set up once for the single test.
 */
#include "shop/login.h"

#include "core/error.h"
#include "engine/cursor.h"
#include "engine/session.h"
#include "runtime/guard.h"
#include "runtime/main_cls.h"
#include "runtime/screen.h"
#include "shop/database.h"
#include "shop/display.h"
#include "tests/support/testkit.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

// The log-in form runs its loop through runtime::execModal like every modal
// dialog: an Abort chosen for an error inside it closes the form and unwinds
// its caller instead of leaving the form open over aborted code.
class TestLoginAbort : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void abortInsideLogInUnwinds();

private:
    QTemporaryDir m_dir;
    QString m_cwd;
};

void TestLoginAbort::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    m_cwd = QDir::currentPath();
    shop::registerDisplayFunctions();
    QDir root(m_dir.path());
    QVERIFY(root.mkpath(u"DATA"_s));
    QVERIFY(shop::createDatabase(root.filePath(shop::kDatabaseFile)));
    QDir::setCurrent(root.path());
    engine::Session s(u"fill"_s);
    QVERIFY(s.open(shop::databasePath(), engine::OpenMode::Shared));
    engine::Cursor *c = s.use(u"Сотрудники"_s);
    QVERIFY(c);
    // Without an employee of a type above 0 the log-in would hand out the built-in operator and
    // open no form to abort.
    c->appendBlank();
    c->setValue(u"ФИО"_s, u"Иванов Иван Иванович"_s);
    c->setValue(u"ТипОпера"_s, 2);
    c->setValue(u"Пароль"_s, shop::passwordSignature(QString()));
    QVERIFY(c->save().ok);
}

void TestLoginAbort::cleanupTestCase()
{
    engine::closeAllSessions();
    QDir::setCurrent(m_cwd);
}

void TestLoginAbort::abortInsideLogInUnwinds()
{
    runtime::Screen screen;
    runtime::Main main(&screen);
    testkit::ScriptedErrors errors {core::ErrorChoice::Abort};
    testkit::ModalAnswerer watchdog(5000);
    QPointer<QWidget> form;
    bool logInForm = false;
    bool pastRaise = false;
    bool returned = false;
    bool aborted = false;
    // Queued before Opera_PWRD is called, so it fires from the form's own event loop, when the
    // form is the active modal widget.
    QTimer::singleShot(0, this, [&] {
        form = QApplication::activeModalWidget();
        logInForm = qobject_cast<shop::Password *>(form.data()) != nullptr;
        core::fail(u"Ошибка в форме входа"_s);
        pastRaise = true;
    });
    try {
        shop::Opera_PWRD();
        returned = true;
    } catch (const core::AbortError &) {
        aborted = true;
    }
    QVERIFY(!watchdog.timedOut());
    QVERIFY(logInForm);
    QVERIFY(form.isNull()); // closed, and gone with the unwound caller
    // The raise must not return here: pastRaise stays false because the abort leaves the lambda at
    // core::fail.
    QVERIFY(!pastRaise);
    QVERIFY(aborted);
    QVERIFY(!returned);
    QCOMPARE(errors.messages(), QStringList {u"Ошибка в форме входа"_s});
    // The abort must be used up once caught, or it would reach into code that runs later.
    QVERIFY(!core::isAbortPending());
}

int main(int argc, char **argv)
{
    // QTEST_MAIN would create a plain QApplication; this test needs the runtime's own application
    // class, hence the written-out main.
    runtime::Application app(argc, argv);
    TestLoginAbort t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_loginabort.moc"
