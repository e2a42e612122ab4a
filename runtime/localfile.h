#pragma once

#include <QString>
#include <QStringList>

namespace runtime {

// The folders a local file is looked for in: the given one when not empty,
// the run time's temporary folder, TEMP, TMP, HOMEDRIVE + HOMEPATH,
// ALLUSERSPROFILE.
QStringList localFileCandidates(const QString &given);

// The first place among the candidates where fileName exists and can be
// written, or can be created; else the first existing read-only file; else
// empty text.
QString localFile(const QString &fileName, const QStringList &candidates);

} // namespace runtime
