/*
 * Converts Russian text between three 8-bit code pages, between keyboard layouts and between
 * look-alike letters, and builds padded texts, file names and similarity scores from it. codeOf
 * and charOf are the base: one looks a character up in a reverse hash, the other indexes the
 * page's table, and both pass codes below 0x80 unchanged. encode and decode use them for bytes.
 * The text-to-text conversions stay in QString and swap characters through translate or recode,
 * with Windows-1251 as the current page.
 */
#include "core/codepage.h"

#include <QHash>
#include <QStringList>

#include <vector>

using namespace Qt::StringLiterals;

namespace core {

namespace {

// bytes 0x80 to 0xFF
constexpr char16_t k866[128] = {
    0x0410,
    0x0411,
    0x0412,
    0x0413,
    0x0414,
    0x0415,
    0x0416,
    0x0417,
    0x0418,
    0x0419,
    0x041A,
    0x041B,
    0x041C,
    0x041D,
    0x041E,
    0x041F,
    0x0420,
    0x0421,
    0x0422,
    0x0423,
    0x0424,
    0x0425,
    0x0426,
    0x0427,
    0x0428,
    0x0429,
    0x042A,
    0x042B,
    0x042C,
    0x042D,
    0x042E,
    0x042F,
    0x0430,
    0x0431,
    0x0432,
    0x0433,
    0x0434,
    0x0435,
    0x0436,
    0x0437,
    0x0438,
    0x0439,
    0x043A,
    0x043B,
    0x043C,
    0x043D,
    0x043E,
    0x043F,
    0x2591,
    0x2592,
    0x2593,
    0x2502,
    0x2524,
    0x2561,
    0x2562,
    0x2556,
    0x2555,
    0x2563,
    0x2551,
    0x2557,
    0x255D,
    0x255C,
    0x255B,
    0x2510,
    0x2514,
    0x2534,
    0x252C,
    0x251C,
    0x2500,
    0x253C,
    0x255E,
    0x255F,
    0x255A,
    0x2554,
    0x2569,
    0x2566,
    0x2560,
    0x2550,
    0x256C,
    0x2567,
    0x2568,
    0x2564,
    0x2565,
    0x2559,
    0x2558,
    0x2552,
    0x2553,
    0x256B,
    0x256A,
    0x2518,
    0x250C,
    0x2588,
    0x2584,
    0x258C,
    0x2590,
    0x2580,
    0x0440,
    0x0441,
    0x0442,
    0x0443,
    0x0444,
    0x0445,
    0x0446,
    0x0447,
    0x0448,
    0x0449,
    0x044A,
    0x044B,
    0x044C,
    0x044D,
    0x044E,
    0x044F,
    0x0401,
    0x0451,
    0x0404,
    0x0454,
    0x0407,
    0x0457,
    0x040E,
    0x045E,
    0x00B0,
    0x2219,
    0x00B7,
    0x221A,
    0x2116,
    0x00A4,
    0x25A0,
    0x00A0,
};

// bytes 0x80 to 0xFF
constexpr char16_t k1251[128] = {
    0x0402,
    0x0403,
    0x201A,
    0x0453,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x20AC,
    0x2030,
    0x0409,
    0x2039,
    0x040A,
    0x040C,
    0x040B,
    0x040F,
    0x0452,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x0098,
    0x2122,
    0x0459,
    0x203A,
    0x045A,
    0x045C,
    0x045B,
    0x045F,
    0x00A0,
    0x040E,
    0x045E,
    0x0408,
    0x00A4,
    0x0490,
    0x00A6,
    0x00A7,
    0x0401,
    0x00A9,
    0x0404,
    0x00AB,
    0x00AC,
    0x00AD,
    0x00AE,
    0x0407,
    0x00B0,
    0x00B1,
    0x0406,
    0x0456,
    0x0491,
    0x00B5,
    0x00B6,
    0x00B7,
    0x0451,
    0x2116,
    0x0454,
    0x00BB,
    0x0458,
    0x0405,
    0x0455,
    0x0457,
    0x0410,
    0x0411,
    0x0412,
    0x0413,
    0x0414,
    0x0415,
    0x0416,
    0x0417,
    0x0418,
    0x0419,
    0x041A,
    0x041B,
    0x041C,
    0x041D,
    0x041E,
    0x041F,
    0x0420,
    0x0421,
    0x0422,
    0x0423,
    0x0424,
    0x0425,
    0x0426,
    0x0427,
    0x0428,
    0x0429,
    0x042A,
    0x042B,
    0x042C,
    0x042D,
    0x042E,
    0x042F,
    0x0430,
    0x0431,
    0x0432,
    0x0433,
    0x0434,
    0x0435,
    0x0436,
    0x0437,
    0x0438,
    0x0439,
    0x043A,
    0x043B,
    0x043C,
    0x043D,
    0x043E,
    0x043F,
    0x0440,
    0x0441,
    0x0442,
    0x0443,
    0x0444,
    0x0445,
    0x0446,
    0x0447,
    0x0448,
    0x0449,
    0x044A,
    0x044B,
    0x044C,
    0x044D,
    0x044E,
    0x044F,
};

// bytes 0x80 to 0xFF
constexpr char16_t kKoi8r[128] = {
    0x2500,
    0x2502,
    0x250C,
    0x2510,
    0x2514,
    0x2518,
    0x251C,
    0x2524,
    0x252C,
    0x2534,
    0x253C,
    0x2580,
    0x2584,
    0x2588,
    0x258C,
    0x2590,
    0x2591,
    0x2592,
    0x2593,
    0x2320,
    0x25A0,
    0x2219,
    0x221A,
    0x2248,
    0x2264,
    0x2265,
    0x00A0,
    0x2321,
    0x00B0,
    0x00B2,
    0x00B7,
    0x00F7,
    0x2550,
    0x2551,
    0x2552,
    0x0451,
    0x2553,
    0x2554,
    0x2555,
    0x2556,
    0x2557,
    0x2558,
    0x2559,
    0x255A,
    0x255B,
    0x255C,
    0x255D,
    0x255E,
    0x255F,
    0x2560,
    0x2561,
    0x0401,
    0x2562,
    0x2563,
    0x2564,
    0x2565,
    0x2566,
    0x2567,
    0x2568,
    0x2569,
    0x256A,
    0x256B,
    0x256C,
    0x00A9,
    0x044E,
    0x0430,
    0x0431,
    0x0446,
    0x0434,
    0x0435,
    0x0444,
    0x0433,
    0x0445,
    0x0438,
    0x0439,
    0x043A,
    0x043B,
    0x043C,
    0x043D,
    0x043E,
    0x043F,
    0x044F,
    0x0440,
    0x0441,
    0x0442,
    0x0443,
    0x0436,
    0x0432,
    0x044C,
    0x044B,
    0x0437,
    0x0448,
    0x044D,
    0x0449,
    0x0447,
    0x044A,
    0x042E,
    0x0410,
    0x0411,
    0x0426,
    0x0414,
    0x0415,
    0x0424,
    0x0413,
    0x0425,
    0x0418,
    0x0419,
    0x041A,
    0x041B,
    0x041C,
    0x041D,
    0x041E,
    0x041F,
    0x042F,
    0x0420,
    0x0421,
    0x0422,
    0x0423,
    0x0416,
    0x0412,
    0x042C,
    0x042B,
    0x0417,
    0x0428,
    0x042D,
    0x0429,
    0x0427,
    0x042A,
};

const char16_t *tableOf(CodePage page)
{
    switch (page) {
    case CodePage::Cp866:
        return k866;
    case CodePage::Cp1251:
        return k1251;
    case CodePage::Koi8r:
        return kKoi8r;
    }
    // Reached only by a value outside the enumeration; reverseOf falls back to the same page, so
    // both directions agree.
    return k1251;
}

// The three hashes are built from the tables on the first call and then shared, so a table and its
// reverse cannot drift apart.
const QHash<char16_t, uchar> &reverseOf(CodePage page)
{
    static const auto build = [](CodePage p) {
        QHash<char16_t, uchar> h;
        const char16_t *t = tableOf(p);
        // Table index 0 stands for byte 0x80, the offset that charOf subtracts again.
        for (int i = 0; i < 128; ++i)
            h.insert(t[i], uchar(0x80 + i));
        return h;
    };
    static const QHash<char16_t, uchar> r866 = build(CodePage::Cp866);
    static const QHash<char16_t, uchar> r1251 = build(CodePage::Cp1251);
    static const QHash<char16_t, uchar> rKoi = build(CodePage::Koi8r);
    switch (page) {
    case CodePage::Cp866:
        return r866;
    case CodePage::Cp1251:
        return r1251;
    case CodePage::Koi8r:
        return rKoi;
    }
    return r1251;
}

// Each character of from is replaced by the one at the same place of to.
QString translate(const QString &text, const QString &from, const QString &to)
{
    QString out = text;
    for (QChar &c : out) {
        // The texts from and to must be equally long, as the place found in one indexes the other.
        // Each character is replaced at most once, so swapped pairs do not undo each other.
        const qsizetype i = from.indexOf(c);
        if (i >= 0)
            c = to.at(i);
    }
    return out;
}

// Latin keys and the Russian letters on them.
const QString kLatKeys = u"qwertyuiop[]asdfghjkl;'zxcvbnm,.QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>"_s;
// Must match kLatKeys place by place, 64 characters each. The letter ё is in neither text and
// passes through unchanged.
const QString kRusKeys = u"йцукенгшщзхъфывапролджэячсмитьбюЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮ"_s;

// Latin letters that look like Russian ones, paired by place with the text below. The capital and
// small sets differ: H has a partner, h has none.
const QString kLookLat = u"ABEKMHOPCTXacekopxy"_s;
const QString kLookRus = u"АВЕКМНОРСТХасекорху"_s;

// The 66 Russian letters, and the current-page characters whose codes are
// the KOI8-R codes of those letters.
struct KoiTables {
    // The capital and small letters in Unicode order, then Ё and ё.
    QString letters;
    // For the letter at the same place in letters, its KOI8-R byte read as Windows-1251: А has
    // byte 0xE1 there, which reads as б.
    QString koiAsCur;
};

const KoiTables &koiTables()
{
    static const KoiTables t = [] {
        KoiTables k;
        for (char16_t c = 0x0410; c <= 0x044F; ++c)
            k.letters.append(QChar(c));
        // Ё and ё lie outside the run from 0x0410 to 0x044F and have to be added by hand.
        k.letters.append(QChar(0x0401));
        k.letters.append(QChar(0x0451));
        for (QChar c : std::as_const(k.letters))
            k.koiAsCur.append(charOf(uchar(codeOf(c, CodePage::Koi8r)), CodePage::Cp1251));
        return k;
    }();
    return t;
}

// Each character that has a code of 0x80 or above in one page becomes the
// character of that code in the other; every other character passes.
QString recode(const QString &text, CodePage from, CodePage to)
{
    QString out = text;
    for (QChar &c : out) {
        // A character missing from the page gives -1, fails the test below and stays as it is.
        const int code = codeOf(c, from);
        if (code >= 0x80)
            c = charOf(uchar(code), to);
    }
    return out;
}

} // namespace

// Gives the byte of a character in the page, or -1 if the page lacks it. Callers must test for -1
// before narrowing the result to a byte.
int codeOf(QChar c, CodePage page)
{
    if (c.unicode() < 0x80)
        return c.unicode();
    const auto &reverse = reverseOf(page);
    const auto it = reverse.constFind(c.unicode());
    return it == reverse.constEnd() ? -1 : int(*it);
}

// Defined for each of the 256 byte values, so decode needs no error path.
QChar charOf(uchar byte, CodePage page)
{
    if (byte < 0x80)
        return QChar(char16_t(byte));
    return QChar(tableOf(page)[byte - 0x80]);
}

// Writes exactly one byte per UTF-16 unit, with fallback for what the page lacks; a character made
// of a surrogate pair thus yields two fallbacks.
QByteArray encode(const QString &text, CodePage page, char fallback)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const int code = codeOf(c, page);
        out.append(code < 0 ? fallback : char(code));
    }
    return out;
}

QString decode(const QByteArray &bytes, CodePage page)
{
    QString out;
    out.reserve(bytes.size());
    for (char b : bytes)
        out.append(charOf(uchar(b), page));
    return out;
}

// Cuts or pads to exactly n characters and avoids ending a full-width text on a vowel or Й.
// "Молоко" with n = 4 is cut to "Моло", loses its last о and comes back as "Мол" and one blank.
QString PADRUS(const QString &text, int n)
{
    if (n <= 0)
        return {};
    static const QString vowels = u"АЕИЙОУЭЮЯ"_s;
    QString out = text.left(n);
    // Holds for a text of exactly n characters too, not only for one that was cut; shorter texts
    // are just padded.
    if (out.size() == n && vowels.contains(out.at(n - 1).toUpper()))
        out.chop(1);
    return out.leftJustified(n, u' ');
}

QString ToRUS(const QString &text) { return translate(text, kLatKeys, kRusKeys); }

QString ToLAT(const QString &text) { return translate(text, kRusKeys, kLatKeys); }

QString DKOItoRUS(const QString &text) { return translate(text, kLookLat, kLookRus); }

QString DKOItoLAT(const QString &text) { return translate(text, kLookRus, kLookLat); }

// Repairs text whose KOI8-R bytes were read as Windows-1251: б becomes А. Only the 66 letters are
// exchanged, other characters stay.
QString KOI8RtoRUS(const QString &text)
{
    return translate(text, koiTables().koiAsCur, koiTables().letters);
}

QString KOI8RtoCUR(const QString &text) { return KOI8RtoRUS(text); }

// The reverse of KOI8RtoRUS, with the same two texts swapped: А becomes б.
QString CURtoKOI8R(const QString &text)
{
    return translate(text, koiTables().letters, koiTables().koiAsCur);
}

QString CURtoDOS(const QString &text)
{
    // The 866 bytes of the text, read as current-page characters.
    return recode(text, CodePage::Cp866, CodePage::Cp1251);
}

// Undoes CURtoDOS: each character is taken back to its 1251 byte, and that byte is read as 866. А
// has byte 0x80 in 866, so it travels as Ђ and returns as А.
QString DOStoCUR(const QString &text) { return recode(text, CodePage::Cp1251, CodePage::Cp866); }

// Decimal Windows-1251 codes joined by commas, "Aя" giving "65,255". A character outside the page
// is written as its Unicode number.
QString ToASC(const QString &text)
{
    QStringList codes;
    for (QChar c : text) {
        const int code = codeOf(c, CodePage::Cp1251);
        codes.append(QString::number(code < 0 ? int(c.unicode()) : code));
    }
    return codes.join(u',');
}

// Builds a name from capital Latin letters, digits and single underscores: "Отчёт №5" gives
// "OTH_T_5". A text without any usable character gives an empty name.
QString ToFileName(const QString &text)
{
    static const QString rus = u"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЫЭЮЯ"_s;
    // Paired with rus by place, one letter for one letter, so different letters may share a
    // result: Г and Ж both become G.
    static const QString lat = u"ABVGDEGZIYKLMNOPRSTUFXCHSQYEUJ"_s;
    const QString upper = text.trimmed().toUpper();
    QString out;
    out.reserve(upper.size());
    for (QChar c : upper) {
        const char16_t u = c.unicode();
        const bool digit = u >= u'0' && u <= u'9';
        // W is not taken over and turns into an underscore, like any other character without a
        // counterpart.
        const bool latin = u >= u'A' && u <= u'Z' && u != u'W';
        QChar r = u'_';
        if (digit || latin) {
            r = c;
        } else if (const qsizetype i = rus.indexOf(c); i >= 0) {
            r = lat.at(i);
        }
        // Keeps a run of replaced characters down to one underscore.
        if (r == u'_' && out.endsWith(u'_'))
            continue;
        out.append(r);
    }
    while (out.startsWith(u'_'))
        out.remove(0, 1);
    while (out.endsWith(u'_'))
        out.chop(1);
    return out;
}

namespace {

// Reduces a text to the form that is compared: look-alikes made Russian, capitals only, some
// letters merged, blanks and certain punctuation dropped. "Объём" becomes "ОБЬЕМ".
QString strcompForm(const QString &text)
{
    // Look-alikes go before toUpper because small y has a Russian partner and capital Y has none.
    // The merging below knows capitals only and so has to follow.
    QString s = DKOItoRUS(text).toUpper().trimmed();
    s = translate(s, u"`ЪЁЙЩ"_s, u"ЬЬЕИШ"_s);
    static const QString drop = u" /\\|!'()\""_s;
    QString out;
    out.reserve(s.size());
    for (QChar c : std::as_const(s)) {
        if (!drop.contains(c))
            out.append(c);
    }
    return out;
}

// Counts characters that do not agree. Against an empty text each character differs; equally long
// texts are compared place by place.
int strcompDifferences(const QString &t1, const QString &t2)
{
    if (t1.isEmpty() || t2.isEmpty())
        return int(std::max(t1.size(), t2.size()));
    if (t1.size() == t2.size()) {
        int diff = 0;
        for (qsizetype i = 0; i < t1.size(); ++i)
            diff += t1.at(i) != t2.at(i);
        return diff;
    }
    const QString &a = t1.size() > t2.size() ? t1 : t2;
    const QString &b = t1.size() > t2.size() ? t2 : t1;
    // The shorter text slides along the longer one, and a place of the longer one counts once it
    // has matched at any shift. "МОСКВА" against "МОСВА" matches three places at shift 0 and two
    // more at shift 1, leaving 1 difference.
    const qsizetype shifts = a.size() - b.size();
    std::vector<bool> usedA(std::size_t(a.size()), false);
    std::vector<bool> usedB(std::size_t(b.size()), false);
    qsizetype countA = 0;
    qsizetype countB = 0;
    for (qsizetype s = 0; s <= shifts; ++s) {
        for (qsizetype j = 0; j < b.size(); ++j) {
            const auto ia = std::size_t(j + s);
            // A place already matched at an earlier shift must not be counted again.
            if (usedA[ia] || a.at(j + s) != b.at(j))
                continue;
            usedA[ia] = true;
            ++countA;
            if (!usedB[std::size_t(j)]) {
                usedB[std::size_t(j)] = true;
                ++countB;
            }
            // Ends as soon as either text is fully matched. usedB and countB serve this test only;
            // the result comes from countA.
            if (countA == a.size() || countB == b.size())
                return int(a.size() - countA);
        }
    }
    return int(a.size() - countA);
}

} // namespace

// The plain number of differences, 0 for texts that reduce to the same form.
double STRCOMP(const QString &text1, const QString &text2)
{
    return strcompDifferences(strcompForm(text1), strcompForm(text2));
}

double STRCOMP(const QString &text1, const QString &text2, const Value &mode)
{
    const QString a = strcompForm(text1);
    const QString b = strcompForm(text2);
    // A numeric mode asks for a share from 0 to 1, any other for a percentage.
    const double scale = mode.isNumeric() ? 1.0 : 100.0;
    const qsizetype longest = std::max(a.size(), b.size());
    // Two texts that reduce to nothing count as equal, which also avoids dividing by zero.
    if (longest == 0)
        return scale;
    // Differences never exceed the longer length, so the result stays between 0 and scale: 1 in 6
    // gives about 0.83 or 83.
    return (1.0 - double(strcompDifferences(a, b)) / double(longest)) * scale;
}

} // namespace core
