#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace engine {

class Cursor;
class Session;

// The cursor of an alias in the current session (empty: the selected
// area). A name that is not open raises "Псевдоним не найден " + the name
// and gives nullptr.
Cursor *cursorOf(const QString &alias);
Cursor *cursorOf(const core::Value &aliasOrArea);

// Moves the table to record n when n lies from 1 to its record count.
bool GORECORD(qint64 n, const QString &alias = {});
core::Value GORECORD(const core::Args &args);

// No tag or an empty one: record-number order (true). A tag: that order;
// false when it cannot be set, reported to nobody.
bool SetORDER(const QString &tag = {}, const QString &alias = {});
core::Value SetORDER(const core::Args &args);

// Closes each named table that is open; a free work area becomes current.
bool CLOSER(const QStringList &aliases);
core::Value CLOSER(const core::Args &args);

// The date of the last change of a table; years before 1950 move 100 years on.
QDate xLUPDATE(const QString &alias = {});
core::Value xLUPDATE(const core::Args &args);

// Expression text that tests or extends a list kept in one text field.
QString LIKEinSql(const core::Args &args);

} // namespace engine
