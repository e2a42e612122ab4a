/*
 * Covers office::Ext_to_ShellExecute and its helpers, which parse the option words and tell a
 * file's type by extension and by content. Given a file alone the opener returns the type word;
 * given a title as well, even an empty one, it also opens the file through the desktop, a form, a
 * window or the printer. init() makes a new folder, fake OS and recording hooks for each test and
 * data row, and cleanup() undoes them. Modal windows hold the call up, so AnswerAll or
 * testkit::ModalAnswerer has to be in place before it.
 */
#include "office/opener.h"

#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/session.h"
#include "office/externaldoc.h"
#include "platform/codepages.h"
#include "platform/fakeos.h"
#include "services/browsewindow.h"
#include "services/notice.h"
#include "services/talkwindow.h"
#include "services/texteditor.h"
#include "tests/support/onetable.h"
#include "tests/support/settings.h"
#include "tests/support/testkit.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;
using office::OpenerOptions;

namespace {

// Makes file heads out of byte values, zeros and values above 127 included; 208 becomes the byte
// 0xD0. The length comes from the list, so a zero doesn't end the data.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int x : list)
        b.append(char(x));
    return b;
}

// These two give the same Russian text different bytes, in code page 866 or 1251, which is what
// the content check has to tell apart.
QByteArray dos(const QString &text) { return platform::encode(text, 866); }
QByteArray win(const QString &text) { return platform::encode(text, 1251); }

// Answers every modal window as it comes: message boxes are cancelled (or
// confirmed), service windows and dialogs closed; what they said is kept.
class AnswerAll : public QObject
{
public:
    // A timer with interval 0 fires whenever the event loop is idle, also inside the nested loop
    // of a modal window. That is how a window gets its answer while the call under test is still
    // waiting in it.
    explicit AnswerAll(bool confirm = false)
        : m_confirm(confirm)
    {
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // A notice that waits is ended by a key.
            if (!services::currentNotice().isEmpty()) {
                // The key goes to a widget of this object that is never shown, not to the modal
                // window, so the space can't press a button there.
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, u" "_s);
                QApplication::sendEvent(&m_keys, &key);
            }
            QWidget *w = QApplication::activeModalWidget();
            if (!w || !w->isVisible())
                return;
            // Title and text are taken before the answer, since the click may be what ends the
            // window.
            seen << w->windowTitle();
            // A message box is a QDialog too, so it has to be recognised first; in the branch
            // below it would be rejected without its text being kept.
            if (auto *box = qobject_cast<QMessageBox *>(w)) {
                texts << box->text();
                // A box without the wanted button is answered with Ok, so a plain message that
                // offers no Cancel doesn't stay open.
                QAbstractButton *b = box->button(m_confirm ? QMessageBox::Ok : QMessageBox::Cancel);
                if (!b)
                    b = box->button(QMessageBox::Ok);
                b->click();
            } else if (auto *d = qobject_cast<QDialog *>(w)) {
                d->reject();
            } else {
                w->close();
            }
        });
        m_timer.start();
    }
    // Titles of the windows answered, in order; texts holds the wording of the message boxes
    // alone.
    QStringList seen;
    QStringList texts;

private:
    bool m_confirm;
    QTimer m_timer;
    QWidget m_keys;
};

} // namespace

class TestOpener : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<platform::FakeOsScope> m_os;
    QStringList m_shown; // what the desktop was asked to open
    QStringList m_viewed; // what the text viewer form was given

    QString at(const QString &n) const { return QDir(m_dir->path()).filePath(n); }
    // Returns the full path, so a call can be nested in the arguments of the opener. A file that
    // can't be written ends the run through qFatal, as QVERIFY returns without a value and doesn't
    // fit a function that gives one.
    QString write(const QString &name, const QByteArray &content)
    {
        QFile f(at(name));
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(name));
        f.write(content);
        return at(name);
    }
    platform::FakeOs &os() { return **m_os; }

private slots:
    void initTestCase()
    {
        testkit::useProgramSettings();
        office::registerFileOpener();
    }
    // The folder is new for each test and each data row, so files of the same name never meet.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_os = std::make_unique<platform::FakeOsScope>();
        os().printerList = {u"HP"_s};
        os().defaultName = u"HP"_s;
        m_shown.clear();
        m_viewed.clear();
        office::setDocumentOpener([this](const QString &path) {
            m_shown << path;
            return true;
        });
        // Stands in for the text viewer and keeps its first two arguments, the file and the title,
        // as "path|title".
        services::registerForm(u"printfil"_s, [this](const Args &a) -> std::optional<Value> {
            m_viewed << a.value(0).toString() + u'|' + a.value(1).toString();
            return std::nullopt;
        });
        // The document side never starts the converter here.
        office::setConverterProgram(at(u"no-converter"_s));
    }
    // Sessions are closed before the folder that holds their table files is removed.
    void cleanup()
    {
        office::setDocumentOpener({});
        office::setConverterProgram({});
        engine::closeAllSessions();
        m_os.reset();
        m_dir.reset();
    }

    // Each row gives an option text and whether it is accepted. Refused rows name the word at
    // fault, accepted ones the resulting bits, code page and window place. A code page of -1 means
    // that no word set one.
    void options_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("bad");
        QTest::addColumn<unsigned>("bits");
        QTest::addColumn<double>("codePage");
        QTest::addColumn<QString>("geometry"); // rows,columns,top,left ("-" for none)
        const unsigned W = OpenerOptions::Write;
        QTest::newRow("none") << QString() << true << QString() << 0u << -1.0 << u"-,-,-,-"_s;
        // Two commas in a row make an empty word, which is refused, so the reported word is empty
        // as well.
        QTest::newRow("empty word between commas")
            << u"Write,,Copy"_s << false << QString() << 0u << -1.0 << u"-,-,-,-"_s;
        QTest::newRow("write and koi8-r")
            << u"write; koi8-r"_s << true << QString() << W << 8.2 << u"-,-,-,-"_s;
        // Commas, semicolons, CR and LF all part words, and the blank inside "No Wrap" doesn't.
        // The seven words together give 127, the seven low bits.
        QTest::newRow("every bit") << u"Writable\r\nCopy\rТекст,Алиас;Change, No Wrap,ModifyFile"_s
                                   << true << QString() << 127u << -1.0 << u"-,-,-,-"_s;
        QTest::newRow("command is no wrap")
            << u"ModifyCommand"_s << true << QString() << unsigned(OpenerOptions::NoWrap) << -1.0
            << u"-,-,-,-"_s;
        // Each of the three words names a code page; 1252 comes last and is kept. None of them
        // sets a bit.
        QTest::newRow("code pages, last wins")
            << u"DOS,WIN,1252"_s << true << QString() << 0u << 1252.0 << u"-,-,-,-"_s;
        QTest::newRow("current and auto")
            << u"CPCURRENT"_s << true << QString() << 0u << 1251.0 << u"-,-,-,-"_s;
        QTest::newRow("utf8") << u"UTF-8"_s << true << QString() << 0u << 8.1 << u"-,-,-,-"_s;
        QTest::newRow("koi8") << u"KOI8"_s << true << QString() << 0u << 8.3 << u"-,-,-,-"_s;
        // The first number is the rows and the second the columns, so 30x100 gives 30 and 100 and
        // leaves top and left unset.
        QTest::newRow("size") << u"SIZE=30x100"_s << true << QString() << 0u << -1.0
                              << u"30,100,-,-"_s;
        QTest::newRow("top and left")
            << u"Top=5x10"_s << true << QString() << 0u << -1.0 << u"-,-,5,10"_s;
        QTest::newRow("left alone sets the top")
            << u"Left=10"_s << true << QString() << 0u << -1.0 << u"-,-,10,-"_s;
        // A zero counts as not given, so SIZE=0*20 sets the columns only; * parts the numbers just
        // as x does. Center changes neither the bits nor the numbers.
        QTest::newRow("center") << u"Center, SIZE=0*20"_s << true << QString() << 0u << -1.0
                                << u"-,20,-,-"_s;
        // Blanks are dropped and letters made capital before a word is looked up, so "bo gus" is
        // reported as BOGUS.
        QTest::newRow("unknown word")
            << u"Write, bo gus"_s << false << u"BOGUS"_s << W << -1.0 << u"-,-,-,-"_s;
    }
    void options()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QString, bad);
        QFETCH(unsigned, bits);
        QFETCH(double, codePage);
        QFETCH(QString, geometry);
        OpenerOptions o;
        // Starts with a value that no row expects, so an empty refused word can be told from one
        // that was never set.
        QString refused = u"unset"_s;
        QCOMPARE(office::parseOpenerOptions(text, &o, &refused), accepted);
        // After a refusal the options aren't compared, so the bits and the other columns of those
        // rows have no effect.
        if (!accepted) {
            QCOMPARE(refused, bad);
            return;
        }
        QCOMPARE(o.bits, bits);
        QCOMPARE(o.codePage, codePage);
        const auto n = [](const std::optional<int> &v) { return v ? QString::number(*v) : u"-"_s; };
        QCOMPARE(QStringList({n(o.rows), n(o.columns), n(o.top), n(o.left)}).join(u','), geometry);
    }

    // An unknown word and a number in place of the words both give an empty type, and the viewer
    // isn't reached. The number 5 is 1 + 4, two bits, and its message lists two names to use
    // instead.
    void refusedOptionsGoToTheErrorHandler()
    {
        const QString f = write(u"a.txt"_s, "abc");
        testkit::ScriptedErrors errors;
        QCOMPARE(office::Ext_to_ShellExecute({f, QString(), u"Write,,Copy"_s}), Value(QString()));
        QCOMPARE(office::Ext_to_ShellExecute({f, QString(), 5}), Value(QString()));
        QCOMPARE(errors.messages(),
            (QStringList {u"Неверный параметр "_s,
                u"Устаревший вызов 5: bitОткрытьДляЗаписи, bitЭтоТекст866"_s}));
        QVERIFY(m_viewed.isEmpty());
    }

    // Capital and small letters are mixed on purpose, as the lookup ignores case. Of these rows
    // only TXT, XML, DBF, csv and the empty extension have examine set, and csv and the empty one
    // have no type word of their own.
    void byExtension_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("examine");
        const QList<std::tuple<const char16_t *, const char16_t *, bool>> rows = {
            {u"TXT", u"Text", true}, {u"doc", u"Word", false}, {u"DOT", u"Word Template", false},
            {u"docx", u"Word", false}, {u"DOTX", u"Word Template", false},
            {u"rtf", u"Word RTF", false}, {u"PDF", u"PDF", false}, {u"xls", u"Excel", false},
            {u"XLT", u"Excel Template", false}, {u"xlsx", u"Excel", false},
            {u"xltx", u"Excel Template", false}, {u"XML", u"Xml", true},
            {u"xsl", u"Xml Template", false}, {u"XSD", u"Xml Template", false},
            {u"exe", u"Run", false}, {u"BAT", u"Run", false}, {u"cmd", u"Run", false},
            {u"COM", u"Run", false}, {u"dll", u"Run", false}, {u"VBS", u"Run", false},
            {u"js", u"Run", false}, {u"ps1", u"Run", false}, {u"sh", u"Run", false},
            {u"desktop", u"Run", false}, {u"AppImage", u"Run", false}, {u"jar", u"Run", false},
            {u"py", u"Run", false}, {u"arj", u"Pack ARJ", false}, {u"RAR", u"Pack RAR", false},
            {u"zip", u"Pack ZIP", false}, {u"CAB", u"Pack CAB", false},
            {u"pcg", u"Pack PCG", false}, {u"PAC", u"Pack PAC", false}, {u"7z", u"Pack 7Z", false},
            {u"cpp", u"Zentra", false}, {u"ui", u"Zentra", false}, {u"DBF", u"Dbf", true},
            {u"chm", u"CHM", false}, {u"PRN", u"Print", false}, {u"html", u"HTML", false},
            {u"jpg", u"Image", false}, {u"JPEG", u"Image", false}, {u"bmp", u"Image", false},
            {u"ICO", u"Image", false}, {u"gif", u"Image", false}, {u"TIF", u"Image", false},
            {u"tiff", u"Image", false}, {u"csv", u"", true}, {u"", u"", true}};
        for (const auto &[ext, word, examine] : rows) {
            QTest::newRow(qPrintable(QString::fromUtf16(ext)))
                << QString::fromUtf16(ext) << QString::fromUtf16(word) << examine;
        }
    }
    void byExtension()
    {
        QFETCH(QString, extension);
        QFETCH(QString, word);
        QFETCH(bool, examine);
        const office::ExtensionType t = office::typeByExtension(extension);
        QCOMPARE(t.word, word);
        QCOMPARE(t.examine, examine);
    }

    // The Text option wins over the extension: DOC is Word by name, but "Text, DOS" makes it "Text
    // 866" with nothing left to examine. With UTF8 the word stays a bare "Text" and examine
    // remains set.
    void textOptionGivesItsCodePage()
    {
        OpenerOptions o;
        QString bad;
        QVERIFY(office::parseOpenerOptions(u"Text, DOS"_s, &o, &bad));
        QCOMPARE(office::typeByExtension(u"DOC"_s, o).word, u"Text 866"_s);
        QVERIFY(!office::typeByExtension(u"DOC"_s, o).examine);
        QVERIFY(office::parseOpenerOptions(u"Text, UTF8"_s, &o, &bad));
        QCOMPARE(office::typeByExtension(u"DOC"_s, o).word, u"Text"_s);
        QVERIFY(office::typeByExtension(u"DOC"_s, o).examine);
    }

    // Heads with a zero byte inside are given their length, because a QByteArray made from a plain
    // C string ends at the first zero.
    void byContent_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("word");
        // The table heads differ in byte 29 alone, and with it in the number after "Dbf". Here 101
        // gives 866, 38 comes back as -38, zero gives 0, and 201 gives no number, as it stands for
        // the current page.
        QByteArray table(64, '\0');
        table[0] = char(3);
        table[29] = char(101);
        QByteArray table38 = table;
        table38[29] = char(38);
        QByteArray table1251 = table;
        table1251[29] = char(201);
        QByteArray tableNone = table;
        tableNone[29] = 0;
        QTest::newRow("nothing read") << u"DAT"_s << QByteArray() << u""_s;
        QTest::newRow("html") << u"DAT"_s << QByteArray("<html><body>") << u"HTML"_s;
        // The two letters MZ don't make a program by themselves: this head has a zero byte in it,
        // while "MZ is a text" in the next row is Text.
        QTest::newRow("MZ with a zero") << u"TXT"_s << QByteArray("MZ\x90\0\x03", 5) << u"Run"_s;
        QTest::newRow("MZ without a zero") << u"DAT"_s << QByteArray("MZ is a text") << u"Text"_s;
        // The literal is split because a hexadecimal escape takes in every hex digit that follows,
        // so "\x7FELF" would read the E as part of the number. The "abc" after the byte-order mark
        // below is split off for the same reason.
        QTest::newRow("ELF") << u"TXT"_s
                             << QByteArray("\x7F"
                                           "ELF\x02\x01\x01\0",
                                    8)
                             << u"Run"_s;
        QTest::newRow("script") << u"DAT"_s << QByteArray("#!/bin/sh\nrm -rf ~\n") << u"Run"_s;
        QTest::newRow("desktop entry")
            << u""_s << QByteArray("[Desktop Entry]\nExec=xterm\n") << u"Run"_s;
        QTest::newRow("ole") << u"DAT"_s << bytes({208, 207, 17, 224, 161, 177, 26, 225, 0})
                             << u"Word"_s;
        QTest::newRow("rtf") << u"DAT"_s << QByteArray("{\\rtf1\\ansi") << u"Word RTF"_s;
        QTest::newRow("pdf") << u"DAT"_s << QByteArray("%PDF-1.4\n") << u"PDF"_s;
        QTest::newRow("zip") << u"DAT"_s << QByteArray("PK\x03\x04\0\0", 6) << u"Pack ZIP"_s;
        QTest::newRow("rar") << u"DAT"_s << QByteArray("Rar!\x1A\x07\0", 7) << u"Pack RAR"_s;
        QTest::newRow("arj") << u"DAT"_s << bytes({96, 234, 0, 1}) << u"Pack ARJ"_s;
        QTest::newRow("7z") << u"DAT"_s << QByteArray("7z\xBC\xAF\x27\x1C\0\x04", 8)
                            << u"Pack 7Z"_s;
        QTest::newRow("cab") << u"DAT"_s << QByteArray("MSCF\0\0\0\0\x10", 9) << u"Pack CAB"_s;
        QTest::newRow("table 866") << u"DAT"_s << table << u"Dbf 866"_s;
        QTest::newRow("table -38") << u"DBF"_s << table38 << u"Dbf -38"_s;
        QTest::newRow("table current") << u"DBF"_s << table1251 << u"Dbf"_s;
        QTest::newRow("table no page") << u"DBF"_s << tableNone << u"Dbf 0"_s;
        QTest::newRow("jpeg") << u"DAT"_s << bytes({255, 216, 255, 224, 0}) << u"Image"_s;
        QTest::newRow("gif") << u"DAT"_s << QByteArray("GIF89a") << u"Image"_s;
        QTest::newRow("bmp") << u"DAT"_s << QByteArray("BM\x36\x01\0\0\0\0\0\0", 10) << u"Image"_s;
        QTest::newRow("tiff") << u"DAT"_s << QByteArray("II\x2A\0\x08", 5) << u"Image"_s;
        // A doubled && turns Xml into Xml Template, but not when there is a zero byte in the head,
        // as the next row shows.
        QTest::newRow("xml template")
            << u"XML"_s << QByteArray("<a>\r\n&&b</a>") << u"Xml Template"_s;
        QTest::newRow("xml with a zero")
            << u"XML"_s << QByteArray("<a>\r\n&&\0</a>", 11) << u"Xml"_s;
        QTest::newRow("plain") << u"DAT"_s << QByteArray("Hello, world\r\n") << u"Text"_s;
        QTest::newRow("dos russian")
            << u"TXT"_s << dos(u"Привет, мир! Как дела?"_s) << u"Text 866"_s;
        // Text in the current code page, 1251 here, gets no number, just as the table in the
        // current page gets none.
        QTest::newRow("win russian") << u"TXT"_s << win(u"Сегодня хорошая погода"_s) << u"Text"_s;
        QTest::newRow("utf-8 bom") << u"TXT"_s
                                   << QByteArray("\xEF\xBB\xBF"
                                                 "abc")
                                   << u"Text 8.1"_s;
        QTest::newRow("utf-8 russian")
            << u"TXT"_s << u"Съешь же ещё этих мягких французских булок"_s.toUtf8()
            << u"Text 8.1"_s;
        // Control bytes match no signature in this table, and the file stays the Text that its
        // extension says.
        QTest::newRow("control bytes") << u"TXT"_s << QByteArray("ab\x01\x02") << u"Text"_s;
    }
    // The word found by extension goes in as the third argument, so the check by content starts
    // from what the name says.
    void byContent()
    {
        QFETCH(QString, extension);
        QFETCH(QByteArray, head);
        QFETCH(QString, word);
        const QString before = office::typeByExtension(extension).word;
        QCOMPARE(office::typeByContent(head, extension, before), word);
    }

    // With the file alone the opener only tells the type.
    void onlyTells()
    {
        const QString doc = write(u"SD.DOC"_s, bytes({208, 207, 17, 224, 161, 177, 26, 225, 0, 0}));
        QCOMPARE(office::Ext_to_ShellExecute(doc), u"Word"_s);
        const QString readme = write(u"readme.txt"_s, dos(u"Сводка продаж за декабрь"_s));
        QCOMPARE(office::Ext_to_ShellExecute(readme), u"Text 866"_s);
        // Slashes at the end of the path don't keep a folder from being recognised.
        QCOMPARE(office::Ext_to_ShellExecute(m_dir->path() + u"//"_s), u"Dir"_s);
        // A missing file and an empty name both give an empty word.
        QCOMPARE(office::Ext_to_ShellExecute(at(u"missing.txt"_s)), QString());
        QCOMPARE(office::Ext_to_ShellExecute(QString()), QString());
        QVERIFY(m_shown.isEmpty());
        QVERIFY(m_viewed.isEmpty());
    }

    // What a file holds decides over its name.
    void contentOverTheName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("word");
        QTest::newRow("pdf named doc") << u"a.doc"_s << QByteArray("%PDF-1.5\n") << u"PDF"_s;
        QTest::newRow("text named doc") << u"b.doc"_s << QByteArray("plain words\r\n") << u"Text"_s;
        // Here the extension refines what the content says. The head of a zip under .docx stays
        // Word, and the one that is Word under DAT is Excel under .xls. The last row has no such
        // match: a zip named .jpg is Pack ZIP.
        QTest::newRow("docx is a zip")
            << u"c.docx"_s << QByteArray("PK\x03\x04\0\0", 6) << u"Word"_s;
        QTest::newRow("xls is ole")
            << u"d.xls"_s << bytes({208, 207, 17, 224, 161, 177, 26, 225, 0}) << u"Excel"_s;
        QTest::newRow("script named doc")
            << u"e.doc"_s << QByteArray("#!/bin/sh\necho\n") << u"Run"_s;
        QTest::newRow("exe named jpg") << u"f.jpg"_s << QByteArray("MZ\x90\0", 4) << u"Run"_s;
        QTest::newRow("zip named jpg")
            << u"g.jpg"_s << QByteArray("PK\x03\x04\0\0", 6) << u"Pack ZIP"_s;
    }
    void contentOverTheName()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, word);
        QCOMPARE(office::Ext_to_ShellExecute(write(name, content)), word);
    }

    // Neither the name nor the bytes give a type, so the word is empty until the file gets its
    // execute rights; then the same file is Run.
    void executableWithoutType()
    {
        const QString f = write(u"tool"_s, QByteArray("\x01\x02\x03\x04\0\0", 6));
        QCOMPARE(office::Ext_to_ShellExecute(f), QString());
        ::chmod(QFile::encodeName(f).constData(), 0755);
        QCOMPARE(office::Ext_to_ShellExecute(f), u"Run"_s);
    }

    void opensByType()
    {
        // A folder and an HTML file go to the desktop.
        QCOMPARE(office::Ext_to_ShellExecute(m_dir->path(), u"Папка"_s), u"Dir"_s);
        QCOMPARE(m_shown, QStringList {QDir(m_dir->path()).absolutePath()});
        const QString html = write(u"page.html"_s, "<html></html>");
        // A title is given but empty, and that is enough to make the call open the file, where the
        // file alone would just be typed.
        office::Ext_to_ShellExecute(html, QString());
        QCOMPARE(m_shown.last(), html);
        // UTF-8 with a byte-order mark goes to the desktop, not the editor.
        const QString utf = write(u"u.txt"_s, "\xEF\xBB\xBFtext");
        QCOMPARE(office::Ext_to_ShellExecute(utf, u"У"_s), u"Text 8.1"_s);
        QCOMPARE(m_shown.last(), utf);
        // Text goes to the viewer form with the title; the name is the default title.
        const QString txt = write(u"note.txt"_s, "plain\r\n");
        office::Ext_to_ShellExecute(txt, u"Заметка"_s);
        office::Ext_to_ShellExecute({txt, QString(), QString()});
        QCOMPARE(m_viewed, (QStringList {txt + u"|Заметка"_s, txt + u"|note.txt"_s}));
        // A print file is printed on the program's printer.
        const QString prn = write(u"out.prn"_s, "\x1B@report\f");
        QCOMPARE(office::Ext_to_ShellExecute(prn, u"Отчёт"_s), u"Print"_s);
        QCOMPARE(os().printed.size(), std::size_t(1));
        QCOMPARE(os().printed.at(0).printer, u"HP"_s);
    }

    // Without the document side a Word file opens with the desktop's program.
    void wordFallsBackToTheDesktop()
    {
        const QString doc = write(u"SD.DOC"_s, bytes({208, 207, 17, 224, 161, 177, 26, 225, 0, 0}));
        // The converter set in init() names a file that doesn't exist, so the document can't be
        // converted. AnswerAll is here to close a message that may come up on the way; otherwise
        // the call would wait for a user.
        AnswerAll answer;
        QCOMPARE(office::Ext_to_ShellExecute(doc, u"Структура БД ЛТР"_s), u"Word"_s);
        QCOMPARE(m_shown, QStringList {doc});
    }

    void editorInItsCodePage()
    {
        const QString txt = write(u"dos.txt"_s, dos(u"Касса №1\r\nИтого 33,75\r\n"_s));
        QString caption;
        QString text;
        bool wrapped = true;
        testkit::ModalAnswerer answer;
        // Runs while Ext_to_ShellExecute is still waiting in the window, so what the test compares
        // later is copied to locals before the window is closed.
        answer.then([&](QWidget *w) {
            caption = w->windowTitle();
            auto *ed = w->findChild<services::TextEditorWindow *>();
            QVERIFY(ed);
            text = ed->editor()->toPlainText();
            wrapped = ed->editor()->lineWrapMode() != QPlainTextEdit::NoWrap;
            QVERIFY(ed->editor()->isReadOnly());
            w->close();
        });
        // Without Write the editor opens read-only and the caption says viewing; the Write call
        // further down makes it editable and changes the caption to editing.
        QCOMPARE(office::Ext_to_ShellExecute(txt, u"Касса"_s, u"NoWrap"_s), u"Text 866"_s);
        QVERIFY(!answer.timedOut());
        QCOMPARE(caption, u"Просмотр DOS-файла. Касса"_s);
        // The file's CR LF pairs come out of the editor as single line feeds.
        QCOMPARE(text, u"Касса №1\nИтого 33,75\n"_s);
        QVERIFY(!wrapped);
        // Written with Write: "Редактирование".
        answer.then([&](QWidget *w) {
            caption = w->windowTitle();
            auto *ed = w->findChild<services::TextEditorWindow *>();
            QVERIFY(!ed->editor()->isReadOnly());
            w->close();
        });
        office::Ext_to_ShellExecute(txt, u"Касса"_s, u"Write, Wrap"_s);
        QCOMPARE(caption, u"Редактирование DOS-файла. Касса"_s);
    }

    void tableWindows()
    {
        // One record: the one-record window, 40 columns wide.
        engine::Session s(u"maker"_s);
        engine::Cursor *c = testkit::openOneTable(s, at(u"one.db"_s),
            engine::TableDef(u"Товары"_s,
                {engine::Field::key(u"УН"_s), engine::Field::text(u"Название"_s, 30)}));
        QVERIFY(c);
        testkit::appendTexts(c, u"Название"_s, {u"Хлеб"_s});
        // The session that made the table is closed before the opener gets the same database file.
        s.close();
        const QRect full = QGuiApplication::primaryScreen()->availableGeometry();
        QString caption;
        bool oneRecord = false;
        QString title;
        QSize size;
        testkit::ModalAnswerer answer;
        answer.then([&](QWidget *w) {
            caption = w->windowTitle();
            size = w->size();
            auto *b = w->findChild<services::BrowseWindow *>();
            QVERIFY(b);
            // A mapper exists only in the one-record view here; for the big table it must be null.
            oneRecord = b->mapper() != nullptr;
            title = b->windowTitle();
            w->close();
        });
        QCOMPARE(office::Ext_to_ShellExecute(at(u"one.db"_s), u"Хлебная"_s), u"Dbf"_s);
        QVERIFY(!answer.timedOut());
        QCOMPARE(caption, u"Просмотр таблицы"_s);
        QVERIFY(oneRecord);
        QCOMPARE(title, u"Хлебная, 1 записей (ReadOnly)"_s);
        // Widths are measured in eightieths of the screen. On a screen 1920 wide, 40 columns give
        // 960 and the 79 columns of the grid below give 1896; two pixels are allowed for rounding.
        QVERIFY(qAbs(size.width() - full.width() * 40 / 80) <= 2);

        // Twenty fields, a hundred records: the grid, 22 rows by 79 columns.
        std::vector<engine::Field> fields {engine::Field::key(u"УН"_s)};
        // Counting from 1 adds nineteen text fields to the key, which makes twenty.
        for (int i = 1; i < 20; ++i)
            fields.push_back(engine::Field::text(u"Поле"_s + QString::number(i), 5));
        engine::Session s2(u"maker2"_s);
        engine::Cursor *big =
            testkit::openOneTable(s2, at(u"big.db"_s), engine::TableDef(u"Большая"_s, fields));
        QVERIFY(big);
        for (int i = 0; i < 100; ++i)
            big->appendBlank();
        s2.close();
        answer.then([&](QWidget *w) {
            caption = w->windowTitle();
            size = w->size();
            oneRecord = w->findChild<services::BrowseWindow *>()->mapper() != nullptr;
            w->close();
        });
        office::Ext_to_ShellExecute(at(u"big.db"_s), QString(), u"Write"_s);
        QCOMPARE(caption, u"Изменение таблицы"_s);
        QVERIFY(!oneRecord);
        QVERIFY(qAbs(size.width() - full.width() * 79 / 80) <= 2);
    }

    void programsAreNeverRun()
    {
        // The name says text, but the first bytes are those of a program, and the content decides.
        const QString elf = write(u"notes.txt"_s,
            QByteArray("\x7F"
                       "ELF\x02\x01\x01\0\0\0",
                10));
        {
            // Each answerer has its own block, because its timer would otherwise go on and answer
            // the windows meant for the next one.
            AnswerAll answer(false);
            QCOMPARE(office::Ext_to_ShellExecute(elf, QString()), u"Run"_s);
            QCOMPARE(answer.texts.size(), 1);
            QVERIFY(answer.texts.at(0).contains(u"не запускаются"_s));
            QVERIFY(m_shown.isEmpty());
        }
        {
            // Shown in its folder when the user asks, never started.
            AnswerAll answer(true);
            office::Ext_to_ShellExecute(elf, QString());
            // The desktop is asked for the folder of the file, not for the file itself.
            QCOMPARE(m_shown, QStringList {m_dir->path()});
        }
        // With Copy: only the copy dialog.
        const QString target = at(u"copy.bin"_s);
        testkit::ModalAnswerer answer;
        QString title;
        answer.then([&](QWidget *w) {
            auto *fd = qobject_cast<QFileDialog *>(w);
            QVERIFY(fd);
            title = fd->windowTitle();
            fd->selectFile(target);
            // QFileDialog declares accept() as protected while QDialog has it public, so the call
            // goes through the base class and still reaches the dialog's own version.
            static_cast<QDialog *>(fd)->accept();
        });
        office::Ext_to_ShellExecute(elf, QString(), u"Copy"_s);
        QCOMPARE(title, u"Копировать txt в"_s);
        QVERIFY(QFile::exists(target));
        // The one entry is the folder shown after the confirmed box above, so the copy itself
        // opened nothing.
        QCOMPARE(m_shown.size(), 1);
    }

    // The hostile table: no program runs, nothing hangs, each file gets its
    // type word or a clear message.
    void hostileFiles()
    {
        const QString elf = write(u"elf.txt"_s,
            QByteArray("\x7F"
                       "ELF\x02\x01\x01\0",
                8));
        const QString script = write(u"script.doc"_s, "#!/bin/sh\ntouch /tmp/pwned\n");
        const QString entry = write(u"x.desktop"_s, "[Desktop Entry]\nExec=sh -c id\n");
        const QString link = at(u"shadow.txt"_s);
        QVERIFY(QFile::link(u"/etc/shadow"_s, link));
        const QString sparse = at(u"big.dat"_s);
        {
            QFile f(sparse);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Sets the length without writing any data. The cast makes the product 64-bit, as
            // 2147483648 is one more than a 32-bit int can hold.
            QVERIFY(f.resize(qint64(2) * 1024 * 1024 * 1024));
        }
        // The name holds a line feed, a blank and both kinds of quotes, and the viewer must get it
        // unchanged, as the last check makes sure.
        const QString odd = write(u"a\nb \"c\" 'd'.txt"_s, "plain\r\n");
        const QString locked = write(u"locked.txt"_s, "secret\r\n");
        // The refusal comes from the fake OS, not from the rights on disk. The type word is still
        // Text while the message says that the file can't be opened.
        os().refuse(locked, platform::Access::Read);

        struct Case {
            QString path;
            QString word;
            QString message; // a part of the message shown, "" for none
        };
        const std::vector<Case> cases = {
            {elf, u"Run"_s, u"не запускаются"_s},
            {script, u"Run"_s, u"не запускаются"_s},
            {entry, u"Run"_s, u"не запускаются"_s},
            {sparse, QString(), u"слишком велик"_s},
            {odd, u"Text"_s, QString()},
            {locked, u"Text"_s, u"Невозможно открыть файл"_s},
        };
        for (const Case &c : cases) {
            // A new answerer for each case, so its texts hold the messages of this file alone.
            AnswerAll answer;
            QElapsedTimer t;
            t.start();
            QCOMPARE(office::Ext_to_ShellExecute(c.path, QString()), c.word);
            // The limit of ten seconds is there above all for the 2 GiB file, which must be turned
            // away by its size.
            QVERIFY2(t.elapsed() < 10000, qPrintable(c.path));
            if (!c.message.isEmpty()) {
                QVERIFY2(answer.texts.join(u'\n').contains(c.message), qPrintable(c.path));
            }
        }
        QVERIFY(m_shown.isEmpty());
        // The script would create this file if it were started, so its absence shows that it
        // wasn't.
        QVERIFY(!QFile::exists(u"/tmp/pwned"_s));
        // The link is followed like any name; what it names is told by its content
        // or, when it cannot be read, by a message.
        {
            AnswerAll answer;
            // Whether the linked file can be read depends on the user who runs the tests, so both
            // outcomes pass: a word that begins with Text, or a message.
            const QString word = office::Ext_to_ShellExecute(link, QString());
            QVERIFY2(word.startsWith(u"Text"_s) || !answer.texts.isEmpty(), qPrintable(word));
        }
        QVERIFY(m_shown.isEmpty());
        // The odd name reached the viewer whole.
        QVERIFY(m_viewed.contains(odd + u'|' + QFileInfo(odd).fileName()));
    }
};

// The windows opened above are widgets and need a QApplication, which QTEST_MAIN creates when the
// test is built with Qt Widgets.
QTEST_MAIN(TestOpener)
#include "tst_opener.moc"
