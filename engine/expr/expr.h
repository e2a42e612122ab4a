#pragma once

// The expression language of the system: parse once, then evaluate in C++
// over a row and variables, or translate into SQLite SQL whose literals are
// all bound parameters and whose names are all checked against a schema.

#include "core/args.h"
#include "core/value.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace engine::expr {

using core::Value;

// The static type of a column or of an expression in SQL.
// Storage in SQLite: Text as TEXT; Number and Currency as INTEGER or REAL;
// Logical as INTEGER 0/1; Date as TEXT "yyyy-MM-dd", the empty date as '';
// DateTime as TEXT "yyyy-MM-dd hh:mm:ss", the empty one as ''; Blob as BLOB;
// null as NULL. See engine/expr/sqlvalue.h.
enum class Type : quint8 { Unknown, Null, Logical, Number, Currency, Text, Date, DateTime, Blob };

// The static type of a value.
Type typeOf(const Value &v);

// A parse or translation failure: the Russian message (it begins with
// "Ошибка в выражении: ") and the 1-based position in the text (0 unknown).
struct Diagnostic {
    QString message;
    int position = 0;
};

struct Node; // the parsed tree, see engine/expr/node.h

// A parsed expression: cheap to copy and share (the tree is immutable).
class Expr
{
public:
    Expr() = default;
    explicit Expr(std::shared_ptr<const Node> root, QString text);

    bool isValid() const { return m_root != nullptr; }
    const QString &text() const { return m_text; }
    const Node *root() const { return m_root.get(); }
    // Names the expression reads, as written (alias-qualified as "alias.name").
    QStringList names() const;

private:
    std::shared_ptr<const Node> m_root;
    QString m_text;
};

// Parses text. On failure gives an invalid Expr; the message goes to diag when
// given, else it is raised through core::fail. Never throws except the
// framework's AbortError from core::fail.
Expr parse(const QString &text, Diagnostic *diag = nullptr);

// ---------------------------------------------------------------------------
// Evaluation in C++

// Where names get their values: a row of a cursor, the public variables, or
// a chain of both. Names are resolved once per Evaluator to a slot.
class Scope
{
public:
    virtual ~Scope() = default;
    // A slot >= 0 for the name (alias empty when unqualified), or -1.
    virtual int find(const QString &alias, const QString &name) const = 0;
    // The current value in a slot that find gave.
    virtual Value value(int slot) const = 0;
    // RECNO() and DELETED() of the current row of alias (empty: the scope's own).
    virtual double recno(const QString &alias) const;
    virtual bool deleted(const QString &alias) const;
};

// The public variables (core::vars()); "m.name" reaches them too.
class VarsScope : public Scope
{
public:
    int find(const QString &alias, const QString &name) const override;
    Value value(int slot) const override;

private:
    mutable QStringList m_names;
};

// Asks the first scope, then the second (either may be null).
class ChainScope : public Scope
{
public:
    ChainScope(const Scope *first, const Scope *second)
        : m_first(first)
        , m_second(second)
    {
    }
    int find(const QString &alias, const QString &name) const override;
    Value value(int slot) const override;
    double recno(const QString &alias) const override;
    bool deleted(const QString &alias) const override;

private:
    static constexpr int secondBase = 1 << 24;
    const Scope *m_first;
    const Scope *m_second;
};

// Evaluates one expression over one scope many times (a scan over rows):
// names are resolved on first use and kept.
class Evaluator
{
public:
    Evaluator(Expr expr, const Scope *scope);
    ~Evaluator();
    Evaluator(const Evaluator &) = delete;
    Evaluator &operator=(const Evaluator &) = delete;

    // The value; a wrong type or an unknown name raises through core::fail
    // and gives null.
    Value value();
    // The value as a condition: true only for logical true.
    bool test();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// One-off evaluation (parses when given text).
Value evaluate(const Expr &expr, const Scope *scope = nullptr);
Value evaluate(const QString &text, const Scope *scope = nullptr);

// ---------------------------------------------------------------------------
// Functions

// A function of the language. Builtins are registered at start; later
// libraries add theirs (display texts of the shop, ...). Names are case-blind.
struct Function {
    QString name;
    int minArgs = 0;
    int maxArgs = 0; // -1: any number
    Type result = Type::Unknown; // static result type for SQL
    int resultFromArg = -1; // the result has the type of this argument
    // Pure: the value depends only on the arguments (and the clock), so the
    // function may run inside SQL. Functions that read the current row of a
    // cursor are not pure: a condition that calls them is not translatable.
    bool pure = true;
    // Foldable: a call with constant arguments may be computed once when the
    // expression is parsed (false for the clock: DATE(), DATETIME()).
    bool foldable = true;
    std::function<Value(const core::Args &)> call;
};

class Functions
{
public:
    // Adds or replaces a function.
    void add(Function f);
    bool remove(const QString &name);
    // The function registered under name (case-blind), or null.
    const Function *find(const QString &name) const;
    // The function by its index (stable while the registry lives).
    const Function *at(int index) const;
    int indexOf(const QString &name) const;

private:
    std::vector<std::unique_ptr<Function>> m_list;
    QHash<QString, int> m_byName; // folded name -> index in m_list
};

// The registry of the program.
Functions &functions();

// Registers a routine of a library by name: it acts on the program (never
// run inside SQL) and runs at every call (never computed in advance).
void addRoutine(
    const QString &name, int minArgs, int maxArgs, std::function<Value(const core::Args &)> call);

// ---------------------------------------------------------------------------
// Translation into SQLite SQL

struct Column {
    QString name; // as the table spells it
    Type type = Type::Text;
    bool real = false; // kept as REAL (a number compared with it is bound so)
};

// The tables and columns that SQL may name, as the engine describes them.
// Every name of an expression is matched case-blind to it; an unknown name is
// an error, never pasted into SQL.
class Schema
{
public:
    virtual ~Schema() = default;
    // The table's real name for name (case-blind), or empty text.
    virtual QString tableName(const QString &name) const = 0;
    // The table's visible columns in table order (not the hidden mark).
    virtual QList<Column> columns(const QString &table) const = 0;
    // The hidden column holding the deletion mark (INTEGER 0/1).
    virtual QString deletionMarkColumn(const QString &table) const = 0;
    // The column that RECNO() reads.
    virtual QString recnoColumn(const QString &table) const;
    // The table's key column, which no statement may change (empty: none).
    virtual QString keyColumn(const QString &table) const;
};

// A schema held in memory, for the engine to fill and for tests.
class SimpleSchema : public Schema
{
public:
    void addTable(const QString &name, QList<Column> columns,
        const QString &deletionMark = QStringLiteral("_deleted"),
        const QString &recno = QStringLiteral("rowid"));
    QString tableName(const QString &name) const override;
    QList<Column> columns(const QString &table) const override;
    QString deletionMarkColumn(const QString &table) const override;
    QString recnoColumn(const QString &table) const override;

private:
    struct Table {
        QString name;
        QList<Column> columns;
        QString mark;
        QString recno;
    };
    const Table *table(const QString &name) const;
    std::vector<Table> m_tables;
};

// SQL text and the values for its "?" parameters, in order.
struct Sql {
    QString text;
    std::vector<Value> params;
    Type type = Type::Unknown;
};

// The tables a condition or expression may name: the real table and the
// alias it is known by in the statement (empty: the table's own name).
struct TableRef {
    QString table;
    QString alias;
};

struct TranslateOptions {
    // Names that are no column are looked up here and bound as values.
    const Scope *variables = nullptr;
    // Sub-queries ("x IN (SELECT ...)") leave out rows marked deleted.
    bool hideDeleted = false;
    // For index expressions, which SQLite keeps in the schema and which may
    // hold no parameters: literals are written into the text as SQL literals
    // (texts quoted with '' doubled), columns unqualified, registry functions
    // called by name (fw_fn('NAME', 'types', ...)); clock functions refused.
    // Never use it for outside input.
    bool forIndex = false;
};

// Translates an expression over the given tables (the first is the default
// for unqualified names). Text comparison follows core::runSettings() at the
// time of translation (collation, exact). Returns false and fills diag when
// the expression has no SQL form (unknown name, wrong types, a sub-query
// outside IN, a function that is not pure): the engine then filters in C++.
bool translate(const Expr &expr, const Schema &schema, const QList<TableRef> &tables, Sql *out,
    Diagnostic *diag, const TranslateOptions &options = {});

// The SQL functions that translated SQL calls (fw_*: prefix equality, "$",
// LIKE, the date arithmetic, and fw_call / fw_fn, the bridge that runs a pure
// function of the registry in C++). Register on every connection, with
// engine::registerCollation. An error inside them (a function that raises,
// a wrong type, a wrong number of arguments) is recorded, never shown from
// inside SQLite, and fails the statement with its Russian message; the
// engine raises it once after the step (engine/callout.h).
void registerSqlFunctions(sqlite3 *db);

} // namespace engine::expr
