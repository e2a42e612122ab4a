/*
 * Keeps a group of sibling controls and one text of named settings lines in step, in both
 * directions. _сбиндовать_ parses the name list into m_rows, fixing the line name, property,
 * default and format of each row, and hooks a handler on the sibling. After that, spread carries
 * the text out to the siblings, and _бинд_ carries the change of one sibling back into the text.
 * m_stop keeps the two directions from feeding each other: while it is set, _бинд_ returns at
 * once.
 */
#include "controls/bindmemo.h"

#include "core/error.h"
#include "core/literal.h"
#include "core/settingstext.h"

using namespace Qt::StringLiterals;

namespace controls {

namespace {

// *role is written just on a match, so the caller must test the result before using it. Case is
// ignored: "dblclick" gives Role::DblClick.
bool roleByName(const QString &name, Role *role)
{
    static const std::pair<const char16_t *, Role> roles[] = {{u"Valid", Role::Validation},
        {u"InteractiveChange", Role::UserChange}, {u"ProgrammaticChange", Role::CodeChange},
        {u"Click", Role::Click}, {u"DblClick", Role::DblClick}, {u"RightClick", Role::RightClick},
        {u"GotFocus", Role::Focus}, {u"LostFocus", Role::FocusLoss}};
    for (const auto &[n, r] : roles) {
        if (name.compare(QString::fromUtf16(n), Qt::CaseInsensitive) == 0) {
            *role = r;
            return true;
        }
    }
    return false;
}

// Number and Currency share the letter N, so spread sees no type difference between them and
// converts nothing. Kinds without a case of their own count as text.
QString typeLetterOf(const core::Value &v)
{
    switch (v.kind()) {
    case core::Value::Kind::Number:
    case core::Value::Kind::Currency:
        return u"N"_s;
    case core::Value::Kind::Date:
        return u"D"_s;
    case core::Value::Kind::DateTime:
        return u"T"_s;
    case core::Value::Kind::Logical:
        return u"L"_s;
    default:
        return u"C"_s;
    }
}

} // namespace

bind_memo::bind_memo(QWidget *parent)
    : QLineEdit(parent)
    , Binder(this)
{
    setVisible(false);
    setFocusPolicy(Qt::NoFocus);
    // Text is the one kind takesValue accepts, so the box starts with an empty text and not with
    // no value at all.
    storeValue(QString());
}

// The hooks on the siblings capture this, so they must not stay in force once the box is gone.
bind_memo::~bind_memo() { _сбиндовать_(true); }

core::Value bind_memo::_сформатировать_значение_(const core::Value &v, const QString &format) const
{
    // The test is for a capital T: " ab " becomes "ab", while numbers, dates and text under
    // another format pass unchanged.
    if (v.isText() && format.contains(u'T'))
        return v.toString().trimmed();
    return v;
}

core::Value bind_memo::readProperty(const Row &row) const
{
    // A receiver that is no smart control falls through to a Qt property of the same name.
    if (row.property.compare(u"Value"_s, Qt::CaseInsensitive) == 0) {
        if (SmartControl *c = smartControl(row.receiver))
            return c->value();
    }
    if (!row.receiver)
        return core::Value();
    const QVariant v = row.receiver->property(row.property.toUtf8().constData());
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::QDate:
        return core::Value(v.toDate());
    case QMetaType::Int:
    case QMetaType::Double:
    case QMetaType::LongLong:
        return v.toDouble();
    default:
        return core::Value();
    }
}

void bind_memo::writeProperty(const Row &row, const core::Value &value)
{
    if (row.property.compare(u"Value"_s, Qt::CaseInsensitive) == 0) {
        if (SmartControl *c = smartControl(row.receiver)) {
            c->setValue(value);
            return;
        }
    }
    if (!row.receiver)
        return;
    QVariant v;
    if (value.isText())
        v = value.toString();
    else if (value.isLogical())
        v = value.toBool();
    else if (value.isDate())
        v = value.toDate();
    else if (value.isNumeric())
        v = value.toDouble();
    row.receiver->setProperty(row.property.toUtf8().constData(), v);
}

bool bind_memo::_сбиндовать_(bool unbind)
{
    if (!startBinding(m_rows, m_bound, m_names, unbind))
        return false;
    // A sibling event fired during the binding finds m_stop set and is ignored, so half-built rows
    // never reach the memo.
    StopGuard guard(m_stop);
    const QStringList names = m_names.split(u',');
    const QStringList defaults = списокумолчаний.split(u',');
    const QStringList formats = списокформатов.split(u',');
    int j = 0;
    for (int i = 0; i < names.size(); ++i) {
        QString item = names[i];
        // The part in parentheses names the property stored and the handler hooked.
        QString property = u"Value"_s, handler = u"Valid"_s;
        // The parentheses are cut out of the item: "City(Text.Click)" leaves City with property
        // Text and handler Click, "(.Click)" changes just the handler and "(Text)" just the
        // property. Without a closing parenthesis the rest of the item counts as inside.
        if (const qsizetype open = item.indexOf(u'('); open >= 0) {
            const qsizetype close = item.indexOf(u')', open);
            const QString inner = item.mid(open + 1, close < 0 ? -1 : close - open - 1).trimmed();
            item = item.left(open) + (close < 0 ? QString() : item.mid(close + 1));
            if (inner.startsWith(u'.')) {
                QString h = inner;
                while (h.startsWith(u'.'))
                    h.remove(0, 1);
                handler = h.trimmed();
            } else if (const qsizetype dot = inner.indexOf(u'.'); dot >= 0) {
                property = inner.left(dot).trimmed();
                handler = inner.mid(dot + 1).trimmed();
            } else if (!inner.isEmpty()) {
                property = inner;
            }
        }
        item = item.trimmed();
        // i advances over skipped items too: defaults and formats are matched by position in the
        // name list, not by row number, so they must keep a place for every name.
        if (item.isEmpty())
            continue;
        // Controls are looked up without spaces, while memoName is cut from item and keeps the
        // inner spaces of the line name.
        QString squeezed = item;
        squeezed.remove(u' ');
        QWidget *receiver = nullptr;
        QString memoName;
        // "Box.City" is City inside Box with the line "City"; "City+" is City inside City;
        // "Addr+City" is AddrCity inside Addr with the line "Addr City"; "Addr-City" is City
        // inside Addr with that same line. The dot is tested first, so a later + or - does not
        // separate.
        if (const qsizetype dot = squeezed.indexOf(u'.'); dot >= 0) {
            receiver = binderMember(binderMember(parent(), squeezed.left(dot)),
                squeezed.mid(dot + 1).section(u'.', 0, 0));
            memoName = item.mid(item.indexOf(u'.') + 1).trimmed();
        } else if (squeezed.endsWith(u'+')) {
            QString c = squeezed;
            c.remove(u'+');
            receiver = binderMember(binderMember(parent(), c), c);
            memoName = item;
            while (memoName.endsWith(u'+'))
                memoName.chop(1);
            memoName = memoName.trimmed();
        } else if (const qsizetype plus = squeezed.indexOf(u'+'); plus >= 0) {
            QString both = squeezed;
            both.remove(u'+');
            receiver = binderMember(binderMember(parent(), squeezed.left(plus)), both);
            memoName = QString(item).replace(u'+', u' ');
        } else if (const qsizetype dash = squeezed.indexOf(u'-'); dash >= 0) {
            receiver =
                binderMember(binderMember(parent(), squeezed.left(dash)), squeezed.mid(dash + 1));
            memoName = QString(item).replace(u'-', u' ');
        } else {
            receiver = binderMember(parent(), squeezed);
            memoName = item;
        }
        if (memoName.trimmed().isEmpty() || !receiver)
            continue;
        Role role;
        if (!roleByName(handler, &role))
            continue;
        SmartControl *smart = smartControl(receiver);
        const bool hasProperty = property.compare(u"Value"_s, Qt::CaseInsensitive) == 0
            ? smart != nullptr
            : receiver->property(property.toUtf8().constData()).isValid();
        // A smart control is needed even for a plain Qt property, because the change hook is set
        // through it.
        if (!hasProperty || !smart)
            continue;
        ++j;
        // j counts items that passed the checks above, so skipped names do not use up the limit;
        // the 13th and later ones are reported and left unbound.
        if (j > kMaxReceivers) {
            core::fail(u"Достигнут предел количества BIND-приемников "_s + QString::number(j));
            continue;
        }
        Row row;
        row.receiver = receiver;
        row.memoName = memoName;
        row.property = property;
        row.handler = role;
        const core::Value current = readProperty(row);
        const QString entry = defaults.value(i).trimmed();
        // An empty entry means the blank of the type the receiver holds now, "*" its value at the
        // moment of binding, anything else a literal to be typed.
        if (entry.isEmpty())
            row.defaultValue = core::EMPTYVAL(current);
        else if (entry == u"*"_s)
            row.defaultValue = current;
        else
            row.defaultValue = core::VALTOTIP(core::Value(entry));
        row.format = formats.value(i).trimmed();
        if (row.format.isEmpty())
            row.format = формат_по_умолчанию;
        // The hook keeps a 1-based number and not a pointer, since m_rows moves its elements as it
        // grows. Rows must keep their order while hooks are live.
        const int number = int(m_rows.size()) + 1;
        row.hook = smart->hookAfter(role, [this, number] { _бинд_(number); });
        m_rows.push_back(row);
    }
    return true;
}

void bind_memo::spread()
{
    const QString memo = value().toString();
    for (const Row &row : m_rows) {
        core::Value v = core::vSetGetStringValue({memo, row.memoName});
        // The counterpart of _бинд_, which drops lines equal to the default: a line that is absent
        // means the default.
        if (v.isNull()) {
            writeProperty(row, _сформатировать_значение_(row.defaultValue, row.format));
            continue;
        }
        const core::Value current = readProperty(row);
        // The line may hold another type than the sibling, such as text for a numeric control; v
        // is then converted to the sibling's letter, here N. A null current value names no type,
        // so v goes in as it is.
        if (!current.isNull() && typeLetterOf(current) != typeLetterOf(v))
            v = core::VALTOTIP(v, core::Value(typeLetterOf(current)));
        writeProperty(row, _сформатировать_значение_(v, row.format));
    }
}

void bind_memo::_бинд_(int receiver)
{
    if (m_stop)
        return;
    if (receiver < 1 || receiver > int(m_rows.size())) {
        core::fail(u"Ошибка вызова"_s);
        return;
    }
    const Row &row = m_rows[std::size_t(receiver - 1)];
    const core::Value v = _сформатировать_значение_(readProperty(row), row.format);
    // A value the settings text cannot hold is refused: the memo stays as it was.
    if (!core::settingsValueFits(v)) {
        core::fail(core::settingsAmpersandError());
        return;
    }
    {
        // setValue below can make siblings change; with the guard held, their hooks do not come
        // back here.
        StopGuard guard(m_stop);
        const core::Value d = row.defaultValue;
        bool same = false;
        // A null default equals nothing, so its line is always written. Otherwise two empty values
        // match, texts match after trimming ("ab " and "ab"), and numbers match by amount across
        // Number and Currency.
        if (!d.isNull()) {
            if (d.isEmpty() && v.isEmpty())
                same = true;
            else if (d.isText() && v.isText())
                same = d.toString().trimmed() == v.toString().trimmed();
            else
                same = d == v || (d.isNumeric() && v.isNumeric() && d.toDouble() == v.toDouble());
        }
        const QString memo = value().toString();
        const core::Value text = same ? core::vSetGetStringValue({memo, row.memoName, 0, 0, 1})
                                      : core::vSetGetStringValue({memo, row.memoName, 1, v, 1});
        setValue(text.toString());
    }
    // Runs after the guard's block has ended, when the memo already holds the new text.
    if (InteractiveChange_this)
        InteractiveChange_this();
}

} // namespace controls
