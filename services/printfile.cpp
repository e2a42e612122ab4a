/*
 * Sends a file to a printer, a port device or another path, or just tells whether that destination
 * is ready. PRNFILE checks the file, has destinationOf sort the argument into a Kind, asks ready
 * about it, and then sends in the way that fits the Kind. Printer names go through knownPrinter,
 * so the system's own spelling reaches printFile. Checking a network destination can also change
 * the program's current printer.
 */
#include "services/printfile.h"

#include "core/error.h"
#include "core/notice.h"
#include "platform/files.h"
#include "platform/os.h"
#include "services/beeper.h"
#include "services/netnames.h"
#include "services/personal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace services {

namespace {

enum class Kind { None, ProgramPrinter, Printer, Network, Port, File };

struct Destination {
    Kind kind = Kind::None;
    QString name;
};

void notice(const QString &text) { core::showNotice(text.left(250)); }

QString knownPrinter(const QString &name)
{
    for (const QString &p : platform::os().printers()) {
        if (p.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return p;
    }
    return {};
}

// Without a second argument the current printer is used directly. The number 1 means that printer
// too, but by way of the dialog in PRNFILE, unlike the text "PRN", which is a port.
Destination destinationOf(const core::Args &args)
{
    if (args.size() < 2)
        return {Kind::Printer, platform::os().currentPrinter()};
    const core::Value &d = args[1];
    if (d.isNumeric()) {
        const int n = int(d.toDouble());
        if (n == 1)
            return {Kind::ProgramPrinter, u"PRN"_s};
        return {Kind::Port, u"LPT"_s + QString::number(n)};
    }
    if (!d.isText())
        return {};
    const QString t = d.toString().trimmed();
    const QString upper = t.toUpper();
    if (t.isEmpty())
        return {};
    // The order of these tests decides: a printer whose name begins with PRN or LPT is taken as a
    // port, and a known printer with a slash in its name is not mistaken for a file path.
    if (upper.startsWith(u"PRN"_s) || upper.startsWith(u"LPT"_s))
        return {Kind::Port, t};
    if (t.startsWith(u"\\\\"_s))
        return {Kind::Network, t};
    if (const QString p = knownPrinter(t); !p.isEmpty())
        return {Kind::Printer, p};
    if (t.contains(u'/') || t.contains(u'\\'))
        return {Kind::File, t};
    return {Kind::None, t};
}

bool ready(Destination &d)
{
    platform::Os &os = platform::os();
    switch (d.kind) {
    case Kind::None:
        return false;
    case Kind::Network: {
        // The printer is selected to see whether the system accepts it: if the current printer
        // stays the same, it was refused. Once accepted it stays selected, even when PRNFILE was
        // asked about readiness alone.
        const QString before = os.currentPrinter();
        if (before.trimmed().compare(d.name, Qt::CaseInsensitive) != 0) {
            os.setCurrentPrinter(d.name);
            if (os.currentPrinter() == before)
                return false;
        }
        return !knownPrinter(d.name).isEmpty();
    }
    case Kind::ProgramPrinter:
        return !knownPrinter(os.currentPrinter()).isEmpty();
    case Kind::Printer:
        return !d.name.isEmpty() && !knownPrinter(d.name).isEmpty();
    case Kind::Port:
        return GetNetWrit(portDevice(d.name));
    case Kind::File: {
        const QFileInfo target(platform::resolvePath(d.name));
        return !target.isDir() && QFileInfo(target.absolutePath()).isDir()
            && QFileInfo(target.absolutePath()).isWritable()
            && (!target.exists() || target.isWritable());
    }
    }
    return false;
}

bool copyToDevice(const QString &path, const QString &device)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = in.readAll();
    // The device must exist: nothing is created in its place.
    const int fd = ::open(QFile::encodeName(device).constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    // write may take just part of the data, so the loop goes on from done. An error or a zero ends
    // it, and the short count makes the result false; an empty file gives true.
    while (done < data.size()) {
        const ssize_t w = ::write(fd, data.constData() + done, std::size_t(data.size() - done));
        if (w <= 0)
            break;
        done += w;
    }
    ::close(fd);
    return done == data.size();
}

} // namespace

QString portDevice(const QString &port)
{
    const QString p = port.trimmed().toUpper();
    int n = 1;
    if (p.startsWith(u"LPT"_s)) {
        QString digits;
        for (QChar c : p.mid(3)) {
            if (!c.isDigit())
                break;
            digits += c;
        }
        // LPT3 gives 3 and so /dev/lp2; PRN, or LPT without digits, counts as 1. For LPT0, qMax
        // holds the number at 0.
        n = digits.isEmpty() ? 1 : digits.toInt();
    }
    return u"/dev/lp"_s + QString::number(qMax(0, n - 1));
}

QString PRNFILE() { return platform::os().currentPrinter(); }

core::Value PRNFILE(const core::Args &args)
{
    FW_FRAME("PRNFILE");
    if (args.isEmpty())
        return PRNFILE();
    const QString file = args[0].toString().trimmed();
    const QString path = platform::resolvePath(file);
    if (!file.isEmpty() && !QFileInfo(path).isFile()) {
        BEEPER(3.0);
        notice(u"Нет файла "_s + file);
        return false;
    }
    Destination d = destinationOf(args);
    const bool isReady = ready(d);
    // An empty file name only asks about the destination, so this returns before the "not ready"
    // notice.
    if (file.isEmpty())
        return isReady;
    if (!isReady) {
        notice(u"Принтер "_s + d.name + u" не готов"_s);
        return false;
    }
    platform::Os &os = platform::os();
    const QString title = QFileInfo(path).fileName();
    bool ok = false;
    switch (d.kind) {
    case Kind::ProgramPrinter:
    case Kind::Network: {
        // The print dialog comes first: the user may choose another printer or
        // give up.
        notice(u"Передача файла на "_s + d.name + u" ..."_s);
        const QString initial =
            d.kind == Kind::Network ? knownPrinter(d.name) : knownPrinter(os.currentPrinter());
        QString error;
        const std::optional<QString> chosen = runPrinterDialog(initial, &error);
        // Cancelling leaves chosen empty, which gives an empty target and a false result without
        // sending.
        const QString target = chosen ? knownPrinter(*chosen) : QString();
        ok = !target.isEmpty() && os.printFile(target, path, title) > 0;
        break;
    }
    case Kind::Printer:
        notice(u"Передача файла на "_s + d.name + u" ..."_s);
        ok = os.printFile(knownPrinter(d.name), path, title) > 0;
        break;
    case Kind::Port:
        notice(u"Передача файла в "_s + d.name + u" ..."_s);
        ok = copyToDevice(path, portDevice(d.name));
        break;
    case Kind::File:
        notice(u"Передача файла в "_s + d.name + u" ..."_s);
        ok = os.copyFile(path, platform::resolvePath(d.name), true);
        break;
    case Kind::None:
        break;
    }
    // Replaces the transfer text. The failed checks above return earlier, so their message is not
    // replaced here.
    core::showNotice(QString());
    return ok;
}

bool PRNFILE(const QString &file, const core::Value &destination)
{
    // The destination is passed on in any case, so one that is neither number nor text means not
    // ready; it does not fall back to the current printer.
    return PRNFILE(core::Args {file, destination}).toBool();
}

} // namespace services
