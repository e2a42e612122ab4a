#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Single-byte Cyrillic code pages by number: 866, 1251 (the program's own)
// and 20866 (KOI8-R, also as 878). Bytes below 128 are ASCII in all of them.
inline constexpr int kProgramCodePage = 1251;

bool isKnownCodePage(int cp);
int codePageNumber(int cp); // 878 -> 20866
// A character the code page lacks becomes replacement.
QByteArray encode(const QString &text, int cp = kProgramCodePage, char replacement = '?');
// A byte the code page lacks becomes U+FFFD.
QString decode(const QByteArray &bytes, int cp = kProgramCodePage);
QByteArray recode(const QByteArray &bytes, int from, int to);

} // namespace platform
