#pragma once

#include "platform/linuxos.h"

#include <QHash>
#include <QSet>

#include <vector>

namespace platform {

// The test double: real files (tests work in temporary folders), but a
// set identity and environment, and sound, clock and printers that only
// record what was asked. Probes may be told to fail for a path.
class FakeOs : public LinuxOs
{
public:
    struct Sound {
        int hz = 0; // 0: a pause, -1: the simple beep
        int ms = 0;
        bool operator==(const Sound &) const = default;
    };
    struct Printed {
        QString printer;
        QString path;
        QString title;
        QByteArray content;
    };

    QString computerName() const override { return computer; }
    QString userName() const override { return user; }
    QString domainName() const override { return domain; }
    QString remoteName(const QString &path) const override { return remotes.value(path); }
    QString env(const QString &name) const override { return environment.value(name.toUpper()); }

    bool probe(const QString &path, Access access) const override;
    QString privateTempDir() override;

    bool tone(int hz, int ms) override;
    void pause(int ms) override;
    void simpleBeep() override;

    bool setLocalTime(const QDateTime &t) override;

    QStringList printers() const override { return printerList; }
    QString defaultPrinter() const override { return defaultName; }
    QString currentPrinter() const override;
    bool setCurrentPrinter(const QString &name) override;
    int printFile(const QString &printer, const QString &path, const QString &title) override;
    std::vector<PrintJob> activeJobs(const QString &printer) const override;
    bool cancelJob(const QString &printer, int id) override;

    // What the double answers.
    QString computer = QStringLiteral("PC1");
    QString user = QStringLiteral("kassa");
    QString domain = QStringLiteral("SHOP");
    QHash<QString, QString> remotes; // path -> remote name
    QHash<QString, QString> environment; // names in upper case
    QString tempDir; // empty: the real private folder
    // Probes that fail for a path (what root cannot make fail).
    QHash<QString, QSet<int>> refused; // path -> Access values
    void refuse(const QString &path, Access a) { refused[path].insert(int(a)); }
    bool clockSettable = true;
    QStringList printerList;
    QString defaultName;
    bool printFails = false;

    // What was asked of it.
    std::vector<Sound> sounds;
    std::vector<QDateTime> clockSets;
    std::vector<Printed> printed;
    std::vector<PrintJob> jobs;
    QString chosenPrinter;

private:
    int m_nextJob = 1;
};

// Installs a FakeOs for the life of the scope and gives it back.
class FakeOsScope
{
public:
    FakeOsScope();
    ~FakeOsScope();
    FakeOsScope(const FakeOsScope &) = delete;
    FakeOsScope &operator=(const FakeOsScope &) = delete;
    FakeOs *operator->() const { return m_fake; }
    FakeOs &operator*() const { return *m_fake; }

private:
    FakeOs *m_fake;
    std::unique_ptr<Os> m_previous;
};

} // namespace platform
