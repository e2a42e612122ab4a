/*
 * Answers a key with a setting, a window change, a file lookup or a report. ОкружениеПрограммы
 * turns its first argument into the key, asks the installed answer procedure, and falls back to
 * runDefault when the answer is null; the key then goes to the update runner, if there is one. The
 * procedure, factory, runner and start folder live in function-local statics, the caption parts in
 * a property of the main window. Several answers depend on the process's current folder, which
 * "SET DEFAULT TO" may move to its parent.
 */
#include "runtime/dispatcher.h"

#include "core/array.h"
#include "core/error.h"
#include "core/runsettings.h"
#include "core/settingsstore.h"
#include "core/vars.h"
#include "platform/files.h"
#include "runtime/desktop.h"
#include "runtime/errorlog.h"
#include "runtime/localfile.h"
#include "runtime/mainpatch.h"
#include "runtime/paths.h"
#include "runtime/screen.h"
#include "runtime/statusbar.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QStyle>
#include <QSysInfo>

#include <cmath>

using namespace Qt::StringLiterals;

namespace runtime {

namespace {

constexpr char kCaptionParts[] = "CaptionDimension";

AnswerProcedure &answerSlot()
{
    static AnswerProcedure p;
    return p;
}

UpdateRunnerFactory &factorySlot()
{
    // The update runner of the program's PATCH folder, unless told otherwise.
    static UpdateRunnerFactory f = makeMainPatch;
    return f;
}

// A QPointer turns null when the runner is destroyed, so MainPATCH gives no dangling pointer and a
// later "SET DEFAULT TO" can create another runner.
QPointer<UpdateRunner> &runnerSlot()
{
    static QPointer<UpdateRunner> r;
    return r;
}

QString &startFolderSlot()
{
    static QString f;
    return f;
}

bool beginsWith(const QString &key, const QString &word)
{
    return key.startsWith(word, Qt::CaseInsensitive);
}

// Takes the word alone or followed by a blank: "LOCAL FILE X" fits "LOCAL FILE", "LOCAL FILES"
// does not, though beginsWith would accept both.
bool wholeWord(const QString &key, const QString &word)
{
    return key.compare(word, Qt::CaseInsensitive) == 0
        || key.startsWith(word + u' ', Qt::CaseInsensitive);
}

QString trimRight(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}

// Present, not empty and not made only of zeros and blanks.
bool meaningful(const QString &s)
{
    for (QChar c : s) {
        if (c != u'0' && !c.isSpace())
            return true;
    }
    return false;
}

// --- defaults --------------------------------------------------------------

core::Value parameters(const core::Args &args)
{
    const core::ArrayRef arr = core::vars().array(u"МассивГлобальныхПараметров"_s);
    const int count = arr ? arr->count() : 0;
    const core::Value pos = args.value(1);
    if (args.size() < 2 || pos.isEmpty())
        return count;
    const double n = pos.toDouble();
    // Positions run from 1 to count and must be whole: with three parameters, 0, 4 and 1.5 fail. A
    // missing array has count 0, so no position passes and arr is not dereferenced below.
    if (!pos.isNumeric() || n < 1 || n > count || std::trunc(n) != n) {
        core::fail(u"Неверный вызов"_s);
        return QString();
    }
    return arr->at(int(n));
}

void windowGeometry(const core::Args &args)
{
    Screen *s = screen();
    if (!s)
        return;
    // Remember whether painting was already off, so that a caller who suspended it does not find
    // it switched on again at the end.
    const bool wasSuspended = !s->updatesEnabled();
    s->setUpdatesEnabled(false);
    Qt::WindowStates final = Qt::WindowMaximized;
    // No mode means maximized, null keeps the current state, 1 minimizes, 2 maximizes, and other
    // values give a normal window. The current state has to be read here, before the window is
    // reset to normal for sizing.
    if (args.size() >= 2) {
        const core::Value mode = args[1];
        if (mode.isNull())
            final = s->windowState();
        else if (mode.toDouble() == 1)
            final = Qt::WindowMinimized;
        else if (mode.toDouble() == 2)
            final = Qt::WindowMaximized;
        else
            final = Qt::WindowNoState;
    }
    s->setWindowState(Qt::WindowNoState);
    if (s->height() != 545 || s->width() != 790) {
        s->resize(790, 545);
        s->centre();
    }
    const int top = 10 + s->style()->pixelMetric(QStyle::PM_TitleBarButtonSize);
    if (s->y() != top || s->x() != 10)
        s->move(10, top);
    QPalette pal = s->palette();
    if (!pal.brush(QPalette::Window).textureImage().isNull()) {
        pal.setBrush(QPalette::Window, pal.color(QPalette::Window));
        s->setPalette(pal);
    }
    if (s->windowState() != final)
        s->setWindowState(final);
    QFont font(u"Courier"_s);
    font.setPointSize(10);
    s->setFont(font);
    s->setUpdatesEnabled(!wasSuspended);
}

// An invalid QVariant stands for no parts, which CaptionDimension reports as nullopt; an empty
// list would count as existing.
void setCaptionParts(const std::optional<QStringList> &parts)
{
    if (Screen *s = screen())
        s->setProperty(kCaptionParts, parts ? QVariant(*parts) : QVariant());
}

// Picks the action by argument count and type. The key alone drops the parts and leaves the title,
// a single text replaces the title and drops the parts, and a non-zero whole number addresses one
// part, counted from 1. Negative numbers must be handled before the branches that use the number
// as an index.
core::Value captionParts(const core::Args &args)
{
    Screen *s = screen();
    const int n = args.size();
    const core::Value a = args.value(1);
    const core::Value b = args.value(2);
    const auto whole = [](const core::Value &v) {
        return v.isNumeric() && std::trunc(v.toDouble()) == v.toDouble() && v.toDouble() != 0;
    };
    if (n == 1) {
        setCaptionParts(std::nullopt);
        return QString();
    }
    if (n == 2 && a.isText()) {
        setCaptionParts(std::nullopt);
        if (s)
            s->setWindowTitle(trimRight(a.toString()));
        return QString();
    }
    // A negative number stores the current title as that part. With the title "Main" and no parts,
    // -2 gives the list "", "Main", and the title stays "Main".
    if (whole(a) && a.toDouble() < 0) {
        const int part = int(-a.toDouble());
        QStringList parts = CaptionDimension().value_or(QStringList());
        while (parts.size() < part)
            parts << QString();
        parts[part - 1] = s ? s->windowTitle() : QString();
        setCaptionParts(parts);
        if (s)
            s->setWindowTitle(composeCaption(parts));
        return QString();
    }
    // A positive number with a text sets that part, filling gaps with empty texts, and rebuilds
    // the title. After the example above, 1 with "A" gives "A  Main".
    if (whole(a) && n == 3 && b.isText()) {
        const int part = int(a.toDouble());
        QStringList parts = CaptionDimension().value_or(QStringList());
        while (parts.size() < part)
            parts << QString();
        parts[part - 1] = b.toString();
        setCaptionParts(parts);
        if (s)
            s->setWindowTitle(composeCaption(parts));
        return QString();
    }
    if (whole(a) && n == 2) {
        const auto parts = CaptionDimension();
        const int part = int(a.toDouble());
        if (parts && part <= parts->size())
            return parts->at(part - 1);
        return QString();
    }
    core::fail(u"Ошибка вызова"_s);
    return QString();
}

core::Value statusAreas(const core::Args &args)
{
    const core::Value n = args.value(1);
    if (args.size() == 2)
        return MainToolBar({n});
    const core::Value t = args.value(2);
    if (!t.isText())
        return QString();
    if (t.toString().isEmpty()) {
        MainToolBar({-n.toDouble()});
        return QString();
    }
    // When the call with the number yields no object, a call with an empty text and the number
    // goes first; then the text is passed on, cut to 250 characters.
    if (!MainToolBar({n}).isObject())
        MainToolBar({QString(), n});
    return MainToolBar({n, t.toString().left(250)});
}

// A second argument is returned as it is. Otherwise the answer is the user part of the
// machine-and-user text: "PC1#ann" gives "ann".
core::Value localFileBlock(const core::Args &args)
{
    if (args.size() >= 2)
        return args[1];
    const QString text = machineUserText();
    const qsizetype hash = text.indexOf(u'#');
    return hash < 0 ? text.trimmed() : text.mid(hash + 1).trimmed();
}

// Leading number of a text, as VAL reads it.
double leadingNumber(const QString &s)
{
    // Stops at the second point or at a later minus: "11.5.2" reads as 11.5 and "10-3" as 10. No
    // number in front gives 0.
    static const QRegularExpression re(u"^\\s*-?(\\d+\\.?\\d*|\\.\\d+)"_s);
    const auto m = re.match(s);
    return m.hasMatch() ? m.captured(0).trimmed().toDouble() : 0;
}

bool isFileVersionKey(const QString &key)
{
    static const QRegularExpression re(u"^1\\.[0-9.\\-]*$"_s);
    return re.match(key).hasMatch();
}

core::Value runDefault(const QString &key, const core::Args &args)
{
    if (key.isEmpty())
        return QString();
    if (beginsWith(key, u"PARAMETERS"_s))
        return parameters(args);
    if (beginsWith(key, u"SET CONFIRM"_s)) {
        core::runSettings().confirm = true;
        return QString();
    }
    if (wholeWord(key, u"_SCREEN.Заставка"_s) || wholeWord(key, u"_SCREEN"_s)) {
        windowGeometry(args);
        return QString();
    }
    if (wholeWord(key, u"_SCREEN.Version"_s)) {
        setScreen_image_text(args.size() >= 2 ? args[1].toString() : QString());
        return QString();
    }
    if (beginsWith(key, u"_SCREEN.Caption"_s))
        return captionParts(args);
    if (beginsWith(key, u"ПОДДОН"_s) && args.value(1).isNumeric() && args.value(1).toDouble() != 0)
        return statusAreas(args);
    // Has to stand before "LOCAL FILE": wholeWord would accept this key there as well, because a
    // blank follows the word.
    if (beginsWith(key, u"LOCAL FILE BLOCK"_s))
        return localFileBlock(args);
    if (wholeWord(key, u"LOCAL FILE"_s) || wholeWord(key, u"AutoComp FILE"_s)) {
        const QString name =
            beginsWith(key, u"LOCAL FILE"_s) ? u"ZTCONFIG.NPF"_s : u"ZTAutoCo.DBF"_s;
        const QString given = args.size() >= 2 ? args[1].toString() : QString();
        return localFile(name, localFileCandidates(given));
    }
    // The text after "1." chooses the item: "1.11" asks for item 11, "1.-1" for the date of the
    // last change, and "1." alone reads as 0, the full name.
    if (isFileVersionKey(key) && key.contains(QRegularExpression(u"\\d"_s))) {
        const core::Value v = getfileversion({leadingNumber(key.mid(2))});
        return v;
    }
    if (key == u"1"_s)
        return environmentText();
    if (key == u"2"_s)
        return diskLines();
    if (beginsWith(key, u"SET DEFAULT TO"_s))
        return rootFolderCheck(args.size() >= 2 ? args[1] : core::Value());
    if (beginsWith(key, u"Альтернативная БД"_s)) {
        const QString gdata = qEnvironmentVariable("GDATA");
        return gdata.isEmpty() ? QString() : gdata;
    }
    if (beginsWith(key, u"Имя TMP каталога"_s))
        return writableTempFolder();
    if (beginsWith(key, u"BEFORE QUIT"_s)) {
        setCaptionParts(std::nullopt);
        core::SetGetPropFILE({});
        return QString();
    }
    return QString();
}

} // namespace

void setAnswerProcedure(AnswerProcedure procedure) { answerSlot() = std::move(procedure); }

// Halves round away from zero, so 1.5 becomes "2". The number 1.11 becomes "1" and asks for the
// environment text; a version item needs its key as a text.
QString environmentKey(const core::Args &args)
{
    if (args.isEmpty())
        return {};
    const core::Value &k = args[0];
    if (k.isText())
        return k.toString();
    if (k.isNumeric())
        return QString::number(std::llround(k.toDouble()));
    return {};
}

// The result is settled before the update runner gets the key. Only a null answer calls for the
// default; an empty text from the answer procedure stands.
core::Value ОкружениеПрограммы(const core::Args &args)
{
    FW_FRAME("ОкружениеПрограммы");
    core::Value answer;
    if (answerSlot())
        answer = answerSlot()(args);
    const QString key = environmentKey(args);
    core::Value result = answer;
    if (answer.isNull()) {
        result = runDefault(key, args);
        if (result.isNull())
            result = QString();
    }
    // Comes after the default has run, because rootFolderCheck may have moved the current folder
    // to the parent, and PATCH is taken under the folder that is current now. While the factory
    // gives null, each further "SET DEFAULT TO" tries again.
    if (beginsWith(key, u"SET DEFAULT TO"_s) && !runnerSlot() && factorySlot())
        runnerSlot() = factorySlot()(QDir::currentPath() + u"/PATCH"_s);
    if (UpdateRunner *runner = runnerSlot())
        runner->Обновить(key);
    return result;
}

std::optional<QStringList> CaptionDimension()
{
    Screen *s = screen();
    if (!s)
        return std::nullopt;
    const QVariant v = s->property(kCaptionParts);
    if (!v.isValid())
        return std::nullopt;
    return v.toStringList();
}

QString composeCaption(const QStringList &parts)
{
    QString out;
    for (const QString &part : parts) {
        // The gap goes in only between two texts: "A", "" and "B" give "A  B", with one gap and
        // not two.
        if (!core::isBlankText(out) && !core::isBlankText(part))
            out += u"  "_s;
        out += part;
    }
    return trimRight(out);
}

void setUpdateRunnerFactory(UpdateRunnerFactory factory) { factorySlot() = std::move(factory); }

UpdateRunner *MainPATCH() { return runnerSlot(); }

void setStartFolder(const QString &folder) { startFolderSlot() = folder; }

// Falls back to the current folder, which can change during the run, so setStartFolder has to come
// before a "SET DEFAULT TO" that moves it.
QString startFolder()
{
    return startFolderSlot().isEmpty() ? QDir::currentPath() : startFolderSlot();
}

QString configFile()
{
    const QString path = resolvePath(u"CONFIG.ZTN"_s, startFolder());
    return QFileInfo(path).isFile() ? path : QString();
}

QString environmentText()
{
    QStringList lines;
    const QString exe = getfileversion({0}).toString().isEmpty()
        ? QCoreApplication::applicationFilePath()
        : getfileversion({0}).toString();
    QString first = u"EXE = "_s + exe;
    const core::Value built = getfileversion({8});
    if (built.isText() && meaningful(built.toString())
        && !exe.startsWith(built.toString(), Qt::CaseInsensitive))
        first += u" ("_s + built.toString() + u')';
    lines << first;
    const core::Value date = getfileversion({-1});
    if (date.isDate() && !date.isEmpty()) {
        QString line = u"   Дата файла: "_s + date.toDate().toString(u"dd.MM.yyyy"_s);
        const std::pair<int, QString> labels[] = {{1, u"Описание"_s}, {2, u"Производитель"_s},
            {3, u"Описание файла"_s}, {10, u"Программа"_s}, {11, u"Версия программы"_s}};
        for (const auto &[item, label] : labels) {
            const core::Value v = getfileversion({item});
            if (v.isText() && meaningful(v.toString()))
                line += u"   "_s + label + u": "_s + v.toString();
        }
        lines << line;
    }
    lines << u"CFG = "_s + configFile();
    lines << u"ZET = Qt "_s + QString::fromLatin1(qVersion()) + u"  "_s;
    lines << u"DLL = "_s + QLibraryInfo::path(QLibraryInfo::LibrariesPath);
    lines << u"TMP = "_s + QDir::tempPath();
    lines << u"WIN = "_s + QSysInfo::prettyProductName() + u' ' + QSysInfo::kernelVersion() + u' ';
    const QString domain = qEnvironmentVariable("USERDOMAIN");
    // Trimming covers a missing half: with only the domain CORP set the line reads "NET = (CORP)",
    // and with neither set it is left out.
    const QString net = (qEnvironmentVariable("LOGONSERVER") + u"  "_s
        + (domain.isEmpty() ? QString() : u'(' + domain + u')'))
                            .trimmed();
    if (!net.isEmpty())
        lines << u"NET = "_s + net;
    return lines.join(u'\r');
}

// For the current folder /home/ann on a volume mounted at /home, the lines show /home with its
// type, then "[/home]  /ann", then "/home  [/ann]".
QString diskLines()
{
    const QString full = QDir::currentPath();
    const QStorageInfo storage(full);
    QString drive = storage.isValid() ? storage.rootPath() : u"/"_s;
    if (drive.size() > 1 && drive.endsWith(u'/'))
        drive.chop(1);
    // Types count from 1 in the word list below, so 3 is "Hard disk", the answer for a file system
    // not named here.
    int type = 3;
    const QByteArray fs = storage.fileSystemType();
    if (drive.startsWith(u'\\'))
        type = 1;
    else if (fs == "tmpfs" || fs == "ramfs")
        type = 6;
    else if (fs == "iso9660" || fs == "udf")
        type = 5;
    else if (fs.startsWith("nfs") || fs == "cifs" || fs == "smb3" || fs.startsWith("fuse."))
        type = 4;
    const QStringList words =
        u"Unknown type disk, Floppy disk, Hard disk, Network or removable, CD-ROM, RAM-disk"_s
            .split(u',');
    const QString typeText =
        type >= 1 && type <= words.size() ? u"  ("_s + words.at(type - 1) + u')' : QString();
    const QString withoutDrive = drive == u"/"_s ? full : full.mid(drive.size());
    QString second = u"   УмКат SYS(2003) = "_s;
    if (full.endsWith(withoutDrive) && full.size() > withoutDrive.size())
        second += u'[' + full.left(full.size() - withoutDrive.size()) + u"]  "_s;
    second += withoutDrive;
    QString third = u"   SET('DEFAULT') = "_s + drive;
    if (full.startsWith(drive) && full.size() > drive.size())
        third += u"  ["_s + full.mid(drive.size()) + u']';
    return u"Диск SYS(5) = "_s + drive + typeText + u'\r' + second + u'\r' + third;
}

// Looks for the marker in the current folder and then in its parent, making the parent current
// when the marker is there. A blank marker is not looked for and counts as found.
bool rootFolderCheck(const core::Value &marker)
{
    const QString name = marker.toString().trimmed();
    if (name.isEmpty())
        return true;
    // Exactly one file has to match. A marker may carry a folder and wildcards: "DATA\*.DBF" is
    // looked for as "*.DBF" in DATA, and two such files count as not found.
    const auto found = [&name](const QString &folder) {
        QString pattern = name;
        pattern.replace(u'\\', u'/');
        QString dir = folder;
        const qsizetype slash = pattern.lastIndexOf(u'/');
        if (slash >= 0) {
            dir = resolvePath(pattern.left(slash), folder);
            pattern = pattern.mid(slash + 1);
        }
        return QDir(dir).entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System).size()
            == 1;
    };
    const QString here = QDir::currentPath();
    if (found(here))
        return true;
    QDir parent(here);
    if (parent.cdUp() && found(parent.absolutePath()) && QDir::setCurrent(parent.absolutePath()))
        return true;
    QDir::setCurrent(here);
    return false;
}

QString writableTempFolder()
{
    // The folder part of a fresh name in the first temporary folder that
    // lets a file be created, written and deleted.
    const QString name = platform::SYS3({1}).toString();
    return name.isEmpty() ? QString() : QFileInfo(name).absolutePath();
}

} // namespace runtime
