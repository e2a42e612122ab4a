#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace platform {

// The program's 16-bit checksum of a text: CRC-16 with the polynomial 0x1021
// and the start value 0xFFFF over the text's bytes in code page 1251.
quint16 checksum16(const QByteArray &bytes);
quint16 checksum16(const QString &text);

// 32-bit CRC (zlib's), seed 0.
quint32 crc32(const QByteArray &bytes);

// Constants of the password signature. Stored signatures depend on them:
// never change them.
inline constexpr std::array<int, 4> kSignatureTaps = {5, 11, 17, 23};
inline constexpr int kSignatureSpreadShift = 15;
inline constexpr quint32 kSignatureAddend = 131;
inline constexpr quint32 kSignatureZeroReplacement = 1513920225;

// The password signature of a text (1 .. 2147483647): a 31-bit shift register
// started from the text's 16-bit checksum, the characters mixed in through the
// tap distances (distances outside 1 to 31 are ignored).
quint32 passwordSignature(const QString &text, const std::vector<int> &taps);
quint32 passwordSignature(const QString &text);

} // namespace platform
