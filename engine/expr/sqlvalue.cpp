/*
 * Converts engine values to the forms SQLite stores and back. On the way in, bindValue() fills
 * statement parameters and resultValue() hands back function results, both with the same mapping:
 * logicals as 0 or 1, numbers and currency as INTEGER when whole and REAL otherwise, dates as
 * text, kinds without a case as NULL. On the way out, fromSqlValue() goes by the type the caller
 * expects and falls back on SQLite's storage class when it has no case for that type. The two
 * writing switches must stay in step, or a bound value and a function result would stop comparing
 * equal.
 */
#include "engine/expr/sqlvalue.h"

#include "engine/expr/ops.h"

#include <sqlite3.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace engine::expr {

namespace {

// The length is given in bytes, two per UTF-16 unit, so "abc" gives 6. SQLITE_TRANSIENT makes
// SQLite copy the text before the call returns, which is why temporaries may be passed.
int bindText(sqlite3_stmt *stmt, int index, const QString &s)
{
    return sqlite3_bind_text16(stmt, index, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
}

// True when d converts to sqlite3_int64 without loss. The bound lies just under 2^53, up to which
// a double holds whole numbers exactly: 5.0 passes, 5.5 and 1e16 do not. Infinity fails the bound
// and NaN the equality, so neither reaches the integer cast.
bool wholeInt64(double d) { return d == std::floor(d) && std::fabs(d) < 9.0e15; }

} // namespace

QString dateToSql(const QDate &d) { return d.isValid() ? d.toString(u"yyyy-MM-dd"_s) : QString(); }

QString dateTimeToSql(const QDateTime &t)
{
    return t.isValid() ? t.toString(u"yyyy-MM-dd HH:mm:ss"_s) : QString();
}

QDate dateFromSql(const QString &s)
{
    // Short text, '' included, gives the invalid QDate that dateToSql() writes as ''. Longer text
    // is cut to its first ten characters, so a stored date-time reads as its day.
    if (s.size() < 10)
        return QDate();
    return QDate::fromString(s.left(10), u"yyyy-MM-dd"_s);
}

QDateTime dateTimeFromSql(const QString &s)
{
    if (s.size() < 10)
        return QDateTime();
    // Ten characters are a bare date and read as midnight of that day.
    if (s.size() == 10)
        return QDateTime(dateFromSql(s), QTime(0, 0));
    // Nineteen characters reach the seconds; a fraction after them is dropped.
    return QDateTime::fromString(s.left(19), u"yyyy-MM-dd HH:mm:ss"_s);
}

int bindValue(sqlite3_stmt *stmt, int index, const Value &v)
{
    switch (v.kind()) {
    case Value::Kind::Logical:
        return sqlite3_bind_int(stmt, index, v.toBool() ? 1 : 0);
    case Value::Kind::Number: {
        const double d = v.toDouble();
        // 12.0 is bound as the INTEGER 12, while 12.5 stays REAL.
        if (wholeInt64(d))
            return sqlite3_bind_int64(stmt, index, sqlite3_int64(d));
        return sqlite3_bind_double(stmt, index, d);
    }
    case Value::Kind::Currency: {
        const double d = v.toDouble();
        if (wholeInt64(d))
            return sqlite3_bind_int64(stmt, index, sqlite3_int64(d));
        return sqlite3_bind_double(stmt, index, d);
    }
    case Value::Kind::Text:
        return bindText(stmt, index, v.toString());
    case Value::Kind::Date:
        return bindText(stmt, index, dateToSql(v.toDate()));
    case Value::Kind::DateTime:
        return bindText(stmt, index, dateTimeToSql(v.toDateTime()));
    case Value::Kind::Blob: {
        const QByteArray b = v.toBytes();
        return sqlite3_bind_blob(stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    default:
        return sqlite3_bind_null(stmt, index);
    }
}

int bindAll(sqlite3_stmt *stmt, const std::vector<Value> &params)
{
    // SQLite counts parameters from 1, so params[0] becomes ?1, the number Translator::param()
    // gave it. The first failure ends the loop and its code is returned.
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int rc = bindValue(stmt, int(i) + 1, params[i]);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

namespace {

QString textOf(sqlite3_value *v)
{
    // The text call has to come first: it may convert the value to UTF-16, and the byte count must
    // be that of the converted form.
    const void *p = sqlite3_value_text16(v);
    const int n = sqlite3_value_bytes16(v);
    return QString::fromUtf16(static_cast<const char16_t *>(p), n / 2);
}

} // namespace

Value fromSqlValue(sqlite3_value *v, Type t)
{
    const int st = sqlite3_value_type(v);
    // NULL is settled before the expected type is looked at, so it reads as an empty Value for
    // them all.
    if (st == SQLITE_NULL)
        return Value();
    switch (t) {
    case Type::Logical:
        return sqlite3_value_int64(v) != 0;
    case Type::Number:
        return sqlite3_value_double(v);
    case Type::Currency:
        return core::Currency::fromDouble(sqlite3_value_double(v));
    case Type::Text:
        // A number found where text is expected is formatted by numberText(); SQLite's own
        // conversion would write a REAL 5 as "5.0".
        if (st == SQLITE_INTEGER || st == SQLITE_FLOAT)
            return numberText(sqlite3_value_double(v));
        return textOf(v);
    case Type::Date:
        return Value(core::Date {dateFromSql(textOf(v))});
    case Type::DateTime:
        return Value(core::DateTime {dateTimeFromSql(textOf(v))});
    case Type::Blob: {
        const auto *p = static_cast<const char *>(sqlite3_value_blob(v));
        // QByteArray copies the bytes, since the pointer belongs to SQLite and does not outlive
        // the value.
        return core::Blob {QByteArray(p, sqlite3_value_bytes(v))};
    }
    default:
        break;
    }
    // With no case for the expected type the storage class decides, and integers too come back as
    // a double.
    switch (st) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    case SQLITE_TEXT:
        return textOf(v);
    case SQLITE_BLOB: {
        const auto *p = static_cast<const char *>(sqlite3_value_blob(v));
        return core::Blob {QByteArray(p, sqlite3_value_bytes(v))};
    }
    default:
        return Value();
    }
}

Value columnValue(sqlite3_stmt *stmt, int col, Type t)
{
    return fromSqlValue(sqlite3_column_value(stmt, col), t);
}

void resultValue(sqlite3_context *ctx, const Value &v)
{
    switch (v.kind()) {
    case Value::Kind::Logical:
        sqlite3_result_int(ctx, v.toBool() ? 1 : 0);
        return;
    case Value::Kind::Number:
    case Value::Kind::Currency: {
        const double d = v.toDouble();
        if (wholeInt64(d))
            sqlite3_result_int64(ctx, sqlite3_int64(d));
        else
            sqlite3_result_double(ctx, d);
        return;
    }
    case Value::Kind::Text: {
        const QString s = v.toString();
        sqlite3_result_text16(ctx, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
        return;
    }
    case Value::Kind::Date: {
        const QString s = dateToSql(v.toDate());
        sqlite3_result_text16(ctx, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
        return;
    }
    case Value::Kind::DateTime: {
        const QString s = dateTimeToSql(v.toDateTime());
        sqlite3_result_text16(ctx, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
        return;
    }
    case Value::Kind::Blob: {
        const QByteArray b = v.toBytes();
        sqlite3_result_blob(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return;
    }
    default:
        sqlite3_result_null(ctx);
        return;
    }
}

} // namespace engine::expr
