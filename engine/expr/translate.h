#pragma once

// The translator from the tree into SQLite SQL (internal to engine/expr).

#include "engine/expr/ops.h"

namespace engine::expr {

struct TranslateFailure {
    QString message; // without "Ошибка в выражении: "
    int position;
};

struct Frag {
    QString sql;
    Type type = Type::Unknown;
    // A bound parameter, or a column kept as REAL: a number compared with
    // such a column is given as REAL too, so SQLite compares like with like.
    enum class Is { Other, Param, RealColumn };
    Is is = Is::Other;
};

struct BoundTable {
    QString table; // real name
    QString alias; // name used in SQL (alias or table)
    QList<Column> columns;
};

class Translator
{
public:
    Translator(
        const Schema &schema, const Scope *variables, bool hideDeleted, bool forIndex = false);

    // The tables of one level of a statement (inner levels are searched first).
    void pushLevel(QList<BoundTable> tables) { m_levels.push_back(std::move(tables)); }
    void popLevel() { m_levels.pop_back(); }

    Frag node(const NodePtr &n);
    Frag select(
        const SelectAst &s, bool top, QStringList *names = nullptr, QList<Type> *types = nullptr);
    Frag param(const Value &v);
    BoundTable bindTable(const QString &name, const QString &alias, int position) const;
    static QString quote(const QString &identifier);
    std::vector<Value> takeParams() { return std::move(m_params); }
    const Schema &schema() const { return m_schema; }
    bool hideDeleted() const { return m_hideDeleted; }
    const TextMode &mode() const { return m_mode; }
    bool aggregates = false;

private:
    Frag name(const Node &n);
    Frag compare(Op op, const Frag &a, const Frag &b, int pos);
    Frag binary(const Node &n);
    // Out of line, so that the descent's frames stay small.
    [[gnu::noinline]] Frag combine(const Node &n, const Frag &a, const Frag &b);
    [[gnu::noinline]] Frag other(const Node &n);
    Frag call(const Node &n);
    Frag special(const Node &n);
    Frag fold(const NodePtr &n);
    const BoundTable *findTable(const QString &alias) const;
    QString collation() const;
    [[noreturn]] static void fail(const QString &what, int pos)
    {
        throw TranslateFailure {what, pos};
    }

    const Schema &m_schema;
    const Scope *m_variables;
    bool m_hideDeleted;
    bool m_inline;
    TextMode m_mode;
    std::vector<QList<BoundTable>> m_levels;
    std::vector<Value> m_params;
    int m_evalDepth = 0; // EVAL texts being translated
    int m_depth = 0; // node() calls under way
};

} // namespace engine::expr
