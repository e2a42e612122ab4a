/*
 * Converts between Qt strings and single-byte Cyrillic code pages with the core's tables. Numbers
 * pass through codePageNumber before pageOf picks a table, so 878 works like 20866.
 */
#include "platform/codepages.h"

#include "core/codepage.h"

#include <optional>

namespace platform {

namespace {

// The tables themselves are the core's.
std::optional<core::CodePage> pageOf(int cp)
{
    switch (cp) {
    case 866:
        return core::CodePage::Cp866;
    case 1251:
        return core::CodePage::Cp1251;
    case 20866:
        return core::CodePage::Koi8r;
    default:
        return std::nullopt;
    }
}

} // namespace

int codePageNumber(int cp) { return cp == 878 ? 20866 : cp; }

bool isKnownCodePage(int cp) { return pageOf(codePageNumber(cp)).has_value(); }

QByteArray encode(const QString &text, int cp, char replacement)
{
    if (const auto page = pageOf(codePageNumber(cp)))
        return core::encode(text, *page, replacement);
    // For an unknown page only ASCII passes; each other UTF-16 unit becomes the replacement, so a
    // surrogate pair gives two.
    QByteArray out;
    out.reserve(text.size());
    for (QChar ch : text)
        out += ch.unicode() < 128 ? char(ch.unicode()) : replacement;
    return out;
}

QString decode(const QByteArray &bytes, int cp)
{
    const auto page = pageOf(codePageNumber(cp));
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // A high byte stays U+FFFD when the page is unknown or its table has no character there.
        QChar ch = b < 128 ? QChar(char16_t(b)) : QChar(QChar::ReplacementCharacter);
        if (b >= 128 && page) {
            const QChar mapped = core::charOf(b, *page);
            if (!mapped.isNull())
                ch = mapped;
        }
        out += ch;
    }
    return out;
}

QByteArray recode(const QByteArray &bytes, int from, int to)
{
    // Equal pages skip the round trip, which would lose bytes the page lacks.
    if (codePageNumber(from) == codePageNumber(to))
        return bytes;
    return encode(decode(bytes, from), to);
}

} // namespace platform
