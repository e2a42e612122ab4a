/*
 * Spells numbers and rouble amounts in Russian words and wraps such text into lines. An amount is
 * first written out as decimal digits, then split into sign, rouble digits and kopecks. The
 * roubles are spelt in groups of three digits, with gender and plural ending chosen per group, and
 * the mode decides how the sentence is put together. The word pieces keep a blank after each word,
 * so they join by plain concatenation and are trimmed at the end; line wrapping looks for the same
 * blanks.
 */
#include "core/numwords.h"

#include "core/numtext.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace core {

namespace {

const QString kUnits[] = {QString(), u"один"_s, u"два"_s, u"три"_s, u"четыре"_s, u"пять"_s,
    u"шесть"_s, u"семь"_s, u"восемь"_s, u"девять"_s};
const QString kTens[] = {QString(), u"десять"_s, u"двадцать"_s, u"тридцать"_s, u"сорок"_s,
    u"пятьдесят"_s, u"шестьдесят"_s, u"семьдесят"_s, u"восемьдесят"_s, u"девяносто"_s};
const QString kHundreds[] = {QString(), u"сто"_s, u"двести"_s, u"триста"_s, u"четыреста"_s,
    u"пятьсот"_s, u"шестьсот"_s, u"семьсот"_s, u"восемьсот"_s, u"девятьсот"_s};
// Stems before надцать differ from the units: 12 takes две, 14 takes четыр.
const QString kTeenStems[] = {QString(), u"один"_s, u"две"_s, u"три"_s, u"четыр"_s, u"пят"_s,
    u"шест"_s, u"сем"_s, u"восем"_s, u"девят"_s};

QString capitalised(const QString &s)
{
    if (s.isEmpty())
        return s;
    return s.left(1).toUpper() + s.mid(1).toLower();
}

// Upper-case words of 1..999, each followed by a blank.
QString threeDigits(int n, bool masculine)
{
    QString out;
    auto add = [&out](const QString &w) { out += w.toUpper() + u' '; };
    if (n / 100 > 0)
        add(kHundreds[n / 100]);
    const int rest = n % 100;
    if (rest / 10 >= 2) {
        add(kTens[rest / 10]);
        if (rest % 10)
            add(kUnits[rest % 10]);
    } else if (rest == 10) {
        add(kTens[1]);
    } else if (rest > 10) {
        add(kTeenStems[rest - 10] + u"надцать"_s);
    } else if (rest > 0) {
        add(kUnits[rest]);
    }
    // The blank in each pattern limits the match to whole words, so ОДИННАДЦАТЬ and ДВАДЦАТЬ stay
    // as they are.
    if (!masculine) {
        out.replace(u"ОДИН "_s, u"ОДНА "_s);
        out.replace(u"ДВА "_s, u"ДВЕ "_s);
    }
    return out;
}

// Whole roubles and kopecks of an amount, from its decimal value.
struct Amount {
    bool negative = false;
    QString roubles; // digits of the absolute whole part
    int kopecks = 0; // first two decimals, cut
};

Amount amountOf(const Value &amount)
{
    QString text;
    if (amount.isCurrency()) {
        // Currency units are ten-thousandths, so integer arithmetic keeps the amount exact: 123456
        // units give 12.3456 and 50 units give 0.0050.
        const qint64 u = amount.toCurrency().units;
        const qint64 a = u < 0 ? -u : u;
        text =
            QString::number(a / 10000) + u'.' + QString::number(a % 10000).rightJustified(4, u'0');
        if (u < 0)
            text.prepend(u'-');
    } else {
        text = decimalText(amount.toDouble());
    }
    Amount r;
    r.negative = text.startsWith(u'-');
    if (r.negative)
        text.remove(0, 1);
    const qsizetype point = text.indexOf(u'.');
    r.roubles = point < 0 ? text : text.left(point);
    // Padding makes a single decimal mean tens of kopecks: 5 becomes 50. Longer fractions are cut,
    // so 999 gives 99 and nothing carries into the roubles.
    const QString frac = point < 0 ? QString() : (text.mid(point + 1) + u"00"_s).left(2);
    r.kopecks = frac.isEmpty() ? 0 : frac.toInt();
    if (r.roubles.isEmpty())
        r.roubles = u"0"_s;
    return r;
}

} // namespace

QString VAL2SUFF(double number, const QString &e1, const QString &e2, const QString &e3)
{
    if (number != std::trunc(number))
        return {};
    qint64 n = qint64(std::fabs(std::fmod(number, 100.0)));
    // Values up to 20 are judged whole: 111 leaves 11 and takes e3, while 121 leaves 21, then 1,
    // and takes e1.
    if (n > 20)
        n %= 10;
    if (n == 1)
        return e1;
    if (n >= 2 && n <= 4)
        return e2;
    return e3;
}

QString VAL3STR(double number) { return VAL3STR(number, true); }

QString VAL3STR(double number, bool masculine)
{
    const double whole = std::trunc(number);
    if (whole == 0)
        return {};
    QString out = whole < 0 ? u"МИНУС "_s : QString();
    const double a = std::fabs(whole);
    if (a >= 1000)
        out += QString::number(qint64(a));
    else
        out += threeDigits(int(a), masculine);
    return capitalised(out);
}

QString VAL2STR(const Value &amount, int mode)
{
    const Amount a = amountOf(amount);
    // Digit texts of equal length compare like numbers, so the limit is checked before conversion.
    // 999000000000000 is the largest amount spelt; a larger one comes back as digits.
    if (a.roubles.size() > 15 || (a.roubles.size() == 15 && a.roubles > u"999000000000000"_s))
        return a.roubles;
    const qint64 roubles = a.roubles.toLongLong();
    QString words;
    if (a.negative && (roubles != 0 || a.kopecks != 0))
        words += u"Минус "_s;
    if (roubles == 0)
        words += u"НОЛЬ "_s;
    struct Scale {
        qint64 factor;
        QString word, e1, e2, e3;
        bool masculine;
    };
    static const Scale scales[] = {
        {1000000000000LL, u"ТРИЛЛИОН"_s, QString(), u"А"_s, u"ОВ"_s, true},
        {1000000000LL, u"МИЛЛИАРД"_s, QString(), u"А"_s, u"ОВ"_s, true},
        {1000000LL, u"МИЛЛИОН"_s, QString(), u"А"_s, u"ОВ"_s, true},
        {1000LL, u"ТЫСЯЧ"_s, u"А"_s, u"И"_s, QString(), false},
    };
    for (const Scale &s : scales) {
        // For 2001 the thousands count is 2, giving feminine ДВЕ and ТЫСЯЧ with И; the remaining 1
        // adds ОДИН and РУБЛЬ below. Empty groups are skipped, so 1000000 names no thousands.
        const qint64 count = (roubles / s.factor) % 1000;
        if (count == 0)
            continue;
        words += VAL3STR(double(count), s.masculine).toUpper() + s.word
            + VAL2SUFF(double(count), s.e1, s.e2, s.e3) + u' ';
    }
    const qint64 rest = roubles % 1000;
    words += VAL3STR(double(rest), true).toUpper();
    const QString roubleEnd = rest == 0 ? u"ЕЙ"_s : VAL2SUFF(double(rest), u"Ь"_s, u"Я"_s, u"ЕЙ"_s);

    if (mode == 3 || mode == 4) {
        QString inner = words.trimmed();
        inner = inner.left(1) + inner.mid(1).toLower();
        QString out = (a.negative ? u"-"_s : QString()) + a.roubles + u" ("_s + inner + u')';
        if (mode == 3)
            out += u" руб. "_s + QString::number(a.kopecks).rightJustified(2, u'0') + u" коп."_s;
        return out;
    }
    QString out;
    // Modes 1 and 2 shorten the text only when there are no kopecks; 2.50 is spelt in full, as in
    // mode 0.
    if (mode == 2 && a.kopecks == 0) {
        out = words;
    } else if (mode == 1 && a.kopecks == 0) {
        out = words + u"РУБЛ"_s + roubleEnd;
    } else {
        out = words + u"РУБЛ"_s + roubleEnd + u' ';
        out += a.kopecks == 0 ? u"НОЛЬ "_s : VAL3STR(a.kopecks, false).toUpper();
        out += u"КОПЕ"_s + VAL2SUFF(a.kopecks, u"ЙКА"_s, u"ЙКИ"_s, u"ЕК"_s);
    }
    return capitalised(out.trimmed());
}

int VAL2LENTH(const QString &text, int width)
{
    // A blank counts toward the width, but a word ending exactly at width is still accepted: "ab
    // cde " gives 6 at width 6 and 3 at width 5.
    int last = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] != u' ')
            continue;
        const int pos = i + 1;
        if (pos <= width) {
            last = pos;
            continue;
        }
        return pos == width + 1 ? width : last;
    }
    return last;
}

QString VAL2TOMSTR(const Value &amountOrText, int width, int line)
{
    QString text = amountOrText.isText() ? amountOrText.toString() : VAL2STR(amountOrText);
    qsizetype lead = 0;
    while (lead < text.size() && text[lead] == u' ')
        ++lead;
    // The added blank closes the last word, which VAL2LENTH would otherwise leave out.
    text = text.mid(lead) + u' ';
    for (int i = 1; i < line; ++i) {
        // Zero means that the text has run out or that a word is wider than the line.
        const int cut = VAL2LENTH(text, width);
        if (cut == 0)
            return {};
        text = text.mid(cut);
        lead = 0;
        while (lead < text.size() && text[lead] == u' ')
            ++lead;
        text = text.mid(lead);
    }
    const int cut = VAL2LENTH(text, width);
    // On the requested line itself a word that is too wide is cut at width.
    return (cut == 0 ? text.left(width) : text.left(cut)).trimmed();
}

} // namespace core
