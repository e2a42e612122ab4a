/*
 * Turns doubles into saturated whole or fixed-point numbers, decodes UTF-8 into a held text, and
 * reads the variant behind the dynamic value. The queries and accessors go by kind(), which maps
 * the first seven alternatives by index and leaves the others to referenceKind(). There a
 * destroyed object or a null array pointer reads as null, so the kind of an untouched value can
 * change between calls. Accessors test the kind first and give a neutral result on a mismatch, so
 * std::get meets the alternative it asks for.
 */
#include "core/value.h"

#include "core/array.h"

#include <QObject>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace core {

Currency Currency::fromDouble(double v)
{
    // Halves round away from zero: 1.23456 becomes 12345.6 and is stored as 12346 units. The
    // negated test that follows is also true for NaN, which a plain comparison would let through
    // to the cast.
    const double units = std::round(v * 10000.0);
    // 2^63 is the first double above the range; NaN gives 0.
    if (!(units > -9223372036854775808.0))
        return Currency {std::isnan(units) ? 0 : std::numeric_limits<qint64>::min()};
    if (units >= 9223372036854775808.0)
        return Currency {std::numeric_limits<qint64>::max()};
    // Casting an out-of-range double to an integer is undefined, so both ends must be settled
    // before this point.
    return Currency {qint64(units)};
}

// Drops the fraction toward zero, so -2.7 gives -2. The upper bound is written as 2^63 because the
// largest qint64 has no exact double.
qint64 wholeNumber(double v)
{
    if (std::isnan(v))
        return 0;
    if (v <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    if (v >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    return qint64(v);
}

int wholeNumberInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (v >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(v);
}

qint64 Value::toInt() const { return wholeNumber(toDouble()); }

// Compares identity, not content. References to two different destroyed Qt objects are equal,
// since both read as null.
bool ObjRef::operator==(const ObjRef &o) const
{
    if (isNull() || o.isNull())
        return isNull() && o.isNull();
    return m_p == o.m_p && m_q.data() == o.m_q.data();
}

// Empty text counts as blank; a non-breaking space does not.
bool isBlankText(const QString &s)
{
    for (QChar c : s) {
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            return false;
    }
    return true;
}

namespace {

// ASCII and two-byte sequences (U+0080..U+07FF: Latin, Cyrillic) decoded
// here, into out (room for size units); false for anything else, which
// QString::fromUtf8 decodes.
bool decodePlainUtf8(QByteArrayView utf8, QChar *out, qsizetype *units)
{
    // Unsigned bytes are needed here: where char is signed, bytes from 0x80 up would be negative
    // and pass the ASCII test.
    const auto *p = reinterpret_cast<const uchar *>(utf8.data());
    const qsizetype n = utf8.size();
    qsizetype o = 0;
    for (qsizetype i = 0; i < n;) {
        const uchar c = p[i];
        if (c < 0x80) {
            out[o++] = QChar(char16_t(c));
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            // Five bits of the lead byte and six of the next: D0 96 gives 0x400 + 0x16 = U+0416.
            // Lead bytes C0 and C1 are refused because they could only start overlong forms.
            out[o++] = QChar(char16_t(((c & 0x1F) << 6) | (p[i + 1] & 0x3F)));
            i += 2;
        } else {
            // The output may be partly written by now and the unit count is not set, so the caller
            // must discard both.
            return false;
        }
    }
    *units = o;
    return true;
}

} // namespace

void Value::setTextFromUtf8(QByteArrayView utf8)
{
    // Any UTF-8 byte gives at most one UTF-16 unit.
    QString *s = std::get_if<QString>(&m_v);
    qsizetype units = 0;
    // The buffer is reused only if no other string shares it and it has room for the worst case of
    // one unit per byte. Four bytes holding two Cyrillic letters are sized to 4 units, then cut to
    // 2.
    if (s && s->isDetached() && s->capacity() >= utf8.size()) {
        s->resize(utf8.size());
        if (decodePlainUtf8(utf8, s->data(), &units))
            s->truncate(units);
        else
            *s = QString::fromUtf8(utf8);
        return;
    }
    QString t(utf8.size(), Qt::Uninitialized);
    if (decodePlainUtf8(utf8, t.data(), &units)) {
        t.truncate(units);
        m_v = std::move(t);
    } else {
        m_v = QString::fromUtf8(utf8);
    }
}

Value::Kind Value::referenceKind() const
{
    // kind() casts the variant index straight to Kind for these seven, so the enum and the
    // variant's list of alternatives must keep the same order.
    static_assert(int(Kind::Null) == 0 && int(Kind::Logical) == 1 && int(Kind::Number) == 2
        && int(Kind::Currency) == 3 && int(Kind::Text) == 4 && int(Kind::Date) == 5
        && int(Kind::DateTime) == 6);
    static_assert(std::is_same_v<std::variant_alternative_t<6, decltype(m_v)>, core::DateTime>);
    switch (m_v.index()) {
    case 7:
        return std::get<ObjRef>(m_v).isNull() ? Kind::Null : Kind::Object;
    case 8:
        return std::get<ArrayRef>(m_v) ? Kind::Array : Kind::Null;
    default:
        return Kind::Blob;
    }
}

bool Value::isNull() const { return kind() == Kind::Null; }

bool Value::isEmpty() const
{
    switch (kind()) {
    case Kind::Null:
        return false;
    case Kind::Logical:
        return !std::get<bool>(m_v);
    case Kind::Number:
        return std::get<double>(m_v) == 0.0;
    case Kind::Currency:
        return std::get<core::Currency>(m_v).units == 0;
    case Kind::Text:
        return isBlankText(std::get<QString>(m_v));
    case Kind::Date:
        return std::get<core::Date>(m_v).isEmpty();
    case Kind::DateTime:
        return std::get<core::DateTime>(m_v).isEmpty();
    case Kind::Object:
    case Kind::Array:
        return false;
    case Kind::Blob:
        return std::get<core::Blob>(m_v).bytes.isEmpty();
    }
    return false;
}

// Array, null and object have fixed letters; the others turn lower case when empty, so 5 gives N,
// while 0 gives n.
QChar Value::typeLetter() const
{
    QChar c;
    switch (kind()) {
    case Kind::Array:
        return u'A';
    case Kind::Null:
        return u'x';
    case Kind::Object:
        return u'O';
    case Kind::Text:
        c = u'C';
        break;
    case Kind::Number:
        c = u'N';
        break;
    case Kind::Currency:
        c = u'Y';
        break;
    case Kind::Date:
        c = u'D';
        break;
    case Kind::DateTime:
        c = u'T';
        break;
    case Kind::Logical:
        c = u'L';
        break;
    case Kind::Blob:
        c = u'Q';
        break;
    }
    return isEmpty() ? c.toLower() : c;
}

// Nothing is converted: the number 1 gives false.
bool Value::toBool() const { return isLogical() && std::get<bool>(m_v); }

double Value::toDouble() const
{
    if (isNumber())
        return std::get<double>(m_v);
    if (isCurrency())
        return std::get<core::Currency>(m_v).toDouble();
    return 0.0;
}

QString Value::toString() const { return isText() ? std::get<QString>(m_v) : QString(); }

QDate Value::toDate() const
{
    if (isDate())
        return std::get<core::Date>(m_v).d;
    if (isDateTime())
        return std::get<core::DateTime>(m_v).dt.date();
    return {};
}

QDateTime Value::toDateTime() const
{
    if (isDateTime())
        return std::get<core::DateTime>(m_v).dt;
    // A date becomes midnight local time; the empty date falls through to an invalid QDateTime,
    // which DateTime reads as empty.
    if (isDate() && !isEmpty())
        return QDateTime(std::get<core::Date>(m_v).d, QTime(0, 0));
    return {};
}

core::Currency Value::toCurrency() const
{
    // Returned as stored, since a trip through double could lose digits once the units pass 2^53.
    if (isCurrency())
        return std::get<core::Currency>(m_v);
    return core::Currency::fromDouble(toDouble());
}

ArrayRef Value::toArray() const { return isArray() ? std::get<ArrayRef>(m_v) : nullptr; }

ObjRef Value::toObject() const { return isObject() ? std::get<ObjRef>(m_v) : ObjRef(); }

QObject *Value::toQObject() const { return toObject().qobject(); }

PlainRef Value::toPlain() const { return toObject().plain(); }

QByteArray Value::toBytes() const
{
    return kind() == Kind::Blob ? std::get<core::Blob>(m_v).bytes : QByteArray();
}

bool Value::operator==(const Value &o) const
{
    if (kind() != o.kind())
        return false;
    // Null can be held as Null, a dead object or a null array pointer; comparing the variants
    // would call these different.
    if (isNull())
        return true;
    return m_v == o.m_v;
}

QString Value::debugText() const
{
    switch (kind()) {
    case Kind::Null:
        return u".NULL."_s;
    case Kind::Logical:
        return toBool() ? u".T."_s : u".F."_s;
    case Kind::Number:
        // Fifteen digits hide binary noise: 0.1 + 0.2 prints as 0.3.
        return QString::number(toDouble(), 'g', 15);
    case Kind::Currency:
        return u"$"_s + QString::number(toDouble(), 'f', 4);
    case Kind::Text:
        return u'"' + toString() + u'"';
    case Kind::Date:
        return isEmpty() ? u"{}"_s : u'{' + toDate().toString(u"dd.MM.yyyy"_s) + u'}';
    case Kind::DateTime:
        return isEmpty() ? u"{/:}"_s
                         : u'{' + toDateTime().toString(u"dd.MM.yyyy hh:mm:ss"_s) + u'}';
    case Kind::Object:
        return u"(object)"_s;
    case Kind::Array: {
        // The pointer can be used unchecked, because a null one would have been reported as
        // Kind::Null.
        const auto a = toArray();
        return u"(array %1x%2)"_s.arg(a->rows()).arg(a->columns());
    }
    case Kind::Blob:
        return u"(bytes %1)"_s.arg(toBytes().size());
    }
    return {};
}

} // namespace core
