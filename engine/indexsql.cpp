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
        QStringList parts;
        for (QString part : expression.split(u'+')) {
            part = part.trimmed();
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

QString expressionSql(const TableDef &table, const QString &expression)
{
    // The key expression in the language, translated over this table alone.
    expr::SimpleSchema schema;
    QList<expr::Column> cols;
    for (const Field &f : table.fields())
        cols.append(expr::Column {f.name, exprType(f.type)});
    schema.addTable(table.name(), cols, u"__del"_s, u"rowid"_s);
    expr::Diagnostic diag;
    const expr::Expr e = expr::parse(expression, &diag);
    expr::Sql out;
    if (!e.isValid()
        || !expr::translate(e, schema, {expr::TableRef {table.name(), {}}}, &out, &diag))
        return {};
    // An index names the columns of its own table unqualified.
    out.text.replace(sql::quoted(table.name()) + u'.', QString());
    // An index holds no parameters: its literals are written into it, as
    // SQL literals (a key expression is part of the schema, not outside input).
    QString text;
    std::size_t next = 0;
    bool inString = false;
    const QString &src = out.text;
    for (qsizetype i = 0; i < src.size(); ++i) {
        const QChar ch = src[i];
        if (ch == u'\'' || ch == u'"')
            inString = !inString; // quoted names and texts hold no parameters
        if (ch != u'?' || inString) {
            text += ch;
            continue;
        }
        // "?" or "?NNN"
        qsizetype j = i + 1;
        while (j < src.size() && src[j].isDigit())
            ++j;
        const std::size_t index =
            j > i + 1 ? std::size_t(src.mid(i + 1, j - i - 1).toInt() - 1) : next++;
        i = j - 1;
        if (index >= out.params.size())
            return {};
        const core::Value &v = out.params[index];
        if (v.isNumeric())
            text += QString::number(v.toDouble(), 'g', 17);
        else if (v.isLogical())
            text += v.toBool() ? u"1"_s : u"0"_s;
        else if (v.isText())
            text += u'\'' + QString(v.toString()).replace(u"'"_s, u"''"_s) + u'\'';
        else
            return {};
    }
    return text;
}

QString tagFilterSql(const TableDef &table, const IndexTag &tag)
{
    return tag.filter.trimmed().isEmpty() ? QString() : expressionSql(table, tag.filter);
}

QString tagSql(const TableDef &table, const IndexTag &tag)
{
    QString s = orderSql(table, tag.expression);
    if (s.isEmpty())
        return s;
    if (tag.collation.compare(u"MACHINE"_s, Qt::CaseInsensitive) != 0)
        s += u" COLLATE RUSSIAN"_s;
    return s;
}

bool createIndex(sqlite3 *db, const TableDef &table, const IndexTag &tag, QString *error)
{
    const QString e = tagSql(table, tag);
    if (e.isEmpty()) {
        *error = u"Неверное выражение индекса "_s + tag.expression;
        return false;
    }
    QString ddl = (tag.unique ? u"CREATE UNIQUE INDEX "_s : u"CREATE INDEX "_s)
        + sql::quoted(table.name() + u"__"_s + tag.name) + u" ON "_s + sql::quoted(table.name())
        + u" ("_s + e + (tag.descending ? u" DESC"_s : QString()) + u')';
    if (!tag.filter.trimmed().isEmpty()) {
        const QString f = expressionSql(table, tag.filter);
        if (f.isEmpty()) {
            *error = u"Неверное условие индекса "_s + tag.filter;
            return false;
        }
        ddl += u" WHERE "_s + f;
    }
    QString err;
    if (!sql::exec(db, ddl, &err)) {
        // The functions of the language may read the clock, so SQLite keeps
        // no index over them: such a tag orders its cursors without one.
        if (err.contains(u"non-deterministic"_s) && !tag.unique)
            return true;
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
