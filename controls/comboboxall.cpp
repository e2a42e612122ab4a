/*
 * Fills a drop-down list from the source a comma-separated descriptor names: an array or an open
 * table. _иид_1_ turns the descriptor into m_parsed, which must exist before nextRaw or judge
 * runs, as both dereference it. A fill goes from startPass to nextRaw, which yields raw rows, then
 * to judge, which drops a row or marks it available or greyed, and on to the append methods.
 * Adding a single key runs the same chain in search mode, and value_колонка uses that mode to read
 * other columns of a table's chosen row.
 */
#include "controls/comboboxall.h"

#include "core/array.h"
#include "core/commalist.h"
#include "core/error.h"
#include "core/literal.h"
#include "core/strings.h"
#include "engine/cursor.h"
#include "engine/query.h"
#include "engine/session.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace controls {

namespace {

// An item of the descriptor, typed: empty text, a whole number, a signed or
// pointed number, or the text.
core::Value typedItem(const QString &item)
{
    if (item.isEmpty())
        return QString();
    static const QRegularExpression digits(u"^\\d+$"_s);
    if (digits.match(item).hasMatch())
        return item.toDouble();
    QString rest;
    for (const QChar c : item) {
        if (!c.isDigit())
            rest += c;
    }
    if (rest.size() < item.size()
        && (rest == u"+."_s || rest == u"-."_s || rest == u"."_s || rest == u"+"_s
            || rest == u"-"_s)) {
        bool ok = false;
        const double n = item.toDouble(&ok);
        if (ok)
            return n;
    }
    return item;
}

// Points around a name just mark the kind of source, so _иид_1_ must test for them before it calls
// this.
QString stripPoints(QString s)
{
    while (s.startsWith(u'.'))
        s.remove(0, 1);
    while (s.endsWith(u'.'))
        s.chop(1);
    return s;
}

// The fraction is cut off, not rounded, to compare a key with the whole numbers of a list mode:
// 7.9 gives "7".
QString wholeText(const core::Value &key) { return QString::number(qint64(key.toDouble())); }

// "-3,5" qualifies with negative set, "3,5" without it. Digits are not required: "-" and the empty
// text match as well.
bool isListMode(const QString &s, bool negative)
{
    static const QRegularExpression list(u"^[\\d,]*$"_s);
    if (negative)
        return s.startsWith(u'-') && list.match(s.mid(1)).hasMatch();
    return list.match(s).hasMatch();
}

} // namespace

struct comboboxall::Pass {
    // pos counts the rows a walk has handed out; started tells nextRaw that the first call, and
    // with it the single answer of a search, has been given.
    int pos = 0;
    std::unique_ptr<engine::Cursor> cursor; // the list's own cursor over the table
    bool started = false;
};

comboboxall::comboboxall(QWidget *parent)
    : SourcedList(parent)
{
}

comboboxall::~comboboxall() = default;

engine::Session &comboboxall::session() const
{
    return m_session ? *m_session : engine::currentSession();
}

engine::Cursor *comboboxall::sourceCursor() const
{
    // The alias is enough even where the descriptor gave an area number, because _иид_1_ stores
    // the alias of the area it found.
    if (!m_parsed || m_parsed->тип != 3)
        return nullptr;
    engine::Session &s = session();
    if (!m_parsed->alias.isEmpty())
        return s.cursor(m_parsed->alias);
    return nullptr;
}

bool comboboxall::_иид_1_()
{
    auto p = std::make_shared<Parsed>();
    // Replaced before parsing, so a failed parse leaves тип 0 and not the source of an earlier
    // descriptor.
    m_parsed = p;
    const QStringList items = m_descriptor.split(u',');
    for (const QString &item : items)
        p->параметры.push_back(typedItem(item.trimmed()));
    if (m_descriptor.trimmed().isEmpty())
        p->параметры = {QString()};
    const core::Value first = p->параметры.front();
    const core::Value item2 = p->параметры.size() > 1 ? p->параметры[1] : core::Value(QString());
    const core::Value item3 = p->параметры.size() > 2 ? p->параметры[2] : core::Value(QString());
    const QString text = first.isText() ? first.toString() : QString();
    // The first item picks the source: a number is a work area, with 0 for the selected one, and
    // "name." an alias, both тип 3; ".name" is тип 4, for which nextRaw yields no rows; a bare
    // name is an array, тип 1 or 2.
    if (first.isNumeric()) {
        p->тип = 3;
        p->area = int(first.toInt());
    } else if (text.isEmpty()) {
        p->тип = 0;
    } else if (text.startsWith(u'.') && text.size() > 1) {
        p->тип = 4;
        p->имя = stripPoints(text);
        return true;
    } else if (text.endsWith(u'.') && text.size() > 1) {
        p->тип = 3;
        p->alias = stripPoints(text);
    } else {
        p->имя = stripPoints(text);
        core::ArrayRef a = core::resolveArray(p->имя);
        if (!a && window()) {
            // An array property of the form.
            const QVariant v = window()->property(p->имя.toUtf8().constData());
            if (v.canConvert<core::Value>())
                a = v.value<core::Value>().toArray();
        }
        if (!a) {
            core::fail(u"Не найден массив "_s + p->имя);
            p->тип = 0;
            return false;
        }
        p->array = a;
        // A second item makes even a flat array тип 2. A column that is zero or not a number falls
        // back to 1 for the shown one and 2 for the key: "arr,0,3" shows column 1 and takes keys
        // from column 3.
        const bool two = !(item2.isText() && item2.toString().isEmpty()) || a->isTwoDimensional();
        p->тип = two ? 2 : 1;
        if (p->тип == 1) {
            // The row count as of parsing; nextRaw also checks the live array, which may have
            // shrunk since.
            p->Recno = a->count();
        } else {
            p->Recno = a->rows();
            p->ИзобрКолонка = item2.isNumeric() && item2.toDouble() != 0 ? item2 : core::Value(1);
            p->УНколонка = item3.isNumeric() && item3.toDouble() != 0 ? item3 : core::Value(2);
        }
        return true;
    }
    if (p->тип == 3) {
        engine::Session &s = session();
        engine::WorkArea *area = nullptr;
        if (!p->alias.isEmpty())
            area = s.area(p->alias);
        else
            area = s.area(p->area == 0 ? s.selected() : p->area);
        if (!area || !area->cursor) {
            core::fail(u"Таблица "_s + (p->alias.isEmpty() ? QString::number(p->area) : p->alias)
                + u" не открыта"_s);
            p->тип = 0;
            return false;
        }
        // From here on the table is known by alias, so selecting another work area later does not
        // switch the list to another table.
        p->alias = area->alias;
        p->имя = area->alias;
        engine::Cursor *c = area->cursor.get();
        // Turns a column number into a field name; text stays as it is, since it may be an
        // expression. With "orders.,2,-1" the second field is shown and -1 is kept as a number,
        // which nextRaw reads as the record number. A key that is missing or out of range becomes
        // the table's key field, a shown column out of range an empty name.
        auto fieldName = [c](const core::Value &item, bool key) -> core::Value {
            if (item.isNumeric()) {
                const int n = int(item.toInt());
                if (key && n == -1)
                    return -1;
                if (n >= 1 && n <= c->fieldCount())
                    return c->table().field(n - 1).name;
                return key ? core::Value(c->table().keyField().name) : core::Value(QString());
            }
            if (key && item.toString().isEmpty())
                return c->table().keyField().name;
            return item.toString();
        };
        p->ИзобрКолонка = fieldName(item2, false);
        p->УНколонка = fieldName(item3, true);
    }
    return p->тип != 0;
}

// A table is walked with a cursor of its own, so filling the list does not move the record the
// form stands on. For an array the pass is just a counter, and if the table's cursor is no longer
// found, nextRaw ends at once.
std::unique_ptr<comboboxall::Pass> comboboxall::startPass()
{
    auto pass = std::make_unique<Pass>();
    if (m_parsed && m_parsed->тип == 3) {
        if (engine::Cursor *src = sourceCursor()) {
            pass->cursor =
                std::make_unique<engine::Cursor>(session(), src->table(), true, src->isTemporary());
            pass->cursor->setShowDeleted(src->showDeleted());
            // The list shows the rows the form's table shows.
            if (!src->filter().isEmpty())
                pass->cursor->setFilter(src->filter());
            if (!src->order().isEmpty())
                pass->cursor->setOrder(src->order());
        }
    }
    return pass;
}

// Has two modes. With a null or empty searchKey each call gives the next row until false; with a
// key the first call gives the matching row and any further call false. The outputs are meaningful
// just when the result is true.
bool comboboxall::nextRaw(Pass &pass, const core::Value &searchKey, core::Value &shown,
    core::Value &key, bool &deleted, int &rowNumber)
{
    const Parsed &p = *m_parsed;
    const bool search = !(searchKey.isNull() || searchKey.isEmpty());
    deleted = false;
    if (p.тип == 1 || p.тип == 2) {
        const core::ArrayRef &a = p.array;
        int pos;
        if (!search) {
            pos = ++pass.pos;
        } else if (pass.started) {
            return false;
        } else if (p.тип == 1) {
            // The key of a flat array is the position itself, so a key that is not numeric finds
            // nothing.
            pos = searchKey.isNumeric() ? int(searchKey.toInt()) : 0;
        } else {
            pos = 0;
            // The first row with the key wins; the loop ends as soon as pos is set.
            for (int r = 1; r <= p.Recno && r <= a->rows() && pos == 0; ++r)
                if (keysEqual(a->at(r, int(p.УНколонка.toInt())), searchKey))
                    pos = r;
        }
        pass.started = true;
        if (pos < 1 || pos > p.Recno)
            return false;
        if (p.тип == 1) {
            if (pos > a->count())
                return false;
            shown = a->at(pos);
            key = pos;
        } else {
            const int sc = int(p.ИзобрКолонка.toInt()), kc = int(p.УНколонка.toInt());
            // A cell outside the array ends the whole pass, not just this row.
            if (pos > a->rows() || !a->validCell(pos, sc) || !a->validCell(pos, kc))
                return false;
            shown = a->at(pos, sc);
            key = a->at(pos, kc);
        }
        rowNumber = pos;
        return true;
    }
    if (p.тип != 3 || !pass.cursor)
        return false;
    engine::Cursor &c = *pass.cursor;
    auto eval = [&c](const core::Value &what) -> core::Value {
        // A numeric column is the -1 kept by _иид_1_. For text a field of that name comes before
        // an expression.
        if (what.isNumeric())
            return double(c.recNo());
        const QString name = what.toString();
        if (c.fieldIndex(name) >= 0)
            return c.value(name);
        return engine::evaluateOn(c, name);
    };
    if (!pass.started) {
        pass.started = true;
        c.goTop();
    } else {
        if (search)
            return false;
        c.skip(1);
    }
    if (search) {
        for (; !c.eof(); c.skip(1)) {
            const core::Value k = eval(p.УНколонка);
            // Numbers must be equal, while text matches by its beginning without regard to case:
            // "ab" finds "Abc". A number never matches text. The cursor stays on the match, which
            // value_колонка relies on.
            const bool match = k.isNumeric() && searchKey.isNumeric()
                ? k.toDouble() == searchKey.toDouble()
                : (k.isText() && searchKey.isText()
                    && k.toString().startsWith(
                        searchKey.toString().trimmed(), Qt::CaseInsensitive));
            if (match)
                break;
        }
    }
    if (c.eof())
        return false;
    shown = eval(p.ИзобрКолонка);
    key = eval(p.УНколонка);
    deleted = c.isDeleted();
    // A search reports the record number, a walk the running count of rows given so far.
    rowNumber = search ? int(c.recNo()) : ++pass.pos;
    return true;
}

// Decides the fate of one raw row: state 1 is available, 2 greyed, and the early returns leave the
// state that callers take as left out. The order matters: the row's own marks come first, then
// доступны_подпрограмма, then avail, which can drop the row or overrule the grey.
comboboxall::Row comboboxall::judge(core::Value shown, const core::Value &key, bool deleted,
    int rowNumber, const core::Value &avail)
{
    Row row;
    row.key = key;
    bool greyed = false;
    if (shown.isText()) {
        QString t = shown.toString();
        qsizetype lead = 0;
        while (lead < t.size() && t.at(lead) == u' ')
            ++lead;
        // A backslash after any leading spaces greys the row and is removed with them: "  \Old"
        // becomes "Old".
        if (t.mid(lead).startsWith(u'\\')) {
            t = t.mid(lead + 1);
            greyed = true;
        } else if (deleted && t.startsWith(u'\\')) {
            t = t.mid(1);
        }
        shown = t;
    }
    if (deleted)
        greyed = true;
    if (shown.isEmpty())
        return row; // left out
    QString text;
    if (shown.isText()) {
        text = shown.toString();
        // The pair goes first, so that one line break turns into one space.
        text.replace(u"\r\n"_s, u" "_s);
        text.replace(u'\r', u' ');
        text = text.trimmed();
        if (text.isEmpty())
            return row;
    } else {
        text = core::toLiteral(shown);
    }
    // Kept without the reason that may be added below, so the reason does not affect the sort
    // text.
    const QString plain = text;
    // Asked just for rows not greyed so far. Null leaves the row out, false greys it, and a text
    // greys it and is shown as the reason: "Paris" with "closed" becomes "Paris (closed)". An
    // empty text leaves it available; other kinds grey it.
    if (!greyed && доступны_подпрограмма) {
        const core::Value verdict = доступны_подпрограмма(m_parsed->имя, rowNumber);
        if (verdict.isNull())
            return row;
        if (verdict.isLogical())
            greyed = !verdict.toBool();
        else if (verdict.isText() && !verdict.toString().isEmpty()) {
            greyed = true;
            text += u" ("_s + verdict.toString() + u')';
        } else if (!verdict.isText())
            greyed = true;
    }
    const QString mode = avail.isText() ? avail.toString() : QString();
    // A mode such as ".name" calls that entry of methods, and its verdict replaces any earlier
    // grey: just true makes the row available. A name that is not registered counts as true.
    if (avail.isText() && mode.startsWith(u'.') && !mode.contains(u' ') && mode.size() > 1) {
        auto it = methods.find(mode.mid(1));
        const core::Value verdict = it != methods.end() && it->second
            ? it->second(m_parsed->имя, rowNumber)
            : core::Value(true);
        if (verdict.isNull())
            return row;
        greyed = !(verdict.isLogical() && verdict.toBool());
    } else if (avail.isText() && isListMode(mode, true)) {
        // "-3,5" leaves out the listed keys, "3,5" keeps just those; both also drop greyed rows.
        // Below, 1 drops greyed rows and 2 makes them available, while any other mode keeps the
        // grey as it is.
        if (greyed || core::LIKEin(mode.mid(1), wholeText(key)))
            return row;
    } else if (avail.isText() && isListMode(mode, false)) {
        if (greyed || !core::LIKEin(mode, wholeText(key)))
            return row;
    } else if (avail.isNumeric() && avail.toDouble() == 1) {
        if (greyed)
            return row;
    } else if (avail.isNumeric() && avail.toDouble() == 2) {
        greyed = false;
    }
    row.shown = text;
    row.sortText = (greyed ? u"."_s : QString()) + plain;
    row.state = greyed ? 2 : 1;
    return row;
}

int comboboxall::appendSourceRow(int rows, const Row &row)
{
    // The leading digit makes available rows sort before greyed ones: "0Paris" against "1.Rome".
    // The backslash in the shown text marks a greyed row.
    if (row.state == 1)
        return appendRow(rows, row.shown, row.key, u"0"_s + row.sortText);
    return appendRow(rows, u"\\"_s + row.shown, row.key, u"1"_s + row.sortText);
}

// For a key whose literal is 7 the row shows "\?7?" and sorts as "1.?7?", among the greyed rows.
int comboboxall::appendPlaceholder(int rows, const core::Value &key)
{
    const QString lit = core::toLiteral(key);
    return appendRow(rows, u"\\?"_s + lit + u'?', key, u"1.?"_s + lit + u'?');
}

core::Value comboboxall::заполнение_copyrowmass(const core::Args &args)
{
    FW_FRAME("comboboxall.заполнение_copyrowmass");
    if (auto shared = descriptorStep(args))
        return *shared;
    // Two arguments rebuild the list and return its row count. The longer form takes the current
    // row count, the mode and one key, and adds a single row for that key.
    switch (args.size()) {
    case 2: {
        int rows = 0;
        // Parsed anew on each full fill, so arrays and tables are looked up as they are now; the
        // single-key form reuses an existing parse.
        if (!_иид_1_())
            return 0;
        const core::Value avail = args[1];
        auto pass = startPass();
        core::Value shown, key;
        bool deleted = false;
        int rowNumber = 0;
        while (nextRaw(*pass, core::Value(), shown, key, deleted, rowNumber)) {
            if (key.isNull() || key.isEmpty()
                || (key.isText() && key.toString().trimmed().isEmpty()))
                continue;
            // Judged before the duplicate check, so a row that is left out does not claim its key.
            const Row row = judge(shown, key, deleted, rowNumber, avail);
            if (row.state == 0)
                continue;
            bool repeated = false;
            // Compares with every row added so far, so the work grows with the square of the list.
            // The first row with a key stays, later ones are reported and skipped.
            for (int r = 1; r <= rows && !repeated; ++r)
                repeated = keysEqual(CopyRowMASS()->at(r, 2), key);
            if (repeated) {
                core::fail(u"Повторный УН "_s + core::toLiteral(key) + u" в "_s + m_parsed->имя);
                continue;
            }
            rows = appendSourceRow(rows, row);
        }
        return rows;
    }
    default: {
        int rows = int(args[0].toInt());
        const core::Value avail = args[1];
        const core::Value key = args[2];
        if (!m_parsed)
            _иид_1_();
        if (m_parsed && m_parsed->тип != 0 && m_parsed->тип != 4) {
            auto pass = startPass();
            core::Value shown, found;
            bool deleted = false;
            int rowNumber = 0;
            if (nextRaw(*pass, key, shown, found, deleted, rowNumber)) {
                const Row row = judge(shown, found, deleted, rowNumber, avail);
                // The row carries the key found in the source, which for text can be longer than
                // the one asked for.
                if (row.state != 0)
                    return appendSourceRow(rows, row);
            }
        }
        // The source lacks the key (or leaves its row out): a placeholder keeps it shown.
        return appendPlaceholder(rows, key);
    }
    }
}

// Gives another column of the chosen row; an empty text as column means the shown one. A flat
// array has a single column, so there the argument is ignored.
core::Value comboboxall::value_колонка(const core::Value &column)
{
    if (!m_parsed)
        _иид_1_();
    const Parsed &p = *m_parsed;
    const core::Value v = value();
    const bool asked = !(column.isText() && column.toString().isEmpty());
    if (p.тип == 1) {
        if (v.isEmpty() || v.isNull() || !v.isNumeric() || !p.array->validIndex(int(v.toInt())))
            return QString();
        return p.array->at(int(v.toInt()));
    }
    if (p.тип == 2) {
        const int col = asked ? int(column.toInt()) : int(p.ИзобрКолонка.toInt());
        // Row 1 is tested because its cell gives the type of the blanks returned below; an array
        // without rows therefore yields an empty text.
        if (!p.array->validCell(1, col))
            return QString();
        // With nothing chosen, a column asked for gives a blank of its own type, such as 0 for
        // numbers, and the shown column an empty text.
        if (v.isEmpty() || v.isNull())
            return asked ? core::EMPTYVAL(p.array->at(1, col)) : core::Value(QString());
        for (int r = 1; r <= p.array->rows(); ++r)
            if (keysEqual(p.array->at(r, int(p.УНколонка.toInt())), v))
                return p.array->at(r, col);
        return core::EMPTYVAL(p.array->at(1, col));
    }
    if (p.тип == 3) {
        auto pass = startPass();
        if (!pass->cursor)
            return core::Value();
        engine::Cursor &c = *pass->cursor;
        QString expr = p.ИзобрКолонка.toString();
        // A number within the field count becomes that field's name and a text is taken as an
        // expression; a number out of range leaves the shown column.
        if (asked && column.isNumeric() && column.toInt() >= 1 && column.toInt() <= c.fieldCount())
            expr = c.table().field(int(column.toInt()) - 1).name;
        else if (asked && column.isText())
            expr = column.toString();
        core::Value shown, key;
        bool deleted = false;
        int rowNumber = 0;
        // nextRaw is called to place the cursor: expr is evaluated on the row it stops at, and
        // shown and key go unread.
        if (!(v.isNull() || v.isEmpty()) && nextRaw(*pass, v, shown, key, deleted, rowNumber))
            return engine::evaluateOn(c, expr);
        // No row matches or nothing is chosen: the first record is evaluated just to learn the
        // type of the blank.
        c.goTop();
        return core::EMPTYVAL(engine::evaluateOn(c, expr));
    }
    return core::Value();
}

} // namespace controls
