#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace platform {

// One directory entry with its attributes.
struct FileEntry {
    QString name; // without folder
    QString path; // full path
    qint64 size = 0;
    QDateTime modified; // local time of last change
    bool isDir = false;
    bool isLink = false;
    bool hidden = false; // name begins with a dot
    bool system = false; // devices, sockets, pipes
    bool readOnly = false; // the owner may not write
    // Attribute letters: R read-only, H hidden, S system, D folder, A archive.
    QString attributes() const;
};

// How a probe asks to open an existing file.
enum class Access { Read, Write, Exclusive };

// One job in a print queue.
struct PrintJob {
    int id = 0;
    QString printer;
    QString title;
    QString user;
    // The state as the print system tells it: 3 pending, 4 held, 5 printing,
    // 6 stopped, 7 cancelled, 8 aborted, 9 completed.
    int state = 3;
};

// The operating-system services the program uses. One instance is current:
// the Linux implementation unless a test installs a double.
class Os
{
public:
    virtual ~Os() = default;

    // Identity.
    virtual QString computerName() const = 0;
    virtual QString userName() const = 0;
    virtual QString domainName() const = 0; // empty when the machine joined none
    // The remote source of a path on a network mount; empty for a local one.
    virtual QString remoteName(const QString &path) const = 0;

    // Environment.
    virtual QString env(const QString &name) const = 0;

    // Files. Lists entries of folder matching a wildcard pattern ("*", "?"),
    // case ignored; "." and ".." never appear.
    virtual std::vector<FileEntry> list(const QString &folder, const QString &pattern) const = 0;
    // Opens an existing file the given way and closes it again; never creates.
    virtual bool probe(const QString &path, Access access) const = 0;
    // Removes one file or link (a link is removed, never what it points to).
    virtual bool removeFile(const QString &path) = 0;
    // Removes a folder and everything in it; links are removed, not followed.
    virtual bool removeTree(const QString &path) = 0;
    virtual bool removeEmptyFolder(const QString &path) = 0;
    virtual bool clearReadOnly(const QString &path) = 0;
    virtual bool copyFile(const QString &from, const QString &to, bool overwrite) = 0;
    // A folder of the current user only (mode 0700), created when missing;
    // empty when none can be had.
    virtual QString privateTempDir() = 0;
    // The system's own message for the last failed file operation.
    virtual QString lastError() const = 0;

    // Sound: plays hz for ms. Without a sound device the call still takes ms,
    // silently, and answers false.
    virtual bool tone(int hz, int ms) = 0;
    // A wait of ms without sound (the pause between tones).
    virtual void pause(int ms) = 0;
    // The standard beep of the desktop.
    virtual void simpleBeep() = 0;

    // Clock: sets the machine's local time; false when the system refuses.
    virtual bool setLocalTime(const QDateTime &t) = 0;

    // Printers.
    virtual QStringList printers() const = 0;
    virtual QString defaultPrinter() const = 0;
    // The printer the program prints to (the default until one is chosen).
    virtual QString currentPrinter() const = 0;
    virtual bool setCurrentPrinter(const QString &name) = 0;
    // Sends a file to a printer; the job id, or 0 on failure.
    virtual int printFile(const QString &printer, const QString &path, const QString &title) = 0;
    virtual std::vector<PrintJob> activeJobs(const QString &printer) const = 0;
    virtual bool cancelJob(const QString &printer, int id) = 0;
};

// The current services (the Linux ones unless replaced).
Os &os();
// Installs other services (a test double); null gives the Linux ones back.
// Returns the previous instance when it was installed this way.
std::unique_ptr<Os> setOs(std::unique_ptr<Os> other);

// A note for the error log (what the program could not do without failing).
// The runtime installs the sink; until then notes go to the debug output.
using LogSink = std::function<void(const QString &text)>;
LogSink setLogSink(LogSink sink);
void logNote(const QString &text);

// The program's sound signal for lower layers (kind as BEEPER takes it); the
// sound service installs it so that the user's mute switch holds.
using SignalHook = std::function<void(double kind)>;
SignalHook setSignalHook(SignalHook hook);
void soundSignal(double kind);

} // namespace platform
