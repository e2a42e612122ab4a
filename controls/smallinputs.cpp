/*
 * Joins four Qt widgets, a spinner, a number box, a picker box and a list box, to the typed value
 * each keeps through SmartControl. showValue() puts a value into the widget; user input goes back
 * through setValueByUser() or runUserChange(). Writing to a widget can raise its own change
 * signals, so the spinner and the number box raise guard members around such writes, and their
 * slots return early meanwhile. The list box instead compares its multiple selection with a
 * snapshot to tell whether leaving it counts as a change.
 */
#include "controls/smallinputs.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace controls {

namespace {
// Tests Shift, Ctrl and Alt only, so a key from the numeric keypad still counts as plain.
bool noModifiers(const QKeyEvent *e)
{
    return (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
}
} // namespace

// sspinner

sspinner::sspinner(QWidget *parent)
    : QSpinBox(parent)
    , SmartControl(this)
{
    storeValue(0);
    connect(this, &QSpinBox::valueChanged, this, &sspinner::toolkitChanged);
}

bool sspinner::event(QEvent *e)
{
    // A change of the toolkit's value during input is the user's; otherwise code wrote it.
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    // Holding an arrow button down repeats the step by timer, so those steps are the user's too.
    case QEvent::Timer:
    case QEvent::FocusOut: {
        // A counter, not a flag: an event handled inside another must not end the outer one's
        // mark. The handlers below run inside QSpinBox::event(), so they are covered as well.
        ++m_userInput;
        const bool r = QSpinBox::event(e);
        --m_userInput;
        return r;
    }
    default:
        return QSpinBox::event(e);
    }
}

void sspinner::toolkitChanged(int v)
{
    // The number came from showValue() or a focus repaint; storing it would, for instance, turn a
    // null shown as the minimum into a real minimum.
    if (m_showing > 0)
        return;
    if (m_userInput > 0)
        setValueByUser(double(v));
    else
        setValue(double(v));
}

void sspinner::setNullDisplay(const QString &text)
{
    m_nullDisplay = text;
    showValue(SmartControl::value());
}

// QSpinBox has no null, so a null puts the minimum in the base and only the text tells them apart.
void sspinner::showValue(const core::Value &v)
{
    ++m_showing;
    const int n = v.isNull() ? minimum() : int(v.toInt());
    if (QSpinBox::value() != n)
        QSpinBox::setValue(n);
    // Needed even when the number stayed the same: going from null to the minimum changes the text
    // but not the base value.
    lineEdit()->setText(textFromValue(n));
    --m_showing;
}

// Null is tested on the typed value, since v is then just the minimum. A zero is blank only
// without the focus, so the text must be rewritten whenever the focus moves.
QString sspinner::textFromValue(int v) const
{
    if (SmartControl::value().isNull())
        return m_nullDisplay;
    if (v == 0 && !hasFocus())
        return QString();
    return QSpinBox::textFromValue(v);
}

void sspinner::focusInEvent(QFocusEvent *event)
{
    QSpinBox::focusInEvent(event);
    // Changing the editor's text can make the spin box interpret it and emit valueChanged; the
    // guard keeps that out of the typed value.
    ++m_showing;
    lineEdit()->setText(textFromValue(QSpinBox::value()));
    --m_showing;
}

void sspinner::focusOutEvent(QFocusEvent *event)
{
    QSpinBox::focusOutEvent(event);
    ++m_showing;
    lineEdit()->setText(textFromValue(QSpinBox::value()));
    --m_showing;
}

// Steps the typed value, with null as an extra position below the minimum. With minimum 0, step 1
// and a null display set, a step down from 0 gives null, and a step up from null gives 0.
void sspinner::wheelStep(int n)
{
    if (!isVisible() || !isEnabled())
        return;
    const core::Value v = SmartControl::value();
    const double d = singleStep(), a = minimum(), b = maximum();
    core::Value x;
    if (v.isNull())
        x = n > 0 ? core::Value(a) : core::Value();
    else if (isNullable() && n < 0 && v.toDouble() - d < a)
        x = core::Value();
    else
        x = v.toDouble() + n * d;
    // Null cannot be compared as a number, so a change to or from it is decided by nullness alone.
    // Otherwise a step outside the range is dropped, not clamped: at 9 with step 2 and maximum 10,
    // 11 is refused and 9 stays.
    bool changed;
    if (v.isNull() || x.isNull())
        changed = v.isNull() != x.isNull();
    else
        changed = x.toDouble() != v.toDouble() && x.toDouble() >= a && x.toDouble() <= b;
    if (!changed)
        return;
    beep(n > 0 ? 0.9 : (x.isNull() ? 0.1 : 0.2));
    // The guard stops toolkitChanged() from answering the base's signal with a second write; the
    // change is passed on as the user's once it is down.
    ++m_showing;
    storeValue(x);
    --m_showing;
    setValueByUser(x);
}

void sspinner::wheelEvent(QWheelEvent *event)
{
    // Accepted before any test, so that a disabled spinner or one at its limit does not let the
    // wheel scroll the parent.
    event->accept();
    if (!isVisible() || !isEnabled())
        return;
    const int dy = event->angleDelta().y();
    if (dy == 0)
        return;
    // Only the direction counts: an angle of 240 makes one step here, like 120.
    const int n = dy > 0 ? 1 : -1;
    if (window()->focusWidget() == this && hasFocus()) {
        beep(n > 0 ? 0.9 : 0.2);
        QSpinBox::wheelEvent(event); // the toolkit steps a focused spinner
        return;
    }
    wheelStep(n);
}

void sspinner::keyPressEvent(QKeyEvent *event)
{
    if (isNullable() && event->key() == Qt::Key_Space && noModifiers(event)) {
        event->accept();
        ++m_showing;
        storeValue(core::Value());
        --m_showing;
        setValueByUser(core::Value());
        return;
    }
    QSpinBox::keyPressEvent(event);
}

void sspinner::mousePressEvent(QMouseEvent *event)
{
    // The base goes first because a press on an arrow steps the value, and the selection has to
    // cover the new text.
    QSpinBox::mousePressEvent(event);
    lineEdit()->setSelection(0, 11);
}

// stextbox

stextbox::stextbox(QWidget *parent)
    : QLineEdit(parent)
    , SmartControl(this)
{
    storeValue(0);
    connect(this, &QLineEdit::textEdited, this, &stextbox::textWasEdited);
}

// Text for the current value. With two decimals 3.14159 reads "3.14" at rest and "3.14159" while
// edited; the 15 digits hide binary noise, so 0.1 + 0.2 reads "0.3".
QString stextbox::shownText(bool editing) const
{
    const core::Value v = value();
    if (v.isNumeric()) {
        if (v.toDouble() == 0 && !editing)
            return QString();
        // While typed into, the number stays as the user writes it.
        if (m_decimals >= 0 && !editing)
            return QString::number(v.toDouble(), 'f', m_decimals);
        return QString::number(v.toDouble(), 'g', 15);
    }
    return v.toString();
}

void stextbox::showValue(const core::Value &)
{
    if (m_typing)
        return; // the box keeps the text as typed
    m_showing = true;
    setText(shownText(hasFocus()));
    m_showing = false;
}

// Takes a comma or a dot as the decimal sign, so "1,5" gives 1.5, and an empty box gives 0. Text
// that is no number yet, such as a lone "-", leaves the stored value as it was.
void stextbox::textWasEdited(const QString &text)
{
    if (m_showing)
        return;
    bool ok = false;
    const double n = QString(text).replace(u',', u'.').trimmed().toDouble(&ok);
    const core::Value typed = text.trimmed().isEmpty() ? core::Value(0) : core::Value(n);
    if (!ok && !text.trimmed().isEmpty())
        return;
    // Retyping the same number in another form, "1.50" for "1.5", is no change.
    if (!(typed == value())) {
        m_showing = true;
        // Without this, showValue() would rewrite the box under the cursor and "1." would lose its
        // dot.
        m_typing = true;
        SmartControl::setValueByUser(typed);
        m_typing = false;
        m_showing = false;
    }
}

void stextbox::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    m_showing = true;
    setText(shownText(true));
    m_showing = false;
    // Delayed to the next pass of the event loop, because the mouse press that gave the focus
    // would otherwise clear the selection.
    QTimer::singleShot(0, this, [this] { selectAll(); });
}

void stextbox::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    m_showing = true;
    // Writes the stored value back, which also replaces leftover text that never parsed.
    setText(shownText(false));
    m_showing = false;
}

void stextbox::mousePressEvent(QMouseEvent *event)
{
    QLineEdit::mousePressEvent(event);
    if (value().isEmpty())
        setSelection(0, 250);
}

// stextboxprog

stextboxprog::stextboxprog(QWidget *parent)
    : QLineEdit(parent)
    , SmartControl(this)
{
    setReadOnly(true);
    setCursor(Qt::PointingHandCursor);
    storeValue(QString());
    apply();
}

void stextboxprog::setEnabledИзменение(bool on)
{
    m_enabledChange = on;
    apply();
}

// Matches the enabled state and the disabled background to m_enabledChange. With m_moda set the
// enabled state is left alone and only the colours change. Setting m_moda does not call this, so
// it counts from the next call on.
void stextboxprog::apply()
{
    QPalette p = palette();
    if (m_enabledChange) {
        // A box disabled by other means keeps the look of an enabled one.
        p.setColor(QPalette::Disabled, QPalette::Base, p.color(QPalette::Active, QPalette::Base));
        if (!m_moda)
            setEnabled(true);
    } else {
        if (!m_moda)
            setEnabled(false);
        // Otherwise the box blends into its parent's background, or turns grey when it has no
        // parent.
        const QColor back = parentWidget() ? parentWidget()->palette().color(QPalette::Window)
                                           : QColor(128, 128, 128);
        p.setColor(QPalette::Disabled, QPalette::Base, back);
    }
    setPalette(p);
}

QColor stextboxprog::disabledColour() const
{
    return palette().color(QPalette::Disabled, QPalette::Base);
}

void stextboxprog::keyPressEvent(QKeyEvent *event)
{
    const bool plain = noModifiers(event);
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
            || event->key() == Qt::Key_Space)
        && plain) {
        event->accept();
        runRole(Role::Click);
        return;
    }
    const QString t = event->text();
    // True with Shift or with no modifier at all; Ctrl and Alt combinations go on to the base,
    // which keeps copying possible.
    const bool shiftOnly = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
    if (shiftOnly && t.size() == 1 && t.at(0).unicode() >= 1 && t.at(0).unicode() <= 255
        && t.at(0).isLetterOrNumber()) {
        event->accept();
        return;
    }
    // Russian letters are outside 1..255 in Unicode; the box swallows them too.
    if (shiftOnly && t.size() == 1 && t.at(0).isLetterOrNumber()) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void stextboxprog::mousePressEvent(QMouseEvent *event)
{
    // Returns before the base handler, so a right click neither moves the cursor nor touches the
    // selection.
    if (event->button() == Qt::RightButton) {
        event->accept();
        runRole(Role::Click);
        return;
    }
    QLineEdit::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        runRole(Role::Click);
}

// Accepting without the base call keeps the line edit's own menu from opening over the click
// handler's work.
void stextboxprog::contextMenuEvent(QContextMenuEvent *event) { event->accept(); }

// listboxspace

listboxspace::listboxspace(QWidget *parent)
    : QListWidget(parent)
    , SmartControl(this)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    storeValue(0);
}

// The value is a 1-based position: 3 selects row 2, while 0 or a value that is no number gives row
// -1, no current item. A multiple selection is not driven by the value.
void listboxspace::showValue(const core::Value &v)
{
    if (isMulti())
        return;
    const int n = v.isNumeric() ? int(v.toInt()) : 0;
    setCurrentRow(n - 1);
}

// Scanning by row gives ascending positions, so equal selections compare equal whatever order they
// were made in.
QList<int> listboxspace::selectedPositions() const
{
    QList<int> out;
    for (int i = 0; i < count(); ++i)
        if (item(i)->isSelected())
            out << i + 1;
    return out;
}

bool listboxspace::selectionUnchanged() const
{
    if (!isMulti())
        return true;
    // Before the first snapshot a multiple selection counts as changed.
    return m_snapshot && *m_snapshot == selectedPositions();
}

void listboxspace::takeSnapshot()
{
    if (isMulti())
        m_snapshot = selectedPositions();
}

void listboxspace::giveFocus()
{
    takeSnapshot();
    setFocus();
}

void listboxspace::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && isMulti()) {
        // The base toggles the item first; the snapshot then holds the new selection, so
        // focusOutEvent() does not report it again.
        QListWidget::keyPressEvent(event);
        takeSnapshot();
        runUserChange();
        return;
    }
    if (event->key() == Qt::Key_Space && !isMulti() && !запрет_space) {
        event->accept();
        const core::Value v = value();
        // Clearing keeps the kind of value: text becomes empty text, anything else 0.
        storeValue(v.isText() ? core::Value(QString()) : core::Value(0));
        runUserChange();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void listboxspace::mousePressEvent(QMouseEvent *event)
{
    takeSnapshot();
    QListWidget::mousePressEvent(event);
    if (isMulti()) {
        takeSnapshot();
        runUserChange();
    } else if (QListWidgetItem *it = currentItem()) {
        // No comparison with the old value, so clicking the current item again also runs the user
        // change.
        storeValue(double(row(it) + 1));
        runUserChange();
    }
}

void listboxspace::focusOutEvent(QFocusEvent *event)
{
    QListWidget::focusOutEvent(event);
    if (!selectionUnchanged()) {
        // Taken before the handlers run, so a further loss of focus during them finds nothing new
        // to report.
        takeSnapshot();
        runUserChange();
    }
}

} // namespace controls
