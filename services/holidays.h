#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QDate>
#include <QString>

namespace services {

// Public holidays, day-off Mondays, church feasts and fasts of a day, with a
// one-entry cache of the last Easter computed (the calendar asks for up to 42
// days of one year in a row).
class Holidays
{
public:
    // праздник(day, month [, year [, kind]]): a logical for the numeric kinds
    // (0 public holiday, 1 day-off Monday), a text for a kind text.
    core::Value праздник(const core::Args &args);
    core::Value праздник(int day, int month, int year, const core::Value &kind);

    bool isPublicHoliday(int day, int month) const;
    bool isDayOffMonday(int day, int month, int year);
    // The texts of the kind for the date, one after another; empty when none.
    QString feastText(int day, int month, int year, const QString &kind);

    // How many Easter computations the cache could not spare.
    int easterComputations() const { return m_computations; }

private:
    QDate easter(int year);

    bool m_cached = false; // the first element of праздник_mass is empty until the first call
    int m_year = 0;
    QDate m_easter;
    int m_computations = 0;
};

// The Gregorian date of Orthodox Easter of the year; the empty date when the
// year has no entry in the table.
QDate праздник_пасха(int year);
core::Value праздник_пасха(const core::Args &args);

// Days to add to a Julian calendar date to get the Gregorian one.
int календари(const QDate &date);
// Mode 1: Julian day number of a Gregorian date; 2: of a Julian calendar date.
qint64 календари(const QDate &date, int mode);
core::Value календари(const core::Args &args);

} // namespace services
