/*
 * Converts a record between its clear and its stored form. Assigning either form runs _кодек_ on a
 * copy and hands the result to the other setter, while m_assigning stops the two setters from
 * calling each other again. _кодек_ picks the fields by the comma lists, which must be filled
 * before the assignment. It encodes in the order signature, cipher, checksum; decoding compares
 * the checksum first and deciphers afterwards.
 */
#include "runtime/fieldkodec.h"

#include "core/array.h"
#include "core/random.h"
#include "core/settingsstore.h"
#include "platform/checksum.h"

#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace runtime {

// The alphabet, the taps and the mask are part of the stored format; the key
// moves to the settings store with this same default.
const QString FieldKodec::kAlphabet =
    u"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя"
    u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    u" .,;:!?-+*/=()\"'№%@#&_"_s;
const qint64 FieldKodec::kDefaultKey = 1938274651;
const QString FieldKodec::kKeySetting = u"КлючКодекаПолей"_s;

namespace {

const QString kTapsWithGenerator = u"3,10,17,29"_s;
const QString kTapsWithout = u"7,13,19,27"_s;
// Limited to 31 bits like the checksum itself, so the XOR keeps the sum within that range.
constexpr quint32 kDeletedMask = 0x35A4E2D1u & 0x7FFFFFFFu;

bool inList(const QString &list, const QString &name)
{
    for (const QString &item : list.split(u',')) {
        if (item.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool given(const core::Value &v) { return !v.isNull() && !v.isEmpty(); }

QString trimmedRight(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}

// A number as digits without a fraction: multiplied by 10 until it has none.
QString numberText(double x)
{
    // The tolerance grows with x because most decimal fractions are not exact in a double, and 15
    // rounds bound the loop. 12.5 takes one round and gives 125; 0.25 takes two and gives 25.
    for (int i = 0; i < 15 && std::fabs(x - std::round(x)) > 1e-9 * std::max(1.0, std::fabs(x));
         ++i)
        x *= 10;
    return QString::number(std::round(x), 'f', 0);
}

QString canonical(const core::Value &v)
{
    switch (v.kind()) {
    case core::Value::Kind::Text:
        // Blanks at the end are dropped, so right padding does not change the signature.
        return trimmedRight(v.toString());
    case core::Value::Kind::Number:
    case core::Value::Kind::Currency:
        return numberText(v.toDouble());
    case core::Value::Kind::Date:
        return v.isEmpty() ? QString() : v.toDate().toString(u"yyyyMMdd"_s);
    case core::Value::Kind::DateTime:
        return v.isEmpty() ? QString() : v.toDateTime().toString(u"yyyyMMddhhmmss"_s);
    case core::Value::Kind::Logical:
        return v.toBool() ? u"1"_s : u"0"_s;
    default:
        // Other kinds become empty text, whose signature is 0, so they add nothing to the sum.
        return {};
    }
}

} // namespace

FieldKodec::FieldKodec()
    : шифрование_строка(kAlphabet)
    , шифрование(kDefaultKey)
{
    const core::Value key = core::SetGetPropFILE({kKeySetting});
    // A zero, negative, fractional or non-numeric setting leaves the default key in place.
    // Deciphering needs the same key the field was enciphered with.
    if (key.isNumeric() && key.toDouble() > 0 && std::trunc(key.toDouble()) == key.toDouble())
        шифрование = qint64(key.toDouble());
}

void FieldKodec::setЗапись_декодированная(const core::Value &record)
{
    m_clear = record;
    // Set when the other setter is the caller: the value is stored and nothing is derived back.
    if (m_assigning)
        return;
    m_assigning = true;
    setЗапись_кодированная(_кодек_(record, 1));
    m_assigning = false;
}

void FieldKodec::setЗапись_кодированная(const core::Value &record)
{
    m_coded = record;
    if (m_assigning)
        return;
    m_assigning = true;
    setЗапись_декодированная(_кодек_(record));
    m_assigning = false;
}

core::Value FieldKodec::_кодек_(const core::Value &record, const core::Value &mode)
{
    if (record.isNull())
        return core::Value();
    const core::PlainRef source = record.toPlain();
    core::PlainRef copy = core::FwObject::create();
    if (source) {
        for (int i = 0; i < source->count(); ++i)
            copy->set(source->nameAt(i), source->valueAt(i));
    }
    if (copy->count() == 0)
        return copy;
    испорчена = false;
    const bool encode = given(mode);
    const auto cipher = [&] {
        for (int i = 0; i < copy->count(); ++i) {
            const QString name = copy->nameAt(i);
            if (inList(шифрованные, name))
                copy->set(name, _кодек_шифрованные(copy->valueAt(i), encode ? 1 : 0));
        }
    };
    // Sums the signatures of the protected fields as they stand in copy, so it must run while copy
    // holds stored values. Does nothing unless both the checksum field and the protected list are
    // named.
    const auto checksum = [&] {
        if (кс.trimmed().isEmpty() || защищенныекс.trimmed().isEmpty())
            return;
        quint32 sum = 0;
        for (int i = 0; i < copy->count(); ++i) {
            if (inList(защищенныекс, copy->nameAt(i)))
                sum =
                    (sum + quint32(_кодек_защищенныекс(copy->valueAt(i)).toDouble())) & 0x7FFFFFFFu;
        }
        // The deletion mark enters the checksum, so decoding must be given the same mark as
        // encoding. A zero sum stays zero.
        if (удалена && sum != 0)
            sum ^= kDeletedMask;
        if (encode)
            copy->set(кс.trimmed(), double(sum));
        else
            испорчена = copy->get(кс.trimmed()).toDouble() != double(sum);
    };
    if (encode) {
        for (int i = 0; i < copy->count(); ++i) {
            const QString name = copy->nameAt(i);
            // Only text is signed: a decoded record still holds the stored number here, and
            // encoding it again must not sign the signature.
            if (inList(сигнатурные, name) && copy->valueAt(i).isText())
                copy->set(name, _кодек_сигнатурные(copy->valueAt(i), 1));
        }
        cipher();
        checksum();
    } else {
        checksum();
        cipher();
    }
    return copy;
}

core::Value FieldKodec::_кодек_шифрованные(const core::Value &value, const core::Value &mode)
{
    if (!value.isText() || value.toString().isEmpty())
        return value;
    const bool encode = given(mode);
    const qint64 length = шифрование_строка.size();
    QString text = value.toString();
    // Each text starts the sequence anew, so a field deciphers alone, whatever was converted
    // before it.
    core::reseedRandom(шифрование);
    qint64 s = 0;
    for (QChar &c : text) {
        const qsizetype at = шифрование_строка.indexOf(c);
        // Such characters stay as they are and draw no random number, which keeps both directions
        // in step.
        if (at < 0)
            continue;
        const qint64 p = at + 1;
        const qint64 k = s + qint64(core::nextRandom16());
        // With length 10, p 3 and k 9, encoding gives (2 + 9) % 10 = 1, so np is 2. Decoding p 2
        // gives (1 - 9) % 10 = -8, raised to 2 below, and np is 3 again.
        qint64 moved = encode ? (p - 1 + k) % length : (p - 1 - k) % length;
        if (moved < 0)
            moved += length;
        const qint64 np = 1 + moved;
        c = шифрование_строка.at(np - 1);
        // Both branches add the enciphered position, so encoding and decoding reach the same k for
        // the next character.
        s += encode ? np : p;
    }
    return text;
}

core::Value FieldKodec::_кодек_сигнатурные(
    const core::Value &value, const core::Value &mode, const core::Value &generator)
{
    if (!given(mode))
        return given(value) ? core::Value(QString(9, u'*')) : core::Value(QString());
    const QString text = value.toString();
    if (text.isEmpty())
        return 0.0;
    const QString gen = generator.isNull() ? сигнатура : generator.toString();
    return isys2007(text, gen.isEmpty() ? kTapsWithout : kTapsWithGenerator);
}

core::Value FieldKodec::_кодек_защищенныекс(const core::Value &value, const core::Value &)
{
    return _кодек_сигнатурные(canonical(value), 1, QString());
}

double FieldKodec::isys2007(const QString &text, const QString &taps)
{
    if (taps.trimmed().isEmpty())
        return double(platform::passwordSignature(text));
    std::vector<int> list;
    for (const QString &item : taps.split(u','))
        list.push_back(item.trimmed().toInt());
    return double(platform::passwordSignature(text, list));
}

} // namespace runtime
