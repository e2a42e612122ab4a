#pragma once

#include "core/value.h"

#include <QByteArray>
#include <QString>

namespace core {

// The single-byte code pages the program meets. Bytes below 0x80 are ASCII in
// all of them.
enum class CodePage { Cp866, Cp1251, Koi8r };

// Code of a character in a code page, or -1 when the page has none for it.
int codeOf(QChar c, CodePage page);
// Character of a byte in a code page.
QChar charOf(uchar byte, CodePage page);
// Whole texts to and from bytes; a character without a code becomes fallback.
QByteArray encode(const QString &text, CodePage page, char fallback = '?');
QString decode(const QByteArray &bytes, CodePage page);

// The program's texts are in the current code page (1251). The routines below
// mend texts that arrived in another form: each character stands for its
// code-page 1251 byte.

// Cut or pad to n characters, never ending on a vowel: when the n-th character
// is one of "АЕИЙОУЭЮЯ" (case ignored) the text is cut to n - 1 and padded.
QString PADRUS(const QString &text, int n);
// Keys typed on the Latin layout into the Russian letters of the same keys, and back.
QString ToRUS(const QString &text);
QString ToLAT(const QString &text);
// Latin letters that look Russian into those Russian letters, and back.
QString DKOItoRUS(const QString &text);
QString DKOItoLAT(const QString &text);
// The 66 Russian letters from their KOI8-R codes to the current code page, and back.
QString KOI8RtoRUS(const QString &text);
QString KOI8RtoCUR(const QString &text);
QString CURtoKOI8R(const QString &text);
// The whole text from the current code page to 866, and back.
QString CURtoDOS(const QString &text);
QString DOStoCUR(const QString &text);
// Decimal codes of the characters (code page 1251) joined by ",".
QString ToASC(const QString &text);
// A file-name form: upper-case Latin letters, digits and single "_".
QString ToFileName(const QString &text);
// Fuzzy comparison: the number of differences; with a number as mode the
// similarity from 0 to 1, with any other mode in percent.
double STRCOMP(const QString &text1, const QString &text2);
double STRCOMP(const QString &text1, const QString &text2, const Value &mode);

} // namespace core
