#pragma once

#include <QString>
#include <QStringList>

namespace runtime {

// The program's product version, fixed at build time.
QString productVersion();

// The version data of the program file, fixed at build time: 15 items
// (comments, company, file description, file version, internal name, legal
// notice, trademarks, file name at build time, private build, product name,
// product version, special build, self-registration, language, translation).
QStringList versionItems();

} // namespace runtime
