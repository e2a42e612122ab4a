/*
 * Reports the workstation's network names, tests how files can be opened, and computes text
 * checksums. The name and probe functions are thin layers over platform::os(); machine and user
 * travel as one "MACHINE#user" text that netServOf and netNameOf split again. SYS2007 first joins
 * its values through sys2007Text, while its sister functions work on a single text.
 */
#include "services/netnames.h"

#include "core/clock.h"
#include "core/error.h"
#include "core/numtext.h"
#include "platform/checksum.h"
#include "platform/files.h"
#include "platform/os.h"

#include <QDir>
#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace services {

namespace {

bool given(const core::Args &args, int i)
{
    return args.has(i) && !args[i].isNull() && !args[i].isEmpty();
}

QString drivePart(const QString &path)
{
    static const QRegularExpression drive(u"^[A-Za-z]:"_s);
    const auto m = drive.match(path);
    return m.hasMatch() ? m.captured(0) : QString();
}

bool probe(const QString &file, platform::Access access)
{
    return platform::os().probe(platform::resolvePath(file.trimmed()), access);
}

} // namespace

// Without a second argument "K:\data" is looked up as "K:", and "K:" is also the answer when no
// remote name is found. With one, the argument is looked up as given and a failed lookup yields an
// empty text.
core::Value GetNetConnection(const core::Args &args)
{
    const QString arg = args.value(0).toString();
    QString local;
    QString fallback;
    if (!given(args, 1)) {
        const QString drive = drivePart(arg.trimmed());
        fallback = drive.isEmpty() ? arg : drive;
        // Without drive letters the path itself names the mount.
        local = drive.isEmpty() ? QDir(platform::resolvePath(arg)).absolutePath() : drive;
    } else {
        local = arg;
    }
    if (!local.trimmed().isEmpty()) {
        const QString remote = platform::os().remoteName(local);
        if (!remote.isEmpty())
            return remote;
    }
    return fallback;
}

QString GetNetDomain(const QString &) { return platform::os().domainName(); }

QString GetNetUser() { return platform::os().userName(); }

QString machineUserText()
{
    return platform::os().computerName().toUpper() + u'#' + platform::os().userName();
}

QString netServOf(const QString &machineUser)
{
    const qsizetype hash = machineUser.indexOf(u'#');
    return hash < 0 ? QString() : machineUser.left(hash).trimmed();
}

// Text without "#" counts as a user name, while netServOf gives an empty machine for it. A user
// part of zeros or nothing, as in "PC1#0" or "PC1#", gives an empty name.
QString netNameOf(const QString &machineUser)
{
    const qsizetype hash = machineUser.indexOf(u'#');
    if (hash < 0)
        return machineUser.trimmed();
    const QString user = machineUser.mid(hash + 1).trimmed();
    static const QRegularExpression zeros(u"^0*$"_s);
    return zeros.match(user).hasMatch() ? QString() : user;
}

QString GetNetServ() { return netServOf(machineUserText()); }

QString GetNetName() { return netNameOf(machineUserText()); }

QDate GetNetDate() { return core::today(); }

QString GetNetTime() { return core::now().time().toString(u"HH:mm:ss"_s); }

bool GetNetExcl(const QString &file) { return probe(file, platform::Access::Exclusive); }

bool GetNetWrit(const QString &file) { return probe(file, platform::Access::Write); }

bool GetNetRead(const QString &file) { return probe(file, platform::Access::Read); }

// Values are joined without separators, so (1, 23) and (12, 3) both give "123". Whole numbers
// print without decimals, others with four: 2.5 becomes "2.5000". Invalid dates keep their width
// as 8 or 14 spaces, and types not tested here add nothing.
QString sys2007Text(const core::Args &args)
{
    QString text;
    for (int i = 0; i < args.size() && i < 10; ++i) {
        const core::Value &v = args[i];
        if (v.isNumeric()) {
            const double d = v.toDouble();
            if (d == std::trunc(d))
                text += QString::number(d, 'f', 0);
            else
                text += QString::number(d, 'f', 4).rightJustified(15).trimmed();
        } else if (v.isText()) {
            text += v.toString();
        } else if (v.isLogical()) {
            text += v.toBool() ? u"T"_s : u"F"_s;
        } else if (v.isDate()) {
            text += v.toDate().isValid() ? v.toDate().toString(u"yyyyMMdd"_s) : QString(8, u' ');
        } else if (v.isDateTime()) {
            text += v.toDateTime().isValid() ? v.toDateTime().toString(u"yyyyMMddHHmmss"_s)
                                             : QString(14, u' ');
        }
    }
    return text;
}

core::Value SYS2007(const core::Args &args)
{
    const QString text = sys2007Text(args);
    QString second = text;
    // The second sum is taken over a changed copy: "ABC" becomes "AzC", "A" becomes "Az" and empty
    // text becomes "z".
    if (second.size() >= 2)
        second[1] = u'z';
    else
        second += u'z';
    return double(platform::checksum16(text)) * 65535.0 + double(platform::checksum16(second));
}

core::Value xSYS2007(const core::Args &args)
{
    const QString text = args.value(0).toString();
    const int digits = args.has(1) && args[1].isNumeric() ? int(args[1].toDouble()) : 10;
    const double m = std::pow(10.0, digits);
    double v = platform::checksum16(text);
    for (qsizetype i = 2; i <= text.size(); ++i) {
        // Each suffix from the second character on is mixed in, then the digits above the limit
        // are added to the lower ones: with digits = 2, 12345 gives 45 + 123 = 168, then 68. At
        // the default 10 digits v * 65536 stays under 2^53, so it is exact in a double.
        v = v * 65536.0 + double(platform::checksum16(text.mid(i - 1)));
        v = std::fmod(std::fmod(v, m) + std::floor(v / m), m);
    }
    return v;
}

quint32 iSYS2007(const QString &text) { return platform::passwordSignature(text); }

core::Value iSYS2007(const core::Args &args)
{
    FW_FRAME("iSYS2007");
    if (args.isEmpty() || !args[0].isText()) {
        core::fail(u"Неверный вызов"_s);
        return core::Value();
    }
    const QString text = args[0].toString();
    if (args.has(1)) {
        const core::Value &t = args[1];
        if (t.isText() && !t.toString().trimmed().isEmpty()) {
            std::vector<int> taps;
            for (const QString &item : t.toString().split(u',')) {
                bool ok = false;
                const double d = item.trimmed().toDouble(&ok);
                // An item that is not a number becomes 0 and is not dropped, so later taps keep
                // their positions: "3,x,5" gives 3, 0, 5.
                taps.push_back(ok ? int(d) : 0);
            }
            return double(platform::passwordSignature(text, taps));
        }
        if (t.isNumeric())
            return double(platform::passwordSignature(text, {int(t.toDouble())}));
    }
    return double(iSYS2007(text));
}

core::Value nSYS2007(const core::Args &args)
{
    const core::Value v = args.value(0);
    const QString text = v.isNumeric() ? core::ALLTSTR(v) : v.toString();
    double r = 1;
    // Digits act in order: "2314" goes 2, 6, 6.1, 24.4; zeros and other characters are skipped. So
    // "12" gives 2.2 but "21" gives 2.1.
    for (QChar c : text) {
        if (c >= u'2' && c <= u'9')
            r *= c.digitValue();
        else if (c == u'1')
            r += 0.1;
    }
    if (r == 1)
        return 0;
    return std::round(r * 10.0) / 10.0;
}

} // namespace services
