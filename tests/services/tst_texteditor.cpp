/*
 * Runs the text editor window against real files in a temporary directory and compares the bytes
 * on disk before and after. A test builds a window on a path, calls load(), edits through
 * editor(), calls save() and reads the file back, while the last test goes through MODIFYFILE,
 * which does all this behind one blocking call. Message boxes are modal, so their answers are
 * queued on a ModalAnswerer before the call that opens them.
 */
#include "services/texteditor.h"

#include "platform/codepages.h"
#include "platform/fakeos.h"
#include "tests/support/testkit.h"

#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;
using testkit::ModalAnswerer;

namespace {

QByteArray readAll(const QString &path)
{
    // A file that cannot be opened reads as empty; the callers compare with non-empty bytes, so a
    // missing file still fails the test.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A failed QVERIFY returns from this helper only: the test is marked failed but its next lines
    // still run.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestTextEditor : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each data row too, so no row sees the fake system
    // of another.
    void init() { m_os = std::make_unique<platform::FakeOsScope>(); }
    void cleanup() { m_os.reset(); }
    void readsAndWritesItsCodePage_data();
    void readsAndWritesItsCodePage();
    void refusesWhatTheCodePageCannotHold();
    void readOnlyAndWrap();
    void missingFile();
    void closingAsksAboutChanges();

private:
    std::unique_ptr<platform::FakeOsScope> m_os;
    // Shared by all the tests of the run, so each test needs file names of its own.
    QTemporaryDir m_dir;
};

void TestTextEditor::readsAndWritesItsCodePage_data()
{
    QTest::addColumn<int>("codePage");
    QTest::newRow("866") << 866;
    QTest::newRow("1251") << 1251;
    QTest::newRow("KOI8-R") << 20866;
    QTest::newRow("UTF-8") << services::kUtf8CodePage;
}

void TestTextEditor::readsAndWritesItsCodePage()
{
    QFETCH(int, codePage);
    // The code page in the name keeps the rows apart: t866.txt, t1251.txt and so on.
    const QString path = m_dir.filePath(u"t%1.txt"_s.arg(codePage));
    write(path, services::encodeText(u"Привет\r\nмир"_s, codePage));
    services::TextEditOptions options;
    options.codePage = codePage;
    services::TextEditorWindow w(path, options);
    QVERIFY(w.load());
    // The editor gives its line breaks as a bare \n, so save() has to bring \r\n back by itself.
    QCOMPARE(w.editor()->toPlainText(), u"Привет\nмир"_s);
    QVERIFY(!w.isModified());
    w.editor()->appendPlainText(u"ещё"_s);
    QVERIFY(w.isModified());
    QVERIFY(w.save());
    // Written back in its code page, with its own line ends.
    QCOMPARE(readAll(path), services::encodeText(u"Привет\r\nмир\r\nещё"_s, codePage));
    QVERIFY(!w.isModified());
}

void TestTextEditor::refusesWhatTheCodePageCannotHold()
{
    const QString path = m_dir.filePath(u"dos.txt"_s);
    write(path, platform::encode(u"строка\n"_s, 866));
    services::TextEditOptions options;
    options.codePage = 866;
    services::TextEditorWindow w(path, options);
    QVERIFY(w.load());
    w.editor()->appendPlainText(u"日本"_s);
    ModalAnswerer a;
    // Queued before save(), which does not return until the box is answered; pending() at 0 then
    // proves that the box came up.
    a.then(
        [](QWidget *box) { qobject_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click(); });
    QVERIFY(!w.save());
    QCOMPARE(a.pending(), 0);
    QVERIFY(w.errorText().startsWith(u"Знак «日» нельзя записать в кодовой странице 866."_s));
    // A refused save must leave the old bytes alone, and the window stays modified so that the
    // edit still counts as unsaved.
    QCOMPARE(readAll(path), platform::encode(u"строка\n"_s, 866));
    QVERIFY(w.isModified());
    // Code page 866 has Ё and ж but no euro sign, so that sign is returned; 1251 holds all of the
    // text, which gives a null QChar.
    QCOMPARE(services::unwritableChar(u"Ёж €"_s, 866), QChar(u'€'));
    QCOMPARE(services::unwritableChar(u"Ёж €"_s, 1251), QChar());
}

void TestTextEditor::readOnlyAndWrap()
{
    const QString path = m_dir.filePath(u"ro.txt"_s);
    write(path, "abc");
    services::TextEditOptions options;
    options.readOnly = true;
    options.wordWrap = false;
    options.title = u"Пример"_s;
    services::TextEditorWindow w(path, options);
    QVERIFY(w.load());
    QVERIFY(w.editor()->isReadOnly());
    QCOMPARE(w.editor()->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(w.windowTitle(), u"Пример"_s);
    QVERIFY(!w.save());
    QCOMPARE(readAll(path), QByteArray("abc"));
}

void TestTextEditor::missingFile()
{
    const QString path = m_dir.filePath(u"new.txt"_s);
    services::TextEditOptions options;
    options.readOnly = true;
    services::TextEditorWindow ro(path, options);
    QVERIFY(!ro.load());
    QVERIFY(ro.errorText().startsWith(u"Не удалось открыть файл "_s));
    // An editable window starts a new file.
    options.readOnly = false;
    services::TextEditorWindow w(path, options);
    QVERIFY(w.load());
    w.editor()->setPlainText(u"новый"_s);
    QVERIFY(w.save());
    // No code page was set in the options, so this also pins 1251 as the default.
    QCOMPARE(readAll(path), platform::encode(u"новый"_s, 1251));
}

void TestTextEditor::closingAsksAboutChanges()
{
    const QString path = m_dir.filePath(u"ask.txt"_s);
    write(path, "one");
    ModalAnswerer a;
    QString question;
    // The first action receives the editor window, the second the question that closing it raises.
    a.then([&](QWidget *w) {
        auto *ed = w->findChild<QPlainTextEdit *>(u"Edit1"_s);
        ed->appendPlainText(u"two"_s);
        // Closed after this answer, so the next one takes the question.
        QTimer::singleShot(0, w, [w] { w->close(); });
    });
    a.then([&](QWidget *box) {
        auto *m = qobject_cast<QMessageBox *>(box);
        question = m->text();
        for (QAbstractButton *b : m->buttons()) {
            if (b->text() == u"Сохранить"_s)
                b->click();
        }
    });
    QVERIFY(services::MODIFYFILE(path));
    QCOMPARE(a.pending(), 0);
    QCOMPARE(question, u"Сохранить изменения в файле ask.txt?"_s);
    // The file had no line break to copy, so the added one is a lone \n.
    QCOMPARE(readAll(path), QByteArray("one\ntwo"));
}

QTEST_MAIN(TestTextEditor)
#include "tst_texteditor.moc"
