#pragma once

#include <QString>
#include <QStringList>

namespace office {

// The report layouts the program comes with, named like the record forms
// of the line tables that the query actions report on: "Prodano" (sale
// lines) and "Postavka" (purchase lines).
QStringList standardReportLayoutNames();
// The text of one of them (empty text for another name).
QString standardReportLayout(const QString &name);

// Writes each of them into the folder as <name>.rpt unless the file is
// there: a layout a shop has edited is kept. False with the reason.
bool writeStandardReportLayouts(const QString &folder, QString *error = nullptr);

} // namespace office
