// Two copies of the program on one database: this test starts itself a
// second time as the other copy (the peer), which edits a category in its
// own record form and saves when told to.
#include "shop/forms/formwizstd.h"
#include "tests/shop/formfixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>

using namespace Qt::StringLiterals;
using core::Value;
using formtest::member;
using formtest::press;
using formtest::type;
using testkit::ModalAnswerer;

namespace {

// Set in the environment, this variable makes the process the peer; its value is the folder that
// both copies share.
const char kPeer[] = "FORMS_PEER";

// Looks for the file about every 5 ms and runs a local event loop in between, so timers and open
// windows stay alive during the wait. A file that is already there gives true at once; false means
// that more than ms milliseconds went by without it.
bool waitForFile(const QString &path, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(path)) {
        if (t.elapsed() > ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// A file that cannot be opened is passed over without a word; the copy waiting for it then runs
// into its timeout.
void writeFile(const QString &path, const QString &text)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text.toUtf8());
}

// Goes through focus and key events rather than setting the text directly, so the form meets the
// change as a user's edit. The old text is deleted before the new one is typed.
void setName(QWidget *form, const QString &text)
{
    auto *memo = member<QPlainTextEdit>(form, u"НАЗВАНИЕ"_s);
    memo->setFocus();
    memo->selectAll();
    QTest::keyClick(memo, Qt::Key_Delete);
    type(memo, text);
}

// The other copy: edits the category FORMS_KEY to FORMS_TEXT, says "ready",
// waits for "go", saves and writes what became of the save.
int runPeer()
{
    const QString folder = qEnvironmentVariable(kPeer);
    const qint64 key = qEnvironmentVariable("FORMS_KEY").toLongLong();
    const QString text = qEnvironmentVariable("FORMS_TEXT");
    platform::FakeOsScope os;
    QDir::setCurrent(folder);
    testkit::useProgramSettings();
    runtime::Screen screen;
    runtime::Main main(&screen);
    shop::registerDisplayFunctions();
    shop::registerShopForms();
    // Leaves before "ready" is written, so the parent reports "peer not ready".
    if (!shop::open_db({1}).toBool())
        return 2;
    core::vars().set(u"CASHIER_ТИПОПЕРА"_s, 3);
    // The peer works as operator 8 and the parent as 7, which lets the tests tell from ТК_ОПЕР who
    // wrote a row.
    core::vars().set(u"CASHIER_КОДСОТРУДН"_s, 8);
    // Stays as it is if the form never opens and the answer below never runs.
    QString outcome = u"not run"_s;
    ModalAnswerer a(30000);
    // Queued before the form opens, because openRecordForm() returns only after the form has been
    // closed.
    a.then([&](QWidget *w) {
        setName(w, text);
        // Written after typing, so the parent's save falls between this copy's edit and its own
        // save.
        writeFile(folder + u"/ready"_s, u"1"_s);
        if (!waitForFile(folder + u"/go"_s, 20000)) {
            outcome = u"no go"_s;
            // Closes the form unsaved, so that runPeer() can still finish and report.
            press(w, u"cmdExit"_s);
            return;
        }
        // A refusal box is answered after this answer returns.
        QString told;
        QTimer poll;
        poll.setInterval(0);
        // The refusal box blocks the press of cmdAdd below, so a timer running in the box's own
        // event loop has to answer it. It stops itself first and thus clicks once; the box's text
        // is kept as proof of the refusal.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *box = QApplication::activeModalWidget();
            if (auto *m = qobject_cast<QMessageBox *>(box)) {
                poll.stop();
                told = m->text();
                m->button(QMessageBox::Ok)->click();
            }
        });
        poll.start();
        press(w, u"cmdAdd"_s);
        poll.stop();
        // No box was seen during the press, which counts as a successful save.
        if (told.isEmpty()) {
            outcome = u"saved"_s;
            return;
        }
        const QString kept =
            qobject_cast<shop::FormWizStd *>(w)->field(u"НАЗВАНИЕ"_s)->value().toString();
        // The message itself has two lines, so the result splits into five: "refused", message,
        // message, kept name, "open" or "closed". The kept name is therefore at index 3.
        outcome = u"refused\n"_s + told + u'\n' + kept + u'\n'
            + (w->isVisible() ? u"open"_s : u"closed"_s);
        press(w, u"cmdExit"_s);
    });
    shop::openRecordForm(u"Kateg_t"_s, {double(key)});
    writeFile(folder + u"/result"_s, outcome);
    engine::closeAllSessions();
    return 0;
}

} // namespace

class TestTwoInstances : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_f.setUp(3, 7); }
    void cleanup() { m_f.tearDown(); }
    void differentRowsBothLand();
    void sameRowSecondIsRefused();

private:
    QString run(qint64 peerKey, const QString &peerText, qint64 ownKey, const QString &ownText);
    formtest::Fixture m_f;
};

// Lets the peer edit first and save second. Returns the peer's report, or a short text of its own
// that tells which step failed, so a failed comparison names the cause.
QString TestTwoInstances::run(
    qint64 peerKey, const QString &peerText, qint64 ownKey, const QString &ownText)
{
    const QString folder = QDir::currentPath();
    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kPeer), folder);
    env.insert(u"FORMS_KEY"_s, QString::number(peerKey));
    env.insert(u"FORMS_TEXT"_s, peerText);
    peer.setProcessEnvironment(env);
    // Lets the peer's error output show up in this test's own.
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(QCoreApplication::applicationFilePath(), {});
    if (!peer.waitForStarted(10000) || !waitForFile(folder + u"/ready"_s, 20000)) {
        peer.kill();
        peer.waitForFinished();
        return u"peer not ready"_s;
    }
    // This copy saves first, while the peer holds its edits.
    ModalAnswerer a;
    a.then([&](QWidget *w) {
        setName(w, ownText);
        press(w, u"cmdAdd"_s);
    });
    shop::openRecordForm(u"Kateg_t"_s, {double(ownKey)});
    // Given only after the own save has finished; earlier, either copy could be the first to save.
    writeFile(folder + u"/go"_s, u"1"_s);
    if (!peer.waitForFinished(20000)) {
        peer.kill();
        peer.waitForFinished();
        return u"peer hangs"_s;
    }
    // Read after the peer has ended, so the report is complete.
    QFile result(folder + u"/result"_s);
    return result.open(QIODevice::ReadOnly) ? QString::fromUtf8(result.readAll()) : u"none"_s;
}

void TestTwoInstances::differentRowsBothLand()
{
    const qint64 first = m_f.add(u"Категория"_s, {{u"Название"_s, u"Фрукты"_s}});
    const qint64 second = m_f.add(u"Категория"_s, {{u"Название"_s, u"Овощи"_s}});
    QCOMPARE(run(first, u"Цитрусы"_s, second, u"Корнеплоды"_s), u"saved"_s);
    QCOMPARE(m_f.field(u"Категория"_s, first, u"Название"_s), Value(u"Цитрусы"_s));
    QCOMPARE(m_f.field(u"Категория"_s, second, u"Название"_s), Value(u"Корнеплоды"_s));
    // Each row carries the number of the copy that saved it, so neither save touched the other's
    // row.
    QCOMPARE(m_f.field(u"Категория"_s, first, u"ТК_ОПЕР"_s), Value(8));
    QCOMPARE(m_f.field(u"Категория"_s, second, u"ТК_ОПЕР"_s), Value(7));
}

void TestTwoInstances::sameRowSecondIsRefused()
{
    const qint64 key = m_f.add(u"Категория"_s, {{u"Название"_s, u"Фрукты"_s}});
    const QStringList result = run(key, u"Цитрусы"_s, key, u"Ягоды"_s).split(u'\n');
    QCOMPARE(result.value(0), u"refused"_s);
    QCOMPARE(result.value(1),
        u"Запись изменена или удалена другим пользователем, пока Вы её правили."_s);
    QVERIFY(result.value(2).startsWith(u"Ваши изменения не записаны"_s));
    QCOMPARE(result.value(3), u"Цитрусы"_s); // the peer's form keeps its edits
    QCOMPARE(result.value(4), u"open"_s);
    // The parent's text, saved first, stands; the refused save has not overwritten it.
    QCOMPARE(m_f.field(u"Категория"_s, key, u"Название"_s), Value(u"Ягоды"_s));
}

// Written out instead of using QTEST_MAIN because the role must be chosen before any test runs.
// Both roles need the application object, so it comes first.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kPeer))
        return runPeer();
    TestTwoInstances test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_twoinstances.moc"
