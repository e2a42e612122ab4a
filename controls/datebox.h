#pragma once

#include "controls/controlcore.h"

#include <QDate>
#include <QLineEdit>

namespace controls {

// stextboxd: the text box for one date, with the wheel over the day, month
// or year, Space and backquote, the calendar, and questions for dates that
// look mistyped.
class stextboxd : public QLineEdit, public SmartControl
{
    Q_OBJECT
    Q_PROPERTY(QDate date READ date WRITE setDate)
    Q_PROPERTY(QString inpdata_caption READ inpdataCaption WRITE setInpdataCaption)
public:
    explicit stextboxd(QWidget *parent = nullptr);

    // The date (null QDate for the empty date and for NULL).
    QDate date() const { return value().toDate(); }
    void setDate(const QDate &d) { setValue(core::Value(core::Date {d})); }

    QString inpdataCaption() const { return m_caption; }
    void setInpdataCaption(const QString &c) { m_caption = c; }

    // The text shown for NULL; a box with one is nullable.
    void setNullDisplay(const QString &text);
    bool isNullable() const { return !m_nullDisplay.isEmpty(); }

    // One wheel step at x pixels from the box's left edge (+1 or -1).
    void wheelStep(int step, int x);
    // Opens the calendar and takes its date (the double click).
    Q_INVOKABLE void openCalendar();

    // The zone under x: 0 day, 1 month, 2 year.
    int zoneAt(int x) const;

signals:
    void userChanged();

protected:
    void showValue(const core::Value &value) override;
    void ownUserChange() override { emit userChanged(); }
    bool ownValidation() override;

    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void textWasEdited(const QString &text);
    bool isLocked() const { return !isEnabled() || isReadOnly(); }

    QString m_caption;
    QString m_nullDisplay;
    bool m_showing = false;
};

// The new value of a wheel step (null stays null as an empty core::Value).
core::Value dateWheelStep(const core::Value &v, int zone, int step, bool nullable);

} // namespace controls
