#pragma once

// The parsed tree of expressions and statements (internal to engine/expr).

#include "engine/expr/expr.h"
#include "engine/expr/statement.h"

#include <memory>
#include <vector>

namespace engine::expr {

struct Node;
struct SelectAst;
using NodePtr = std::shared_ptr<const Node>;

enum class NodeKind : quint8 {
    Literal,
    Name, // alias (may be empty) . name
    Call, // function of the registry
    Special, // IIF, RECNO, DELETED, EVAL: evaluated by the evaluator itself
    Aggregate, // COUNT, SUM, AVG, MIN, MAX in a select list
    Unary,
    Binary,
    InList, // args[0] IN (args[1..])
    InSelect, // args[0] IN (SELECT ...)
    IsNull, // args[0] IS NULL
    Like, // args[0] LIKE args[1]
    Between, // args[0] BETWEEN args[1] AND args[2]
    Star, // * inside COUNT(*)
};

enum class Op : quint8 {
    None,
    Add,
    Sub,
    Mul,
    Div,
    Mod,
    Pow,
    Eq,
    EqExact,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    Contains,
    And,
    Or,
    Not,
    Neg,
    Plus,
};

enum class SpecialFn : quint8 { None, Iif, Recno, Deleted, Eval };

// How deep EVAL may nest, in evaluation and in translation alike: a text
// that rebuilds itself stops here.
inline constexpr int kMaxEvalDepth = 32;
// How deep evaluation and translation may recurse in all, trees nested
// through EVAL added up: as deep as one tree may be, since 32 such trees on
// top of each other would not fit the stack (a level of the evaluator costs
// some kilobytes of stack in a sanitizer build).
inline constexpr int kMaxNestedDepth = 1000;

struct Node {
    NodeKind kind = NodeKind::Literal;
    Op op = Op::None;
    SpecialFn special = SpecialFn::None;
    bool negated = false; // NOT IN, IS NOT NULL, NOT LIKE, NOT BETWEEN
    int position = 0; // 1-based in the text
    int slot = -1; // Name: index among the names of the expression
    int function = -1; // Call: index in the registry
    int depth = 1; // height of the tree below and with this node
    Value literal;
    QString alias; // Name: qualifier; Special: RECNO/DELETED argument
    QString name; // Name: the name; Call/Aggregate: function name as written
    std::vector<NodePtr> args;
    std::shared_ptr<const SelectAst> select;
};

struct SelectItem {
    NodePtr expr; // null for "*" or "alias.*"
    QString starAlias; // for "alias.*"
    QString as; // name given with AS
    int position = 0;
};

struct FromItem {
    QString table;
    QString alias;
    int position = 0;
};

struct OrderItem {
    NodePtr expr;
    bool desc = false;
};

struct SelectAst {
    bool distinct = false;
    std::vector<SelectItem> items;
    std::vector<FromItem> from;
    NodePtr where;
    std::vector<NodePtr> groupBy;
    NodePtr having;
    std::vector<OrderItem> orderBy;
    QString into; // INTO CURSOR name
};

struct Assignment {
    QString field;
    int position = 0;
    NodePtr value;
};

struct StatementAst {
    Statement::Kind kind = Statement::Kind::Select;
    std::shared_ptr<const SelectAst> select;
    QString table; // UPDATE / DELETE
    int tablePosition = 0;
    std::vector<Assignment> sets;
    NodePtr where;
};

// Parser entry points (parser.cpp).
NodePtr parseTree(const QString &text, int *nameCount, Diagnostic *diag);
std::shared_ptr<const StatementAst> parseStatementTree(const QString &text, Diagnostic *diag);

// Message helpers: "Ошибка в выражении: " + what.
QString exprError(const QString &what);
QString exprErrorAt(const QString &what, int position);

// Type names for messages.
QString typeName(Type t);

} // namespace engine::expr
