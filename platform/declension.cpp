/*
 * Declines Russian names, posts and firm names through an external library that is loaded on first
 * need. Each public function asks LoadPADEGdll_kjdfgjhgfsfjhgsdjh for a library function by name,
 * fetches its address with function(), calls it and passes the outcome through result(), which
 * falls back to the undeclined text. Loaded libraries and addresses live in one static
 * Declarations object. The yes or no answers are kept apart from it, in an array among the
 * program's variables, so a failed load is not tried again on each call.
 */
#include "platform/declension.h"

#include "core/array.h"
#include "core/error.h"
#include "core/vars.h"
#include "declension/padeg.h"
#include "platform/files.h"
#include "platform/loadcheck.h"
#include "platform/os.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <map>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// The addresses point into the libraries, so they are valid only while the libraries stay loaded.
// Being declared last, the map is also destroyed first.
struct Declarations {
    std::vector<std::unique_ptr<LoadedLibrary>> libraries;
    std::map<QString, void *> functions; // upper-case name -> address
};

Declarations &declared()
{
    static Declarations d;
    return d;
}

// Each row of the array holds a function name and whether it could be loaded. The array is created
// and stored at first use; until it has rows and columns it counts as empty.
core::ArrayRef padegCache()
{
    const QString name = QString::fromUtf16(kPadegCache);
    core::ArrayRef a = core::vars().array(name);
    if (!a) {
        a = core::FwArray::create();
        core::vars().set(name, a);
    }
    return a;
}

void *function(const QString &name)
{
    const auto &f = declared().functions;
    const auto it = f.find(name.toUpper());
    return it == f.end() ? nullptr : it->second;
}

// The library of that path, loaded once; null when it may not or cannot be.
LoadedLibrary *libraryAt(const QString &path)
{
    for (const auto &lib : declared().libraries) {
        if (lib->path() == path)
            return lib.get();
    }
    // Only the program's own folder: a file of that name in the current
    // folder or anywhere else is never loaded.
    const QString own = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    // canonicalFilePath resolves links and gives an empty string for a folder that does not exist.
    // Without the test of own for emptiness, two unresolvable folders would compare as equal.
    const QString folder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    QString why;
    std::unique_ptr<LoadedLibrary> lib;
    if (own.isEmpty() || folder != own)
        why = u"библиотека лежит не в папке программы"_s;
    else
        lib = LoadedLibrary::open(path, &why);
    if (!lib) {
        logNote(u"Библиотека склонений не загружена: "_s + path + u"\r\n"_s + why);
        return nullptr;
    }
    declared().libraries.push_back(std::move(lib));
    return declared().libraries.back().get();
}

// The first number of the product version; 0 without version data.
int versionOf(const LoadedLibrary &lib)
{
    // Only the text before the first dot or space counts: "3.1.0" gives 3. Text that does not
    // start with a plain number gives 0, which loadFor treats as too old for everything.
    const auto *text = static_cast<const char *>(lib.symbol(PADEG_VERSION_SYMBOL));
    if (!text)
        return 0;
    QString v = QString::fromUtf8(text).trimmed();
    const qsizetype cut = v.indexOf(QRegularExpression(u"[. ]"_s));
    if (cut >= 0)
        v = v.left(cut);
    return v.toInt();
}

// Records the address of each name the library exports and skips the others. One hit is enough for
// true, so callers still have to check the address they want.
bool declare(LoadedLibrary &lib, std::initializer_list<const char *> names)
{
    bool any = false;
    for (const char *n : names) {
        if (void *address = lib.symbol(n)) {
            declared().functions[QString::fromLatin1(n).toUpper()] = address;
            any = true;
        }
    }
    return any;
}

bool loadFor(const QString &name)
{
    const QString path = ExtractFILE(core::Args {u"Padeg3.dll,Padeg.dll"_s, 1}).toString();
    if (path.isEmpty())
        return false;
    LoadedLibrary *lib = libraryAt(path);
    if (!lib)
        return false;
    // The version decides which group may be used: a library of version 2 serves the FIO functions
    // but not the appointment and office ones. Asking for one name declares its whole group, which
    // is how GetFIOPadegFSAS becomes available after a request for GetFIOPadegFS.
    const int version = versionOf(*lib);
    bool any = false;
    if (version >= 1 && name.contains(u"FIO"_s, Qt::CaseInsensitive))
        any = declare(*lib, {"GetFIOPadegFS", "GetFIOPadegFSAS"}) || any;
    if (version >= 3
        && (name.contains(u"APPOINT"_s, Qt::CaseInsensitive)
            || name.contains(u"OFFICE"_s, Qt::CaseInsensitive)))
        any = declare(*lib, {"GetAppointmentPadeg", "GetOfficePadeg", "GetFullAppointmentPadeg"})
            || any;
    return any;
}

// The result of a library call: its first length characters, without NUL
// characters, trimmed; the fallback when the call failed.
QString result(int code, const std::u16string &buffer, int length, const QString &fallback)
{
    // A code other than 0 or an empty result leaves the fallback. substr stops at the buffer's
    // end, so a length larger than the buffer does not read past it.
    QString out = fallback;
    if (code == 0 && length > 0)
        out = QString::fromStdU16String(buffer.substr(0, std::size_t(length)));
    out.remove(QChar(0));
    return out.trimmed();
}

// The pointer belongs to s and is valid only while s lives unchanged, so it is taken right in the
// library call.
const char16_t *wide(const QString &s) { return reinterpret_cast<const char16_t *>(s.utf16()); }

// True is male and false is female. Logical values count as they are, 1 and 2 mean male and
// female, and a text is judged by its first letter in either case, so "муж." is male. Anything
// else gives no answer, and the caller then uses the function that takes no sex.
std::optional<bool> sexOf(const core::Value &v)
{
    if (v.isLogical())
        return v.toBool();
    if (v.isNumeric()) {
        if (v.toDouble() == 1)
            return true;
        if (v.toDouble() == 2)
            return false;
        return std::nullopt;
    }
    if (v.isText()) {
        const QString t = v.toString();
        if (t.startsWith(u'М', Qt::CaseInsensitive))
            return true;
        if (t.startsWith(u'Ж', Qt::CaseInsensitive))
            return false;
    }
    return std::nullopt;
}

QString textArg(const core::Args &args, int i)
{
    if (!args.has(i) || args[i].isNull())
        return {};
    return args[i].toString().trimmed();
}

// Words without letters pass both tests: "123" equals its own upper and lower case.
bool allUpper(const QString &w) { return w == w.toUpper(); }
bool allLower(const QString &w) { return w == w.toLower(); }

// Brackets have a counterpart; a quote mark closes itself.
QChar closingOf(QChar c)
{
    switch (c.unicode()) {
    case u'(':
        return u')';
    case u'[':
        return u']';
    case u'{':
        return u'}';
    default:
        return c;
    }
}

} // namespace

bool LoadPADEGdll_kjdfgjhgfsfjhgsdjh(const QString &name)
{
    // Remembered answers come first, then addresses already declared, and only then is a load
    // attempted. The outcome is stored either way, so a missing library costs one search per name.
    const core::ArrayRef cache = padegCache();
    if (cache->isTwoDimensional()) {
        for (int r = 1; r <= cache->rows(); ++r) {
            if (cache->at(r, 1).toString().compare(name, Qt::CaseInsensitive) == 0)
                return cache->at(r, 2).toBool();
        }
    }
    if (function(name))
        return true;
    const bool answer = loadFor(name);
    // Appends a row, or starts at row 1 when the array has no table yet.
    const int row = cache->isTwoDimensional() ? cache->rows() + 1 : 1;
    cache->resize(row, 2);
    cache->set(row, 1, name);
    cache->set(row, 2, answer);
    return answer;
}

core::Value LoadPADEGdll_kjdfgjhgfsfjhgsdjh(const core::Args &args)
{
    return LoadPADEGdll_kjdfgjhgfsfjhgsdjh(args.value(0).toString());
}

QString ПадежФИОпол(int padeg, const QString &fio, const core::Value &sex)
{
    const QString name = fio.trimmed();
    if (!LoadPADEGdll_kjdfgjhgfsfjhgsdjh(u"GetFIOPadegFS"_s))
        return name;
    const std::optional<bool> male = sexOf(sex);
    // The buffer leaves 10 characters for longer endings: a name of 11 characters gets 21. The
    // library receives this size through length, and result() reads the same variable as the size
    // of the answer.
    int length = int(name.size()) + 10;
    std::u16string buffer(std::size_t(length), u'\0');
    // Stays at -1 when no function gets called, so result() returns the name itself.
    int code = -1;
    if (male) {
        // A remembered yes is no proof that the address is present, so the pointer is tested as
        // well.
        if (auto *fs = reinterpret_cast<GetFIOPadegFS_t>(function(u"GetFIOPadegFS"_s)))
            code = fs(wide(name), *male ? 1 : 0, padeg, buffer.data(), &length);
    } else if (auto *fsas = reinterpret_cast<GetFIOPadegFSAS_t>(function(u"GetFIOPadegFSAS"_s))) {
        code = fsas(wide(name), padeg, buffer.data(), &length);
    }
    return result(code, buffer, length, name);
}

core::Value ПадежФИОпол(const core::Args &args)
{
    FW_FRAME("ПадежФИОпол");
    return ПадежФИОпол(int(args.value(0).toDouble()), args.value(1).toString(),
        args.has(2) ? args[2] : core::Value());
}

core::Value ПадежДолжнФирма(const core::Args &args)
{
    FW_FRAME("ПадежДолжнФирма");
    const int padeg = int(args.value(0).toDouble());
    const QString post = textArg(args, 1);
    const QString firm = textArg(args, 2);
    // Trimming removes the joining space when one of the two parts is empty.
    const QString fallback = (post + u' ' + firm).trimmed();
    int length = 250;
    std::u16string buffer(250, u'\0');
    int code = -1;
    // A post alone, a firm alone and both together each have their own library function. With both
    // empty nothing is called and the empty fallback is returned.
    if (!post.isEmpty() && firm.isEmpty()) {
        if (LoadPADEGdll_kjdfgjhgfsfjhgsdjh(u"GetAppointmentPadeg"_s))
            if (auto *f =
                    reinterpret_cast<GetAppointmentPadeg_t>(function(u"GetAppointmentPadeg"_s)))
                code = f(wide(post), padeg, buffer.data(), &length);
    } else if (post.isEmpty() && !firm.isEmpty()) {
        if (LoadPADEGdll_kjdfgjhgfsfjhgsdjh(u"GetOfficePadeg"_s))
            if (auto *f = reinterpret_cast<GetOfficePadeg_t>(function(u"GetOfficePadeg"_s)))
                code = f(wide(firm), padeg, buffer.data(), &length);
    } else if (!post.isEmpty() && !firm.isEmpty()) {
        if (LoadPADEGdll_kjdfgjhgfsfjhgsdjh(u"GetFullAppointmentPadeg"_s))
            if (auto *f = reinterpret_cast<GetFullAppointmentPadeg_t>(
                    function(u"GetFullAppointmentPadeg"_s)))
                code = f(wide(post), wide(firm), padeg, buffer.data(), &length);
    }
    return result(code, buffer, length, fallback);
}

core::Value ПадежФФФпол(const core::Args &args)
{
    FW_FRAME("ПадежФФФпол");
    const int padeg = int(args.value(0).toDouble());
    const QString text = args.value(1).toString();
    const bool withSex = args.has(2);
    QStringList out;
    QChar closing; // of the quoted stretch that is open; null when none
    // Empty parts are skipped, so front() and back() below always have a character. Runs of white
    // space come out as single spaces in the joined result.
    const QStringList words =
        text.split(QRegularExpression(u"[ \\t\\r\\n]+"_s), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        bool opened = false;
        if (closing.isNull()) {
            const QChar first = word.front();
            if (first == u'"' || first == u'\'' || first == u'(' || first == u'['
                || first == u'{') {
                closing = closingOf(first);
                opened = true;
            }
        }
        if (!opened && !closing.isNull() && word.back() == closing)
            closing = QChar();
        const bool enclosed = word.size() >= 2
            && ((word.front() == u'\'' && word.back() == u'\'')
                || (word.front() == u'"' && word.back() == u'"'));
        const QString lower = word.toLower();
        // Words kept as they are include abbreviations such as "ООО", numbers, anything with a
        // dot, such as initials, and words of three or more letters with one of the listed
        // endings.
        const bool keep = !closing.isNull() || enclosed || allUpper(word) || word.contains(u'.')
            || (word.size() >= 3
                && (lower.endsWith(u"ии"_s) || lower.endsWith(u"ла"_s) || lower.endsWith(u"ля"_s)
                    || lower.endsWith(u"ра"_s) || lower.endsWith(u"та"_s)));
        if (keep) {
            out << word;
            continue;
        }
        QString declined = ПадежФИОпол(padeg, word, withSex ? args[2] : core::Value());
        // Brings the result back to the word's own letter case: an all-lower word stays all lower,
        // and a mixed one that began with a small letter gets only its first letter lowered.
        if (allLower(word)) {
            declined = declined.toLower();
        } else if (word.front().isLower() && !declined.isEmpty() && declined.front().isUpper()) {
            declined[0] = declined.front().toLower();
        }
        out << declined;
    }
    return out.join(u' ');
}

void clearPadegDeclarations()
{
    // Addresses go before the libraries they point into, so none is left pointing into a library
    // that has been released.
    declared().functions.clear();
    declared().libraries.clear();
}

} // namespace platform
