/*
 * Fills the lookup list from an array in memory, named in the descriptor with an optional column
 * number. Without a column the keys are the element positions; otherwise column 2 holds the keys
 * and the given column the texts. Both the full fill and the adding of a single key judge whether
 * a row is choosable, then pass its key to заполнение_copyrowmass1, which looks the element up
 * again and writes the row. The descriptor is parsed anew for each call.
 */
#include "controls/comboboxmass.h"

#include "core/array.h"
#include "core/commalist.h"
#include "core/error.h"
#include "core/literal.h"
#include "core/strings.h"

using namespace Qt::StringLiterals;

namespace controls {

namespace {

QString keyDigits(const core::Value &key)
{
    if (key.isNumeric())
        return QString::number(qint64(key.toDouble()));
    return core::toLiteral(key);
}

} // namespace

comboboxmass::comboboxmass(QWidget *parent)
    : SourcedList(parent)
{
}

// "Имена, 2" gives the name Имена and column 2; a missing or non-numeric second item gives column
// 0. When neither core::resolveArray nor a window property supplies the array, it stays null and
// callers must test for that.
comboboxmass::Source comboboxmass::source() const
{
    Source s;
    const QStringList items = m_descriptor.split(u',');
    s.name = items.value(0).trimmed();
    s.column = items.value(1).trimmed().toInt();
    if (s.name.isEmpty())
        return s;
    s.array = core::resolveArray(s.name);
    if (!s.array && window()) {
        const QVariant v = window()->property(s.name.toUtf8().constData());
        if (v.canConvert<core::Value>())
            s.array = v.value<core::Value>().toArray();
    }
    return s;
}

// Two columns are required even when column 1 is shown, because the keys are read from column 2. A
// lone element that is empty, or a lone row with an empty key, counts as no data.
bool comboboxmass::readable(const Source &s) const
{
    if (!s.array)
        return false;
    const core::FwArray &a = *s.array;
    if (s.column == 0) {
        if (a.count() < 1)
            return false;
        return !(a.count() == 1 && (a.at(1).isEmpty() || a.at(1).isNull()));
    }
    if (a.columns() < qMax(2, s.column))
        return false;
    return !(a.rows() == 1 && (a.at(1, 2).isEmpty() || a.at(1, 2).isNull()));
}

core::Value comboboxmass::hook(const QString &name, int position) const
{
    return доступны_подпрограмма ? доступны_подпрограмма(name, position) : core::Value(true);
}

// A known text "\Старый" that is not choosable becomes "\.Старый (уст)" with sort text "1Старый";
// choosable rows get "0" in front and so sort before greyed ones. An unknown key 17 gives "\.?17?"
// and is greyed whatever the caller passed.
int comboboxmass::заполнение_copyrowmass1(int rows, const core::Value &key, bool choosable)
{
    const Source s = source();
    int position = 0;
    core::Value element;
    bool known = false;
    if (s.array) {
        if (s.column == 0) {
            position = key.isNumeric() ? int(key.toInt()) : 0;
            if (s.array->validIndex(position)) {
                element = s.array->at(position);
                known = true;
            }
        } else {
            for (int r = 1; r <= s.array->rows() && !known; ++r) {
                if (keysEqual(s.array->at(r, 2), key)) {
                    position = r;
                    element = s.array->at(r, s.column);
                    known = true;
                }
            }
        }
    }
    QString text = known ? (element.isText() ? element.toString() : u"???"_s)
                         : u"\\?"_s + keyDigits(key) + u'?';
    // The hook is asked here for a null answer, after the caller may have asked it about
    // choosability, so one row can call it twice.
    bool obsolete = false;
    if (known) {
        if (text.startsWith(u'\\') && text.size() > 1)
            obsolete = true;
        else if (!text.startsWith(u'\\') && hook(s.name, position).isNull())
            obsolete = true;
    }
    if (!known)
        choosable = false;
    const QString plain = text.startsWith(u'\\') ? text.mid(1) : text;
    QString shown = plain + (obsolete ? u" (уст)"_s : QString());
    if (!choosable)
        shown = u"\\."_s + shown;
    return appendRow(rows, shown, key, (choosable ? u"0"_s : u"1"_s) + plain);
}

core::Value comboboxmass::заполнение_copyrowmass(const core::Args &args)
{
    FW_FRAME("comboboxmass.заполнение_copyrowmass");
    if (auto shared = descriptorStep(args))
        return *shared;
    switch (args.size()) {
    case 2: {
        int rows = 0;
        const Source s = source();
        if (!readable(s))
            return 0;
        // Only the two low bits of a numeric mode count: 5 acts as 1, and 4 as 0.
        core::Value avail = args[1];
        if (avail.isNumeric())
            avail = double(qint64(avail.toDouble()) & 3);
        const int n = s.column == 0 ? s.array->count() : s.array->rows();
        for (int pos = 1; pos <= n; ++pos) {
            const core::Value key = s.column == 0 ? core::Value(pos) : s.array->at(pos, 2);
            if (key.isEmpty() || key.isNull())
                continue;
            // A key already in the list is skipped, so a repeated key gets no second row.
            bool held = false;
            for (int r = 1; r <= rows && !held; ++r)
                held = keysEqual(CopyRowMASS()->at(r, 2), key);
            if (held)
                continue;
            core::Value shownValue = s.column == 0 ? s.array->at(pos) : s.array->at(pos, s.column);
            if (!shownValue.isEmpty() && !shownValue.isText()) {
                core::fail(u"Неверные данные "_s + core::toLiteral(shownValue) + u" в "_s + s.name
                    + u'[' + QString::number(pos) + u',' + QString::number(s.column) + u']');
                shownValue = u"???"_s;
            }
            const QString text = shownValue.toString();
            if (text.trimmed().isEmpty() || text.trimmed() == u"\\"_s)
                continue;
            const bool choosable =
                !text.startsWith(u'\\') && hook(s.name, pos) == core::Value(true);
            bool add;
            bool asChoosable = choosable;
            // An empty mode adds greyed rows too, and 1 only choosable ones. A text keeps the
            // choosable rows whose key LIKEin matches, or with a leading "-" those it does not.
            // Other modes, such as 2, add the row as choosable even when it is marked "\".
            if (avail.isEmpty()) {
                add = true;
            } else if (avail.isNumeric() && avail.toDouble() == 1) {
                add = choosable;
            } else if (avail.isText() && avail.toString().startsWith(u'-')) {
                add = choosable && !core::LIKEin(avail.toString().mid(1), keyDigits(key));
            } else if (avail.isText()) {
                add = choosable && core::LIKEin(avail.toString(), keyDigits(key));
            } else {
                add = true;
                asChoosable = true;
            }
            if (add)
                rows = заполнение_copyrowmass1(rows, key, asChoosable);
        }
        return rows;
    }
    // Adds the row of one key that the list lacks. A text mode that excludes the key greys the row
    // instead of dropping it; a numeric mode is not looked at.
    default: {
        const int rows = int(args[0].toInt());
        const core::Value avail = args[1];
        core::Value key = args[2];
        const Source s = source();
        if (!readable(s))
            return rows;
        int position = 0;
        core::Value shownValue;
        if (s.column == 0) {
            // With positions as keys, a text is taken for an element's text and turned into its
            // position, or 0 when none matches.
            if (key.isText()) {
                const QString wanted = key.toString();
                key = 0;
                for (int i = 1; i <= s.array->count(); ++i) {
                    if (s.array->at(i).isText()
                        && s.array->at(i).toString().compare(wanted, Qt::CaseInsensitive) == 0) {
                        key = i;
                        break;
                    }
                }
            }
            position = int(key.toInt());
            if (s.array->validIndex(position))
                shownValue = s.array->at(position);
        } else {
            for (int r = 1; r <= s.array->rows() && position == 0; ++r)
                if (keysEqual(s.array->at(r, 2), key)) {
                    position = r;
                    shownValue = s.array->at(r, s.column);
                }
        }
        const QString text = shownValue.isText() ? shownValue.toString() : QString();
        bool choosable = position > 0 && !text.trimmed().isEmpty() && !text.startsWith(u'\\')
            && hook(s.name, position) == core::Value(true);
        if (avail.isText() && avail.toString().startsWith(u'-'))
            choosable = choosable && !core::LIKEin(avail.toString().mid(1), keyDigits(key));
        else if (avail.isText() && !avail.toString().isEmpty())
            choosable = choosable && core::LIKEin(avail.toString(), keyDigits(key));
        return заполнение_copyrowmass1(rows, key, choosable);
    }
    }
}

// An empty text as column means the list's own text column; with positions as keys the argument
// has no effect. When the key is not found, EMPTYVAL makes the result from the cell in row 1; an
// empty value does the same if a column was asked for, and otherwise gives an empty text.
core::Value comboboxmass::value_колонка(const core::Value &column)
{
    const Source s = source();
    if (!s.array)
        return core::Value();
    const core::Value v = value();
    if (s.column == 0) {
        if (!v.isNumeric() || !s.array->validIndex(int(v.toInt())))
            return QString();
        return s.array->at(int(v.toInt()));
    }
    const bool asked = !(column.isText() && column.toString().isEmpty());
    const int col = asked ? int(column.toInt()) : s.column;
    if (!s.array->validCell(1, col))
        return QString();
    if (v.isEmpty() || v.isNull())
        return asked ? core::EMPTYVAL(s.array->at(1, col)) : core::Value(QString());
    for (int r = 1; r <= s.array->rows(); ++r)
        if (keysEqual(s.array->at(r, 2), v))
            return s.array->at(r, col);
    return core::EMPTYVAL(s.array->at(1, col));
}

} // namespace controls
