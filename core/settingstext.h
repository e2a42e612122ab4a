#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;

namespace core {

// Settings text: one setting a line, "name = literal  && comment", grouped
// under section lines "[name]"; lines before the first section line are the
// top part (the section with the empty name).

// One line read from left to right.
struct SettingsLine {
    QString proper; // before the first "&&", trimmed
    QString name; // left of the first "=", trimmed, marker "*" kept
    QString valueText; // right of the first "=", trimmed (".T." or ".F." without one)
    QString comment; // after the first "&&", trimmed
};

SettingsLine parseSettingsLine(const QString &line);
// The name as names are compared: every blank and TAB removed, upper case.
QString settingsKey(const QString &name);
// Comment lines begin with "&&", ";" or "*" after blanks and TABs.
bool isSettingsComment(const QString &line);
// A section line's name (blanks removed, between the brackets), or nothing
// when the line is no section line. A section line's name begins with "["
// and ends with "]".
bool settingsSection(const QString &line, QString *section = nullptr);
// Lines cut at CR+LF, CR or LF (and form feed when withFormFeed).
QStringList settingsLines(const QString &text, bool withFormFeed = false);

// The error raised for a value that settings text cannot hold.
QString settingsAmpersandError();
// Whether the value can be written as settings text (no "&&" in a text).
bool settingsValueFits(const Value &value);

// One part of a line by mode: 0, 1, 1.1, -1, -1.1, 2, -2, 3 (see the codec);
// any other mode raises a type error and gives false.
Value settingsPart(double mode, const QString &line);
// A line built from name, value and comment; a text holding "&&" is refused
// with an error and gives empty text.
QString buildSettingsLine(const QString &name, const Value &value, const QString &comment = {});
// Puts the line's value into the object's member named like the line.
bool applySettingsLine(const QString &line, const Value &object, const QString &names = {});

// Members of plain objects and properties of Qt objects, names ignoring case.
bool hasMember(const Value &object, const QString &name);
Value memberOf(const Value &object, const QString &name);
void setMember(const Value &object, const QString &name, const Value &value);
// The object's Name (a Qt object's objectName).
QString objectName(const Value &object);

// Evaluates expression text for the name of a settings line ("%ИмяПараметра%").
using NameExpression = std::function<Value(const QString &expression, const QString &name)>;

// The array-load form: lines of the source appended to the target as rows.
// Expression text (columns or default) needs an evaluator; without one it
// is refused with an error.
Value loadSettingsArray(const Args &args, const NameExpression &evaluate);

// SetGetStringValue: array-load, parse, build and apply forms by signature.
Value SetGetStringValue(const Args &args, const NameExpression &evaluate = {});

// vSetGetStringValue(text, name [, n [, default or value [, write [, delete]]]]):
// reads, counts, writes and deletes the lines of one name.
Value vSetGetStringValue(const Args &args);

// FileNoSectionGet(source, name [, default]): the value of the last line of
// the top part with that name; the default, or false.
Value FileNoSectionGet(
    const QString &text, const QString &name, const Value &fallback = Value(false));
Value FileNoSectionGet(
    QIODevice *device, const QString &name, const Value &fallback = Value(false));
Value FileNoSectionGet(const Args &args);

} // namespace core
