#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace services {

// One filter of a file dialog, from an extension list item.
struct FileFilter {
    QString description;
    QStringList patterns;
    bool operator==(const FileFilter &) const = default;
    // The filter as QFileDialog takes it: "description (pattern pattern)".
    QString qtFilter() const;
};

// "Документы:doc,rtf;Тексты:txt" -> the dialog's filters, in order.
std::vector<FileFilter> parseExtensionList(const QString &list);
// The extension the dialog adds to a name typed without one.
QString defaultExtension(const QString &list, const QString &defaultName);

// GETFILEs(extension list, title, default name, flags): the chosen full path,
// several sorted paths joined by CR, or "" when cancelled. Flags of -2 or
// less ask for the save dialog.
QString GETFILEs(
    const QString &extensions, const QString &title, const QString &defaultName, int flags = 0);
core::Value GETFILEs(const core::Args &args);
// PUTFILEs(title, default name, extension list): the save form.
QString PUTFILEs(const QString &title, const QString &defaultName, const QString &extensions);
core::Value PUTFILEs(const core::Args &args);

// DeleteFile(path [, remove empty folder]): removes a file, a mask or a whole
// folder tree (links are removed, never followed). Refuses an empty path, the
// root and the home folder.
bool DeleteFile(const QString &path, bool removeEmptyFolder = false);
core::Value DeleteFile(const core::Args &args);

// GetShortPathName(path [, long]): Linux has no short names, so the path
// comes back unchanged.
QString GetShortPathName(const QString &path, bool longForm = false);
core::Value GetShortPathName(const core::Args &args);

} // namespace services
