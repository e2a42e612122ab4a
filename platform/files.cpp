/*
 * Finds, extracts and rewrites files for callers whose paths may use backslashes and any letter
 * case. resolvePath gives a path its spelling on disk, and findOne turns a name or pattern into a
 * single DirRow that the size, date and existence lookups read. ExtractFILE adds search folders,
 * the carried copies and a cache in core::vars() that lasts between calls. Text output works on a
 * plain descriptor: FOPENadd opens it, fputs866 writes to it and FCLOSE ends it. The overloads
 * taking core::Args sort out optional and loosely typed arguments.
 */
#include "platform/files.h"

#include "core/array.h"
#include "core/error.h"
#include "core/literal.h"
#include "core/notice.h"
#include "core/vars.h"
#include "core/wholefile.h"
#include "platform/checksum.h"
#include "platform/codepages.h"
#include "platform/linuxos.h"
#include "platform/os.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// Shared by the whole process and read anew at each extraction, so setCarriedRoot acts on the next
// name that is not yet in the extraction cache.
QString g_carriedRoot = u":/carried"_s;

// An argument that counts as given: passed, not null and not empty.
bool given(const core::Args &args, int i)
{
    return args.has(i) && !args[i].isNull() && !args[i].isEmpty();
}

QString slashes(QString path)
{
    path.replace(u'\\', u'/');
    return path;
}

bool hasWildcard(const QString &s) { return s.contains(u'*') || s.contains(u'?'); }

// Folder part (without the last separator) and file part of a path.
std::pair<QString, QString> splitPath(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    if (cut < 0)
        return {QString(), path};
    // A separator at position 0 is itself the folder: "/sd.txt" gives "/" and "sd.txt". An empty
    // folder would make findOne search the current directory instead.
    if (cut == 0)
        return {path.left(1), path.mid(1)};
    return {path.left(cut), path.mid(cut + 1)};
}

DirRow rowOf(const FileEntry &e)
{
    DirRow r;
    r.name = e.name;
    r.size = e.size;
    r.date = e.modified.date();
    // The time is kept as text to the second, so milliseconds are dropped. FileFILE and FileFDATE
    // parse it back with this same format; the three must change together.
    r.time = e.modified.time().toString(u"HH:mm:ss"_s);
    r.attributes = e.attributes();
    r.path = e.path;
    r.isDir = e.isDir;
    return r;
}

QString withSeparator(const QString &folder)
{
    return folder.endsWith(u'/') || folder.endsWith(u'\\') ? folder : folder + u'/';
}

} // namespace

// Rebuilds the path part by part, each looked up in the folder already resolved. With
// "Data/Sd.txt" on disk, "DATA\SD.TXT" first finds "Data", then "Sd.txt" inside it. After a part
// that is missing, the listings below it are empty, so the rest is copied as written.
QString resolvePath(const QString &path)
{
    QString p = slashes(path);
    if (p.isEmpty() || QFileInfo::exists(p))
        return p;
    const bool absolute = p.startsWith(u'/');
    const QStringList parts = p.split(u'/');
    QString done = absolute ? u"/"_s : QString();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        // The empty part before a leading slash is already in done, and doubled slashes collapse
        // here. Dot parts are copied without a lookup because the listing leaves them out.
        if (part.isEmpty() || part == u"."_s || part == u".."_s) {
            if (!part.isEmpty())
                done += part + u'/';
            continue;
        }
        QString found = part;
        const QDir dir(done.isEmpty() ? u"."_s : done);
        // An exact match wins over one that differs in case, which matters where "SD" and "sd" lie
        // side by side.
        if (!QFileInfo::exists(dir.filePath(part))) {
            const QStringList names = dir.entryList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            for (const QString &n : names) {
                if (n.compare(part, Qt::CaseInsensitive) == 0) {
                    found = n;
                    break;
                }
            }
        }
        done += found;
        if (i + 1 < parts.size())
            done += u'/';
    }
    return done;
}

std::optional<DirRow> findOne(const QString &rawName, bool hiddenToo)
{
    QString name = rawName;
    while (!name.isEmpty() && name.back().isSpace())
        name.chop(1);
    const bool folderAsked = name.endsWith(u'\\') || name.endsWith(u'/');
    while (
        !name.isEmpty() && (name.back() == u'\\' || name.back() == u'/' || name.back().isSpace()))
        name.chop(1);
    if (name.isEmpty())
        return std::nullopt;
    const auto [folder, pattern] = splitPath(name);
    const QString dir = folder.isEmpty() ? u"."_s : resolvePath(folder);
    std::optional<DirRow> hit;
    int count = 0;
    for (const FileEntry &e : os().list(dir, pattern)) {
        // Entries of the wrong kind or hidden ones are passed over before counting, so they cannot
        // make a name ambiguous. "*.txt" with one visible and one hidden match still succeeds when
        // hiddenToo is false.
        if (e.isDir != folderAsked)
            continue;
        if (!hiddenToo && (e.hidden || e.system))
            continue;
        if (++count > 1)
            return std::nullopt;
        hit = rowOf(e);
    }
    return hit;
}

bool FileFILE(const QString &name, bool hiddenToo) { return findOne(name, hiddenToo).has_value(); }

core::Value FileFILE(const core::Args &args)
{
    FW_FRAME("FileFILE");
    const QString name = args.value(0).toString();
    const std::optional<DirRow> row = findOne(name, given(args, 1));
    if (!row)
        return args.has(3) ? args[3] : core::Value(false);
    if (!args.has(2))
        return true;
    const core::Value &target = args[2];
    // This order is part of the contract: it fixes both the columns of an array target and the
    // numbers 1 to 5 of a numeric one, so target 2 gives the size.
    const std::vector<core::Value> values = {
        row->name, double(row->size), core::Date {row->date}, row->time, row->attributes};
    if (target.isArray()) {
        const core::ArrayRef a = target.toArray();
        a->resize(1, 5);
        for (int i = 0; i < 5; ++i)
            a->set(1, i + 1, values[std::size_t(i)]);
        return true;
    }
    if (target.isNumeric()) {
        const int k = core::wholeNumberInt(target.toDouble());
        if (k >= 1 && k <= 5)
            return values[std::size_t(k - 1)];
        // A number outside 1 to 5 is answered like a file that was not found: the fourth argument
        // if passed, else false.
        return args.has(3) ? args[3] : core::Value(false);
    }
    if (target.isText() && target.toString().startsWith(u'T', Qt::CaseInsensitive))
        return QDateTime(row->date, QTime::fromString(row->time, u"HH:mm:ss"_s));
    return true;
}

QString FileFULLPATH(const QString &name)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return {};
    const QString resolved = resolvePath(n);
    const QFileInfo info(resolved);
    // A plain name may be a folder even without a trailing separator, which findOne would refuse.
    // A pattern skips this test and must match exactly one visible file, or one folder when it
    // ends with a separator.
    if (!hasWildcard(n) && info.isDir())
        return info.absoluteFilePath();
    const std::optional<DirRow> row = findOne(n, false);
    return row ? row->path : QString();
}

qint64 FileFSIZE(const QString &name)
{
    const std::optional<DirRow> row = findOne(name, false);
    // An empty file gives 0, so -1 stays distinct. A folder named without its trailing separator
    // counts as not found.
    return row ? row->size : -1;
}

core::Value FileFDATE(const core::Args &args)
{
    const bool withTime = given(args, 1);
    const std::optional<DirRow> row = findOne(args.value(0).toString(), false);
    // The blank has the same type as a successful answer, so the flag alone decides whether the
    // caller gets a date or a date-time.
    if (!row)
        return withTime ? core::Value::emptyDateTime() : core::Value::emptyDate();
    if (withTime)
        return QDateTime(row->date, QTime::fromString(row->time, u"HH:mm:ss"_s));
    return core::Date {row->date};
}

QStringList splitLines(const QString &text)
{
    QStringList out;
    QString cur;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            out << cur;
            cur.clear();
            // CR LF is one break, so the LF is skipped; LF CR is two and yields an empty line
            // between. "A\r\nB\r" gives "A" and "B".
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.isEmpty())
        out << cur;
    return out;
}

core::Value СписокИменФайлов(const core::Args &args)
{
    FW_FRAME("СписокИменФайлов");
    QStringList lines = splitLines(args.value(0).toString());
    for (QString &l : lines)
        l = l.trimmed();
    // Zero counts the lines, a positive number picks that line, and -1 to -4 give file names,
    // common folder, common extension and sorted list. Text is mapped to these by its first
    // letter, any other letter meaning the count.
    int mode = 0;
    if (given(args, 1)) {
        const core::Value &m = args[1];
        if (m.isNumeric()) {
            mode = core::wholeNumberInt(m.toDouble());
        } else if (m.isText()) {
            const QString t = m.toString().trimmed().toUpper();
            mode = t.startsWith(u'F') ? -1
                : t.startsWith(u'D')  ? -2
                : t.startsWith(u'E')  ? -3
                : t.startsWith(u'S')  ? -4
                                      : 0;
        }
    }
    if (mode == 0)
        return double(lines.size());
    // Line numbers start at 1 and blank lines count here; past the end the answer is an empty
    // string. The negative modes below drop blank lines first.
    if (mode > 0)
        return mode <= lines.size() ? lines[mode - 1] : QString();
    if (mode < -4) {
        core::fail(u"Ошибочный параметр 2: "_s + core::toLiteral(args[1]));
        return QString();
    }
    QStringList filled;
    for (const QString &l : lines) {
        if (!l.isEmpty())
            filled << l;
    }
    auto folderOf = [](const QString &l) { return splitPath(l).first; };
    auto fileOf = [](const QString &l) { return splitPath(l).second; };
    auto extOf = [&](const QString &l) {
        const QString f = fileOf(l);
        const qsizetype dot = f.lastIndexOf(u'.');
        return dot < 0 ? QString() : f.mid(dot + 1);
    };
    // Tells whether a part agrees over all the lines, ignoring case, by comparing signatures of
    // the upper-cased text. An empty list gives false, which keeps the callers below from reading
    // first() of nothing.
    auto sameBy = [&](auto part) {
        if (filled.isEmpty())
            return false;
        const quint32 first = passwordSignature(part(filled.first()).toUpper());
        return std::all_of(filled.begin(), filled.end(),
            [&](const QString &l) { return passwordSignature(part(l).toUpper()) == first; });
    };
    switch (mode) {
    case -1: {
        if (filled.size() == 1)
            return fileOf(filled.first());
        // Bare names are given only under a common folder: "C:\A\x.txt" and "c:\a\y.txt" become
        // "x.txt" and "y.txt". With differing folders the full paths stay, since names alone would
        // lose where the files are.
        if (sameBy(folderOf)) {
            QStringList names;
            for (const QString &l : filled)
                names << fileOf(l);
            return names.join(u'\r');
        }
        return filled.join(u'\r');
    }
    case -2:
        return sameBy(folderOf) ? folderOf(filled.first()) : QString();
    case -3:
        // The extension is what follows the last dot, so "a.tar.gz" gives "gz". Files without a
        // dot share an empty extension, the same answer as for lines that disagree.
        return sameBy(extOf) ? extOf(filled.first()) : QString();
    default: {
        QStringList sorted = filled;
        // QString's own ordering is case-sensitive, so "B" sorts before "a".
        std::sort(sorted.begin(), sorted.end());
        return sorted.join(u'\r');
    }
    }
}

QString carriedRoot() { return g_carriedRoot; }

void setCarriedRoot(const QString &root) { g_carriedRoot = root; }

namespace {

core::ArrayRef extractCache()
{
    const QString name = QString::fromUtf16(kExtractCache);
    core::ArrayRef a = core::vars().array(name);
    if (!a) {
        a = core::FwArray::create();
        core::vars().set(name, a);
    }
    return a;
}

// The program's own copy of a bare name, written to the private folder.
QString extractCarried(const QString &name)
{
    const QDir root(carriedRoot());
    QString found;
    for (const QString &n : root.entryList(QDir::Files)) {
        if (n.compare(name, Qt::CaseInsensitive) == 0) {
            found = n;
            break;
        }
    }
    if (found.isEmpty())
        return {};
    QFile in(root.filePath(found));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = in.readAll();
    const QFileInfo fi(name);
    const QString stem = fi.completeBaseName();
    const QString ext = fi.suffix().isEmpty() ? QString() : u'.' + fi.suffix();
    QString upperStem = stem.toUpper();
    upperStem.remove(u' ');
    // The checksum covers the stem, upper-cased and without spaces, plus the content, so changed
    // content normally leads to a new file name. "Report A.txt" is hashed as "REPORTA" but written
    // as "ZTA_Report A_", the number and ".txt".
    const quint32 crc = crc32(encode(upperStem) + content);
    const QString folder = os().privateTempDir();
    if (folder.isEmpty()) {
        core::fail(u"Ошибка извлечения ЗТИК: \r"_s + name);
        return {};
    }
    const QString target = folder + u"/ZTA_"_s + stem + u'_' + QString::number(crc) + ext;
    // A file of that name is taken only when it holds the same bytes.
    QFile existing(target);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return target;
    existing.close();
    const bool ok = core::attempt([&] { return core::writeWholeFile(target, content); },
        u"Ошибка извлечения ЗТИК: \r"_s + name);
    return ok ? target : QString();
}

// Looks in the cache, then at the bare name in the current directory, then in the given folders,
// and last among the carried copies. The outcome is stored whatever it is.
QString extractOne(const QString &name, const core::Args &args)
{
    const core::ArrayRef cache = extractCache();
    if (cache->isTwoDimensional()) {
        for (int r = 1; r <= cache->rows(); ++r) {
            // The name alone is the key: once a row exists, the folders of later calls play no
            // part. An empty path is a remembered miss and is returned as such.
            if (cache->at(r, 1).toString().compare(name, Qt::CaseInsensitive) == 0)
                return cache->at(r, 2).toString();
        }
    }
    QString path = FileFULLPATH(name);
    // A negative number as second argument skips the folder search, so a name missing from the
    // current directory goes straight to the carried copies.
    if (path.isEmpty() && args.has(1) && !(args[1].isNumeric() && args[1].toDouble() < 0)) {
        QStringList folders;
        const core::Value &f = args[1];
        if (f.isArray()) {
            const core::ArrayRef a = f.toArray();
            if (!a->isEmptyArray()) {
                for (const core::Value &v : a->elements())
                    folders << v.toString().trimmed();
            }
        } else if (f.isText() && !f.isEmpty()) {
            for (const QString &l : splitLines(f.toString()))
                folders << l.trimmed();
        } else if (f.isNumeric() && f.toDouble() > 0) {
            // A positive number stands for a fixed list: the program's folder, the current one
            // and, if WINDIR is set, the system folders under it. The order decides which copy
            // wins.
            folders << QCoreApplication::applicationDirPath() << QDir::currentPath();
            const QString windir = os().env(u"WINDIR"_s);
            if (!windir.isEmpty())
                folders << windir << windir + u"/SYSTEM32"_s << windir + u"/SYSTEM"_s;
        }
        for (const QString &folder : folders) {
            path = FileFULLPATH(folder.isEmpty() ? name : withSeparator(folder) + name);
            if (!path.isEmpty())
                break;
        }
    }
    if (path.isEmpty())
        path = extractCarried(name);
    // An array that is not yet two-dimensional has no rows to keep, so the first entry becomes row
    // 1; later ones are appended.
    const int row = cache->isTwoDimensional() ? cache->rows() + 1 : 1;
    cache->resize(row, 2);
    cache->set(row, 1, name);
    cache->set(row, 2, path);
    return path;
}

} // namespace

core::Value ExtractFILE(const core::Args &args)
{
    FW_FRAME("ExtractFILE");
    const QString name = args.value(0).toString().trimmed();
    // Only bare names are accepted; one with a separator gives an empty string even when the
    // contents flag is set.
    if (name.isEmpty() || name.contains(u'\\') || name.contains(u'/'))
        return QString();
    QString path;
    if (name.contains(u',')) {
        for (const QString &part : name.split(u',')) {
            // Comma-separated names are alternatives tried in order until one is found. The
            // contents flag is left out of the inner call, so it returns a path and the file is
            // read once, below.
            core::Args one {part.trimmed()};
            if (args.has(1))
                one.append(args[1]);
            path = ExtractFILE(one).toString();
            if (!path.isEmpty())
                break;
        }
    } else {
        path = extractOne(name, args);
    }
    if (given(args, 2)) {
        // With the contents flag, a file that is missing or cannot be opened gives a default
        // core::Value, not text.
        if (path.isEmpty())
            return core::Value();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return core::Value();
        return decode(f.readAll());
    }
    return path;
}

QString ExtractFILE(const QString &name) { return ExtractFILE(core::Args {name}).toString(); }

QString uniqueStem()
{
    static QString last;
    QString stem;
    // Milliseconds written in base 36 fill eight places, a remainder of 35 becoming "0000000Z". A
    // second call within the same millisecond loops until the clock moves on, so consecutive stems
    // differ within the process.
    do {
        qint64 v = QDateTime::currentMSecsSinceEpoch() % 2821109907456LL; // 36^8
        stem = QString::number(v, 36).toUpper().rightJustified(8, u'0');
    } while (stem == last);
    last = stem;
    return stem;
}

core::Value SYS3(const core::Args &args)
{
    const QString stem = uniqueStem();
    if (args.isEmpty())
        return stem;
    const core::Value &a = args[0];
    // A folder passed as text is used as it stands, without checking that it exists; only the
    // numeric form below tests for write access.
    if (args.size() == 1 && a.isText() && !a.isEmpty())
        return withSeparator(a.toString()) + stem;
    if (!a.isNumeric() || a.toDouble() == 0)
        return stem;
    const double n = a.toDouble();
    const QString ext = args.has(1) && args[1].isText() ? args[1].toString() : u"BAT"_s;
    Os &sys = os();
    const QStringList candidates = {sys.privateTempDir(), sys.env(u"TEMP"_s),
        sys.env(u"LOCALAPPDATA"_s), sys.env(u"HOMEDRIVE"_s) + sys.env(u"HOMEPATH"_s)};
    for (QString folder : candidates) {
        folder = folder.trimmed();
        // Above 8, n is the longest folder path allowed: 20 skips a folder of 21 characters.
        // Values up to 8 set no limit. The length is measured before resolvePath.
        if (folder.isEmpty() || (n > 8 && folder.size() > n))
            continue;
        folder = resolvePath(folder);
        if (!QFileInfo(folder).isDir())
            continue;
        const QString base = withSeparator(folder) + stem;
        const QString probe = base + (ext.startsWith(u'.') || ext.isEmpty() ? ext : u'.' + ext);
        const QByteArray p = QFile::encodeName(probe);
        // One point each for creating the file, reopening it, writing a byte and seeing it gone
        // after the unlink. Only all 4 prove the folder usable. The unlink also runs when the
        // reopening fails, so the probe does not stay behind.
        int points = 0;
        // Created new, never through a link that someone placed there.
        int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ++points;
            ::close(fd);
            fd = ::open(p.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                ++points;
                if (::write(fd, ";", 1) >= 1)
                    ++points;
                ::close(fd);
            }
            ::unlink(p.constData());
            if (!QFileInfo::exists(probe))
                ++points;
        }
        if (points == 4)
            return base;
    }
    return QString();
}

int FOPENadd(const QString &file, const QStringList &lines)
{
    const QString path = resolvePath(file);
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // The position is moved to the end once, so later writes through the handle follow on from
    // there. A descriptor that cannot seek, such as a pipe, is refused and has to be closed here,
    // because the caller sees only -1.
    if (fd < 0 || ::lseek(fd, 0, SEEK_END) < 0) {
        if (fd >= 0)
            ::close(fd);
        core::showNotice(QString());
        core::showNotice((u"Ошибка открытия \r"_s + file).left(250));
        soundSignal(5);
        return -1;
    }
    for (const QString &l : lines)
        fputs866(fd, l);
    return fd;
}

core::Value FOPENadd(const core::Args &args)
{
    QStringList lines;
    // Arguments 1 to 5 after the file name are the lines; further ones are ignored.
    for (int i = 1; i < args.size() && i <= 5; ++i)
        lines << args[i].toString();
    return double(FOPENadd(args.value(0).toString(), lines));
}

// The -1 of a failed FOPENadd gives false without reaching close.
bool FCLOSE(int handle) { return handle >= 0 && ::close(handle) == 0; }

int fputs866(int handle, const QString &text, int n)
{
    // The limit n counts characters of the text before encoding, and the line end comes on top:
    // "ABCDE" with n = 3 writes "ABC" and CR LF, 5 bytes. With n = 0 only the line end is written.
    const QByteArray bytes = encode(n >= 0 ? text.left(n) : text, 866) + "\r\n";
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t w =
            ::write(handle, bytes.constData() + done, std::size_t(bytes.size() - done));
        // A write may take only part of the bytes, hence the loop. An interrupted call is
        // repeated; any other error stops it, and the count returned then falls short of the full
        // line.
        if (w < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        done += w;
    }
    return int(done);
}

void cpfile(const QString &rawPath, int from, int to)
{
    FW_FRAME("cpfile");
    // Leaves before the file is opened, so equal pages also keep its line ends as they are.
    if (codePageNumber(from) == codePageNumber(to))
        return;
    const QString path = resolvePath(rawPath);
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        core::fail(u"Ошибка чтения файла "_s + rawPath);
        return;
    }
    const QByteArray data = in.readAll();
    in.close();
    // Lines split at CR, LF or CR LF, each written whole with CR LF.
    QByteArray out;
    out.reserve(data.size() + data.size() / 16);
    qsizetype start = 0;
    // Runs one step past the data so that a last line without a break is written too. "A\nB"
    // becomes "A", CR LF, "B", CR LF.
    for (qsizetype i = 0; i <= data.size(); ++i) {
        const bool end = i == data.size();
        if (end || data[i] == '\r' || data[i] == '\n') {
            // Nothing is left after a final break, so no empty line is added; an empty file stays
            // empty.
            if (end && i == start)
                break;
            out += recode(data.mid(start, i - start), from, to);
            out += "\r\n";
            if (!end && data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    core::attempt(
        [&] { return core::writeWholeFile(path, out); }, u"Ошибка записи файла "_s + rawPath);
}

core::Value cpfile(const core::Args &args)
{
    // A page that is absent or not a number falls back to its default, 866 for the source and
    // kProgramCodePage for the target.
    const int from =
        args.has(1) && args[1].isNumeric() ? core::wholeNumberInt(args[1].toDouble()) : 866;
    const int to = args.has(2) && args[2].isNumeric() ? core::wholeNumberInt(args[2].toDouble())
                                                      : kProgramCodePage;
    cpfile(args.value(0).toString(), from, to);
    return core::Value();
}

} // namespace platform
