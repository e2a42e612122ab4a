#pragma once

class QString;

namespace office {

// The archive library (libzip) and the workbook writer (libxlsxwriter) are
// not linked to the program: they, and the libraries they pull in, are
// loaded at the first package or workbook, not at every start. Their
// functions are called by their own names as usual; each goes through a
// function of that name in lazylibs.cpp that loads the library when needed.
// The entry points ask first, so a missing library is a Russian message:
// true when the library is there, false with the reason.
bool zipLibrary(QString *error);
bool workbookLibrary(QString *error);

} // namespace office
