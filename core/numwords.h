#pragma once

#include "core/value.h"

#include <QString>

namespace core {

// The Russian plural ending: e1 for 1, e2 for 2-4, e3 for the rest (and 11-19).
QString VAL2SUFF(double number, const QString &e1, const QString &e2, const QString &e3);

// A number of 1 to 999 in words, each word followed by a blank ("Двенадцать ").
QString VAL3STR(double number);
// masculine false: feminine "Одна", "Две" (thousands, kopecks).
QString VAL3STR(double number, bool masculine);

// An amount in roubles and kopecks in words; mode 1 to 4 or 0 (none).
// Kopecks come from the decimal value (a currency amount exactly).
QString VAL2STR(const Value &amount, int mode = 0);

// The cut position of a text at a width (0: the first word does not fit).
int VAL2LENTH(const QString &text, int width);

// Line k of the words of an amount (or of a text) wrapped at width.
QString VAL2TOMSTR(const Value &amountOrText, int width, int line);

} // namespace core
