#pragma once

#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Folders that cannot be written, as on read-only media or for a user
// without rights: their mode becomes 0555, and a test run as root (who may
// write anywhere) works as a plain user meanwhile (the effective user only,
// so it comes back).
namespace testkit {

class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QStringList &folders)
    {
        for (const QString &f : folders) {
            m_folders << QFile::encodeName(f);
            ::chmod(m_folders.back().constData(), 0555);
        }
        if (::geteuid() == 0)
            m_wasRoot = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
    }
    explicit ReadOnlyFolder(const QString &folder)
        : ReadOnlyFolder(QStringList {folder})
    {
    }
    ~ReadOnlyFolder()
    {
        if (m_wasRoot) {
            [[maybe_unused]] const int u = ::seteuid(0);
            [[maybe_unused]] const int g = ::setegid(0);
        }
        for (const QByteArray &f : m_folders)
            ::chmod(f.constData(), 0755);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    // Whether writing in the folders is really refused now.
    bool holds() const
    {
        for (const QByteArray &f : m_folders)
            if (::faccessat(AT_FDCWD, f.constData(), W_OK, AT_EACCESS) == 0)
                return false;
        return true;
    }

private:
    QList<QByteArray> m_folders;
    bool m_wasRoot = false;
};

} // namespace testkit
