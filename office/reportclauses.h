#pragma once

#include "engine/expr/expr.h"

#include <QString>

#include <optional>

namespace office {

// The clauses of a report: which rows of the work area it prints. They are
// conditions and counts of the expression language, evaluated on each row
// in C++; nothing of them ever reaches SQL.
//
//   FOR <condition>     the rows for which the condition is true
//   WHILE <condition>   from the current row while the condition is true
//   NEXT <count>        the count of rows from the current one
//   RECORD <number>     the one row of that record number
//   REST                from the current row to the end
//   ALL                 every row (what a report prints without a scope)
//
// The words are case-blind and are looked for outside quotes, braces and
// parentheses; a condition runs up to the next word.
struct ReportClauses {
    // None: no scope written (every row; from the current row with WHILE).
    enum class Scope { None, All, Rest, Next, Record };

    Scope scope = Scope::None;
    engine::expr::Expr count; // NEXT and RECORD
    engine::expr::Expr forCondition;
    engine::expr::Expr whileCondition;

    // Whether the rows begin at the current row rather than at the top.
    bool fromCurrent() const
    {
        return scope == Scope::Rest || scope == Scope::Next
            || (scope == Scope::None && whileCondition.isValid());
    }
};

// Reads the clauses (empty text: every row). Nothing is raised: on failure
// nothing is given and error holds a Russian message that quotes the
// clauses (cut when long).
std::optional<ReportClauses> parseReportClauses(const QString &text, QString *error);

} // namespace office
