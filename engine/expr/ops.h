#pragma once

// The semantics of the operators, shared by the C++ evaluator and the SQL
// functions so that both give the same result (internal to engine/expr).

#include "engine/expr/node.h"

namespace engine::expr {

// How text compares: case-blind under the Russian collation, prefix "=".
struct TextMode {
    bool russian = false;
    bool exact = false;
    static TextMode current();
};

// Where evaluation errors go: by default core::fail; inside SQL and while
// folding constants they are collected instead.
class ErrorSink
{
public:
    ErrorSink();
    ~ErrorSink();
    ErrorSink(const ErrorSink &) = delete;
    ErrorSink &operator=(const ErrorSink &) = delete;
    bool failed() const { return !m_message.isEmpty(); }
    const QString &message() const { return m_message; }
    void set(const QString &m)
    {
        if (m_message.isEmpty())
            m_message = m;
    }

private:
    ErrorSink *m_previous;
    QString m_message;
};

// Reports an evaluation error ("Ошибка в выражении: " is added).
void evalFail(const QString &what);

Value binaryOp(Op op, const Value &a, const Value &b, const TextMode &mode);
Value unaryOp(Op op, const Value &a);
// Comparison of two values; null when either is null.
Value compareOp(Op op, const Value &a, const Value &b, const TextMode &mode);
// Three-valued logic.
Value andOp(const Value &a, const Value &b);
Value orOp(const Value &a, const Value &b);
Value notOp(const Value &a);
Value likeOp(const Value &text, const Value &pattern, const TextMode &mode);

bool textEqualsPrefix(const QString &a, const QString &b, bool russian);
bool textEqualsExact(const QString &a, const QString &b, bool russian);
int textCompare(const QString &a, const QString &b, bool russian);
bool likeMatch(const QString &text, const QString &pattern, bool russian);

// True when the node reads no name, row or sub-query and calls only pure
// functions (and, while parsing, no clock function).
bool isConstantNode(const Node &n, bool parsing);
// The tree with constant parts computed once (those that fail stay as they are).
NodePtr foldConstants(const NodePtr &n);

// Type letter of a static type for the SQL bridge and back.
char typeCode(Type t);
Type typeFromCode(char c);

// Number as plain text: digits, "." and decimals without trailing zeros.
QString numberText(double v);

} // namespace engine::expr
