/*
 * Runs the shop program once from a folder that refuses writes and checks that reading still
 * works. A writable temporary folder is first filled with a database, one employee, one product
 * and a report layout, and only then locked. Under the lock the test logs in, opens the database,
 * queries it and previews a report; these steps share global variables and one default session, so
 * their order matters. The last step tries to change a product and expects a refusal that names
 * the database folder.
 */
#include "shop/database.h"
#include "shop/defglobb.h"
#include "shop/display.h"
#include "shop/login.h"
#include "shop/starterl.h"

#include "core/notice.h"
#include "core/vars.h"
#include "engine/cursor.h"
#include "engine/query.h"
#include "engine/session.h"
#include "office/report.h"
#include "runtime/dispatcher.h"
#include "runtime/main_cls.h"
#include "runtime/screen.h"
#include "services/notice.h"
#include "tests/support/readonlyfolder.h"
#include "tests/support/testkit.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using core::Value;

// The program folder on read-only media (or for a user without rights):
// the log-in, browsing, queries and reports work, a write says why it is
// refused.
class TestReadOnlyRoot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void logInAndWork();

private:
    QString m_cwd;
};

void TestReadOnlyRoot::initTestCase()
{
    // Test mode moves the standard settings and data paths to separate places, so a run does not
    // touch the user's own files.
    QStandardPaths::setTestModeEnabled(true);
    m_cwd = QDir::currentPath();
    shop::registerDisplayFunctions();
    shop::setRefusalWait(0);
}

void TestReadOnlyRoot::cleanupTestCase() { QDir::setCurrent(m_cwd); }

void TestReadOnlyRoot::logInAndWork()
{
    QTemporaryDir dir;
    // Each hex digit is one set of rights: owner, user, group, others. 7755 leaves the first two
    // everything and the rest reading and entering.
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755));
    QDir root(dir.path());
    QVERIFY(root.mkpath(u"DATA"_s));
    QFile config(root.filePath(u"CONFIG.ZTN"_s));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.close();
    const QString db = root.filePath(shop::kDatabaseFile);
    QVERIFY(shop::createDatabase(db));
    {
        // The session must end with this block, because the lock file is removed right after it,
        // before the folder is locked.
        engine::Session s(u"fill"_s);
        QVERIFY(s.open(db, engine::OpenMode::Shared));
        engine::Cursor *c = s.use(u"Сотрудники"_s);
        c->appendBlank();
        c->setValue(u"ФИО"_s, u"Иванов Иван Иванович"_s);
        c->setValue(u"ТипОпера"_s, 2);
        c->setValue(u"Пароль"_s, shop::passwordSignature(u"пароль"_s));
        engine::Cursor *g = s.use(u"Товары"_s);
        g->appendBlank();
        g->setValue(u"Название"_s, u"Чай"_s);
    }
    QFile::remove(db + u".lck"_s);
    QFile layout(root.filePath(u"Товары.rpt"_s));
    QVERIFY(layout.open(QIODevice::WriteOnly));
    // The quoted 'Товар' is the column's heading text, the bare Название a field read from the
    // row.
    layout.write(u"[Колонка]\nЗаголовок = 'Товар'\nЗначение = Название\n"_s.toUtf8());
    layout.close();

    QDir::setCurrent(root.path());
    runtime::setStartFolder(root.path());
    auto screen = std::make_unique<runtime::Screen>();
    auto main = std::make_unique<runtime::Main>(screen.get());
    runtime::setAnswerProcedure(shop::starterl);
    core::vars().set(u"progmode"_s, 1);
    core::vars().set(u"waytobat"_s, QString());
    // Temporary files need a place outside the program folder, which will soon refuse them.
    core::vars().set(u"waytotemp"_s, QDir::tempPath() + u'/');
    {
        testkit::ReadOnlyFolder ro({root.filePath(u"DATA"_s), root.path()});
        QVERIFY(ro.holds());
        testkit::ModalAnswerer answers(5000);
        // The answer is queued first because the log-in is modal: defglobb does not return until
        // the form closes.
        answers.then([](QWidget *modal) {
            auto *form = qobject_cast<shop::Password *>(modal);
            QVERIFY(form);
            for (QChar ch : u"пароль"_s)
                QTest::sendKeyEvent(QTest::Click, form->passwordBox(), Qt::Key_unknown, QString(ch),
                    Qt::NoModifier);
            form->okButton()->click();
        });
        QCOMPARE(shop::defglobb({1}), Value(u"Иванов Иван Иванович"_s));
        QVERIFY(!answers.timedOut());

        QCOMPARE(shop::open_db({1}), Value(true));
        engine::Session &work = engine::defaultSession();
        QVERIFY(work.isReadOnly());
        engine::Cursor *goods = work.use(u"Товары"_s);
        QVERIFY(goods);
        goods->goTop();
        QCOMPARE(goods->value(u"Название"_s).toString().trimmed(), u"Чай"_s);
        // The literal is only the first letter, yet one row is expected: = matches by prefix here,
        // so 'Чай' = 'Ч' holds.
        const engine::RunResult r = engine::runStatement(
            work, u"SELECT Название FROM Товары WHERE Название = 'Ч' INTO CURSOR Отчет"_s);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.rows, 1);
        // A report previews the rows.
        QVERIFY(work.select(u"Товары"_s));
        testkit::ModalAnswerer preview(5000);
        preview.then([](QWidget *w) { w->close(); });
        const office::ReportOutcome report = office::RPT(u"Товары"_s);
        QVERIFY(!preview.timedOut());
        QVERIFY2(report.ok, qPrintable(report.error));
        QVERIFY(report.previewed);
        QCOMPARE(report.rows, 1);
        QVERIFY(!goods->setValue(u"Название"_s, u"Кофе"_s));
        QCOMPARE(goods->errorText(),
            u"Запись невозможна: папка базы данных недоступна для записи ("_s
                + root.filePath(u"DATA"_s) + u')');
        shop::open_db({});
    }
    engine::closeAllSessions();
    // Main was built on the screen, so it is destroyed first.
    main.reset();
    screen.reset();
    runtime::setAnswerProcedure({});
    core::vars().clear();
    services::clearNotice();
    // Leaves the temporary folder before dir removes it at the end of the function.
    QDir::setCurrent(m_cwd);
}

QTEST_MAIN(TestReadOnlyRoot)
#include "tst_readonlyroot.moc"
