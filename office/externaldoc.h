#pragma once

#include <QString>

#include <functional>

namespace office {

// What the documents and workbooks need of the world outside the program:
// conversion between office formats, printing and showing a file.

// Converts source into target, the format chosen by target's extension
// (".pdf", ".doc", ".xls", ".rtf", ".odt", ".ods", ".docx", ".xlsx", ".csv",
// ".txt"). The converter runs headless with a profile of its own and a time
// limit; target appears whole or not at all. False with a Russian message
// when the converter is missing or fails.
bool convertDocument(const QString &source, const QString &target, QString *error = nullptr);
// The same into the format named by format ("pdf", "doc", "rtf", "odt",
// "docx", "txt", ... and "xml2003" for the older XML document format),
// whatever target's extension is.
bool convertDocument(
    const QString &source, const QString &target, const QString &format, QString *error);

// Whether the headless converter is installed.
bool converterAvailable();

// Prints a file on a printer of the system ("" = the printer chosen in the
// program, else the default one): a PDF goes as it is, any other document is
// converted to PDF first. False with a Russian message.
bool printDocument(const QString &path, const QString &printer, QString *error = nullptr);

// Opens the file with the desktop's default application. False with a
// Russian message.
bool showDocument(const QString &path, QString *error = nullptr);

// Tests replace the desktop opener (it returns whether the file was opened);
// an empty function restores the real one. Returns the previous one.
using DocumentOpener = std::function<bool(const QString &path)>;
DocumentOpener setDocumentOpener(DocumentOpener opener);

// The converter program ("soffice" on PATH unless set); tests point it at a
// missing file to see the message.
void setConverterProgram(const QString &program);

} // namespace office
