#pragma once

#include "platform/os.h"

#include <memory>

namespace platform {

class AlsaTone;

// The services of a Linux machine: POSIX files, ALSA tones, CUPS printers.
class LinuxOs : public Os
{
public:
    LinuxOs();
    ~LinuxOs() override;

    QString computerName() const override;
    QString userName() const override;
    QString domainName() const override;
    QString remoteName(const QString &path) const override;
    QString env(const QString &name) const override;

    std::vector<FileEntry> list(const QString &folder, const QString &pattern) const override;
    bool probe(const QString &path, Access access) const override;
    bool removeFile(const QString &path) override;
    bool removeTree(const QString &path) override;
    bool removeEmptyFolder(const QString &path) override;
    bool clearReadOnly(const QString &path) override;
    bool copyFile(const QString &from, const QString &to, bool overwrite) override;
    QString privateTempDir() override;
    QString lastError() const override { return m_lastError; }

    bool tone(int hz, int ms) override;
    void pause(int ms) override;
    void simpleBeep() override;

    bool setLocalTime(const QDateTime &t) override;

    QStringList printers() const override;
    QString defaultPrinter() const override;
    QString currentPrinter() const override;
    bool setCurrentPrinter(const QString &name) override;
    int printFile(const QString &printer, const QString &path, const QString &title) override;
    std::vector<PrintJob> activeJobs(const QString &printer) const override;
    bool cancelJob(const QString &printer, int id) override;

private:
    void noteErrno() const;

    mutable QString m_lastError;
    QString m_tempDir;
    QString m_currentPrinter;
    std::unique_ptr<AlsaTone> m_alsa;
};

// Wildcard match of a file name ("*" any run, "?" one character), case ignored.
bool wildcardMatch(const QString &pattern, const QString &name);
// A wait of ms that keeps the event loop's non-input events flowing.
void waitMs(int ms);

} // namespace platform
