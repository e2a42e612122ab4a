#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

namespace engine {

// The cache of BitEval: rows of (expression text, its translation), kept for
// the run; only translations over the word 0 are kept.
inline constexpr char16_t kBitEvalCache[] = u"biteval_jsfhgfnvdkxcvbvslcn";

// BitEval(word, expression, argument1 ... argument10): a short logical
// expression over bit numbers and argument letters. A number 0 to 30 is the
// state of that bit of the word, a single letter A to J (up to the number of
// arguments) the argument, "+" or, "*" and, "!" not; everything else is the
// expression language's own. False for an empty expression.
core::Value BitEval(const core::Args &args);

// The translation of an expression for a word and a number of arguments.
QString bitEvalTranslation(qint64 word, const QString &expression, int arguments);

} // namespace engine
