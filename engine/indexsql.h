#pragma once

// Private to the engine: index tags as SQL. A tag's key expression and its
// condition are expressions of the language over one table; SQLite keeps
// them in the schema, so they hold no parameters.

#include "engine/schema.h"

#include <QString>

struct sqlite3;

namespace engine::indexsql {

// The SQL of an order by an expression of the table ("" when it has none).
QString orderSql(const TableDef &table, const QString &expression);
// The SQL of a tag's key with its collation ("" when it has none).
QString tagSql(const TableDef &table, const IndexTag &tag);
// The condition of a tag that holds only some rows ("" for all rows).
QString tagFilterSql(const TableDef &table, const IndexTag &tag);
// An expression of the language over the table alone as SQL with its
// literals written in ("" when it has no SQL form, the reason in *why).
QString expressionSql(const TableDef &table, const QString &expression, QString *why = nullptr);

// Creates the SQLite index of a tag; false with a Russian message.
bool createIndex(sqlite3 *db, const TableDef &table, const IndexTag &tag, QString *error);
// Writes the row that describes the tag at position pos.
bool writeTagMeta(sqlite3 *db, const TableDef &table, const IndexTag &tag, int pos);

} // namespace engine::indexsql
