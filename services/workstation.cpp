/*
 * Reports a workstation's names and server time, offers to correct the local clock, parses the
 * output line of a time command, and reads numbers and strings from memory blocks. Server time is
 * obtained through GetServerDateTime, which asks the replaceable clock in serverClock() and falls
 * back to core::now(); NetWorkStationPar and NetServerTimeSync both build on it. DataTimeString
 * works on text alone and takes only today's date from the clock. The memory readers share
 * memoryAt, which checks an address before its bytes are used.
 */
#include "services/workstation.h"

#include "services/dialogs.h"

#include "core/array.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/literal.h"
#include "core/notice.h"
#include "platform/os.h"
#include "services/apisys.h"
#include "services/beeper.h"

#include <QApplication>
#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace services {

namespace {

// A static inside the function is constructed at first use, so a clock can be installed whatever
// the order of static initialisation.
ServerClock &serverClock()
{
    static ServerClock c;
    return c;
}

QString stripSlashes(QString server)
{
    // Only one leading pair of backslashes is removed: "\\srv" and "srv" both give "srv", and "\\"
    // alone gives empty text, which callers test for.
    server = server.trimmed();
    if (server.startsWith(u"\\\\"_s))
        server = server.mid(2);
    return server;
}

// A time of day "h:mm[:ss][ AM|PM]".
QTime readTime(const QString &text)
{
    static const QRegularExpression re(
        u"^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?(?:[.,]\\d+)?\\s*(AM|PM|A|P)?$"_s,
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    int h = m.captured(1).toInt();
    const QString half = m.captured(4).toUpper();
    if (!half.isEmpty()) {
        if (h < 1 || h > 12)
            return {};
        // The remainder turns 12 into 0 before the half day is added: 12 AM is 0, 12 PM is 12 and
        // 3 PM is 15.
        h = (h % 12) + (half.startsWith(u'P') ? 12 : 0);
    }
    // Ranges are left to QTime: 25:10 fits the pattern but gives an invalid time. A fraction of a
    // second is matched and dropped.
    return QTime(h, m.captured(2).toInt(), m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
}

// "day.month.year time", day first.
QDateTime readDayFirst(const QString &text)
{
    const QString t = text.simplified();
    const qsizetype blank = t.indexOf(u' ');
    const QDate d = core::readDate(blank < 0 ? t : t.left(blank));
    if (!d.isValid())
        return {};
    // A date alone means midnight, but a time that is present and unreadable makes the whole
    // result invalid.
    if (blank < 0)
        return QDateTime(d, QTime(0, 0));
    const QTime time = readTime(t.mid(blank + 1));
    return time.isValid() ? QDateTime(d, time) : QDateTime();
}

bool ask(const QString &text)
{
    // A question with signal kind 1 whose default answer is yes.
    return D_D({-1, -1, 1, text, true}).toBool();
}

} // namespace

ServerClock setServerClock(ServerClock clock)
{
    // The former clock is handed back so that a caller can install it again later.
    ServerClock old = std::move(serverClock());
    serverClock() = std::move(clock);
    return old;
}

QDateTime GetServerDateTime(const QString &server)
{
    // The clock receives one form of the name: "srv" and "\\srv" both arrive as "\\srv", and a
    // blank name arrives as empty text.
    const QString name = server.trimmed().isEmpty() ? QString() : u"\\\\"_s + stripSlashes(server);
    if (serverClock())
        return serverClock()(name);
    return core::now();
}

core::Value GetServerDateTime(const core::Args &args)
{
    const QDateTime t = GetServerDateTime(args.value(0).toString());
    return t.isValid() ? core::Value(t) : core::Value::emptyDateTime();
}

core::Value NetWorkStationPar(const core::Args &args)
{
    FW_FRAME("NetWorkStationPar");
    QString server;
    // This is settled before the array is touched, so a name of "\\" alone returns false and
    // leaves the array as it was.
    if (args.has(1) && args[1].isText() && !args[1].toString().trimmed().isEmpty()) {
        server = stripSlashes(args[1].toString());
        if (server.isEmpty())
            return false;
    }
    const core::ArrayRef a = args.value(0).toArray();
    if (!a) {
        core::fail(u"Неверный вызов"_s);
        return false;
    }
    a->resize(4, 0);
    platform::Os &os = platform::os();
    bool found = false;
    // The environment variable takes precedence; the system's domain name is asked for only when
    // it is blank.
    QString domain = os.env(u"USERDOMAIN"_s).trimmed();
    if (domain.isEmpty())
        domain = os.domainName().trimmed();
    if (!domain.isEmpty()) {
        a->set(1, domain);
        found = true;
    }
    // Embedded null characters are removed explicitly because trimmed() strips white space only.
    auto clean = [](QString s) { return s.remove(QChar(0)).trimmed(); };
    if (const QString c = clean(os.computerName()); !c.isEmpty()) {
        a->set(2, c);
        found = true;
    }
    if (const QString u = clean(os.userName()); !u.isEmpty()) {
        a->set(3, u);
        found = true;
    }
    if (const QDateTime t = GetServerDateTime(server); t.isValid()) {
        a->set(4, t);
        found = true;
    }
    return found;
}

void NetServerTimeSync(const QString &rawServer)
{
    FW_FRAME("NetServerTimeSync");
    const QString server = stripSlashes(rawServer);
    if (server.isEmpty())
        return;
    const QDateTime remote = GetServerDateTime(server);
    if (!remote.isValid())
        return;
    const QDateTime local = core::now();
    // The difference counts in both directions, and exactly 120 seconds is still accepted; 121
    // leads to the question.
    if (std::llabs(local.secsTo(remote)) <= 120)
        return;
    // When the server's date is today, times alone explain the difference; otherwise both dates
    // are shown as well.
    const bool sameDay = remote.date() == core::today();
    const QString fmt = sameDay ? u"HH:mm:ss"_s : u"dd.MM.yyyy HH:mm:ss"_s;
    const QString text = (sameDay ? u"Системное время"_s : u"Системная дата/время"_s)
        + u" Вашего компьютера "_s + local.toString(fmt) + u'\r' + u"не  соответствует "_s
        + (sameDay ? u"сетевому времени"_s : u"сетевой дате/времени"_s) + u' '
        + remote.toString(fmt) + u'\r' + u"Установить "_s
        + (sameDay ? u"сетевое время"_s : u"сетевую дату/время"_s) + u" с сервера "_s + server
        + u" ?"_s;
    if (!ask(text))
        return;
    BEEPER(1.0);
    // The user may take any time to answer, so the server is asked again; the first reading would
    // set the clock late by that delay.
    const QDateTime again = GetServerDateTime(server);
    if (!again.isValid())
        return;
    if (!platform::os().setLocalTime(again))
        core::showNotice(
            (u"Не удалось установить время компьютера: "_s + platform::os().lastError()).left(250));
}

core::Value NetServerTimeSync(const core::Args &args)
{
    NetServerTimeSync(args.value(0).toString());
    return core::Value();
}

QDateTime DataTimeString(const QString &line, const QString &server)
{
    const QString s = line.trimmed().toUpper();
    // Step 1: the last two words of a Russian line.
    if (s.contains(u"ТЕКУЩЕЕ ВРЕМЯ"_s) && s.count(u' ') >= 2) {
        // For a line ending in "05.03.2024 10:20" this keeps just those two words. The count of
        // blanks above ensures that a second blank exists; if the words are no date, the general
        // parse below takes over.
        const qsizetype last = s.lastIndexOf(u' ');
        const qsizetype second = s.lastIndexOf(u' ', last - 1);
        const QDateTime t = readDayFirst(s.mid(second + 1));
        if (t.isValid())
            return t;
    }
    QString srv = server.trimmed();
    if (!srv.startsWith(u"\\\\"_s))
        srv = u"\\\\"_s + srv;
    // The order matters, as each word found cuts off everything up to it. "CURRENT TIME AT \\SRV
    // IS 3/25/2024 4:07 PM" with server SRV shrinks to "\\SRV IS ..." context removed step by
    // step, leaving "3/25/2024 4:07 PM" with three words found.
    const QStringList words = {
        u"ТЕКУЩЕЕ ВРЕМЯ"_s, u"CURRENT TIME"_s, srv.toUpper(), u"РАВНО"_s, u"IS"_s};
    QString rest = s;
    int found = 0;
    for (const QString &w : words) {
        if (rest.startsWith(w + u' ')) {
            rest = rest.mid(w.size() + 1);
            ++found;
        } else if (const qsizetype at = rest.indexOf(u' ' + w + u' '); at >= 0) {
            rest = rest.mid(at + w.size() + 2);
            ++found;
        }
    }
    rest = rest.trimmed();
    // Two marker words are the least that identifies a time line; anything else gives an invalid
    // result.
    if (found < 2 || rest.isEmpty())
        return {};
    const QDateTime dayFirst = readDayFirst(rest);
    const qsizetype blank = rest.indexOf(u' ');
    if (!dayFirst.isValid()) {
        if (blank < 0)
            return {};
        const QString word = rest.left(blank);
        QDate date;
        bool split = false;
        // Once the day-first reading has failed, the month is taken first: "3/25/2024" becomes 25
        // March. A year of one or two digits gets its century from core::yearInCentury.
        for (QChar sep : {u'/', u'.', u'-'}) {
            const QStringList parts = word.split(sep);
            if (parts.size() == 3) {
                split = true;
                int year = parts[2].toInt();
                if (parts[2].size() <= 2)
                    year = core::yearInCentury(year);
                date = QDate(year, parts[0].toInt(), parts[1].toInt());
                break;
            }
        }
        // A first word that does not split into three parts means today, while one that splits
        // into an impossible date, such as 13/45/2024, fails below.
        if (!split)
            date = core::today();
        const QTime time = readTime(rest.mid(blank + 1));
        if (!date.isValid())
            return {};
        return QDateTime(date, time.isValid() ? time : QTime(0, 0));
    }
    const QDate today = core::today();
    // Some dates read either way. If today is 5 March and the line was read as 3 May, the swapped
    // reading matches today's day and month, so today is taken.
    if (blank >= 0 && dayFirst.date().day() == today.month()
        && dayFirst.date().month() == today.day())
        return QDateTime(today, dayFirst.time());
    return dayFirst;
}

core::Value DataTimeString(const core::Args &args)
{
    const QDateTime t = DataTimeString(args.value(0).toString(), args.value(1).toString());
    return t.isValid() ? core::Value(t) : core::Value::emptyDateTime();
}

namespace {

std::optional<QByteArray> memoryAt(const core::Value &address, int bytes)
{
    const double a = address.toDouble();
    std::optional<QByteArray> b;
    // The range is checked before the conversion because casting a double outside the range of
    // quint32 is undefined behaviour.
    if (address.isNumeric() && a > 0 && a <= 4294967295.0)
        b = blockBytes(quint32(a));
    // An unknown address and a block shorter than the caller needs are the same error, so callers
    // may read that many bytes without a further check.
    if (!b || b->size() < bytes) {
        core::fail(u"Неверный адрес памяти "_s + core::toLiteral(address));
        return std::nullopt;
    }
    return b;
}

} // namespace

core::Value GetMemoryDWORD(const core::Args &args)
{
    FW_FRAME("GetMemoryDWORD");
    const auto b = memoryAt(args.value(0), 4);
    return b ? core::Value(double(str2long(*b))) : core::Value(0);
}

core::Value GetMemoryLPString(const core::Args &args)
{
    FW_FRAME("GetMemoryLPString");
    const auto pointer = memoryAt(args.value(0), 4);
    if (!pointer)
        return QString();
    // Two lookups are needed: the first block holds the address of the text, the second the text
    // itself.
    const double target = Bin4FromC(*pointer, 1, 4);
    const auto b = memoryAt(core::Value(target), 2);
    if (!b)
        return QString();
    QString out;
    // The text is UTF-16 with the low byte first: bytes 16 04 give 0x0416, "Ж". Reading ends at a
    // zero unit or at the end of the block, and an odd last byte is left out. The uchar casts keep
    // bytes from 0x80 up from being sign-extended.
    for (qsizetype i = 0; i + 1 < b->size(); i += 2) {
        const char16_t u = char16_t(uchar((*b)[i]) | (uchar((*b)[i + 1]) << 8));
        if (u == 0)
            break;
        out += QChar(u);
    }
    return out;
}

QByteArray long2str(double number)
{
    // The fraction is cut off and only the low 16 bits survive: 258 gives the bytes 2 and 1, while
    // 65538 gives 2 and 0.
    const auto n = qint64(std::trunc(number));
    QByteArray out(2, '\0');
    out[0] = char(n & 0xFF);
    out[1] = char((n >> 8) & 0xFF);
    return out;
}

qint32 str2long(const QByteArray &bytes)
{
    quint32 v = 0;
    // Missing bytes count as zero and those after the fourth are ignored, so the two bytes 2 and 1
    // give 258 again. Four bytes of 0xFF give -1.
    for (int i = 0; i < 4; ++i)
        v |= quint32(i < bytes.size() ? uchar(bytes[i]) : 0) << (8 * i);
    return qint32(v);
}

core::Value long2str(const core::Args &args)
{
    return core::Blob {long2str(args.value(0).toDouble())};
}

core::Value str2long(const core::Args &args) { return double(str2long(bytesOf(args.value(0)))); }

} // namespace services
