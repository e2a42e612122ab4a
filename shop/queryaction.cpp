/*
 * Runs the query tool's actions on the rows that a WHERE text selects, and registers the query
 * routines with the expression language. The text is first checked and wrapped by actionCondition,
 * and selectRows then copies the matching rows into a uniquely named selection. Report, browse and
 * chart read that selection, while delete and update go back to the table and use the selection's
 * keys as a limit. The selection therefore has to stay open until the statement has run; it is
 * closed before the outcome is reported.
 */
#include "shop/queryaction.h"

#include "core/error.h"
#include "core/literal.h"
#include "core/notice.h"
#include "core/numtext.h"
#include "core/vars.h"
#include "engine/cursor.h"
#include "engine/expr/expr.h"
#include "engine/query.h"
#include "engine/session.h"
#include "services/beeper.h"
#include "services/dialogs.h"
#include "shop/browalias.h"
#include "shop/catalogue.h"
#include "shop/chart.h"
#include "shop/doclines.h"
#include "shop/filters.h"
#include "shop/forms/updatefields.h"
#include "shop/massedit.h"

#include <QDateTime>
#include <QRegularExpression>

#include <optional>

using namespace Qt::StringLiterals;

namespace shop {

namespace {

int g_selections = 0;

// The time part is the last six digits of the millisecond clock in base 36, and the counter
// follows it. 123456 as the first name gives Выборка_2n9c_1. The counter keeps two names apart
// even within one millisecond.
QString selectionName()
{
    return u"Выборка_"_s + QString::number(QDateTime::currentMSecsSinceEpoch() % 1000000, 36) + u'_'
        + QString::number(++g_selections);
}

void information(const QString &text) { services::D_D({-1, -1, 3, text}); }

bool question(const QString &text) { return services::D_D({-1, -1, 1, false, text}).toBool(); }

// Matches a prefix, so a command may carry more text after its word. A new command must not begin
// with the word of one tested earlier.
bool isCommand(const QString &command, const QString &word)
{
    return command.trimmed().startsWith(word, Qt::CaseInsensitive);
}

// A public variable set for a while and put back as it was.
class VarScope
{
public:
    // The old value is taken before the new one is set. An empty m_old means the variable did not
    // exist, and the destructor then removes it instead of leaving a blank one behind.
    VarScope(const QString &name, const core::Value &value)
        : m_name(name)
        , m_old(core::vars().find(name))
    {
        core::vars().set(name, value);
    }
    ~VarScope()
    {
        if (m_old)
            core::vars().set(m_name, *m_old);
        else
            core::vars().remove(m_name);
    }
    VarScope(const VarScope &) = delete;
    VarScope &operator=(const VarScope &) = delete;

private:
    QString m_name;
    std::optional<core::Value> m_old;
};

// The selection's work area, closed on every path.
class SelectionArea
{
public:
    SelectionArea(engine::Session &s, QString name)
        : m_session(s)
        , m_name(std::move(name))
    {
    }
    ~SelectionArea() { close(); }
    SelectionArea(const SelectionArea &) = delete;
    SelectionArea &operator=(const SelectionArea &) = delete;
    void close()
    {
        // The area is looked up first because close() runs twice on the normal path: once
        // explicitly, then from the destructor.
        if (m_session.area(m_name))
            m_session.closeArea(m_name);
    }

private:
    engine::Session &m_session;
    QString m_name;
};

void runReport(const QString &form, const QString &title)
{
    // The report renderer registers RPT in the expression language.
    const engine::expr::Function *rpt = engine::expr::functions().find(u"RPT"_s);
    if (!rpt || !rpt->call) {
        core::fail(u"Отчет "_s + form + u" не может быть построен: нет процедуры отчетов RPT"_s);
        return;
    }
    // The title travels as a variable, not as an argument, so it has to stay set until the call
    // below returns.
    const VarScope caption(u"ЗаголовокРепорта"_s, title);
    rpt->call({form});
}

} // namespace

QString liveLinesGuard(const QString &table)
{
    const std::optional<DocumentTables> d = documentOf(table);
    // The guard is for the lines table alone; a header table, or one of no document, gets none.
    // For lines L, header H and link K the result is K IN (SELECT H.K FROM H WHERE H.K=L.K).
    if (!d || d->lines.compare(table.trimmed(), Qt::CaseInsensitive) != 0)
        return {};
    // Correlated: one look-up of the header by its key per line.
    return d->link + u" IN (SELECT "_s + d->header + u'.' + d->link + u" FROM "_s + d->header
        + u" WHERE "_s + d->header + u'.' + d->link + u'=' + d->lines + u'.' + d->link + u')';
}

QString actionCondition(const QString &table, const QString &whereText, QString *error)
{
    // The look-ahead with Unicode properties refuses a longer word such as WHEREабв, while WHERE
    // followed directly by a parenthesis passes.
    static const QRegularExpression where(u"^\\s*WHERE(?![\\w])"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = where.match(whereText);
    if (!m.hasMatch()) {
        if (error)
            *error = u"Выражение запроса должно начинаться со слова WHERE"_s;
        return {};
    }
    const QString rest = whereText.mid(m.capturedEnd());
    // One whole condition: blanks in place of the word keep the positions
    // of the message those of the text.
    engine::expr::Diagnostic diag;
    if (!engine::expr::parse(QString(m.capturedEnd(), u' ') + rest, &diag).isValid()) {
        if (error)
            *error = diag.message;
        return {};
    }
    const QString guard = liveLinesGuard(table);
    // The parentheses keep an OR inside the text from getting round the guard: a=1 OR b=2 becomes
    // (a=1 OR b=2) AND guard. They also make a successful result non-empty, which lets callers
    // take an empty one as failure.
    return u'(' + rest + u')' + (guard.isEmpty() ? QString() : u" AND "_s + guard);
}

engine::Cursor *selectRows(engine::Session &session, const QString &table, const QString &whereText,
    const QString &name, QString *error)
{
    const QString condition = actionCondition(table, whereText, error);
    if (condition.isEmpty())
        return nullptr;
    const engine::RunResult r = engine::runStatement(session,
        u"SELECT * FROM "_s + table + u" WHERE "_s + condition + u" INTO CURSOR "_s + name);
    if (!r.ok) {
        if (error)
            *error = r.error;
        return nullptr;
    }
    return r.cursor;
}

// The result is pasted into statement text, so each kind is written in a form the expression
// language reads back. An invalid date becomes a blank date in day.month.year places, not an
// error.
QString updateLiteral(const core::Value &value)
{
    switch (value.kind()) {
    case core::Value::Kind::DateTime: {
        const QDateTime t = value.toDateTime();
        return u"CTOT('"_s + (t.isValid() ? t.toString(u"dd.MM.yyyy HH:mm:ss"_s) : QString())
            + u"')"_s;
    }
    case core::Value::Kind::Date: {
        const QDate d = value.toDate();
        return u"CTOD('"_s + (d.isValid() ? d.toString(u"dd.MM.yyyy"_s) : u"  .  .    "_s)
            + u"')"_s;
    }
    case core::Value::Kind::Number:
    case core::Value::Kind::Currency:
        return core::ALLTSTR(value);
    case core::Value::Kind::Text:
        return conditionLiteral(value.toString().trimmed());
    case core::Value::Kind::Logical:
        return value.toBool() ? u".T."_s : u".F."_s;
    default:
        return core::VALTOTIP(value, u"C"_s).toString();
    }
}

bool Запросы_Собственно_Действие(engine::Session &session, const QString &command,
    const QString &table, const QString &whereText)
{
    FW_FRAME("Запросы_Собственно_Действие");
    const engine::SessionScope scope(session);
    const engine::AreaGuard keep(session);
    // Two names are in play: table is the catalogue's key, used for look-ups and passed to the
    // chart, and alias is the name that goes into the statements.
    const QString alias = catalogueText(table, u"Alias"_s);
    const QString caption = catalogueText(table, u"Caption"_s);
    const QString name = selectionName();

    const QString text = QString(whereText).remove(u"\r\n"_s);
    if (text.trimmed().isEmpty()) {
        information(u"Запрос не задан"_s);
        return false;
    }
    // Declared after scope and keep, so on an early return its destructor closes the selection
    // before those two are undone.
    SelectionArea selectionArea(session, name);
    session.select(session.freeArea());
    QString error;
    engine::Cursor *selection = selectRows(session, alias, text, name, &error);
    if (!selection) {
        information(error);
        return false;
    }
    const qint64 n = selection->count();
    if (n == 0) {
        core::showNotice(u"Нет записей для этого выражения WHERE"_s);
        services::BEEPER(0.1);
        return false;
    }
    selection->goTop();

    // The rows the delete or update may change: those of the selection
    // that the text still selects.
    const QString key = catalogueText(table, u"UnField"_s);
    // Both conditions are needed. If rows 5, 7 and 9 were selected, and by the time of the
    // statement 7 no longer matches while 11 newly does, only 5 and 9 are changed. No error
    // pointer is passed because the same text has already been accepted by selectRows.
    auto changedRows = [&] {
        return u" WHERE "_s + actionCondition(alias, text, nullptr) + u" AND "_s + key
            + u" IN (SELECT "_s + key + u" FROM "_s + name + u')';
    };
    QString failure;
    bool changed = false;
    if (isCommand(command, u"Report"_s)) {
        session.select(name);
        runReport(catalogueText(table, u"Form"_s), text);
    } else if (isCommand(command, u"Browse"_s)) {
        session.select(name);
        BROWALIAS({name, core::Value(), core::Value(), caption});
    } else if (isCommand(command, u"Delete"_s)) {
        // The number shown is the selection's count, taken before the question; the statement may
        // change fewer rows.
        if (question(u"Подтвердите удаление "_s + QString::number(n) + u" записей из таблицы "_s
                + alias)) {
            core::showNotice(u"Удаление..."_s);
            const engine::RunResult r =
                engine::runStatement(session, u"DELETE FROM "_s + alias + changedRows());
            if (r.ok)
                changed = true;
            else
                failure = r.error;
        }
    } else if (isCommand(command, u"Update"_s)) {
        // An empty list means there is nothing to set, so neither question nor statement follows.
        const QString list = UpdateFields(alias);
        if (!list.isEmpty()
            && question(u"Подтвердите обновление "_s + QString::number(n) + u" записей в таблице "_s
                + alias + u":\r\r"_s + QString(list).replace(u',', u'\r'))) {
            core::showNotice(u"Обновление..."_s);
            const engine::RunResult r = engine::runStatement(
                session, u"UPDATE "_s + alias + u" SET "_s + list + changedRows());
            if (r.ok)
                changed = true;
            else
                failure = r.error;
        }
    } else if (isCommand(command, u"Charts"_s)) {
        core::showNotice(u"Построение диаграммы..."_s);
        ДиаграммаПоСотрудникам(*selection, table);
    } else {
        // An unknown command is noticed only here, after the rows were selected. Like a declined
        // question or a failed statement, it still ends in true, so the result does not tell
        // whether data changed.
        core::fail(u"Неверный параметр: "_s + command);
    }
    // Last use of the selection is behind us, so it is closed before a message can hold up the
    // function.
    selectionArea.close();
    if (!failure.isEmpty()) {
        information(failure);
    } else if (changed) {
        // Only delete and update set changed, so whatever is not a delete here is an update.
        const bool deleted = isCommand(command, u"Delete"_s);
        core::showNotice(deleted ? u"Удаление произведено"_s : u"Изменения произведены"_s);
        services::BEEPER(0.9);
    }
    return true;
}

core::Value Запросы_Собственно_Действие(const core::Args &args)
{
    // An argument that is not text is taken as empty; for the third one this ends in the notice
    // that no query was given.
    auto text = [&args](int i) { return args.value(i).isText() ? args[i].toString() : QString(); };
    return Запросы_Собственно_Действие(engine::currentSession(), text(0), text(1), text(2));
}

void registerQueryFunctions()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const auto add = engine::expr::addRoutine;
    // The lambda picks the overload that takes Args; the bare name would be ambiguous.
    add(u"Запросы_Собственно_Действие"_s, 3, 3,
        [](const core::Args &a) { return Запросы_Собственно_Действие(a); });
    add(u"BROWALIAS"_s, 0, 4, [](const core::Args &a) { return core::Value(BROWALIAS(a)); });
    add(u"massedit"_s, 0, 4, [](const core::Args &a) { return massedit(a); });
    add(u"WithCurrentMassEditTable"_s, 0, 2,
        [](const core::Args &a) { return WithCurrentMassEditTable(a); });
}

} // namespace shop
