/*
 * Decides whether a file may be loaded as code, and loads shared libraries under that rule.
 * openChecked opens the file, judges it through the descriptor and then judges its folder;
 * loadRefusal only reports the outcome, while LoadedLibrary::open goes on to dlopen and compares
 * the file's identity afterwards. Inside, a refusal travels as a text, and an empty text means
 * that the check passed.
 */
#include "platform/loadcheck.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

bool ownedSafely(const struct stat &st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }

// Mode 0755 passes; 0775 is refused for its group write bit.
bool writableByOthers(const struct stat &st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

QString containerRefusal(const QString &folder)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return u"папка не читается: "_s + QString::fromLocal8Bit(std::strerror(errno));
    if (!ownedSafely(st))
        return u"папка принадлежит другому пользователю"_s;
    if (writableByOthers(st))
        return u"в папку могут писать группа или другие пользователи"_s;
    return {};
}

// The checks on an open file; empty text when it passes.
QString fileRefusal(int fd)
{
    struct stat st {
    };
    if (::fstat(fd, &st) != 0)
        return u"файл не читается: "_s + QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return u"это не обычный файл"_s;
    if (!ownedSafely(st))
        return u"файл принадлежит другому пользователю"_s;
    if (writableByOthers(st))
        return u"в файл могут писать группа или другие пользователи"_s;
    return {};
}

int openChecked(const QString &path, QString *why)
{
    // O_NOFOLLOW makes the open fail with ELOOP when the last part of the path is a link, which is
    // how the message below tells that case apart.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *why = errno == ELOOP
            ? u"это ссылка, а не файл"_s
            : u"файл не открывается: "_s + QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    // Judging the descriptor ties the answer to the file that was opened, even if the name is
    // given to another one meanwhile.
    QString reason = fileRefusal(fd);
    if (reason.isEmpty())
        reason = containerRefusal(QFileInfo(path).absolutePath());
    if (!reason.isEmpty()) {
        ::close(fd);
        *why = reason;
        return -1;
    }
    return fd;
}

} // namespace

QString loadRefusal(const QString &path)
{
    QString why;
    const int fd = openChecked(path, &why);
    if (fd >= 0)
        ::close(fd);
    return why;
}

QString folderRefusal(const QString &folder) { return containerRefusal(folder); }

LoadedLibrary::LoadedLibrary(QString path, void *handle)
    : m_path(std::move(path))
    , m_handle(handle)
{
}

// Addresses obtained from symbol() must not be used after this, as the library may be unmapped.
LoadedLibrary::~LoadedLibrary()
{
    if (m_handle)
        ::dlclose(m_handle);
}

std::unique_ptr<LoadedLibrary> LoadedLibrary::open(const QString &path, QString *why)
{
    QString reason;
    const int fd = openChecked(path, &reason);
    if (fd < 0) {
        if (why)
            *why = reason;
        return nullptr;
    }
    // Device and inode number together identify the checked file for the comparison after loading.
    struct stat checked {
    };
    ::fstat(fd, &checked);
    // RTLD_NOW makes an unresolved function fail here rather than at its first call; RTLD_LOCAL
    // keeps the library's symbols out of the lookups of libraries loaded later.
    void *handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    ::close(fd);
    if (!handle) {
        if (why) {
            const char *err = ::dlerror();
            *why =
                u"библиотека не загружается: "_s + (err ? QString::fromLocal8Bit(err) : QString());
        }
        return nullptr;
    }
    // What was loaded is the file that was checked, not one put in its place.
    struct stat now {
    };
    // lstat looks at the name itself, so a link put there has an inode of its own and does not
    // pass as the checked file.
    if (::lstat(QFile::encodeName(path).constData(), &now) != 0 || now.st_dev != checked.st_dev
        || now.st_ino != checked.st_ino) {
        ::dlclose(handle);
        if (why)
            *why = u"файл заменён во время загрузки"_s;
        return nullptr;
    }
    return std::unique_ptr<LoadedLibrary>(new LoadedLibrary(path, handle));
}

void *LoadedLibrary::symbol(const char *name) const
{
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

} // namespace platform
