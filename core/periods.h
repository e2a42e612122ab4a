#pragma once

#include "core/args.h"

#include <QDate>
#include <QString>

namespace core {

// A date or a period in Russian words, or with a length its period code.
// The call as received: a period text "dd.mm.yyyy,dd.mm.yyyy", dates, a
// code length (number), a text in second or third place for a digit code.
QString DTOCday(const Args &args);
// Two dates (empty dates allowed) in words, or as a code of the given length.
QString DTOCday(const QDate &d1, const QDate &d2, int length = 0, bool digitCode = false);
// One date in words ("сегодня", "05.01.2024") or as a code.
QString DTOCday(const QDate &date, int length = 0, bool digitCode = false);

} // namespace core
