/*
 * Checks the question asked before a file is written over: true means write, false means skip and
 * null means stop the whole run. Each test queues its answers in a ModalAnswerer in the order the
 * dialogs will come, calls prompt and compares the result, the texts and the number of dialogs
 * seen. The arguments are told apart by what they are and not by position: file name, heading,
 * batch key or the flag to delete. "All" choices are remembered per key in the object store, so
 * init clears that memory and makes a fresh folder.
 */
#include "services/replaceprompt.h"

#include "core/array.h"
#include "core/periods.h"
#include "platform/fakeos.h"
#include "runtime/main_cls.h"
#include "runtime/objstore.h"
#include "runtime/screen.h"
#include "services/autoform.h"
#include "tests/support/testkit.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;
using testkit::ModalAnswerer;

namespace {

// Chooses option n of the choice form (0: "Возврат") and notes its message
// and option captions.
ModalAnswerer::Action choose(int n, QString *message = nullptr, QStringList *options = nullptr)
{
    // Copies the pointers, not the strings, so the caller's variables must live until the dialog
    // has been answered.
    return [=](QWidget *w) {
        auto *form = qobject_cast<services::AutoForm *>(w);
        QVERIFY(form);
        if (message)
            *message = form->message();
        if (options) {
            for (int i = 1; i <= 4; ++i) {
                // Captions are appended and the list is not cleared, so a test should pass an
                // empty one.
                if (auto *r = w->findChild<QRadioButton *>(u"Option%1"_s.arg(i)))
                    *options << r->text();
            }
        }
        // Real clicks run the form's own handlers; for 0 no option is touched and Command2 leaves
        // the form.
        if (n > 0)
            QTest::mouseClick(w->findChild<QRadioButton *>(u"Option%1"_s.arg(n)), Qt::LeftButton);
        QTest::mouseClick(
            w->findChild<QPushButton *>(n > 0 ? u"Command1"_s : u"Command2"_s), Qt::LeftButton);
    };
}

ModalAnswerer::Action answer(bool yes, QString *text = nullptr)
{
    return [=](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        // A failed check leaves just this lambda: the test is marked failed, but the box is not
        // clicked.
        QVERIFY(box);
        if (text)
            *text = box->text();
        box->button(yes ? QMessageBox::Ok : QMessageBox::Cancel)->click();
    };
}

} // namespace

class TestReplacePrompt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void noArgument();
    void nothingToAsk();
    void buttons_data();
    void buttons();
    void rememberedPerBatch();
    void keysApart();
    void cancelAsksToStop();
    void fileLine();
    void withoutFile();
    void deleteFirst();
    void missingFolder();

private:
    Value prompt(const Args &args) { return services::D_D_вариант_замены_файла(args); }
    QString existing(const QString &name);
    platform::FakeOsScope m_os; // the signals make no sound and take no time
    // Made in initTestCase and deleted in cleanupTestCase; the tests share it.
    runtime::Screen *m_screen = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestReplacePrompt::initTestCase()
{
    m_screen = new runtime::Screen;
    m_screen->resize(800, 600);
    m_screen->show();
    new runtime::Main(m_screen);
}

void TestReplacePrompt::cleanupTestCase() { delete m_screen; }

void TestReplacePrompt::init()
{
    // Drops the remembered choices. Without it the "skip all" row would still answer for key 0 in
    // the "replace all" row, and no dialog would come.
    runtime::oEXIST({u"D_D_вариант_замены_файла"_s, 0});
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The prompt has a question to ask only if the file is there. The destructor of f closes it on
// return, so the byte is on disk before the prompt looks.
QString TestReplacePrompt::existing(const QString &name)
{
    const QString path = m_dir->filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
    return path;
}

void TestReplacePrompt::noArgument()
{
    testkit::ScriptedErrors errors;
    // A call without arguments reports an error yet still lets the caller write.
    QCOMPARE(prompt({}), Value(true));
    QCOMPARE(errors.messages(), QStringList {u"Пока не сделано"_s});
}

void TestReplacePrompt::nothingToAsk()
{
    // No answer is queued, as none of these calls may open a dialog: a file that does not exist,
    // an empty name and a key alone.
    ModalAnswerer answerer(3000);
    QCOMPARE(prompt({m_dir->filePath(u"new.txt"_s)}), Value(true));
    QCOMPARE(prompt({QString()}), Value(true));
    QCOMPARE(prompt({7}), Value(true)); // a new batch
    QVERIFY(answerer.seenTitles().isEmpty());
    // The memory lives in the object store.
    const Value memory = runtime::oEXIST({u"D_D_ВАРИАНТ_ЗАМЕНЫ_ФАЙЛА"_s});
    QVERIFY(memory.isObject());
    const core::ArrayRef flags = memory.toPlain()->get(u"Флаги"_s).toArray();
    // Column 1 holds the keys: row 1 is key 0, used by calls without a key, and row 2 is key 7
    // from the call above.
    QCOMPARE(flags->rows(), 2);
    QCOMPARE(flags->at(1, 1), Value(0));
    QCOMPARE(flags->at(2, 1), Value(7.0));
}

void TestReplacePrompt::buttons_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<Value>("result");
    // Whether the same question comes back on a second call for the same file.
    QTest::addColumn<bool>("askedAgain");

    QTest::newRow("skip") << 1 << Value(false) << true;
    QTest::newRow("replace") << 2 << Value(true) << true;
    QTest::newRow("skip all") << 3 << Value(false) << false;
    QTest::newRow("replace all") << 4 << Value(true) << false;
}

void TestReplacePrompt::buttons()
{
    QFETCH(int, option);
    QFETCH(Value, result);
    QFETCH(bool, askedAgain);
    const QString file = existing(u"out.txt"_s);
    ModalAnswerer answerer(5000);
    answerer.then(choose(option));
    QCOMPARE(prompt({file}), result);
    // After an "all" option nothing is queued, because the second call must answer from memory.
    if (askedAgain)
        answerer.then(choose(option));
    QCOMPARE(prompt({file}), result);
    // Each queued answer was used, so no expected dialog was left out.
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seenTitles().size(), askedAgain ? 2 : 1);
}

void TestReplacePrompt::rememberedPerBatch()
{
    const QString file = existing(u"out.txt"_s);
    ModalAnswerer answerer(5000);
    answerer.then(choose(4));
    QCOMPARE(prompt({file, 5}), Value(true));
    QCOMPARE(prompt({file, 5}), Value(true));
    QCOMPARE(answerer.seenTitles().size(), 1);
    // A key without a file forgets the choice for that key, so the next call asks again.
    QCOMPARE(prompt({5}), Value(true)); // the batch begins again
    answerer.then(choose(1));
    // Key and file are swapped compared with the calls above, and the key is still recognised.
    QCOMPARE(prompt({5, file}), Value(false));
    QCOMPARE(answerer.seenTitles().size(), 2);
}

void TestReplacePrompt::keysApart()
{
    const QString file = existing(u"out.txt"_s);
    auto report = core::FwObject::create();
    report->set(u"Name"_s, u"Отчет"_s);
    auto same = core::FwObject::create();
    // Differs from the first name in case and outer spaces, neither of which counts in an object's
    // key.
    same->set(u"Name"_s, u" отчет "_s);
    ModalAnswerer answerer(5000);
    answerer.then(choose(3));
    QCOMPARE(prompt({report, file}), Value(false));
    QCOMPARE(prompt({file, same}), Value(false)); // the same key: no question
    answerer.then(choose(2));
    // The "skip all" given for the report does not reach calls without a key.
    QCOMPARE(prompt({file}), Value(true)); // key 0 has its own memory
    QCOMPARE(answerer.seenTitles().size(), 2);
}

void TestReplacePrompt::cancelAsksToStop()
{
    const QString file = existing(u"out.txt"_s);
    ModalAnswerer answerer(5000);
    QString stopText;
    answerer.then(choose(0));
    // Cancel here means do not stop, so the choice form comes up a second time and needs a third
    // answer.
    answerer.then(answer(false, &stopText));
    answerer.then(choose(2));
    QCOMPARE(prompt({file, u"Отчёты за месяц"_s}), Value(true));
    QCOMPARE(stopText, u"Отчёты за месяц\nПрервать изготовление файлов ?"_s);
    answerer.then(choose(0));
    answerer.then(answer(true));
    // Null, unlike the false of a skipped file, tells the caller to end the run.
    QVERIFY(prompt({file}).isNull());
    QCOMPARE(answerer.pending(), 0);
}

void TestReplacePrompt::fileLine()
{
    const QString shortName = existing(u"out.txt"_s);
    const QString longName = existing(u"очень_длинное_имя.txt"_s);
    const QDateTime old(QDate(2020, 5, 4), QTime(8, 0, 0));
    QFile f(longName);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Qt sets a file time on an open file only, hence the open before and the close after.
    QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
    f.close();
    // Taken from the file and not from the clock, so the seconds in the message match exactly.
    const QDateTime now = QFileInfo(shortName).lastModified();

    ModalAnswerer answerer(5000);
    QString message;
    QStringList options;
    answerer.then(choose(1, &message, &options));
    prompt({shortName, u"Заголовок"_s});
    // The extension is dropped. A file made today is shown with its time; the older one below is
    // shown with its date, and its long name stands on a line of its own.
    QCOMPARE(message,
        u"Заголовок\rФайл  out уже изготовлен сегодня в "_s + now.time().toString(u"hh:mm:ss"_s)
            + u"\rВыберите вариант продолжения операции\r"_s);
    QCOMPARE(options,
        (QStringList {u"Пропустить"_s, u"Заменить"_s, u"Пропускать все уже изготовленные файлы"_s,
            u"Заменить этот и все последующие файлы"_s}));
    answerer.then(choose(1, &message));
    prompt({longName});
    QCOMPARE(message,
        u"очень_длинное_имя\r(файл уже изготовлен "_s + core::DTOCday(old.date())
            + u")\rВыберите вариант продолжения операции\r"_s);
}

void TestReplacePrompt::withoutFile()
{
    ModalAnswerer answerer(5000);
    QString message;
    QStringList options;
    answerer.then(choose(4, &message, &options));
    // An asterisk stands for no particular file: the question comes anyway, without the file line
    // and with shorter captions.
    QCOMPARE(prompt({u"*"_s}), Value(true));
    QCOMPARE(message, u"Выберите вариант продолжения операции\r"_s);
    QCOMPARE(options.mid(2),
        (QStringList {u"Пропускать все не заменяя"_s, u"Заменить этот и все последующие"_s}));
    // The "all" choice is remembered for this form too, so one dialog serves both calls.
    QCOMPARE(prompt({u"*"_s}), Value(true));
    QCOMPARE(answerer.seenTitles().size(), 1);
}

void TestReplacePrompt::deleteFirst()
{
    const QString file = existing(u"out.txt"_s);
    ModalAnswerer answerer(5000);
    answerer.then(choose(1));
    // The flag true asks for the old file to be deleted, but that happens only once replacing is
    // chosen.
    QCOMPARE(prompt({file, true}), Value(false));
    QVERIFY(QFile::exists(file)); // skipped: kept
    answerer.then(choose(2));
    QCOMPARE(prompt({true, file}), Value(true));
    QVERIFY(!QFile::exists(file));
}

void TestReplacePrompt::missingFolder()
{
    const QString file = m_dir->filePath(u"a/b/out.txt"_s);
    ModalAnswerer answerer(5000);
    QString text;
    answerer.then(answer(false, &text));
    QVERIFY(prompt({file}).isNull());
    QCOMPARE(text, u"Создать директорий для файлов ?\n"_s + m_dir->filePath(u"a/b"_s));
    // After a refusal not even the upper folder a may be left behind.
    QVERIFY(!QDir(m_dir->filePath(u"a"_s)).exists());
    answerer.then(answer(true));
    // Both folder levels are made in one go, and no replace question follows because the file does
    // not exist yet.
    QCOMPARE(prompt({file}), Value(true));
    QVERIFY(QDir(m_dir->filePath(u"a/b"_s)).exists());
}

QTEST_MAIN(TestReplacePrompt)
#include "tst_replaceprompt.moc"
