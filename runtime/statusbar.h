#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QLineEdit>
#include <QToolBar>

#include <functional>

class QHBoxLayout;

namespace runtime {

// A read-only text box whose width follows its text: (text width in average
// character widths + 2) average character widths of its font.
class AutoTextBox : public QLineEdit
{
    Q_OBJECT
public:
    explicit AutoTextBox(QWidget *parent = nullptr);

    QString value() const { return text(); }
    void setValue(const QString &value);
    // The width the box takes for its text and font.
    int autoWidth() const;

    // Routines that take over its events: each gets the value and gives the
    // new value; the focus test gives whether the box may take the focus.
    using ValueRoutine = std::function<QString(const QString &value)>;
    ValueRoutine ProgClick, ProgDblClick, ProgRightClick, ProgValid;
    std::function<bool(const QString &value)> ProgWhen;

protected:
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void applyRoutine(const ValueRoutine &routine);
    void updateWidth();
};

// The status line: a tool bar at the bottom of the main window divided into
// numbered areas. Init is the dispatcher of every status-line operation.
class StatusToolBar : public QToolBar
{
    Q_OBJECT
public:
    explicit StatusToolBar(QWidget *parent = nullptr);

    core::Value Init(const core::Args &args);

    // The areas in their present order, and an area's number.
    QList<QWidget *> areas() const;
    static int areaNumber(const QWidget *area);

private:
    QWidget *addArea(const QString &className, int number);
    void restoreOrder(int highest);

    QWidget *m_box;
    QHBoxLayout *m_layout;
    int m_serial = 0;
};

// Area classes by name ("AutoTextBox" is built in).
using AreaFactory = std::function<QWidget *(QWidget *parent)>;
void registerAreaClass(const QString &name, AreaFactory factory);

// The front end: creates the status line on first use and keeps it in the
// object store under "MainToolBar"; with arguments, Init's result; without,
// null.
core::Value MainToolBar(const core::Args &args = {});
// The status line, or null while none exists.
StatusToolBar *statusLine();

} // namespace runtime
