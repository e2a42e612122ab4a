/*
 * Turns a path with backslashes into one that a case-sensitive file system can find, and tests
 * whether it names a regular file. The path is walked name by name, each looked up in the folder
 * resolved so far.
 */
#include "runtime/paths.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace runtime {

QString resolvePath(const QString &path, const QString &base)
{
    QString p = path.trimmed();
    p.replace(u'\\', u'/');
    if (p.isEmpty())
        return p;
    QString dir;
    if (QDir::isAbsolutePath(p)) {
        dir = u"/"_s;
    } else {
        dir = QDir(base.isEmpty() ? QDir::currentPath() : base).absolutePath();
    }
    const QStringList parts = p.split(u'/', Qt::SkipEmptyParts);
    QString resolved = dir;
    for (int i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        QString next = QDir(resolved).filePath(part);
        // The folder is listed only when the exact spelling is missing. "USRW\SD.JPG" under /srv
        // becomes /srv/usrw/sd.jpg if those are the names on disk; an unmatched name stays as
        // written.
        if (part != u"."_s && part != u".."_s && !QFileInfo::exists(next)) {
            const QStringList names = QDir(resolved).entryList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            for (const QString &n : names) {
                if (n.compare(part, Qt::CaseInsensitive) == 0) {
                    next = QDir(resolved).filePath(n);
                    break;
                }
            }
        }
        resolved = next;
    }
    return QDir::cleanPath(resolved);
}

bool fileExists(const QString &path, const QString &base)
{
    if (path.trimmed().isEmpty())
        return false;
    const QFileInfo info(resolvePath(path, base));
    return info.exists() && info.isFile();
}

} // namespace runtime
