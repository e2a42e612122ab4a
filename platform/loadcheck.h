#pragma once

#include <QString>

#include <memory>

namespace platform {

// Code is loaded only from a file that nobody else could have placed or
// changed: the file and its folder belong to the user running the program or
// to root, neither is writable by group or others, and the file is a regular
// file, not a link. The reason a path fails that, in Russian; empty text when
// it passes.
QString loadRefusal(const QString &path);
// The same for a folder that code is to be taken from.
QString folderRefusal(const QString &folder);

// A shared library loaded after that check. The open file is checked, and
// after loading the file under the name must still be the one checked.
class LoadedLibrary
{
public:
    // Null with the reason in *why when the file is refused or fails to load.
    static std::unique_ptr<LoadedLibrary> open(const QString &path, QString *why = nullptr);
    ~LoadedLibrary();
    LoadedLibrary(const LoadedLibrary &) = delete;
    LoadedLibrary &operator=(const LoadedLibrary &) = delete;

    const QString &path() const { return m_path; }
    // The address of an exported symbol, or null.
    void *symbol(const char *name) const;

private:
    LoadedLibrary(QString path, void *handle);
    QString m_path;
    void *m_handle;
};

} // namespace platform
