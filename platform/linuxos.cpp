/*
 * Implements the file, identity, clock and waiting services of a Linux machine on POSIX calls and
 * Qt, and plays tones through an AlsaTone. File operations answer by their return value and leave
 * the reason of a failed system call in m_lastError through noteErrno, which must run before
 * another call can change errno. Paths are put into the file system's encoding by local8 before
 * they reach such a call. The temporary folder and the tone player are set up at first use and
 * then kept in the object.
 */
#include "platform/linuxos.h"
#include "platform/sound.h"

#include "core/wholefile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <ftw.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

QByteArray local8(const QString &path) { return QFile::encodeName(path); }

// Fractions below a millisecond are cut off: 5 s and 250999999 ns give 5250 ms.
QDateTime fromTimespec(const struct timespec &ts)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

// Callback of nftw in removeTree. A nonzero result stops the walk and becomes the result of nftw,
// with errno still telling what failed.
int removeEntry(const char *path, const struct stat *, int flag, struct FTW *)
{
    if (flag == FTW_DP || flag == FTW_D)
        return ::rmdir(path);
    return ::unlink(path);
}

} // namespace

// With "*.txt" and "a.b.txt" the first "." matches, then "t" fails against "b"; the star takes
// more characters until the second "." fits and the rest matches to the end.
bool wildcardMatch(const QString &pattern, const QString &name)
{
    // Iterative match with backtracking on the last "*".
    qsizetype p = 0, n = 0, star = -1, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size()
            && (pattern[p] == u'?' || pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            // star and mark remember where to resume: the pattern place of the star and the first
            // name character it has not swallowed yet.
            mark = n;
        } else if (star >= 0) {
            p = star + 1;
            // Each failed try lets the last star swallow one more character and starts the pattern
            // again just behind it.
            n = ++mark;
        } else {
            return false;
        }
    }
    // Stars left over match an empty run, so "a*" accepts "a"; other leftover pattern characters
    // mean no match.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

void waitMs(int ms)
{
    if (ms <= 0)
        return;
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        // Events are handled only on the application's own thread. Their handlers run inside this
        // wait, so a caller must expect state to change meanwhile; user input stays queued.
        if (QCoreApplication::instance() && QThread::currentThread() == qApp->thread())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // The time left is read again after the events, which may have used it up. Sleeping at
        // most 5 ms at a time keeps the event loop responsive.
        const qint64 left = deadline.remainingTime();
        if (left > 0)
            QThread::msleep(ulong(qMin<qint64>(left, 5)));
    }
}

LinuxOs::LinuxOs() = default;
// Defined here, where sound.h is included, because unique_ptr needs the complete AlsaTone to
// delete it and the header only declares that class.
LinuxOs::~LinuxOs() = default;

void LinuxOs::noteErrno() const { m_lastError = QString::fromLocal8Bit(std::strerror(errno)); }

QString LinuxOs::computerName() const { return QSysInfo::machineHostName(); }

QString LinuxOs::userName() const
{
    // The account of the effective user id comes first; the environment, which the caller of the
    // program can set freely, is only the fallback. The record is in static storage of the C
    // library, so the name is copied at once.
    if (const passwd *pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? qEnvironmentVariable("LOGNAME") : user;
}

QString LinuxOs::domainName() const
{
    // Zero filled and passed one byte short, so the text stays terminated even when the name fills
    // the buffer.
    char buf[256] = {};
    if (::getdomainname(buf, sizeof buf - 1) != 0)
        return {};
    const QString name = QString::fromLocal8Bit(buf).trimmed();
    // Linux reports "(none)" when no domain was set; callers get an empty text for that.
    return name == u"(none)"_s ? QString() : name;
}

QString LinuxOs::remoteName(const QString &path) const
{
    const QStorageInfo info(path);
    if (!info.isValid())
        return {};
    // The type of the mount decides, not the look of the path. On an NFS mount the device is the
    // remote source, such as "server:/export".
    static const QList<QByteArray> network = {
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "afs", "ncpfs", "9p"};
    return network.contains(info.fileSystemType()) ? QString::fromLocal8Bit(info.device())
                                                   : QString();
}

QString LinuxOs::env(const QString &name) const
{
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

std::vector<FileEntry> LinuxOs::list(const QString &folder, const QString &pattern) const
{
    std::vector<FileEntry> out;
    const QDir dir(folder.isEmpty() ? u"."_s : folder);
    // QDir::System is needed to get broken links, pipes, sockets and devices, which entryList
    // otherwise leaves out.
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDir::Name | QDir::IgnoreCase);
    for (const QString &name : names) {
        if (!wildcardMatch(pattern, name))
            continue;
        FileEntry e;
        e.name = name;
        e.path = dir.absoluteFilePath(name);
        struct stat st;
        // An entry may vanish between the listing and this call; it is then skipped, and the rest
        // is still returned.
        if (::lstat(local8(e.path).constData(), &st) != 0)
            continue;
        e.isLink = S_ISLNK(st.st_mode);
        if (e.isLink) {
            // A link shows what it points to, when that exists.
            struct stat target;
            if (::stat(local8(e.path).constData(), &target) == 0)
                st = target;
        }
        e.isDir = S_ISDIR(st.st_mode);
        e.size = e.isDir ? 0 : qint64(st.st_size);
        e.modified = fromTimespec(st.st_mtim);
        e.hidden = name.startsWith(u'.');
        // Excluding links keeps a broken one, whose mode is still that of a link, from counting as
        // a device.
        e.system = !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode) && !e.isLink;
        e.readOnly = (st.st_mode & S_IWUSR) == 0;
        out.push_back(e);
    }
    return out;
}

bool LinuxOs::probe(const QString &path, Access access) const
{
    if (path.isEmpty())
        return false;
    // O_NONBLOCK keeps the open from hanging on a pipe without a partner, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. Without O_CREAT and O_TRUNC nothing is created
    // or emptied.
    int flags = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    flags |= access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
    const int fd = ::open(local8(path).constData(), flags);
    if (fd < 0) {
        noteErrno();
        return false;
    }
    bool ok = true;
    struct stat st;
    // A folder can be opened for reading, so it has to be turned down here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))
        ok = false;
    if (ok && access == Access::Exclusive) {
        // Nobody else may hold a lock of either kind on it.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ok = false;
        } else {
            // flock and fcntl locks do not see each other on Linux, hence the second question.
            // Zeroed start and length cover the whole file, and l_pid must be 0 for this call. It
            // places no lock; F_UNLCK coming back means that none stands in the way.
            struct flock fl = {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            if (::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK)
                ok = false;
            ::flock(fd, LOCK_UN);
        }
    }
    ::close(fd);
    return ok;
}

bool LinuxOs::removeFile(const QString &path)
{
    if (::unlink(local8(path).constData()) == 0)
        return true;
    noteErrno();
    return false;
}

bool LinuxOs::removeTree(const QString &path)
{
    struct stat st;
    const QByteArray p = local8(path);
    if (::lstat(p.constData(), &st) != 0) {
        noteErrno();
        return false;
    }
    if (!S_ISDIR(st.st_mode))
        return removeFile(path); // a link to a folder goes, the folder stays
    // FTW_DEPTH delivers a folder after its contents, so rmdir finds it empty. FTW_PHYS does not
    // follow links, FTW_MOUNT stays on one file system, and 16 limits the folders held open at
    // once.
    if (::nftw(p.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT) != 0) {
        noteErrno();
        return false;
    }
    return true;
}

bool LinuxOs::removeEmptyFolder(const QString &path)
{
    if (::rmdir(local8(path).constData()) == 0)
        return true;
    noteErrno();
    return false;
}

bool LinuxOs::clearReadOnly(const QString &path)
{
    struct stat st;
    const QByteArray p = local8(path);
    if (::lstat(p.constData(), &st) != 0 || S_ISLNK(st.st_mode)) {
        noteErrno();
        return false;
    }
    if (st.st_mode & S_IWUSR)
        return true;
    // The mask keeps the other permission and special bits: 0444 becomes 0644.
    if (::chmod(p.constData(), (st.st_mode & 07777) | S_IWUSR) == 0)
        return true;
    noteErrno();
    return false;
}

bool LinuxOs::copyFile(const QString &from, const QString &to, bool overwrite)
{
    QFile in(from);
    if (!QFileInfo(from).isFile() || (!overwrite && QFileInfo::exists(to))) {
        m_lastError = QFileInfo(from).isFile() ? u"Файл уже существует"_s : u"Нет файла"_s;
        return false;
    }
    if (!in.open(QIODevice::ReadOnly)) {
        m_lastError = in.errorString();
        return false;
    }
    // The target appears whole or not at all, also on a full disk.
    core::WholeFileWriter out(to);
    if (!out.open()) {
        m_lastError = out.errorText();
        return false;
    }
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        // An empty chunk alone does not prove a failure; the error state of the file does. The
        // target is then given up before it can appear.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            m_lastError = in.errorString();
            out.cancel();
            return false;
        }
        if (!out.write(chunk)) {
            m_lastError = out.errorText();
            return false;
        }
    }
    if (!out.commit()) {
        m_lastError = out.errorText();
        return false;
    }
    return true;
}

QString LinuxOs::privateTempDir()
{
    // The remembered folder is used only while it still exists; a cleaned-up one is made again.
    if (!m_tempDir.isEmpty() && QFileInfo(m_tempDir).isDir())
        return m_tempDir;
    const uid_t uid = ::geteuid();
    const QString base = QDir::tempPath() + u"/shopbooks-"_s + QString::number(uid);
    const QByteArray p = local8(base);
    ::mkdir(p.constData(), 0700);
    struct stat st;
    // The result of mkdir is not needed, since the folder may remain from an earlier run; what
    // counts is what stands there now. lstat makes a link under this name fail the folder test.
    bool ok = ::lstat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid;
    if (ok && (st.st_mode & 0777) != 0700)
        ok = ::chmod(p.constData(), 0700) == 0;
    if (ok) {
        m_tempDir = base;
        return m_tempDir;
    }
    // Someone else holds the name: a fresh folder of our own instead.
    QByteArray templ = local8(base + u"-XXXXXX"_s);
    // mkdtemp creates the folder with mode 0700 and writes the chosen name back into templ, which
    // therefore has to be a modifiable buffer.
    if (::mkdtemp(templ.data())) {
        m_tempDir = QFile::decodeName(templ);
        return m_tempDir;
    }
    noteErrno();
    return {};
}

bool LinuxOs::tone(int hz, int ms)
{
    if (!m_alsa)
        m_alsa = std::make_unique<AlsaTone>();
    if (ms <= 0)
        return true;
    if (m_alsa->play(hz, ms))
        return true;
    // The flag limits the note to one per player; later silent tones fail without filling the log.
    if (!m_alsa->told) {
        m_alsa->told = true;
        logNote(u"Звук недоступен: "_s + m_alsa->problem()
            + u". Звуковые сигналы программы не слышны."_s);
    }
    waitMs(ms);
    return false;
}

void LinuxOs::pause(int ms) { waitMs(ms); }

void LinuxOs::simpleBeep() { tone(1000, 128); }

bool LinuxOs::setLocalTime(const QDateTime &t)
{
    if (!t.isValid())
        return false;
    const qint64 msecs = t.toMSecsSinceEpoch();
    struct timespec ts;
    ts.tv_sec = time_t(msecs / 1000);
    // 1500 ms become 1 s and 500000000 ns. Setting the clock needs a system privilege, and without
    // it the call fails with the reason in errno.
    ts.tv_nsec = long(msecs % 1000) * 1000000L;
    if (::clock_settime(CLOCK_REALTIME, &ts) == 0)
        return true;
    noteErrno();
    return false;
}

} // namespace platform
