#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QString>

#include <memory>
#include <variant>
#include <vector>

class QObject;

namespace core {

class FwArray;
class FwObject;

using ArrayRef = std::shared_ptr<FwArray>;
using PlainRef = std::shared_ptr<FwObject>;

struct Null {
    bool operator==(const Null &) const = default;
};

// Currency: a fixed-point amount in ten-thousandths.
struct Currency {
    qint64 units = 0;

    static Currency fromDouble(double v);
    double toDouble() const { return double(units) / 10000.0; }
    bool operator==(const Currency &) const = default;
};

// A date; a null QDate is the empty date.
struct Date {
    QDate d;

    bool isEmpty() const { return !d.isValid(); }
    bool operator==(const Date &o) const { return d == o.d; }
};

// A date-time; an invalid QDateTime is the empty value.
struct DateTime {
    QDateTime dt;

    bool isEmpty() const { return !dt.isValid(); }
    bool operator==(const DateTime &o) const
    {
        return isEmpty() == o.isEmpty() && (isEmpty() || dt == o.dt);
    }
};

// Raw bytes (pictures, blobs).
struct Blob {
    QByteArray bytes;
    bool operator==(const Blob &) const = default;
};

// A reference to an object: either a live Qt object (forms, controls; reads
// as null once destroyed) or a plain value object shared by reference.
class ObjRef
{
public:
    ObjRef() = default;
    ObjRef(QObject *q)
        : m_q(q)
    {
    }
    ObjRef(PlainRef p)
        : m_p(std::move(p))
    {
    }

    bool isNull() const { return m_p == nullptr && m_q.isNull(); }
    QObject *qobject() const { return m_q.data(); }
    const PlainRef &plain() const { return m_p; }
    bool operator==(const ObjRef &o) const;

private:
    QPointer<QObject> m_q;
    PlainRef m_p;
};

// The one dynamic value of the framework.
class Value
{
public:
    enum class Kind { Null, Logical, Number, Currency, Text, Date, DateTime, Object, Array, Blob };

    Value() = default; // null
    Value(Null) { }
    Value(bool b)
        : m_v(b)
    {
    }
    Value(int n)
        : m_v(double(n))
    {
    }
    Value(qint64 n)
        : m_v(double(n))
    {
    }
    Value(double n)
        : m_v(n)
    {
    }
    Value(core::Currency c)
        : m_v(c)
    {
    }
    Value(const QString &s)
        : m_v(s)
    {
    }
    Value(QString &&s)
        : m_v(std::move(s))
    {
    }
    Value(const char16_t *s)
        : m_v(QString::fromUtf16(s))
    {
    }
    Value(core::Date d)
        : m_v(d)
    {
    }
    Value(const QDate &d)
        : m_v(core::Date {d})
    {
    }
    Value(core::DateTime t)
        : m_v(t)
    {
    }
    Value(const QDateTime &t)
        : m_v(core::DateTime {t})
    {
    }
    Value(ObjRef o)
        : m_v(std::move(o))
    {
    }
    Value(QObject *o)
        : m_v(ObjRef(o))
    {
    }
    Value(PlainRef o)
        : m_v(ObjRef(std::move(o)))
    {
    }
    Value(ArrayRef a)
        : m_v(std::move(a))
    {
    }
    Value(core::Blob b)
        : m_v(std::move(b))
    {
    }
    Value(const char *) = delete; // say u"..." or QStringLiteral

    // In place: a value of the same kind keeps its storage.
    void setNumber(double n) { m_v = n; }
    void setText(QString &&s) { m_v = std::move(s); }
    // A text from UTF-8, written over a text held alone when it has room.
    void setTextFromUtf8(QByteArrayView utf8);
    void setDate(const QDate &d) { m_v = core::Date {d}; }

    static Value emptyDate() { return Value(core::Date {}); }
    static Value emptyDateTime() { return Value(core::DateTime {}); }

    // The plain kinds straight from the alternative held (in the same order).
    Kind kind() const
    {
        const std::size_t i = m_v.index();
        return i < 7 ? Kind(i) : referenceKind();
    }
    bool isNull() const;
    bool isLogical() const { return kind() == Kind::Logical; }
    bool isNumber() const { return kind() == Kind::Number; }
    bool isCurrency() const { return kind() == Kind::Currency; }
    bool isNumeric() const { return isNumber() || isCurrency(); }
    bool isText() const { return kind() == Kind::Text; }
    bool isDate() const { return kind() == Kind::Date; }
    bool isDateTime() const { return kind() == Kind::DateTime; }
    bool isObject() const { return kind() == Kind::Object; }
    bool isArray() const { return kind() == Kind::Array; }

    // Emptiness of the signature rules: blank text, zero, the empty date and
    // date-time, false, no bytes. Null is not empty; objects and arrays never are.
    bool isEmpty() const;
    // One letter of the argument signature ("A", "x", "O", "C"/"c", ...).
    QChar typeLetter() const;

    bool toBool() const; // logical value; false for anything else
    double toDouble() const; // number or currency; 0 otherwise
    qint64 toInt() const; // the whole part, saturated (see wholeNumber)
    QString toString() const; // text as it is; empty for non-text
    QDate toDate() const; // date (or date part of a date-time)
    QDateTime toDateTime() const;
    core::Currency toCurrency() const;
    ArrayRef toArray() const;
    ObjRef toObject() const;
    QObject *toQObject() const;
    PlainRef toPlain() const;
    QByteArray toBytes() const;

    // Identity: same kind and same content (objects and arrays by reference).
    bool operator==(const Value &o) const;

    // A short readable form for tests and logs.
    QString debugText() const;

private:
    Kind referenceKind() const; // objects, arrays, bytes
    std::variant<Null, bool, double, core::Currency, QString, core::Date, core::DateTime, ObjRef,
        ArrayRef, core::Blob>
        m_v;
};

// True for text made only of blanks, TABs, CR and LF.
bool isBlankText(const QString &s);

// The whole part of a number, saturated at the ends of the range instead of
// overflowing; NaN gives 0.
qint64 wholeNumber(double v);
int wholeNumberInt(double v);

// The longest text the routines build (SPACE, REPLICATE, the paddings).
inline constexpr qint64 kMaxTextLength = 16777184;

} // namespace core

Q_DECLARE_METATYPE(core::Value)
