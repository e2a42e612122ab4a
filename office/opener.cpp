#include "office/opener.h"

#include "core/array.h"
#include "core/error.h"
#include "engine/cursor.h"
#include "engine/expr/expr.h"
#include "engine/session.h"
#include "office/exceldriver.h"
#include "office/externaldoc.h"
#include "office/worddriver.h"
#include "platform/codepages.h"
#include "platform/files.h"
#include "platform/os.h"
#include "runtime/guard.h"
#include "runtime/screen.h"
#include "services/browsewindow.h"
#include "services/dialogs.h"
#include "services/filedialogs.h"
#include "services/keybuffer.h"
#include "services/popupmenu.h"
#include "services/talkwindow.h"
#include "services/texteditor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace office {

namespace {

constexpr int kCurrentCodePage = platform::kProgramCodePage;

QString squeezed(QString word)
{
    word = word.trimmed();
    word.remove(u' ');
    word.remove(u'\t');
    word.remove(u'-');
    return word;
}

bool beginsWithAny(const QString &word, std::initializer_list<const char16_t *> starts)
{
    for (const char16_t *s : starts) {
        if (word.startsWith(QString::fromUtf16(s), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// "30x100" -> 30, 100 (either may be missing).
std::pair<std::optional<int>, std::optional<int>> twoNumbers(const QString &text)
{
    static const QRegularExpression split(u"[xX*]"_s);
    const QStringList parts = text.split(split);
    std::pair<std::optional<int>, std::optional<int>> out;
    bool ok = false;
    if (!parts.isEmpty()) {
        const int a = parts.at(0).trimmed().toInt(&ok);
        if (ok)
            out.first = a;
    }
    if (parts.size() > 1) {
        const int b = parts.at(1).trimmed().toInt(&ok);
        if (ok)
            out.second = b;
    }
    return out;
}

std::optional<double> codePageWord(const QString &w)
{
    static const QRegularExpression digits(u"^[0-9]+$"_s);
    if (digits.match(w).hasMatch()) {
        const int n = w.toInt();
        if (n > 0)
            return n;
        return std::nullopt;
    }
    const QString u = w.toUpper();
    if (u == u"AUTOCP"_s)
        return -1;
    if (u == u"CPCURRENT"_s)
        return kCurrentCodePage;
    if (u == u"WIN"_s)
        return 1251;
    if (u == u"DOS"_s)
        return 866;
    if (u == u"UTF8"_s)
        return 8.1;
    if (u == u"KOI8R"_s)
        return 8.2;
    if (u == u"KOI8"_s)
        return 8.3;
    return std::nullopt;
}

bool geometryWord(const QString &w, OpenerOptions *o)
{
    const QString u = w.toUpper();
    if (u.startsWith(u"SIZE="_s)) {
        const auto [rows, cols] = twoNumbers(w.mid(5));
        if (rows && *rows > 0)
            o->rows = *rows;
        if (cols && *cols > 0)
            o->columns = *cols;
        return true;
    }
    if (u.startsWith(u"TOP="_s) || u.startsWith(u"LEFT="_s)) {
        const auto [top, left] = twoNumbers(w.mid(u.indexOf(u'=') + 1));
        if (top && *top >= 0)
            o->top = *top;
        if (left && *left >= 0)
            o->left = *left;
        return true;
    }
    return u == u"CENTER"_s;
}

bool isWholeCodePage(double cp) { return cp > 0 && cp == std::floor(cp) && cp >= 1; }

// --------------------------------------------------------------- content

const QByteArray &ole()
{
    static const QByteArray b("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    return b;
}

bool startsWith(const QByteArray &head, const char *sig, int size)
{
    return head.size() >= size && std::memcmp(head.constData(), sig, std::size_t(size)) == 0;
}

struct LetterTables {
    std::array<bool, 256> current {};
    std::array<bool, 256> dos {};
    LetterTables()
    {
        for (int b = 128; b < 256; ++b) {
            const QByteArray one(1, char(b));
            current[std::size_t(b)] = platform::decode(one, kCurrentCodePage).at(0).isLetter();
            dos[std::size_t(b)] = platform::decode(one, 866).at(0).isLetter();
        }
    }
};

const LetterTables &letters()
{
    static const LetterTables t;
    return t;
}

// The sign "№" of the current code page.
uchar numeroSign() { return uchar(platform::encode(u"№"_s, kCurrentCodePage).at(0)); }

// The signature rows: the word, or empty when none fits. Programs first.
QString signatureWord(const QByteArray &head, int zeros)
{
    QString kind;
    if (looksLikeProgram(head, &kind))
        return u"Run"_s;
    if (head.left(6).compare("<HTML>", Qt::CaseInsensitive) == 0 && zeros == 0)
        return u"HTML"_s;
    if (startsWith(head, ole().constData(), 8))
        return u"Word"_s;
    if (startsWith(head, "{\\rtf", 5))
        return u"Word RTF"_s;
    if (startsWith(head, "%PDF-", 5))
        return u"PDF"_s;
    if (startsWith(head, "PK\x03", 3) && zeros > 0)
        return u"Pack ZIP"_s;
    if (startsWith(head, "Rar!", 4) && zeros > 0)
        return u"Pack RAR"_s;
    if (startsWith(head, "\x60\xEA", 2) && zeros > 0)
        return u"Pack ARJ"_s;
    if (startsWith(head, "7z\xBC\xAF\x27\x1C", 6))
        return u"Pack 7Z"_s;
    if (startsWith(head, "MSCF\0\0\0\0", 8))
        return u"Pack CAB"_s;
    // The program's own table container.
    if (startsWith(head, "SQLite format 3\0", 16))
        return u"Dbf"_s;
    static const std::array<uchar, 11> tableFirst = {2, 3, 48, 49, 67, 99, 131, 139, 203, 245, 251};
    if (head.size() > 32 && zeros >= 2
        && std::find(tableFirst.begin(), tableFirst.end(), uchar(head.at(0))) != tableFirst.end())
        return u"Dbf"_s + tableCodePageMark(head);
    if (startsWith(head, "\xFF\xD8\xFF", 3) || startsWith(head, "GIF", 3)
        || (startsWith(head, "BM", 2) && head.size() >= 10 && head.mid(6, 4) == QByteArray(4, '\0'))
        || startsWith(head, "MM\0\x2B", 4) || startsWith(head, "MM\0\x2A", 4)
        || startsWith(head, "II\x2A\0", 4) || startsWith(head, "\x89PNG\r\n\x1A\n", 8))
        return u"Image"_s;
    return {};
}

// Types whose files hold binary data: a text in such a file is a text.
bool isBinaryType(const QString &word)
{
    return beginsWithAny(word, {u"Word", u"Excel", u"PDF", u"Pack", u"Image", u"CHM"})
        && word != u"Word RTF"_s;
}

// Whether a signature fits the type an extension gave.
bool fits(const QString &word, const QString &signature)
{
    if (signature.isEmpty())
        return true;
    if (word.startsWith(u"Word"_s) && word != u"Word RTF"_s)
        return signature == u"Word"_s || signature == u"Pack ZIP"_s || signature == u"Word RTF"_s;
    if (word.startsWith(u"Excel"_s))
        return signature == u"Word"_s || signature == u"Pack ZIP"_s;
    if (word == u"Word RTF"_s)
        return signature == u"Word RTF"_s;
    if (word.startsWith(u"Pack"_s))
        return signature.startsWith(u"Pack"_s);
    if (word == u"HTML"_s)
        return signature == u"HTML"_s;
    if (word == u"Print"_s)
        return signature != u"Run"_s;
    return word == signature;
}

// ------------------------------------------------------------- the target

struct Target {
    QString path; // full path
    QString extension; // as the name has it ("" for none)
    bool folder = false;
    bool executable = false; // an execute bit is set
    qint64 size = 0;
};

std::optional<Target> targetOf(const QString &given)
{
    QString path = platform::resolvePath(given.trimmed());
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    Target t;
    if (S_ISDIR(st.st_mode)) {
        while (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\')))
            path.chop(1);
        while (path.size() > 1 && path.endsWith(u'.') && !path.endsWith(u"/."_s))
            path.chop(1);
        t.path = QFileInfo(path).absoluteFilePath();
        t.folder = true;
        return t;
    }
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    t.path = QFileInfo(path).absoluteFilePath();
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    t.extension = dot > 0 ? name.mid(dot + 1).trimmed() : QString();
    t.executable = (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    t.size = qint64(st.st_size);
    return t;
}

// Reads at most kHeadBytes of a regular file without waiting on it; false
// with the reason when it cannot be opened.
bool readHead(const QString &path, QByteArray *out, QString *error)
{
    out->clear();
    if (!platform::os().probe(path, platform::Access::Read)) {
        *error = platform::os().lastError();
        if (error->isEmpty())
            *error = u"Нет доступа к файлу"_s;
        return false;
    }
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = u"Это не обычный файл"_s;
        return false;
    }
    out->resize(kHeadBytes);
    qsizetype done = 0;
    while (done < kHeadBytes) {
        const ssize_t n = ::read(fd, out->data() + done, std::size_t(kHeadBytes - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    out->resize(done);
    return true;
}

int zeroCount(const QByteArray &b) { return int(b.count('\0')); }

// ------------------------------------------------------------- messages

void inform(const QString &text) { services::D_D({-1, -1, 3, text}); }

QString titleLineCodePage(int cp)
{
    if (cp == kCurrentCodePage)
        return {};
    if (cp == 866)
        return u", DOS"_s;
    if (cp == 0)
        return u", NoCodePage!!!"_s;
    return u", "_s + QString::number(cp);
}

// --------------------------------------------------------------- windows

core::Value given(const std::optional<int> &v)
{
    core::Value out;
    if (v)
        out = double(*v);
    return out;
}

void tableWindow(const OpenerOptions &o, const QString &aliasOrPath, const QString &title,
    const QString &clauses)
{
    Q_UNUSED(clauses); // the browse window takes no clauses of another engine
    const bool alias = o.has(OpenerOptions::Alias);
    engine::Session &current = engine::currentSession();
    const engine::AreaGuard keepArea(current);
    std::unique_ptr<engine::Session> own;
    engine::Cursor *c = nullptr;
    bool exclusive = false;
    if (alias) {
        c = current.cursor(aliasOrPath);
        if (!c)
            return;
        if (const engine::WorkArea *a = current.area(aliasOrPath))
            exclusive = a->exclusive;
    } else {
        own = std::make_unique<engine::Session>(u"Ext_to_ShellExecute"_s);
        const bool write = o.has(OpenerOptions::Write);
        if (!own->open(
                aliasOrPath, write ? engine::OpenMode::Shared : engine::OpenMode::ReadOnly)) {
            inform(aliasOrPath + u'\r' + own->errorText());
            return;
        }
        const QStringList tables = own->schema().tableNames();
        if (tables.isEmpty()) {
            inform(aliasOrPath + u'\r' + u"В файле нет таблиц"_s);
            return;
        }
        QString table = tables.first();
        if (tables.size() > 1) {
            core::ArrayRef rows = core::FwArray::create(int(tables.size()), 0);
            for (int i = 0; i < tables.size(); ++i)
                rows->set(i + 1, tables.at(i));
            const int chosen = int(services::DDD({-1, -1, u"Таблица"_s, rows}).toDouble());
            if (chosen <= 0)
                return;
            table = tables.at(chosen - 1);
        }
        c = own->use(table, {}, 0, !write);
        if (!c) {
            inform(aliasOrPath + u'\r' + own->errorText());
            return;
        }
    }
    const bool wasShowing = c->showDeleted();
    c->setShowDeleted(true);
    struct RestoreDeleted {
        engine::Cursor *c;
        bool was;
        ~RestoreDeleted() { c->setShowDeleted(was); }
    } restoreDeleted {c, wasShowing};

    const bool writable = o.has(OpenerOptions::Write) && !c->isReadOnly();
    QString caption = writable ? u"Изменение"_s : u"Просмотр"_s;
    if (exclusive)
        caption = caption.toUpper();
    caption += alias ? u" данных"_s : u" таблицы"_s;
    const qint64 records = c->count();
    const bool change = o.has(OpenerOptions::Change) || records <= 1;
    const int rows = o.rows.value_or(c->fieldCount() < 15 ? 15 : 22);
    const int columns = o.columns.value_or(change ? 40 : 79);

    QString line = title + titleLineCodePage(c->table().codePage());
    if (records > 0) {
        line += u", "_s;
        if (alias)
            line += QString::number(c->recNo()) + u'/';
        line += QString::number(records) + u" записей"_s;
    }
    if (!writable)
        line += u" (ReadOnly)"_s;

    core::Args frameArgs {QString(), caption, rows, columns};
    frameArgs.append(given(o.top));
    frameArgs.append(given(o.left));
    QPointer<services::TalkWindow> frame = services::CreateTalkWindow(frameArgs);
    QFont bold = frame->font();
    bold.setBold(true);
    frame->setFont(bold);
    services::clearTypeahead();
    services::BrowseOptions options;
    options.title = line;
    options.readOnly = !writable;
    options.oneRecord = change;
    options.timeoutSeconds = 600;
    auto *browse = new services::BrowseWindow(*c, options, frame);
    browse->setWindowTitle(line);
    services::runInTalkWindow(frame, browse);
    delete frame.data();
    services::clearTypeahead();
    if (QWidget *s = runtime::screen())
        s->activateWindow();
}

int editorCodePage(double cp)
{
    if (cp == 8.1)
        return services::kUtf8CodePage;
    if (cp == 8.2 || cp == 8.3)
        return 20866;
    if (platform::isKnownCodePage(int(cp)))
        return int(cp);
    return kCurrentCodePage;
}

bool tooLarge(const Target &t)
{
    if (t.size <= kLargestText)
        return false;
    inform(t.path + u'\r' + u"Файл слишком велик для просмотра: "_s + QString::number(t.size)
        + u" байт"_s);
    return true;
}

void editor(
    const OpenerOptions &o, const Target &t, const QString &word, const QString &title, bool wrap)
{
    if (tooLarge(t))
        return;
    double cp = isWholeCodePage(o.codePage) ? o.codePage : 0;
    if (cp == 0 && word.startsWith(u"Text "_s))
        cp = word.mid(5).toDouble();
    if (cp == kCurrentCodePage)
        cp = 0;
    const bool write = o.has(OpenerOptions::Write);
    QString pageWord;
    if (cp == 866)
        pageWord = u"DOS-"_s;
    else if (cp != 0 && cp != 1251)
        pageWord = QString::number(cp) + u'-';
    const QString caption =
        (write ? u"Редактирование"_s : u"Просмотр"_s) + u' ' + pageWord + u"файла. "_s + title;
    core::Args frameArgs {QString(), caption, o.rows.value_or(22), o.columns.value_or(79)};
    frameArgs.append(given(o.top));
    frameArgs.append(given(o.left));
    QPointer<services::TalkWindow> frame = services::CreateTalkWindow(frameArgs);
    frame->setFont(QFont(u"Courier"_s, 8));
    services::clearTypeahead();
    services::TextEditOptions options;
    options.title = caption;
    options.wordWrap = wrap;
    options.readOnly = !write;
    options.codePage = cp == 0 ? kCurrentCodePage : editorCodePage(cp);
    auto *w = new services::TextEditorWindow(t.path, options, frame);
    if (!w->load()) {
        const QString why = w->errorText();
        delete frame.data();
        inform(why);
        return;
    }
    services::runInTalkWindow(frame, w);
    delete frame.data();
}

void show(const QString &path)
{
    QString error;
    if (!showDocument(path, &error))
        inform(path + u'\r' + error);
}

void copyDialog(const Target &t)
{
    const QString name = QFileInfo(t.path).fileName();
    const QString target = services::PUTFILEs(u"Копировать "_s + t.extension + u" в"_s,
        QDir(QDir::homePath()).filePath(name), t.extension);
    if (target.isEmpty())
        return;
    platform::Os &os = platform::os();
    if (!os.copyFile(t.path, target, true)) {
        const QString why = os.lastError();
        inform(why.isEmpty() ? u"Ошибка копирования в файл"_s + u'\r' + target : why);
        return;
    }
    if (!QFileInfo::exists(target))
        inform(u"Ошибка копирования в файл"_s + u'\r' + target);
}

// A program or a script is never started: the user is told why and may see
// the file in its folder.
void refuseProgram(const Target &t, const QByteArray &head)
{
    QString kind;
    if (!looksLikeProgram(head, &kind))
        kind = t.executable ? u"исполняемый файл"_s : u"программа или сценарий"_s;
    const QString text = u"Файл "_s + t.path + u'\r' + u"это "_s + kind + u'.' + u'\r'
        + u"Программы и сценарии не запускаются: их можно только скопировать"_s
        + u" или показать в папке."_s + u'\r' + u"Показать файл в его папке?"_s;
    if (services::D_D({-1, -1, 3, false, text}).toBool())
        show(QFileInfo(t.path).absolutePath());
}

void printFile(const Target &t, const QString &title)
{
    platform::Os &os = platform::os();
    if (os.printFile(os.currentPrinter(), t.path, title) == 0) {
        QString why = os.lastError();
        if (why.isEmpty())
            why = u"Файл не напечатан"_s;
        inform(t.path + u'\r' + why);
    }
}

void openWord(const OpenerOptions &o, const Target &t)
{
    core::Value app;
    if (o.has(OpenerOptions::Write)) {
        app = RPTdot({t.path, QString(), core::Value()});
        if (app.isObject())
            RPTdot({app, true, 0});
    } else {
        app = RPTdot({t.path, true, core::Value()});
    }
    // Without the document side the desktop's own program shows the file.
    if (!app.isObject())
        show(t.path);
}

void openExcel(const OpenerOptions &o, const Target &t)
{
    if (o.has(OpenerOptions::Write)) {
        const core::Value app = RPTxlt({t.path, QString(), core::Value()});
        if (app.isObject())
            RPTxlt({app, true, 0});
    } else {
        RPTxlt({t.path, true, core::Value()});
    }
}

void openText(const OpenerOptions &o, const Target &t, const QString &word, const QString &title)
{
    if (o.has(OpenerOptions::NoWrap))
        editor(o, t, word, title, false);
    else if (o.has(OpenerOptions::Wrap))
        editor(o, t, word, title, true);
    else if (o.has(OpenerOptions::Write))
        editor(o, t, word, title, false);
    else if (!tooLarge(t))
        services::RUNFORM({u"printfil"_s, t.path, title});
}

QString outdatedBits(double n)
{
    static const char16_t *names[] = {u"bitОткрытьДляЗаписи", u"bitОткрытьPack", u"bitЭтоТекст866",
        u"bitЭтоТекст1251", u"bitЭтоUsedDBF", u"bitЭтоChangeDBF"};
    const qint64 bits = qint64(n);
    QStringList set;
    for (int i = 0; i < 6; ++i) {
        if (bits & (qint64(1) << i))
            set << QString::fromUtf16(names[i]);
    }
    return set.join(u", "_s);
}

// The viewer form "printfil": the text file read-only with word wrap, in the
// code page its content shows.
std::optional<core::Value> runViewer(const core::Args &args)
{
    const QString path = args.value(0).toString();
    const QString title = args.value(1).toString();
    QByteArray head;
    QString error;
    readHead(path, &head, &error);
    const QString word = textClass(head);
    services::TextEditOptions options;
    options.title = title.isEmpty() ? QFileInfo(path).fileName() : title;
    options.readOnly = true;
    options.wordWrap = true;
    options.codePage = word == u"Text 866"_s ? 866
        : word == u"Text 8.1"_s              ? services::kUtf8CodePage
                                             : kCurrentCodePage;
    services::TextEditorWindow w(path, options);
    w.setObjectName(u"printfil"_s);
    if (!w.load()) {
        inform(w.errorText());
        return std::nullopt;
    }
    runtime::execModal(&w);
    return std::nullopt;
}

} // namespace

bool parseOpenerOptions(const QString &text, OpenerOptions *out, QString *bad)
{
    *out = {};
    static const QRegularExpression separators(u"\r\n|\r|\n|,|;"_s);
    const QStringList parts = text.split(separators);
    if (text.trimmed().isEmpty())
        return true;
    for (int i = 0; i < parts.size(); ++i) {
        const QString w = squeezed(parts.at(i));
        if (w.isEmpty()) {
            // An empty word between two separators is refused; blanks at the ends are not.
            if (i > 0 && i < parts.size() - 1) {
                *bad = QString();
                return false;
            }
            continue;
        }
        if (beginsWithAny(w, {u"Write", u"Writable"}))
            out->bits |= OpenerOptions::Write;
        else if (beginsWithAny(w, {u"Copy"}))
            out->bits |= OpenerOptions::Copy;
        else if (beginsWithAny(w, {u"Text", u"TXT", u"Текст"}))
            out->bits |= OpenerOptions::Text;
        else if (beginsWithAny(w, {u"Alias", u"Алиас"}))
            out->bits |= OpenerOptions::Alias;
        else if (beginsWithAny(w, {u"Change"}))
            out->bits |= OpenerOptions::Change;
        else if (beginsWithAny(w, {u"NoWrap", u"Command", u"ModifyCommand"}))
            out->bits |= OpenerOptions::NoWrap;
        else if (beginsWithAny(w, {u"Wrap", u"ModifyFile"}))
            out->bits |= OpenerOptions::Wrap;
        else if (const auto cp = codePageWord(w))
            out->codePage = *cp;
        else if (!geometryWord(w, out)) {
            *bad = w.toUpper();
            return false;
        }
    }
    return true;
}

ExtensionType typeByExtension(const QString &extension, const OpenerOptions &o)
{
    const QString e = extension.trimmed().toUpper();
    const auto in = [&e](std::initializer_list<const char16_t *> list) {
        for (const char16_t *x : list) {
            if (e == QString::fromUtf16(x))
                return true;
        }
        return false;
    };
    if (o.has(OpenerOptions::Text) || e == u"TXT"_s) {
        if (isWholeCodePage(o.codePage))
            return {u"Text "_s + QString::number(int(o.codePage)), false};
        return {u"Text"_s, true};
    }
    if (in({u"DOC", u"DOT", u"DOCX", u"DOTX"}))
        return {e.startsWith(u"DOT"_s) ? u"Word Template"_s : u"Word"_s, false};
    if (e == u"RTF"_s)
        return {u"Word RTF"_s, false};
    if (e == u"PDF"_s)
        return {u"PDF"_s, false};
    if (in({u"XLS", u"XLT", u"XLSX", u"XLTX"}))
        return {e.startsWith(u"XLT"_s) ? u"Excel Template"_s : u"Excel"_s, false};
    if (in({u"XSL", u"XSD"}))
        return {u"Xml Template"_s, false};
    if (e == u"XML"_s)
        return {u"Xml"_s, true};
    // Programs and scripts of every kind the desktop could start.
    if (in({u"EXE", u"BAT", u"CMD", u"COM", u"DLL", u"VBS", u"JS", u"VBE", u"JSE", u"WSF", u"WSH",
            u"PS1", u"PSM1", u"SCR", u"PIF", u"CPL", u"MSI", u"MSC", u"HTA", u"LNK", u"REG", u"SH",
            u"BASH", u"CSH", u"KSH", u"ZSH", u"FISH", u"PY", u"PYW", u"PYC", u"PL", u"RB", u"PHP",
            u"LUA", u"TCL", u"JAR", u"APPIMAGE", u"DESKTOP", u"RUN", u"BIN", u"SO", u"ELF",
            u"FLATPAKREF", u"DEB", u"RPM", u"SNAP", u"COMMAND", u"APP"}))
        return {u"Run"_s, false};
    if (in({u"ARJ", u"RAR", u"ZIP", u"CAB", u"PCG", u"PAC", u"7Z"}))
        return {u"Pack "_s + e, false};
    // The files of the program's own building: sources, forms, resources,
    // translations, projects and objects.
    if (in({u"CPP", u"CXX", u"CC", u"H", u"HPP", u"HXX", u"UI", u"QRC", u"QML", u"TS", u"QM",
            u"PRO", u"PRI", u"CMAKE", u"O", u"A"}))
        return {u"Zentra"_s, false};
    if (e == u"DBF"_s || e == u"DB"_s)
        return {u"Dbf"_s, true};
    if (e == u"CHM"_s)
        return {u"CHM"_s, false};
    if (e == u"PRN"_s)
        return {u"Print"_s, false};
    if (e == u"HTML"_s)
        return {u"HTML"_s, false};
    if (in({u"JPG", u"JPEG", u"BMP", u"ICO", u"GIF", u"TIF", u"TIFF", u"PNG"}))
        return {u"Image"_s, false};
    return {QString(), true};
}

bool looksLikeProgram(const QByteArray &head, QString *kind)
{
    const auto say = [kind](const QString &k) {
        if (kind)
            *kind = k;
        return true;
    };
    if (startsWith(head,
            "\x7F"
            "ELF",
            4))
        return say(u"программа (ELF)"_s);
    if (startsWith(head, "MZ", 2) && head.contains('\0'))
        return say(u"программа (MZ/PE)"_s);
    QByteArray text = head;
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.mid(3);
    if (text.startsWith("#!"))
        return say(u"сценарий (#!)"_s);
    if (text.trimmed().startsWith("[Desktop Entry]"))
        return say(u"ярлык запуска программы (.desktop)"_s);
    return false;
}

QString tableCodePageMark(const QByteArray &head)
{
    const int b = head.size() > 29 ? uchar(head.at(29)) : 0;
    int cp = 0;
    switch (b) {
    case 101:
        cp = 866;
        break;
    case 201:
    case 87:
        cp = 1251;
        break;
    case 100:
        cp = 852;
        break;
    case 200:
        cp = 1250;
        break;
    case 3:
        cp = 1252;
        break;
    case 204:
        cp = 1257;
        break;
    case 150:
        cp = 10007;
        break;
    case 4:
        cp = 10000;
        break;
    case 1:
        cp = 437;
        break;
    case 105:
        cp = 620;
        break;
    case 106:
        cp = 737;
        break;
    case 0:
        cp = 0;
        break;
    default:
        cp = -b;
        break;
    }
    if (cp == kCurrentCodePage)
        return {};
    return u' ' + QString::number(cp);
}

QString textClass(const QByteArray &head)
{
    int plain = 0, current = 0, dos = 0, utf = 0, odd = 0;
    int state = 0;
    const LetterTables &t = letters();
    const uchar numero = numeroSign();
    for (qsizetype i = 0; i < head.size(); ++i) {
        const uchar b = uchar(head.at(i));
        if (i > 0 && b == uchar(head.at(i - 1)))
            continue;
        if (i == 0 && head.startsWith("\xEF\xBB\xBF")) {
            utf = 999;
            plain = current = dos = odd = 0;
            break;
        }
        if (b >= 192 && b <= 223 && state == 0) {
            state = 1;
            continue;
        }
        if (b >= 128 && b <= 191 && state > 0) {
            ++state;
            if (state == 2 || state == 3)
                ++utf;
            else if (state > 3)
                ++odd;
        } else {
            state = 0;
            if ((b >= 32 && b <= 126) || b == 13 || b == 10 || b == 12 || b == 9)
                ++plain;
            else if (b == 18 || b == 15 || b == 26)
                ++dos;
            else if (b < 128)
                ++odd;
            else if (b == 160 || b == numero)
                ++current;
            else if (t.dos[b] && !t.current[b])
                ++dos;
            else if (t.current[b] && !t.dos[b])
                ++current;
            else
                ++plain;
        }
        if (odd > 5)
            break;
    }
    if (odd > 0)
        return {};
    if (utf > 3)
        return u"Text 8.1"_s;
    if (dos > 0 && dos >= current)
        return u"Text 866"_s;
    if (current > 0 && dos == 0)
        return u"Text"_s;
    if (current > dos && dos > 0)
        return u"Text 1251"_s;
    if (plain > 0)
        return u"Text"_s;
    return {};
}

QString typeByContent(const QByteArray &head, const QString &extension, const QString &word)
{
    if (head.isEmpty())
        return word;
    const int zeros = zeroCount(head);
    if (looksLikeProgram(head))
        return u"Run"_s;
    if (extension.trimmed().compare(u"XML"_s, Qt::CaseInsensitive) == 0) {
        if (zeros == 0 && head.contains('\r') && head.contains("&&"))
            return u"Xml Template"_s;
        return word;
    }
    const QString signature = signatureWord(head, zeros);
    if (!signature.isEmpty())
        return signature;
    const QString text = textClass(head);
    return text.isEmpty() ? word : text;
}

core::Value Ext_to_ShellExecute(const core::Args &args)
{
    FW_FRAME("Ext_to_ShellExecute");
    const core::Value file = args.value(0);
    const QString title0 = args.value(1).isText() ? args.value(1).toString().trimmed() : QString();
    const core::Value moda = args.value(2);
    const QString clauses = args.value(3).isText() ? args.value(3).toString() : QString();
    const bool onlyTell = args.size() <= 1;

    if (moda.isNumeric()) {
        core::fail(u"Устаревший вызов "_s + QString::number(moda.toDouble()) + u": "_s
            + outdatedBits(moda.toDouble()));
        return QString();
    }
    OpenerOptions o;
    QString bad;
    if (!parseOpenerOptions(moda.isText() ? moda.toString() : QString(), &o, &bad)) {
        core::fail(u"Неверный параметр "_s + bad);
        return QString();
    }

    const QString name = file.isText() ? file.toString().trimmed() : QString();
    if (o.has(OpenerOptions::Alias)) {
        engine::Cursor *c = engine::currentSession().cursor(name);
        if (name.isEmpty() || !c)
            return QString();
        if (!onlyTell) {
            const QString title =
                title0.isEmpty() ? (c->isTemporary() ? name : c->tableName()) : title0;
            tableWindow(o, name, title, clauses);
        }
        return QString();
    }
    if (name.isEmpty())
        return QString();
    const std::optional<Target> target = targetOf(name);
    if (!target)
        return QString();
    const Target &t = *target;
    const QString title = !title0.isEmpty() ? title0 : QFileInfo(t.path).fileName();

    QString word;
    QByteArray head;
    if (t.folder) {
        word = u"Dir"_s;
    } else {
        const ExtensionType byExt = typeByExtension(t.extension, o);
        word = byExt.word;
        QString error;
        if (!readHead(t.path, &head, &error)) {
            services::D_D({-1, -1, 3,
                u"Невозможно открыть файл"_s + u'\r' + t.path
                    + (error.isEmpty() ? QString() : u"\r\r"_s + error)});
        } else if (looksLikeProgram(head)) {
            // What a file holds decides over its name: a program stays a program.
            word = u"Run"_s;
        } else if (byExt.examine) {
            word = typeByContent(head, t.extension, word);
        } else if (!head.isEmpty()) {
            const QString signature = signatureWord(head, zeroCount(head));
            if (!fits(word, signature))
                word = signature;
            else if (signature.isEmpty() && isBinaryType(word)) {
                const QString text = textClass(head);
                if (!text.isEmpty())
                    word = text;
            }
        }
        if (word.isEmpty() && t.executable)
            word = u"Run"_s;
    }
    if (onlyTell)
        return word;

    if (word.startsWith(u"Dbf"_s)) {
        tableWindow(o, t.path, title, clauses);
    } else if (word.startsWith(u"Run"_s) || word.startsWith(u"Pack"_s)) {
        if (o.has(OpenerOptions::Copy))
            copyDialog(t);
        else if (word.startsWith(u"Run"_s))
            refuseProgram(t, head);
        else
            show(t.path);
    } else if (word.startsWith(u"Word"_s)) {
        openWord(o, t);
    } else if (word.startsWith(u"Excel"_s)) {
        openExcel(o, t);
    } else if (word.startsWith(u"Print"_s)) {
        printFile(t, title);
    } else if (word.startsWith(u"HTML"_s) || word.startsWith(u"Dir"_s)) {
        show(t.path);
    } else if (word.startsWith(u"Text"_s) && word.section(u' ', 1, 1) == u"8.1"_s) {
        show(t.path);
    } else if (word.startsWith(u"Text"_s) || word.isEmpty()) {
        openText(o, t, word, title);
    } else {
        show(t.path);
    }
    return word;
}

QString Ext_to_ShellExecute(const QString &file)
{
    return Ext_to_ShellExecute(core::Args {file}).toString();
}

QString Ext_to_ShellExecute(const QString &file, const QString &title, const QString &options)
{
    return Ext_to_ShellExecute(core::Args {file, title, options}).toString();
}

void registerFileOpener()
{
    services::registerForm(u"printfil"_s, runViewer);
    auto &f = engine::expr::functions();
    if (f.find(u"Ext_to_ShellExecute"_s))
        return;
    engine::expr::addRoutine(
        u"Ext_to_ShellExecute"_s, 1, 4, [](const core::Args &a) { return Ext_to_ShellExecute(a); });
}

} // namespace office
