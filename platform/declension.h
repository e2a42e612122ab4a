#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

namespace platform {

// The wrapper of the declension library "Padeg3.dll" (or "Padeg.dll"), a
// shared library loaded at run time: found through ExtractFILE, loaded only
// from the program's own folder after the checks of platform::loadRefusal,
// its functions declared once per run. Without the library every routine
// gives the words it was handed, trimmed.

// The declaration cache: rows of (function name, whether it could be made
// available), kept for the run.
inline constexpr char16_t kPadegCache[] = u"LoadPADEGdll_kjgfjksdghjhsgdjjg";

// Whether the named library function can be called.
bool LoadPADEGdll_kjdfgjhgfsfjhgsdjh(const QString &function);
core::Value LoadPADEGdll_kjdfgjhgfsfjhgsdjh(const core::Args &args);

// (case, full name [, sex]): the declined full name, or the name trimmed.
// Sex: absent or null, or anything unknown, lets the library work it out; a
// logical (true male), 1 male or 2 female, text beginning "М" or "Ж".
core::Value ПадежФИОпол(const core::Args &args);
QString ПадежФИОпол(int padeg, const QString &fio, const core::Value &sex = core::Value());
// (case, post [, firm]): the declined post, firm or both.
core::Value ПадежДолжнФирма(const core::Args &args);
// (case, text [, sex]): the text declined word by word.
core::Value ПадежФФФпол(const core::Args &args);

// Drops the declared functions and lets the library go, as clearing the
// run's declarations does; the declaration cache stays.
void clearPadegDeclarations();

} // namespace platform
