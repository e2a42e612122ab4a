#pragma once

// How values are stored in SQLite (see engine::expr::Type), in one place for
// the engine and the translated SQL.

#include "engine/expr/expr.h"

struct sqlite3_stmt;
struct sqlite3_value;
struct sqlite3_context;

namespace engine::expr {

// Binds v to parameter index (1-based) in its storage form.
int bindValue(sqlite3_stmt *stmt, int index, const Value &v);
// Binds all params from index 1.
int bindAll(sqlite3_stmt *stmt, const std::vector<Value> &params);
// Reads column col of the current row as a value of type t.
Value columnValue(sqlite3_stmt *stmt, int col, Type t);
// Reads an SQL function argument as a value of type t.
Value fromSqlValue(sqlite3_value *v, Type t);
// Sets an SQL function result from v.
void resultValue(sqlite3_context *ctx, const Value &v);

// Storage text of dates and date-times ('' when empty).
QString dateToSql(const QDate &d);
QString dateTimeToSql(const QDateTime &t);
QDate dateFromSql(const QString &s);
QDateTime dateTimeFromSql(const QString &s);

} // namespace engine::expr
