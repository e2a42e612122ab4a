#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QDate>
#include <QString>

namespace core {

// The query literal of one value: CTOD('15.01.2024'), digits, 'text';
// empty text for an empty value, null for null and other types.
Value DTOCsql(const Value &value);
// The date condition of a field and one or two bounds (Дата>=CTOD('...') AND ...).
Value DTOCsql(const QString &field, const Value &a);
Value DTOCsql(const QString &field, const Value &a, const Value &b);
Value DTOCsql(const Args &args);

// First day of the date's month (today's month without argument); last: the last day.
QDate INTDATE();
QDate INTDATE(const QDate &date, int day = 0); // day 31: the last day
// First day of this month for days 1-14, else of the next month.
QDate CEIDATE();
QDate CEIDATE(const QDate &date);

// A date from a day.month.year (or date-time) text.
QDate MGTOD(const QString &text);
// A date from month (number or name), year (number or text) and a day offset.
QDate MGTOD(const Value &month, const Value &year, const Value &day = Value());
Value MGTOD(const Args &args);

QString DTOC8(const QDate &date); // 15.01.24, 8 blanks when empty
QString DTOCM6(const QDate &date); // Янв-24, 6 blanks when empty

// Month name in a grammatical case (1 nominative ... 6 prepositional).
QString monthName(int month, int grammaticalCase = 1);

// Weekday name of a date or of a number (1 Sunday).
QString DTOCD(const Value &dateOrWeekday, const Value &grammaticalCase = Value(1));
// Month name of a date or month number in a case, without year.
QString DTOCM(const Value &dateOrMonth, const Value &grammaticalCase = Value(1));
// Month name and four-digit year (no year when noYear is not empty).
QString DTOCMG(const Value &dateOrMonth, const Value &grammaticalCase = Value(1),
    const Value &noYear = Value(false));
// "15 января 2024": the day and DTOCMG in lower case.
QString DTOCDMG(
    const Value &date, const Value &grammaticalCase = Value(1), const Value &noYear = Value(false));
// "15 Января 2024", and "Января 2024" on the first of a month.
QString DTOCDMG1(
    const Value &date, const Value &grammaticalCase = Value(1), const Value &noYear = Value(false));
// Month name in a case and the year of MGTOD(month, year).
QString MGTOCMG(const Value &month, const Value &year, const Value &grammaticalCase);

// Months from date2 to date1; whole: one less when a year is not yet complete.
int SUBMES(const QDate &date1, const QDate &date2, const Value &whole = Value(false));

// 1 first day of a month (of month1), -1 last day (of month2), 0 otherwise.
int IsLimDate(const QDate &date);
int IsLimDate(const QDate &date, int month1, int month2);
int IsLimDate(const QDate &date, int month1, int month2, int year);
int IsLimDate(const Args &args);
// (date1, date2, a1, b1 [, a2, b2 ...] [, year]): a span of months of one pair.
bool IsLimDate2(const Args &args);

} // namespace core
