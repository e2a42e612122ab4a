/*
 * Computes a CRC-16, zlib's CRC-32 and a 31-bit password signature that starts from the CRC-16 of
 * the same encoded bytes.
 */
#include "platform/checksum.h"
#include "platform/codepages.h"

#include <zlib.h>

namespace platform {

quint16 checksum16(const QByteArray &bytes)
{
    quint16 crc = 0xFFFF;
    for (char c : bytes) {
        // The byte enters at the high end because the register shifts left.
        crc ^= quint16(quint16(static_cast<unsigned char>(c)) << 8);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

quint16 checksum16(const QString &text) { return checksum16(encode(text)); }

quint32 crc32(const QByteArray &bytes)
{
    return quint32(
        ::crc32(0L, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
}

quint32 passwordSignature(const QString &text, const std::vector<int> &taps)
{
    const QByteArray bytes = encode(text);
    const quint32 c = checksum16(bytes);
    quint32 r = c + (c << kSignatureSpreadShift);
    for (char ch : bytes) {
        // Every tap shifts the register as it was before this character, so the order of the taps
        // does not matter.
        const quint32 x = r;
        for (int t : taps) {
            if (t >= 1 && t <= 31)
                r ^= x << t;
        }
        r ^= quint32(static_cast<unsigned char>(ch)) + kSignatureAddend;
        r &= 0x7FFFFFFFu;
    }
    r &= 0x7FFFFFFFu;
    // Zero is replaced to keep the result within 1 to 2147483647.
    return r == 0 ? kSignatureZeroReplacement : r;
}

quint32 passwordSignature(const QString &text)
{
    return passwordSignature(text, std::vector<int>(kSignatureTaps.begin(), kSignatureTaps.end()));
}

} // namespace platform
