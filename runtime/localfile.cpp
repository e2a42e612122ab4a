/*
 * Finds a place for a local file by trying candidate folders in order and testing each with a real
 * open, since only that shows whether writing works.
 */
#include "runtime/localfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace runtime {

QStringList localFileCandidates(const QString &given)
{
    return {given, QDir::tempPath(), qEnvironmentVariable("TEMP"), qEnvironmentVariable("TMP"),
        qEnvironmentVariable("HOMEDRIVE") + qEnvironmentVariable("HOMEPATH"),
        qEnvironmentVariable("ALLUSERSPROFILE")};
}

QString localFile(const QString &fileName, const QStringList &candidates)
{
    QString result;
    QString previous;
    for (const QString &folder : candidates) {
        if (folder.isEmpty() || folder == previous)
            continue;
        previous = folder;
        const QString path = folder.endsWith(u'/') || folder.endsWith(u'\\')
            ? folder + fileName
            : folder + u'/' + fileName;
        QFile file(path);
        if (file.exists()) {
            if (result.isEmpty())
                result = path;
            // ReadWrite does not truncate, so the test leaves the contents alone.
            if (file.open(QIODevice::ReadWrite)) {
                file.close();
                return path;
            }
            // The read-only file stays in result as the fallback while later folders are tried.
            continue;
        }
        if (!QFileInfo(folder).isDir())
            QDir().mkpath(folder);
        if (!QFileInfo(folder).isDir())
            continue;
        // The file does not exist here, so creating and removing an empty one harms nothing.
        if (file.open(QIODevice::WriteOnly)) {
            file.close();
            if (file.remove() && !QFileInfo::exists(path))
                return path;
        }
    }
    return result;
}

} // namespace runtime
