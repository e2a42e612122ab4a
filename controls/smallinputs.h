#pragma once

#include "controls/controlcore.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>

namespace controls {

// sspinner: zero shown blank; the wheel steps it without the focus; Space
// gives NULL in a nullable spinner; a click selects its text.
class sspinner : public QSpinBox, public SmartControl
{
    Q_OBJECT
public:
    explicit sspinner(QWidget *parent = nullptr);

    // The typed value; QSpinBox's own value stays reachable through the base.
    using SmartControl::setValue;
    using SmartControl::value;

    void setNullDisplay(const QString &text);
    bool isNullable() const { return !m_nullDisplay.isEmpty(); }
    // One wheel step (+1 or -1) as a turn over the spinner.
    void wheelStep(int step);

signals:
    void userChanged();

protected:
    void showValue(const core::Value &value) override;
    void ownUserChange() override { emit userChanged(); }
    QString textFromValue(int value) const override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    void toolkitChanged(int v);
    QString m_nullDisplay;
    int m_showing = 0;
    int m_userInput = 0;
};

// stextbox: a number box; zero shown blank except while edited, the whole
// text selected on entry, a click on an empty value selects from the start.
class stextbox : public QLineEdit, public SmartControl
{
    Q_OBJECT
public:
    explicit stextbox(QWidget *parent = nullptr);
    // Decimals a number shows (-1: as many as it has).
    void setDecimals(int n)
    {
        m_decimals = n;
        showValue(value());
    }

protected:
    void showValue(const core::Value &value) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void textWasEdited(const QString &text);
    QString shownText(bool editing) const;
    bool m_showing = false;
    bool m_typing = false;
    int m_decimals = -1;
};

// stextboxprog: a read-only picker box whose value only code changes; Enter,
// Space and the right click run its click handler.
class stextboxprog : public QLineEdit, public SmartControl
{
    Q_OBJECT
public:
    explicit stextboxprog(QWidget *parent = nullptr);

    bool enabledИзменение() const { return m_enabledChange; }
    void setEnabledИзменение(bool on);
    bool enabledИзменениеModa() const { return m_moda; }
    void setEnabledИзменениеModa(bool on) { m_moda = on; }
    // The colour it shows while disabled.
    QColor disabledColour() const;

protected:
    void showValue(const core::Value &value) override { setText(value.toString()); }
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void apply();
    bool m_enabledChange = true;
    bool m_moda = false;
};

// listboxspace: a list box that reports changes of its multiple selection
// and clears a single selection by Space unless запрет_space.
class listboxspace : public QListWidget, public SmartControl
{
    Q_OBJECT
public:
    explicit listboxspace(QWidget *parent = nullptr);

    bool запрет_space = true;
    // True when the selection is as in the snapshot (always in single selection).
    bool selectionUnchanged() const;
    void takeSnapshot();
    // The focus method: snapshot, then the focus.
    void giveFocus();

protected:
    void showValue(const core::Value &value) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool isMulti() const
    {
        return selectionMode() == QAbstractItemView::MultiSelection
            || selectionMode() == QAbstractItemView::ExtendedSelection;
    }
    QList<int> selectedPositions() const;
    std::optional<QList<int>> m_snapshot;
};

} // namespace controls
