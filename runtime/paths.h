#pragma once

#include <QString>

namespace runtime {

// Resolves a path written with "\" ("USRW\SD.JPG") against base (the current
// folder when empty): "/" separators, and each name matched ignoring case
// when the exact spelling does not exist. A path that cannot be matched
// comes back with its separators turned and the rest as written.
QString resolvePath(const QString &path, const QString &base = {});

// True when the resolved path names an existing file.
bool fileExists(const QString &path, const QString &base = {});

} // namespace runtime
