/*
 * Turns the text of one SELECT, UPDATE or DELETE into SQLite text with its parameters. The text is
 * parsed into a tree first; a SELECT then goes whole to Translator::select(), while UPDATE and
 * DELETE are both assembled here as an SQL UPDATE, DELETE just setting the deletion mark. One
 * Translator serves the whole statement, so its parameters share one numbering. A TranslateFailure
 * raised on the way is caught here and becomes a Diagnostic.
 */
#include "engine/expr/statement.h"

#include "engine/collation.h"
#include "engine/expr/translate.h"

using namespace Qt::StringLiterals;

namespace engine::expr {

namespace {

// Classes for assignment: Number and Currency fit each other, other types fit only themselves.
// Unlike typeClass() in translate.cpp, Date and DateTime are kept apart, so a date-time cannot be
// assigned to a date field.
int typeClassOf(Type t)
{
    switch (t) {
    case Type::Number:
    case Type::Currency:
        return 1;
    default:
        return int(t) + 10;
    }
}

} // namespace

bool translateStatement(const QString &text, const Schema &schema, Statement *out, Diagnostic *diag,
    const StatementOptions &options)
{
    Diagnostic local;
    const auto ast = parseStatementTree(text, &local);
    if (!ast) {
        if (diag)
            *diag = local;
        return false;
    }
    try {
        Translator tr(schema, options.variables, options.hideDeleted);
        Statement st;
        st.kind = ast->kind;
        if (ast->kind == Statement::Kind::Select) {
            st.sql = tr.select(*ast->select, true, &st.columns, &st.columnTypes).sql;
            st.intoCursor = ast->select->into;
        } else {
            const BoundTable t = tr.bindTable(ast->table, QString(), ast->tablePosition);
            st.table = t.table;
            // The level must be in place before an expression is translated, or the column names
            // in SET and WHERE would not be found.
            tr.pushLevel({t});
            const QString table = Translator::quote(t.table);
            const QString mark = Translator::quote(schema.deletionMarkColumn(t.table));
            QStringList sets;
            if (ast->kind == Statement::Kind::Update) {
                for (const Assignment &a : ast->sets) {
                    const Column *col = nullptr;
                    for (const Column &c : t.columns)
                        if (foldRussian(c.name) == foldRussian(a.field))
                            col = &c;
                    if (!col)
                        throw TranslateFailure {u"неизвестное поле "_s + a.field, a.position};
                    // Every link points at the key: renumbering would break them all.
                    if (foldRussian(col->name) == foldRussian(schema.keyColumn(t.table)))
                        throw TranslateFailure {
                            u"поле "_s + col->name + u" - ключ таблицы, его изменять нельзя"_s,
                            a.position};
                    // A null value fits a field of whatever type, and a value of unknown type is
                    // let through unchecked.
                    const Frag v = tr.node(a.value);
                    if (v.type != Type::Null && v.type != Type::Unknown
                        && typeClassOf(v.type) != typeClassOf(col->type))
                        throw TranslateFailure {u"значение типа "_s + typeName(v.type)
                                + u" не подходит к полю "_s + col->name + u" ("_s
                                + typeName(col->type) + u')',
                            a.position};
                    sets << Translator::quote(col->name) + u" = "_s + v.sql;
                }
            } else {
                sets << mark + u" = "_s + tr.param(true).sql;
            }
            QStringList where;
            if (ast->where) {
                const Frag w = tr.node(ast->where);
                // A bare null is accepted as a condition; as in SQL, it then selects no rows.
                if (w.type != Type::Logical && w.type != Type::Null)
                    throw TranslateFailure {
                        u"условие WHERE должно быть логическим"_s, ast->where->position};
                where << w.sql;
            }
            // Rows already marked are left untouched, by DELETE as well as by UPDATE.
            if (options.hideDeleted)
                where << u"NOT "_s + table + u'.' + mark;
            st.sql = u"UPDATE "_s + table + u" SET "_s + sets.join(u", "_s);
            // Conditions from node() are single terms or stand in brackets, so an OR inside one
            // cannot spill over the AND added here.
            if (!where.isEmpty())
                st.sql += u" WHERE "_s + where.join(u" AND "_s);
            tr.popLevel();
        }
        // Taken once the text is complete, since SET and WHERE both add parameters. The caller's
        // Statement is written on success only.
        st.params = tr.takeParams();
        if (out)
            *out = std::move(st);
        return true;
    } catch (const TranslateFailure &f) {
        if (diag)
            *diag = Diagnostic {exprErrorAt(f.message, f.position), f.position};
    }
    return false;
}

} // namespace engine::expr
