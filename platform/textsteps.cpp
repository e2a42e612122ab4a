/*
 * Splits text files into lines or markup items and writes texts back, working on plain file
 * descriptors. A mode value is turned into a Mode, the Mode into a short string of step letters,
 * and an interpreter runs those letters on the caller's buffer, reading from the descriptor only
 * while the buffer holds no complete item. Whatever was read past an item stays in the buffer, so
 * the same buffer has to be passed again with the same handle. Cutting works on bytes; only the
 * finished item is decoded.
 */
#include "platform/textsteps.h"

#include "core/error.h"
#include "platform/codepages.h"
#include "platform/files.h"

#include <QFile>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

enum class Mode { Lines, LinesNoBlank, Markup, Invalid };

// Zero is a valid handle; a negative number or NaN is not.
bool isHandle(const core::Value &v) { return v.isNumeric() && v.toDouble() >= 0; }

// Invalid is returned only after core::fail was called, so callers just answer null to it. An
// unknown text is an error when reading, while writing takes it as Markup, which adds no line end.
Mode modeOf(const core::Value &m, bool reading)
{
    if (m.isNull() || (m.isLogical() && !m.toBool()) || (m.isText() && m.toString().isEmpty()))
        return Mode::Lines;
    if (m.isNumeric()) {
        const double n = m.toDouble();
        if (n == 0)
            return Mode::Lines;
        // 1.1 has no exact binary form and a calculated value may differ in its last bits, hence
        // the tolerance.
        if (std::fabs(n - 1.1) < 1e-9)
            return Mode::LinesNoBlank;
        if (n == 1 || n == 2)
            return Mode::Markup;
        core::fail(u"Неверный параметр типа файла"_s);
        return Mode::Invalid;
    }
    if (m.isText()) {
        const QString t = m.toString();
        // Has to be tested before "XML", which matches this longer prefix too.
        if (t.startsWith(u"XMLcr"_s, Qt::CaseInsensitive))
            return Mode::LinesNoBlank;
        if (t.startsWith(u"XML"_s, Qt::CaseInsensitive)
            || t.startsWith(u"HTML"_s, Qt::CaseInsensitive))
            return Mode::Markup;
        if (reading) {
            core::fail(u"Режим не поддерживается: "_s + t);
            return Mode::Invalid;
        }
        return Mode::Markup;
    }
    core::fail(u"Неверный параметр типа файла"_s);
    return Mode::Invalid;
}

// The 1 at the end of a program is what skips blank items; plain Lines lacks it and hands blank
// lines out.
QString programOf(Mode m)
{
    switch (m) {
    case Mode::Lines:
        return u"Ses ?I"_s;
    case Mode::LinesNoBlank:
        return u"Ses ?I1"_s;
    case Mode::Markup:
        return u" ET ?I1"_s;
    case Mode::Invalid:
        break;
    }
    return {};
}

// Whether the file is open and not at its end.
bool moreToRead(int fd)
{
    if (fd < 0)
        return false;
    struct stat st {
    };
    if (::fstat(fd, &st) != 0)
        return false;
    // A seek by zero moves nothing and returns the current position.
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0)
        return false;
    // A pipe or device has no size to compare: read until it gives nothing.
    return !S_ISREG(st.st_mode) || at < st.st_size;
}

// Appends up to kFileStepRead bytes and returns their count, 0 at the end of the file, -1 on an
// error. A read interrupted by a signal is repeated, because the caller takes 0 or less as the
// final end.
qsizetype readMore(int fd, QByteArray &buffer)
{
    char chunk[kFileStepRead];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n > 0)
            buffer.append(chunk, n);
        return n;
    }
}

// An empty text passes both tests, so the 1 and the 0 step each drop empty items.
bool blankOnly(const QByteArray &s, bool nulOnly)
{
    for (char c : s) {
        if (nulOnly ? c != '\0' : !(c == '\r' || c == '\n' || c == '\t' || c == ' '))
            return false;
    }
    return true;
}

// The tag name of a tag text: its first blank-separated word.
QByteArray tagName(const QByteArray &tagText)
{
    const QByteArray t = tagText.trimmed();
    qsizetype cut = 0;
    while (cut < t.size() && !(t[cut] == ' ' || t[cut] == '\t' || t[cut] == '\r' || t[cut] == '\n'))
        ++cut;
    return t.left(cut);
}

// Step T: the end of one item of XML or HTML (1-based position after the
// item; 0 when more has to be read first).
qsizetype markupItemEnd(const QByteArray &b, bool more)
{
    const qsizetype lt = b.indexOf('<');
    const qsizetype gt = b.indexOf('>');
    // "<a>x</a>" gives 9, an item of 8 bytes; "<a><b>" gives 4, so only "<a>" is cut off.
    if (lt == 0 && gt >= 0) {
        const QByteArray tagText = b.mid(1, gt - 1);
        const qsizetype tagEnd = gt + 2;
        // A closing or self-closed tag is complete by itself; what follows it does not matter.
        if (tagText.endsWith('/') || tagText.startsWith('/'))
            return tagEnd;
        // Whether the element closes at once shows only at the next '>'. If that is not in the
        // buffer yet, 0 asks for more; at the end of the file the opening tag goes out alone.
        const qsizetype gt2 = b.indexOf('>', gt + 1);
        if (gt2 < 0)
            return more ? 0 : tagEnd;
        const qsizetype lt2 = b.indexOf('<', 1);
        if (lt2 >= 0 && lt2 < gt2) {
            const QByteArray closing = "</" + tagName(tagText);
            const QByteArray stretch = b.mid(lt2, gt2 - lt2 + 1);
            if (stretch.size() > closing.size()
                && stretch.left(closing.size()).compare(closing, Qt::CaseInsensitive) == 0) {
                // The name has to end here, otherwise "</ab>" would close "<a>".
                const char after = stretch.at(closing.size());
                if (after == '>' || after == ' ')
                    return gt2 + 2;
            }
        }
        return tagEnd;
    }
    // Text in front of a tag is an item of its own: "abc<b>" gives 4, and the caller cuts 3 bytes.
    if (lt > 0)
        return lt + 1;
    return 0;
}

} // namespace

core::Value runFileSteps(const QString &given, int handle, QByteArray &buffer)
{
    QString program = given;
    program.remove(u' ');
    qsizetype end = 0; // 1-based position of the separator, 0 none
    qsizetype separator = 0;
    bool more = false;
    bool exhausted = false; // a read gave nothing: no more to read
    const auto canRead = [&] { return !exhausted && moreToRead(handle); };
    QByteArray item;
    bool haveItem = false;
    for (qsizetype i = 0; i < program.size(); ++i) {
        const QChar step = program.at(i);
        // The loop's own increment then brings i back to 0.
        const auto restart = [&] { i = -1; };
        switch (step.unicode()) {
        case u'S':
            if (end == 0) {
                // A CR LF anywhere in the buffer comes before a single CR or LF: "a\nb\r\n" held
                // whole is one item with the LF inside.
                const qsizetype p = buffer.indexOf("\r\n");
                if (p >= 0) {
                    end = p + 1;
                    separator = 2;
                }
            }
            break;
        case u's':
            // With "ab\r" in the buffer and more to come the end is given up again, so the next
            // read can bring the LF and S finds both. Cutting at once would leave that LF to
            // appear as an extra empty line.
            if (end == 0) {
                qsizetype p = buffer.indexOf('\r');
                if (p < 0)
                    p = buffer.indexOf('\n');
                if (p >= 0) {
                    end = p + 1;
                    separator = 1;
                    // Maybe the first half of a CR LF that the next read completes.
                    if (p == buffer.size() - 1 && more)
                        end = 0;
                }
            }
            break;
        case u'E':
            more = canRead();
            break;
        case u'e':
            // The file is asked only when the buffer alone did not settle the item.
            if (end == 0)
                more = canRead();
            break;
        case u'T':
        case u't':
            if (end == 0) {
                end = markupItemEnd(buffer, more);
                separator = 0;
            }
            break;
        case u'?':
            if (end == 0) {
                if (more) {
                    // A failed or empty read sets exhausted, which keeps canRead false from then
                    // on; without it the restarts could go on forever.
                    exhausted = readMore(handle, buffer) <= 0;
                    restart();
                } else if (buffer.isEmpty()) {
                    return core::Value();
                }
            }
            break;
        case u'I':
        case u'i':
            // end is 1-based, so the item has end - 1 bytes: for "ab\r\ncd" end is 3 and separator
            // 2, the item is "ab" and "cd" remains. Without an end the rest of the buffer is the
            // last item.
            if (end > 0) {
                item = buffer.left(end - 1);
                buffer.remove(0, end - 1 + separator);
            } else {
                item = buffer;
                buffer.clear();
            }
            haveItem = true;
            break;
        case u'1':
        case u'0':
            // end must go back to 0 here, or the searching steps would be skipped and the next
            // item cut at the old position.
            if (haveItem && blankOnly(item, step == u'0')) {
                item.clear();
                haveItem = false;
                end = 0;
                restart();
            }
            break;
        default:
            core::fail(u"Неверная микрокоманда "_s + step + u" в "_s + given);
            return core::Value();
        }
    }
    // haveItem tells an empty line, which is an item, from having found none.
    if (!haveItem)
        return core::Value();
    return decode(item);
}

// O_CLOEXEC keeps the descriptor from being inherited by programs started later.
core::Value FGETSs(const core::Value &nameOrHandle)
{
    if (nameOrHandle.isText()) {
        const QString name = nameOrHandle.toString().trimmed();
        if (name.isEmpty())
            return core::Value();
        const int fd =
            ::open(QFile::encodeName(resolvePath(name)).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return core::Value();
        return double(fd);
    }
    if (!isHandle(nameOrHandle))
        return core::Value();
    return FCLOSE(int(nameOrHandle.toDouble())) ? core::Value(true) : core::Value();
}

core::Value FGETSs(const core::Args &args) { return FGETSs(args.value(0)); }

core::Value FGETSs(const core::Value &handle, QByteArray &buffer, const core::Value &mode)
{
    FW_FRAME("FGETSs");
    const Mode m = modeOf(mode, true);
    if (m == Mode::Invalid)
        return core::Value();
    // Without a usable handle the descriptor is -1, and items come from the buffer alone until it
    // is empty.
    const int fd = isHandle(handle) ? int(handle.toDouble()) : -1;
    return runFileSteps(programOf(m), fd, buffer);
}

core::Value FPUTSs(const core::Value &nameOrHandle)
{
    if (nameOrHandle.isText()) {
        const QString name = nameOrHandle.toString().trimmed();
        if (name.isEmpty())
            return core::Value();
        // An existing file is emptied at once; a new one is writable by its owner and readable by
        // others, less the process's umask.
        const int fd = ::open(QFile::encodeName(resolvePath(name)).constData(),
            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return core::Value();
        return double(fd);
    }
    if (!isHandle(nameOrHandle))
        return core::Value();
    return FCLOSE(int(nameOrHandle.toDouble())) ? core::Value(true) : core::Value();
}

core::Value FPUTSs(const core::Value &handle, const QString &text, const core::Value &mode)
{
    FW_FRAME("FPUTSs");
    const Mode m = modeOf(mode, false);
    if (m == Mode::Invalid)
        return core::Value();
    // An empty text succeeds without writing anything, not even a line end, and without a look at
    // the handle.
    if (text.isEmpty())
        return true;
    QByteArray bytes = encode(text);
    // Counted before the line end is added, so the result depends on the text's own bytes.
    const qsizetype wanted = bytes.size();
    if (m == Mode::Lines || m == Mode::LinesNoBlank)
        bytes += "\r\n";
    if (!isHandle(handle))
        return core::Value();
    const int fd = int(handle.toDouble());
    qsizetype done = 0;
    // A write may take only part of the bytes, so the loop goes on from where it stopped.
    while (done < bytes.size()) {
        const ssize_t w = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        done += w;
    }
    return done >= wanted ? core::Value(true) : core::Value();
}

core::Value FPUTSs(const core::Args &args)
{
    if (args.size() <= 1)
        return FPUTSs(args.value(0));
    // A missing mode is passed as null, which means plain lines.
    return FPUTSs(args[0], args[1].toString(), args.has(2) ? args[2] : core::Value());
}

} // namespace platform
