#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

namespace engine {
class Cursor;
class Session;
} // namespace engine

// The query actions (Запросы_Собственно_Действие): the rows of a target
// table that a WHERE text selects are copied into a selection, which is then
// browsed, reported, charted, or whose rows are deleted or updated after a
// question.
//
// The WHERE text is a condition of the expression language after the word
// WHERE; it never reaches a statement as anything but that condition:
// - it must begin with the word WHERE and the rest must parse as one
//   condition, so it can neither close the parentheses around it nor add to
//   the SET list of an update;
// - the selection, the delete and the update keep to lines whose header is
//   saved and not deleted;
// - the delete and the update change only rows of the selection that the
//   text still selects, in one statement (one transaction).
namespace shop {

// The condition that keeps the lines of a document table to those whose
// header row exists and is not marked deleted; empty for any other table.
QString liveLinesGuard(const QString &table);

// The condition of the action's statements for a WHERE text (line breaks
// already removed): "(condition) AND guard". Empty, with a Russian message in
// *error, when the text is no WHERE clause of one condition.
QString actionCondition(const QString &table, const QString &whereText, QString *error);

// The selection: the rows of the target table that the text selects, copied
// into a read-only work area of the session under the alias name, which
// becomes the selected area. Null with the engine's message in *error.
engine::Cursor *selectRows(engine::Session &session, const QString &table, const QString &whereText,
    const QString &name, QString *error);

// The update list item's literal of a value by its type: CTOT('...') for a
// date and time, CTOD('...') for a date, a number rounded to 5 decimals
// (trailing zeros cut, two decimals when one remains), the text literal of
// the conditions for a trimmed text, .T. / .F. for a logical.
QString updateLiteral(const core::Value &value);

// Carries out a button of the query tool on the table (the catalogue's name
// of the target): command "Report", "Browse", "Delete", "Update" or
// "Charts" (case-blind, as a prefix). False when it stops before the action
// (no text, a refused selection, no rows), else true.
bool Запросы_Собственно_Действие(engine::Session &session, const QString &command,
    const QString &table, const QString &whereText);
// (command, table, WHERE text) in the current data session.
core::Value Запросы_Собственно_Действие(const core::Args &args);

// Makes the query routines known to the expression language (once):
// Запросы_Собственно_Действие, BROWALIAS, massedit, WithCurrentMassEditTable.
void registerQueryFunctions();

} // namespace shop
