/*
 * Turns index tags, whose key and condition are written in the expression language, into SQL text,
 * SQLite indexes and descriptive rows. A key is first tried as a plain join of columns in orderSql
 * and otherwise goes to the translator in expressionSql; tagSql then adds the collation.
 * createIndex builds its DDL from these pieces, while writeTagMeta separately stores the tag's
 * source text in __tags. An empty string stands for "no SQL form", so it must be tested before the
 * text is joined into a statement.
 */
#include "engine/indexsql.h"

#include "engine/expr/expr.h"
#include "engine/query.h"
#include "engine/sqlitehandle.h"

using namespace Qt::StringLiterals;

namespace engine::indexsql {

QString orderSql(const TableDef &table, const QString &expression)
{
    // Fields joined by "+" (UPPER changes nothing under a case-blind
    // collation) stay plain columns, which every index can hold.
    {
        // UPPER(NAME)+CODE becomes the two quoted columns joined by ||, provided both are fields
        // of the table. One piece that is no field clears the list, and the whole expression goes
        // to the translator instead.
        QStringList parts;
        for (QString part : expression.split(u'+')) {
            part = part.trimmed();
            // UPPER(NAME) has 11 characters, so mid(6, 4) leaves NAME.
            if (part.startsWith(u"UPPER("_s, Qt::CaseInsensitive) && part.endsWith(u')'))
                part = part.mid(6, part.size() - 7).trimmed();
            const int i = table.indexOf(part);
            if (i < 0) {
                parts.clear();
                break;
            }
            parts << sql::quoted(table.field(i).name);
        }
        if (!parts.isEmpty())
            return parts.join(u" || "_s);
    }
    return expressionSql(table, expression);
}

QString expressionSql(const TableDef &table, const QString &expression, QString *why)
{
    // The expression in the language over this table alone, in the
    // translator's index mode: its literals written in (a key expression is
    // part of the schema), anything a literal cannot hold refused.
    expr::SimpleSchema schema;
    QList<expr::Column> cols;
    for (const Field &f : table.fields())
        cols.append(expr::Column {f.name, exprType(f.type)});
    schema.addTable(table.name(), cols, u"__del"_s, u"rowid"_s);
    expr::Diagnostic diag;
    expr::TranslateOptions options;
    options.forIndex = true;
    const expr::Expr e = expr::parse(expression, &diag);
    expr::Sql out;
    if (e.isValid()
        && expr::translate(e, schema, {expr::TableRef {table.name(), {}}}, &out, &diag, options))
        return out.text;
    if (why) {
        // createIndex puts its own heading before the reason, so the general prefix is cut off
        // here.
        static const QString prefix = u"Ошибка в выражении: "_s;
        *why = diag.message.startsWith(prefix) ? diag.message.mid(prefix.size()) : diag.message;
    }
    return {};
}

QString tagFilterSql(const TableDef &table, const IndexTag &tag)
{
    // A filter that has no SQL form also gives an empty text, not just a blank one; createIndex
    // tells the two apart by testing tag.filter itself.
    return tag.filter.trimmed().isEmpty() ? QString() : expressionSql(table, tag.filter);
}

QString tagSql(const TableDef &table, const IndexTag &tag)
{
    QString s = orderSql(table, tag.expression);
    if (s.isEmpty())
        return s;
    // Any collation name other than MACHINE, an empty one included, gives RUSSIAN.
    if (tag.collation.compare(u"MACHINE"_s, Qt::CaseInsensitive) != 0)
        s += u" COLLATE RUSSIAN"_s;
    return s;
}

bool createIndex(sqlite3 *db, const TableDef &table, const IndexTag &tag, QString *error)
{
    const QString e = tagSql(table, tag);
    if (e.isEmpty()) {
        QString why;
        // Translated again only to learn the reason, which tagSql does not pass on.
        expressionSql(table, tag.expression, &why);
        *error = u"Неверное выражение индекса "_s + tag.expression
            + (why.isEmpty() ? QString() : u": "_s + why);
        return false;
    }
    QString ddl = (tag.unique ? u"CREATE UNIQUE INDEX "_s : u"CREATE INDEX "_s)
        + sql::quoted(table.name() + u"__"_s + tag.name) + u" ON "_s + sql::quoted(table.name())
        + u" ("_s + e + (tag.descending ? u" DESC"_s : QString()) + u')';
    if (!tag.filter.trimmed().isEmpty()) {
        QString why;
        const QString f = expressionSql(table, tag.filter, &why);
        if (f.isEmpty()) {
            *error = u"Неверное условие индекса "_s + tag.filter
                + (why.isEmpty() ? QString() : u": "_s + why);
            return false;
        }
        ddl += u" WHERE "_s + f;
    }
    QString err;
    // True does not prove that an index exists: a plain tag whose key or condition SQLite finds
    // non-deterministic is accepted without one.
    if (!sql::exec(db, ddl, &err)) {
        // The functions of the language may read the clock, so SQLite keeps
        // no index over them: such a tag orders its cursors without one.
        if (err.contains(u"non-deterministic"_s) && !tag.unique)
            return true;
        // A unique tag cannot do without its index, since the index is what enforces uniqueness,
        // so here the refusal stands.
        if (err.contains(u"non-deterministic"_s))
            err = u"Уникальный индекс невозможен для выражения "_s + tag.expression
                + (tag.filter.trimmed().isEmpty() ? QString() : u" FOR "_s + tag.filter);
        *error = err;
        return false;
    }
    return true;
}

bool writeTagMeta(sqlite3 *db, const TableDef &t, const IndexTag &tag, int pos)
{
    sql::Stmt st(db,
        u"INSERT OR REPLACE INTO __tags(tbl, pos, name, expr, filter, descending, uniq, collation) "_s
        "VALUES (?,?,?,?,?,?,?,?)"_s);
    // Bind positions count from 1 and follow the column list above.
    st.bindText(1, t.name());
    st.bindInt(2, pos);
    st.bindText(3, tag.name);
    st.bindText(4, tag.expression);
    st.bindText(5, tag.filter);
    st.bindInt(6, tag.descending);
    st.bindInt(7, tag.unique);
    st.bindText(8, tag.collation);
    return st.exec();
}

} // namespace engine::indexsql
