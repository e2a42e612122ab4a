/*
 * Keeps the selected row and a typed value in step. showValue() finds the row of a value through
 * rowOf(), and a row picked by the user goes back through rowValue() into setValueByUser(). While
 * m_showing is above zero, the activated signal is ignored, so showing a value is not taken for a
 * choice.
 */
#include "controls/comboboxspace.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>

namespace controls {

comboboxspace::comboboxspace(QWidget *parent)
    : QComboBox(parent)
    , SmartControl(this)
{
    setEditable(false);
    storeValue(0);
    connect(this, &QComboBox::activated, this, [this](int i) {
        if (m_showing == 0)
            setValueByUser(rowValue(i));
    });
}

// Row data counts only when it is a core::Value; otherwise the number starts from 1, so row 0
// without data gives 1.
core::Value comboboxspace::rowValue(int i) const
{
    if (i < 0)
        return 0;
    const QVariant d = itemData(i);
    if (d.canConvert<core::Value>() && d.userType() == qMetaTypeId<core::Value>())
        return d.value<core::Value>();
    return double(i + 1);
}

int comboboxspace::rowOf(const core::Value &v) const
{
    for (int i = 0; i < count(); ++i) {
        const core::Value r = rowValue(i);
        // Two numbers are compared as doubles, whatever numeric type each holds.
        if (r.isNumeric() && v.isNumeric() ? r.toDouble() == v.toDouble() : r == v)
            return i;
    }
    return -1;
}

void comboboxspace::showValue(const core::Value &v)
{
    ++m_showing;
    setCurrentIndex(v.isNull() ? -1 : rowOf(v));
    if (v.isNull() && isNullable())
        setPlaceholderText(m_nullDisplay);
    --m_showing;
}

void comboboxspace::keyPressEvent(QKeyEvent *event)
{
    const bool ctrlAlt = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    const bool key = event->key() == Qt::Key_Space || event->key() == Qt::Key_Delete;
    const core::Value v = value();
    if (запрет_space || !key || ctrlAlt || v.isEmpty()) {
        QComboBox::keyPressEvent(event);
        return;
    }
    event->accept();
    // Del on a nullable list gives null; otherwise a number becomes 0 and a text empty. Another
    // type stays as it is, and only the Tab follows.
    core::Value cleared = v;
    if (event->key() == Qt::Key_Delete && isNullable())
        cleared = core::Value();
    else if (v.isNumeric())
        cleared = 0;
    else if (v.isText())
        cleared = QString();
    const bool changed = !(cleared == v) || (cleared.isNull() && v.isNull());
    if (changed) {
        storeValue(cleared);
        setValueByUser(cleared);
        runValidation();
    }
    // Posted rather than sent, so the focus moves after this handler has returned.
    QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
}

void comboboxspace::wheelEvent(QWheelEvent *event)
{
    if (!isVisible() || !isEnabled()) {
        event->accept();
        return;
    }
    const int dy = event->angleDelta().y();
    if (window()->focusWidget() != this)
        setFocus(Qt::MouseFocusReason);
    QComboBox::wheelEvent(event);
    if (dy != 0)
        beep(dy > 0 ? 0.9 : 0.2);
}

} // namespace controls
