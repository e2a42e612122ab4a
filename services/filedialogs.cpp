/*
 * Asks for file names through a modal Qt dialog, and removes files, masks and folder trees. The
 * extension list goes through parseExtensionList for the dialog's filters and through
 * defaultExtension for the suffix added to a typed name; PUTFILEs takes the same path with the
 * flags that ask for saving. DeleteFile refuses protected folders first, then sends links, folders
 * and masks down separate branches. The overloads that take core::Args convert their arguments and
 * call the typed functions.
 */
#include "services/filedialogs.h"

#include "core/error.h"
#include "core/notice.h"
#include "platform/files.h"
#include "platform/os.h"
#include "runtime/guard.h"
#include "services/beeper.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace services {

namespace {

bool given(const core::Args &args, int i)
{
    return args.has(i) && !args[i].isNull() && !args[i].isEmpty();
}

// Flags of the open dialog, by their system names.
constexpr int kAllowMultiSelect = 0x200;
constexpr int kFileMustExist = 0x1000;
constexpr int kDefaultOpenFlags = 6660;

bool endsWithSeparator(const QString &s) { return s.endsWith(u'\\') || s.endsWith(u'/'); }

// The folder part, cut at the last separator of either kind. A separator at position 0 is kept, so
// "/a.txt" gives "/", while "dir/a.txt" gives "dir" and a bare "a.txt" gives empty text.
QString folderOf(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return cut < 0 ? QString() : path.left(cut == 0 ? 1 : cut);
}

QString fileOf(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return path.mid(cut + 1);
}

void failureNotice(const QString &text) { core::showNotice(text.left(250)); }

} // namespace

QString FileFilter::qtFilter() const { return description + u" ("_s + patterns.join(u' ') + u')'; }

std::vector<FileFilter> parseExtensionList(const QString &list)
{
    std::vector<FileFilter> out;
    for (const QString &raw : list.split(u';')) {
        const QString item = raw.trimmed();
        if (item.isEmpty())
            continue;
        const QStringList parts = item.split(u':');
        FileFilter f;
        const QString words = parts.size() >= 2 ? parts[1] : item;
        f.description = parts.size() >= 2 ? parts[0].trimmed() : QString();
        for (const QString &w : words.split(u',')) {
            const QString word = w.trimmed();
            if (word.isEmpty())
                continue;
            // A word with a dot is taken as a complete pattern: "*.txt" stays as it is, while
            // "txt" becomes "*.txt".
            f.patterns << (word.contains(u'.') ? word : u"*."_s + word);
        }
        if (f.description.isEmpty())
            f.description = u"Files ("_s + item + u')';
        out.push_back(f);
    }
    return out;
}

QString defaultExtension(const QString &list, const QString &defaultName)
{
    const QString name = fileOf(defaultName.trimmed());
    const qsizetype dot = name.lastIndexOf(u'.');
    // The offered name's own extension wins: "report.doc" gives "DOC". A dot at the start
    // (".profile") or at the end ("name.") does not count, and the list decides.
    if (dot > 0 && dot + 1 < name.size())
        return name.mid(dot + 1).toUpper();
    for (const QString &raw : list.split(u';')) {
        const QString item = raw.trimmed();
        if (item.isEmpty())
            continue;
        const QStringList parts = item.split(u':');
        const QString words = parts.size() >= 2 ? parts[1] : item;
        return words.split(u',').first().trimmed();
    }
    return {};
}

QString GETFILEs(
    const QString &extensions, const QString &title, const QString &defaultName, int flags)
{
    FW_FRAME("GETFILEs");
    BEEPER(1.0);
    const bool save = flags <= -2;
    // Initial folder and offered name.
    const QString def = defaultName.trimmed();
    const QString resolved = platform::resolvePath(def);
    QString folder, name;
    if (def.isEmpty()) {
    } else if (save && endsWithSeparator(def)) {
        folder = resolved;
    } else if (save) {
        folder = QDir(folderOf(resolved).isEmpty() ? u"."_s : folderOf(resolved)).absolutePath();
        name = fileOf(resolved);
    } else if (QFileInfo(resolved).isFile()) {
        folder = QFileInfo(resolved).absolutePath();
        name = QFileInfo(resolved).fileName();
    } else if (QFileInfo(resolved).isDir()) {
        folder = resolved;
    } else {
        folder = folderOf(resolved);
        name = fileOf(resolved);
    }

    QFileDialog dialog(QApplication::activeWindow(), title);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (!save) {
        // Zero selects the default 6660, which contains both 0x1000 and 0x200 and so allows
        // several existing files. A flag of -1 becomes 0 here: an open dialog that accepts any
        // name.
        const int f = flags == 0 ? kDefaultOpenFlags : flags > 0 ? flags : 0;
        const bool multi = f & kAllowMultiSelect;
        const bool mustExist = f & kFileMustExist;
        dialog.setFileMode(multi ? QFileDialog::ExistingFiles
                : mustExist      ? QFileDialog::ExistingFile
                                 : QFileDialog::AnyFile);
    }
    QStringList filters;
    for (const FileFilter &f : parseExtensionList(extensions))
        filters << f.qtFilter();
    if (filters.isEmpty() && save && extensions.trimmed().isEmpty())
        filters << u"Все файлы (*.*)"_s;
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    QString suffix = defaultExtension(extensions, def);
    if (suffix.startsWith(u"*."_s))
        suffix = suffix.mid(2);
    // A wildcard such as "*" must not become the suffix, or it would be appended literally to a
    // typed name.
    if (!suffix.contains(u'*') && !suffix.contains(u'?'))
        dialog.setDefaultSuffix(suffix);
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    if (!name.isEmpty())
        dialog.selectFile(name);

    const QString before = QDir::currentPath();
    QStringList chosen;
    if (runtime::execModal(&dialog) == QDialog::Accepted)
        chosen = dialog.selectedFiles();
    const QString after = QDir::currentPath();
    // The current folder must come out of the dialog unchanged, since relative paths resolve
    // against it; a difference other than case and outer blanks raises an error.
    if (before.trimmed().compare(after.trimmed(), Qt::CaseInsensitive) != 0)
        core::raise(u"Сменился умолчательный каталог\r"_s + before + u'\r' + after);
    chosen.removeAll(QString());
    if (chosen.size() > 1) {
        // Sorted by file name alone, ignoring folders; the comparison is case-sensitive, so
        // "B.txt" comes before "a.txt".
        std::sort(chosen.begin(), chosen.end(), [](const QString &a, const QString &b) {
            return QFileInfo(a).fileName() < QFileInfo(b).fileName();
        });
    }
    return chosen.join(u'\r');
}

core::Value GETFILEs(const core::Args &args)
{
    const int flags = args.has(3) && args[3].isNumeric() ? int(args[3].toDouble()) : 0;
    return GETFILEs(
        args.value(0).toString(), args.value(1).toString(), args.value(2).toString(), flags);
}

QString PUTFILEs(const QString &title, const QString &defaultName, const QString &extensions)
{
    return GETFILEs(extensions, title, defaultName, -2);
}

core::Value PUTFILEs(const core::Args &args)
{
    return PUTFILEs(args.value(0).toString(), args.value(1).toString(), args.value(2).toString());
}

namespace {

bool forbidden(const QString &path)
{
    // The path is made absolute and normalised first, so "/tmp/.." is recognised as the root. The
    // match is exact: a folder below the home folder is not refused.
    QString p = QDir::cleanPath(QDir(path).absolutePath());
    const QString home = QDir::cleanPath(QDir::homePath());
    return p.isEmpty() || p == u"/"_s || p == home;
}

bool isLink(const QString &path)
{
    struct stat st;
    // lstat examines the link itself, so a link whose target is gone is still found. A path that
    // cannot be examined counts as no link.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Empties the folder entry by entry and then removes it. The first failure ends the work, and what
// was removed before it stays removed.
bool deleteFolder(const QString &folder)
{
    platform::Os &os = platform::os();
    for (const platform::FileEntry &e : os.list(folder, u"*"_s)) {
        const bool ok = e.isDir && !e.isLink ? os.removeTree(e.path) : os.removeFile(e.path);
        if (!ok)
            return false;
    }
    if (QFileInfo(folder).isDir() && !os.removeEmptyFolder(folder)) {
        failureNotice(os.lastError() + u'\r' + folder);
        return false;
    }
    return true;
}

} // namespace

bool DeleteFile(const QString &rawPath, bool removeEmptyFolder)
{
    FW_FRAME("DeleteFile");
    QString path = rawPath.trimmed();
    // Remembered before the separators are cut off: "dir/" asks for a folder, and if no such
    // folder exists the call succeeds instead of trying a file of that name.
    bool folderMode = endsWithSeparator(path);
    // lstat follows a link whose path ends in a separator, so these must go before isLink; a lone
    // "/" is kept for forbidden() to refuse.
    while (path.size() > 1 && endsWithSeparator(path))
        path.chop(1);
    path = platform::resolvePath(path);
    if (path.isEmpty() || (!path.contains(u'*') && !path.contains(u'?') && forbidden(path))) {
        failureNotice(u"Удаление запрещено\r"_s + rawPath);
        return false;
    }
    // A link is removed itself, never the tree it points to.
    if (isLink(path))
        return platform::os().removeFile(path);
    if (folderMode || QFileInfo(path).isDir()) {
        if (!QFileInfo(path).isDir())
            return true; // nothing there to remove
        return deleteFolder(path);
    }
    platform::Os &os = platform::os();
    const QString folder = folderOf(path).isEmpty() ? u"."_s : folderOf(path);
    const QString pattern = fileOf(path);
    std::vector<platform::FileEntry> matches;
    for (const platform::FileEntry &e : os.list(folder, pattern)) {
        if (!e.isDir || e.isLink)
            matches.push_back(e);
    }
    bool ok = true;
    for (const platform::FileEntry &e : matches) {
        // Hidden and system files are passed over without counting as a failure; it takes a failed
        // plain file to start the second pass. With no match at all the result is true.
        if (!e.hidden && !e.system && !os.removeFile(e.path))
            ok = false;
    }
    if (!ok) {
        // Second pass: hidden and system files too, read-only cleared first.
        ok = true;
        for (const platform::FileEntry &e : os.list(folder, pattern)) {
            if (e.isDir && !e.isLink)
                continue;
            if (e.readOnly && !e.isLink)
                os.clearReadOnly(e.path);
            if (!os.removeFile(e.path)) {
                failureNotice(u"Ошибка удаления файла\r"_s + e.path);
                ok = false;
                break;
            }
        }
    }
    if (ok && removeEmptyFolder && os.list(folder, u"*"_s).empty()) {
        const QString abs = QDir(folder).absolutePath();
        // The folder is empty by now, but the root and the home folder are kept, and that still
        // counts as success.
        if (forbidden(abs))
            return ok;
        return deleteFolder(abs);
    }
    return ok;
}

core::Value DeleteFile(const core::Args &args)
{
    // The second argument works by being present and not empty; its value is not read as true or
    // false.
    return DeleteFile(args.value(0).toString(), given(args, 1));
}

QString GetShortPathName(const QString &path, bool) { return path; }

core::Value GetShortPathName(const core::Args &args)
{
    return GetShortPathName(args.value(0).toString(), given(args, 1));
}

} // namespace services
