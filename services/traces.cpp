/*
 * Shows or collects the values of expressions for a developer, and returns at once outside a
 * development run. WaitEVAL first walks its arguments, building notice lines, a header and a table
 * row while noting switches, and only then acts: collect, show, save, clear. The collected table
 * is a dynamic property of the main window, so it lasts from call to call and is lost with that
 * window. Without a main window nothing is kept and the table reads as empty.
 */
#include "services/traces.h"

#include "core/error.h"
#include "core/literal.h"
#include "platform/codepages.h"
#include "platform/files.h"
#include "platform/os.h"
#include "runtime/guard.h"
#include "services/debugconsole.h"
#include "services/filedialogs.h"
#include "services/notice.h"
#include "services/screenpos.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace services {

namespace {

bool g_development = false;

const QString kEmpty = u"... пусто ..."_s;

// Cells have a fixed width so that rows line up under the header: longer text is cut to 15
// characters, and "abc" gets 12 blanks before it.
QString cell(const QString &text) { return text.left(15).rightJustified(15, u' '); }

QString table()
{
    QWidget *main = mainWindow();
    return main ? main->property(kTraceTable).toString() : QString();
}

void setTable(const QString &text, bool remove = false)
{
    // Setting an invalid QVariant removes a dynamic property altogether, which is how the table is
    // cleared.
    if (QWidget *main = mainWindow())
        main->setProperty(kTraceTable, remove ? QVariant() : QVariant(text));
}

// The table in a read-only viewer on the main window, through a file in the
// temporary folder that is deleted after.
void show(const QString &text)
{
    const QString folder = platform::os().privateTempDir();
    const QString file = QDir(folder.isEmpty() ? QDir::tempPath() : folder)
                             .filePath(platform::uniqueStem() + u".TXT"_s);
    {
        // Leaving this block closes the file, so the buffered bytes are written out before the
        // second QFile reads them back.
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write(platform::encode(text));
    }
    QDialog viewer(mainWindow());
    viewer.setObjectName(u"WaitEVAL"_s);
    viewer.setWindowTitle(file);
    auto *layout = new QVBoxLayout(&viewer);
    auto *edit = new QPlainTextEdit(&viewer);
    edit->setObjectName(u"Текст"_s);
    edit->setReadOnly(true);
    QFile f(file);
    if (f.open(QIODevice::ReadOnly))
        edit->setPlainText(platform::decode(f.readAll()));
    f.close();
    layout->addWidget(edit);
    viewer.resize(700, 400);
    // The destructor deletes the file on every way out of the modal run, exceptions included. The
    // viewer keeps its own copy of the text, and f is already closed by then.
    struct Remove {
        QString file;
        ~Remove() { QFile::remove(file); }
    } remove {file};
    runtime::execModal(&viewer);
}

void save(const QString &text)
{
    if (text.isEmpty()) {
        QMessageBox box(QMessageBox::Information, u"Информация"_s, u"Нет накопленных данных"_s,
            QMessageBox::Ok, mainWindow());
        runtime::execModal(&box);
        return;
    }
    const QString file = PUTFILEs(u"Сохранить"_s, QString(), u"TXT"_s);
    if (file.isEmpty())
        return;
    bool append = false;
    if (QFile::exists(file)) {
        QMessageBox box(QMessageBox::Question, u"Сохранить"_s,
            file + u"\n\nФайл уже существует. Добавить в него новые записи?"_s,
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, mainWindow());
        runtime::execModal(&box);
        append = box.clickedButton() == box.button(QMessageBox::Yes);
    }
    QFile f(file);
    const bool ok =
        append ? f.open(QIODevice::Append) : f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // The stored text has no final line break, so when appending, the first of the three breaks
    // ends the old last line and the other two leave blank lines between the tables.
    const QByteArray bytes = platform::encode(append ? u"\r\n\r\n\r\n"_s + text : text);
    if (!ok || f.write(bytes) != bytes.size())
        core::fail(u"Ошибка записи файла "_s + file);
}

} // namespace

bool isDevelopmentRun()
{
    // Either source is enough: setDevelopmentRun(false) does not switch off a run that the
    // environment variable has turned on.
    return g_development || qEnvironmentVariable("SHOPBOOKS_DEVELOPMENT") == u"1"_s;
}

void setDevelopmentRun(bool on) { g_development = on; }

void WaitEVAL(const core::Args &given)
{
    if (!isDevelopmentRun())
        return;
    FW_FRAME("WaitEVAL");
    // A call without arguments shows the collected table.
    bool noWait = false, collect = false, showing = given.isEmpty(), saving = false,
         clearing = false;
    QStringList lines;
    QString header, row;
    for (int i = 0; i < given.size() && i < 16; ++i) {
        const core::Value &a = given[i];
        // An empty text has to be caught before the expression branch; it acts like the "Y"
        // switch.
        if (a.isText() && a.toString().isEmpty()) {
            noWait = true;
        } else if (a.isText()
            && (a.toString().startsWith(u'\\') || a.toString().startsWith(u'/'))) {
            // Only the first character after the slash counts, so "\Save" works as "\S". An
            // unknown switch is ignored, and it is not evaluated as an expression either.
            const QString sw = a.toString().mid(1);
            if (sw.startsWith(u'Y', Qt::CaseInsensitive))
                noWait = true;
            else if (sw.startsWith(u'+'))
                collect = true;
            else if (sw.startsWith(u'S', Qt::CaseInsensitive))
                showing = true;
            else if (sw.startsWith(u'F', Qt::CaseInsensitive))
                saving = true;
            else if (sw.startsWith(u'0'))
                clearing = true;
        } else if (a.isText()) {
            const QString expression = a.toString();
            const core::Value v = evaluateHere(expression);
            const QString literal = v.isText() ? core::VALTOTIPs(v.toString()) : core::toLiteral(v);
            lines << expression + u" = "_s + literal;
            row += cell(literal);
            header += cell(expression);
        } else {
            const QString literal = core::toLiteral(a);
            lines << u" = "_s + literal;
            row += cell(literal);
            // A value passed directly has no source text, so its column is headed by an asterisk.
            header += cell(u"*"_s);
        }
    }
    if (collect) {
        const QString t = table();
        // The header is written only with the first row. Later rows go under it unchanged, so the
        // columns match only while the calls pass the same arguments.
        setTable(t.isEmpty() ? header + u"\r\n"_s + row : t + u"\r\n"_s + row);
    }
    if (showing) {
        const QString t = table();
        // The table is read again after collecting, so the row of this very call is shown too.
        show(t.isEmpty() ? kEmpty : t);
    }
    if (saving)
        save(table());
    if (clearing)
        setTable(QString(), true);
    // "Y" is not part of this test, since it only changes how the notice behaves; any other
    // recognised switch suppresses the notice.
    if (!collect && !showing && !saving && !clearing) {
        QStringList left;
        for (const QString &l : lines) {
            qsizetype n = 0;
            while (n < l.size() && l.at(n).isSpace())
                ++n;
            left << l.mid(n);
        }
        // Lines are parted by CR and the whole is limited to 252 characters; the rest is dropped.
        // A call with "\Y" alone has no lines and shows the placeholder.
        const QString text = (left.isEmpty() ? kEmpty : left.join(u'\r')).left(252);
        if (noWait) {
            notice(text);
        } else {
            clearNotice();
            notice(text, NoticeWait::untilKey());
        }
    }
}

} // namespace services
