/*
 * Edits a date as ten characters, dd.MM.yyyy, by typing, wheel, keys or calendar. The value has
 * three states: a date, the empty date shown as bare dots, and null shown as the null display
 * text. Typing, wheel and calendar end in setValueByUser(), while clearing with Space goes through
 * changeQuietly(). The wheel works on the part under the pointer: zoneAt() picks day, month or
 * year, and dateWheelStep() computes the new value.
 */
#include "controls/datebox.h"

#include "core/clock.h"
#include "services/inpdata.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace controls {

namespace {

const QDate kStartDate(1980, 1, 1);

QString dateText(const QDate &d)
{
    // The blank has the same ten places as a date, with dots at 2 and 5, so zones and selections
    // fit both.
    return d.isValid() ? d.toString(u"dd.MM.yyyy"_s) : u"  .  .    "_s;
}

bool isMonthEnd(const QDate &d) { return d.day() == d.daysInMonth(); }

QDate monthStep(const QDate &v, int months)
{
    const QDate x = v.addMonths(months);
    // A month's last day stays a last day: 28.02.2023 plus one month gives 31.03.2023, where
    // addMonths() alone gives 28.03.2023.
    if (isMonthEnd(v))
        return QDate(x.year(), x.month(), x.daysInMonth());
    return x;
}

} // namespace

core::Value dateWheelStep(const core::Value &v, int zone, int step, bool nullable)
{
    // Null lies below the start date: a step up enters at 01.01.1980, a step down stays null.
    if (v.isNull())
        return step > 0 ? core::Value(kStartDate) : core::Value();
    const QDate d = v.toDate();
    if (nullable && step < 0) {
        if (!d.isValid())
            return core::Value(); // the empty date counts as earlier than every date
        // The step is tried first, and falling below the start date gives null: 15.01.1980 one
        // month back would be 15.12.1979. A list of dates that cannot be null has no such floor.
        const QDate earlier = zone == 0 ? d.addDays(-1) : d.addMonths(zone == 1 ? -1 : -12);
        if (earlier < kStartDate)
            return core::Value();
    }
    if (!d.isValid())
        return v;
    switch (zone) {
    case 0:
        return core::Value(d.addDays(step));
    case 1:
        return core::Value(monthStep(d, step));
    default:
        return core::Value(monthStep(d, 12 * step));
    }
}

stextboxd::stextboxd(QWidget *parent)
    : QLineEdit(parent)
    , SmartControl(this)
{
    setMaxLength(10);
    storeValue(core::Value::emptyDate());
    // textEdited comes from the user's typing only, not from setText().
    connect(this, &QLineEdit::textEdited, this, &stextboxd::textWasEdited);
}

void stextboxd::setNullDisplay(const QString &text)
{
    m_nullDisplay = text;
    showValue(value());
}

void stextboxd::showValue(const core::Value &v)
{
    m_showing = true;
    setText(v.isNull() ? m_nullDisplay : dateText(v.toDate()));
    m_showing = false;
}

void stextboxd::textWasEdited(const QString &text)
{
    if (m_showing)
        return;
    QString digits = text;
    digits.remove(u'.').remove(u' ');
    core::Value typed;
    if (digits.isEmpty()) {
        typed = core::Value::emptyDate();
    } else {
        const QDate d = QDate::fromString(text.trimmed(), u"dd.MM.yyyy"_s);
        // The half-typed text stays in the box while the value keeps its last whole date.
        if (!d.isValid())
            return; // not a whole date yet
        typed = core::Value(d);
    }
    if (typed == value())
        return;
    // setValueByUser() rewrites the text through showValue(), which sends the cursor to the end,
    // so its place is saved and put back.
    const int cursor = cursorPosition();
    setValueByUser(typed);
    setCursorPosition(qMin(cursor, int(this->text().size())));
}

int stextboxd::zoneAt(int x) const
{
    if (value().isNull())
        return 2;
    QFont f = font();
    const QFontMetrics fm(f);
    const QString t = displayText();
    const int w = fm.horizontalAdvance(t);
    const int w3 = fm.horizontalAdvance(t.left(3));
    const int w6 = fm.horizontalAdvance(t.left(6));
    int start = 0;
    // Text wider than the box is measured from its left edge, with start left at 0.
    if (w <= width()) {
        const Qt::Alignment a = alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter)
            start = (width() - w) / 2;
        else if (a & Qt::AlignRight)
            start = width() - w;
        else
            start = contentsRect().left() + textMargins().left() + 2; // the box's inner margin
    }
    // The first three characters, "dd.", belong to the day and the next three, "MM.", to the
    // month; the rest is the year.
    if (x < start + w3)
        return 0;
    if (x < start + w6)
        return 1;
    return 2;
}

void stextboxd::wheelStep(int step, int x)
{
    if (!isVisible() || !isEnabled())
        return;
    const int zone = zoneAt(x);
    const core::Value v = value();
    const core::Value n = dateWheelStep(v, zone, step, isNullable());
    // Nulls are compared apart from the values, so null to null is no change and makes neither
    // sound nor user change.
    const bool changed = v.isNull() != n.isNull() || (!v.isNull() && !(v == n));
    if (!changed)
        return;
    beep(step > 0 ? 0.9 : (n.isNull() ? 0.1 : 0.2));
    setValueByUser(n);
    static const int starts[] = {0, 3, 6};
    static const int lengths[] = {2, 2, 4};
    // Selected after the value is set, because showing the new text drops any selection.
    setSelection(starts[zone], lengths[zone]);
}

void stextboxd::wheelEvent(QWheelEvent *event)
{
    event->accept();
    const int dy = event->angleDelta().y();
    if (dy == 0)
        return;
    wheelStep(dy > 0 ? 1 : -1, int(event->position().x()));
}

bool stextboxd::ownValidation()
{
    // A null or empty date passes without a question.
    const core::Value v = value();
    if (v.isNull() || v.toDate().isNull())
        return true;
    const QDate d = v.toDate();
    const QString shown = d.toString(u"dd.MM.yyyy"_s);
    if (d < QDate(1900, 1, 1))
        return askOkCancel(3, u"Вы уверены, что дата "_s + shown + u" настолько древняя"_s);
    // With today in 2025, a date in 2027 passes and one in 2028 asks.
    if (d.year() > core::today().year() + 2)
        return askOkCancel(
            3, u"Вы уверены, что дата "_s + shown + u" так далеко находится в будущем"_s);
    return true;
}

void stextboxd::keyPressEvent(QKeyEvent *event)
{
    if (isLocked()) {
        event->accept();
        return;
    }
    const bool plain =
        (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
    const QString t = event->text();
    const QChar ch = t.size() == 1 ? t.at(0) : QChar();
    // Space on a filled date clears it, and a second Space, now on the empty date, opens the
    // calendar. The backquote opens it in both cases. On null both keys go to the line edit.
    if (plain && !value().isNull() && (ch == u' ' || ch == u'`')) {
        event->accept();
        if (ch == u' ' && !date().isNull()) {
            // Cleared without the user-change handler; validation when left.
            changeQuietly(core::Value::emptyDate());
            return;
        }
        openCalendar();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void stextboxd::openCalendar()
{
    if (isLocked() || value().isNull())
        return;
    const QString caption = m_caption.isEmpty() ? u"Дата"_s : m_caption;
    // The form may be closed while the calendar is open; the pointer then turns null and nothing
    // more is touched.
    QPointer<stextboxd> self(this);
    const core::Value result =
        services::inpdata({core::Value(window()), core::Value(this), value(), caption});
    if (!self)
        return;
    setFocus(Qt::OtherFocusReason);
    if (result.isNull() || result == value())
        return;
    setValueByUser(result);
    // Validated at once, without waiting for the control to be left.
    runValidation();
}

void stextboxd::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    openCalendar();
}

void stextboxd::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        openCalendar();
        return;
    }
    QLineEdit::mousePressEvent(event);
    // A click on an empty date selects all ten places, so that typing replaces the dots.
    if (event->button() == Qt::LeftButton && !value().isNull() && date().isNull())
        setSelection(0, 10);
}

void stextboxd::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept(); // the right click opens the calendar instead
}

} // namespace controls
