/*
 * Finds cursors by alias or work area and offers small commands over them: moving to a record,
 * setting an order, closing areas, reading the update date. LIKEinSql stands apart and only builds
 * expression text. Most commands come in pairs, where the core::Args form unpacks its arguments
 * and calls the typed form. Lookups go through the current session, and cursorOf reports an
 * unknown alias itself, so its callers just test for null.
 */
#include "engine/navigation.h"

#include "engine/cursor.h"
#include "engine/session.h"

#include "core/error.h"
#include "core/literal.h"
#include "core/signature.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace engine {

Cursor *cursorOf(const QString &alias)
{
    Session &s = currentSession();
    if (alias.trimmed().isEmpty()) {
        if (Cursor *c = s.current())
            return c;
        core::fail(u"Нет открытой таблицы в текущей рабочей области"_s);
        return nullptr;
    }
    if (Cursor *c = s.cursor(alias.trimmed()))
        return c;
    core::fail(u"Псевдоним не найден "_s + alias.trimmed());
    return nullptr;
}

Cursor *cursorOf(const core::Value &v)
{
    // Zero is not taken as an area number: it falls through to the alias lookup with an empty
    // name, which means the current cursor.
    if (v.isNumeric() && v.toInt() != 0) {
        // The work area keeps ownership; the caller gets a borrowed pointer.
        if (WorkArea *w = currentSession().area(int(v.toInt())))
            return w->cursor.get();
        core::fail(u"Нет открытой таблицы в рабочей области "_s + QString::number(v.toInt()));
        return nullptr;
    }
    return cursorOf(v.isText() ? v.toString() : QString());
}

bool GORECORD(qint64 n, const QString &alias)
{
    Cursor *c = cursorOf(alias);
    return c && c->goRecord(n);
}

core::Value GORECORD(const core::Args &a)
{
    FW_FRAME("GORECORD");
    return GORECORD(a.value(0).toInt(), a.value(1).isText() ? a.value(1).toString() : QString());
}

bool SetORDER(const QString &tag, const QString &alias)
{
    // An empty tag removes the order, and on this path a missing table is reported by cursorOf.
    if (tag.trimmed().isEmpty()) {
        Cursor *c = cursorOf(alias);
        return c && c->setOrder(QString());
    }
    // A failure to set a tag is reported to nobody.
    Cursor *c = alias.trimmed().isEmpty() ? currentSession().current()
                                          : currentSession().cursor(alias.trimmed());
    return c && c->setOrder(tag.trimmed());
}

core::Value SetORDER(const core::Args &a)
{
    FW_FRAME("SetORDER");
    return SetORDER(a.value(0).isText() ? a.value(0).toString() : QString(),
        a.value(1).isText() ? a.value(1).toString() : QString());
}

bool CLOSER(const QStringList &aliases)
{
    Session &s = currentSession();
    for (const QString &a : aliases)
        if (!a.trimmed().isEmpty())
            s.closeArea(a.trimmed());
    // Whatever was closed, the session ends up in a free area, so a caller that needs its former
    // area must select it again.
    s.select(s.freeArea());
    return true;
}

core::Value CLOSER(const core::Args &a)
{
    QStringList names;
    // At most nine arguments are looked at; those that are not text are skipped but still count.
    for (int i = 0; i < a.size() && i < 9; ++i)
        if (a[i].isText())
            names << a[i].toString();
    return CLOSER(names);
}

QDate xLUPDATE(const QString &alias)
{
    Cursor *c = cursorOf(alias);
    if (!c)
        return {};
    QDate d = c->session().lastUpdate(c->tableName());
    // Two-digit years of old headers: before 1950 means the next century.
    if (d.isValid() && d.year() < 1950)
        d = d.addMonths(1200);
    return d;
}

core::Value xLUPDATE(const core::Args &a)
{
    FW_FRAME("xLUPDATE");
    return core::Value(
        core::Date {xLUPDATE(a.value(0).isText() ? a.value(0).toString() : QString())});
}

QString LIKEinSql(const core::Args &a)
{
    const QString sig = core::signatureOf(a);
    QString sep = u","_s;
    // The separator is the third argument, or the fourth when a number stands third; otherwise it
    // is a comma.
    if (core::sigPrefix(sig, u"CCC"_s))
        sep = a[2].toString();
    else if (core::sigPrefix(sig, u"CCNC"_s))
        sep = a[3].toString();
    // The quote character switches to the double quote when the separator is an apostrophe, so
    // that the separator can still be quoted simply.
    const QString q = sep == u"'"_s ? u"\""_s : u"'"_s;
    bool append = false;
    if (core::sigPrefix(sig, u"CCN"_s))
        append = a[2].toDouble() != 0;
    else if (core::sigPrefix(sig, u"CCCN"_s) || core::sigPrefix(sig, u"CCXN"_s))
        append = a[3].toDouble() != 0;
    const QString field = a.value(0).toString();
    const core::Value &v = a.value(1);
    // A number is rounded to a whole one before it becomes text, so 4.6 is searched as 5.
    const QString value = v.isNumeric()
        ? QString::number(core::wholeNumber(std::round(v.toDouble())))
        : v.toString().trimmed();
    // The value and the separator become literals of the language whatever
    // they hold: between the quote character when they do not hold it, else
    // quoted by the core's rules.
    const auto literal = [&q](const QString &text) {
        return text.contains(q) ? core::VALTOTIPs(text) : q + text + q;
    };
    // For field F and value 5 this gives ALLTRIM(F)+IIF(EMPTY(F),'',',')+'5', so an empty list
    // gets no leading separator.
    if (append)
        return u"ALLTRIM("_s + field + u")+IIF(EMPTY("_s + field + u"),"_s + q + q + u","_s
            + literal(sep) + u")+"_s + literal(value);
    // Spaces are stripped from the list so that "1, 5" matches too, except when the space is
    // itself the separator.
    const QString text = sep == u" "_s
        ? field
        : u"STRTRAN("_s + field + u","_s + q + u' ' + q + u","_s + q + q + u")"_s;
    // For field F and value 5 the result is ',5,' $ ','+STRTRAN(F,' ','')+','. The separators on
    // both sides make the first and last items match and keep 5 from being found inside 15.
    return literal(sep + value + sep) + u" $ "_s + literal(sep) + u"+"_s + text + u"+"_s
        + literal(sep);
}

} // namespace engine
