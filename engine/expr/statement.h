#pragma once

// Statements in the language of the system, translated into one SQLite
// statement each: every literal bound, every name checked, one statement per
// call, and nothing but the named table can change.
//
//   SELECT <list|*> FROM <table> [alias][, ...] [WHERE cond]
//          [GROUP BY ...] [ORDER BY ...] [INTO CURSOR name]
//   UPDATE <table> SET field = expr[, ...] [WHERE cond]
//   DELETE FROM <table> [WHERE cond]        (sets the deletion mark)
//
// Conditions may hold "x [NOT] IN (SELECT ...)", "x [NOT] IN (a, b)",
// "x IS [NOT] NULL", "x [NOT] BETWEEN a AND b" and "x [NOT] LIKE pattern".

#include "engine/expr/expr.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace engine::expr {

struct Statement {
    enum class Kind { Select, Update, Delete };

    Kind kind = Kind::Select;
    QString sql; // one SQLite statement
    std::vector<Value> params; // values for its "?" in order
    QString table; // the table that changes (real name); empty for SELECT
    QString intoCursor; // SELECT ... INTO CURSOR name: the name; else empty
    QStringList columns; // SELECT: the names of the result columns
    QList<Type> columnTypes; // SELECT: their static types
};

struct StatementOptions {
    // Rows marked deleted are left out of SELECT, UPDATE and sub-queries.
    bool hideDeleted = true;
    // Names that are no column are looked up here and bound as values.
    const Scope *variables = nullptr;
};

// Translates one statement. Returns false and fills diag ("Ошибка в
// выражении: ... (позиция n)") on any failure; nothing is raised.
// SELECT * lists the visible columns of the schema (never the mark);
// DELETE becomes "UPDATE t SET mark = 1 WHERE ...".
bool translateStatement(const QString &text, const Schema &schema, Statement *out, Diagnostic *diag,
    const StatementOptions &options = {});

} // namespace engine::expr
