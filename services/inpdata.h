#pragma once

#include "core/args.h"
#include "core/value.h"
#include "services/focusleave.h"
#include "services/holidays.h"

#include <QDateTime>
#include <QDialog>

#include <functional>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace services {

// The year boxes, month list and date boxes of the calendar and the period
// dialog are smart controls, which live in a library above this one; that
// library installs its makers here. Without them plain toolkit widgets serve.
// A date box made here has the property "date" (QDate), the signal
// userChanged() and the invokable openCalendar().
struct SmartParts {
    std::function<QSpinBox *(QWidget *parent)> spinner;
    std::function<QComboBox *(QWidget *parent)> list;
    std::function<QLineEdit *(QWidget *parent)> dateBox;
};
void setSmartParts(SmartParts parts);
const SmartParts &smartParts();

// The calendar form inpdata (form object "Календарь"): a month sheet of 42 day toggles under a year
// box and a month list, with holidays marked and a date typed on the keyboard.
class CalendarForm : public QDialog
{
    Q_OBJECT
public:
    // Arguments as inpdata receives them; a wrong one raises "Неверный параметр n"
    // and is passed over.
    explicit CalendarForm(const core::Args &args, QWidget *parent = nullptr);
    ~CalendarForm() override;

    static constexpr double ТаймаутНабораДаты = 1.0;

    // The picked date: a date, the empty date, or null after cancel.
    core::Value дата() const { return m_дата; }

    // нажата: the toggles.
    int toggleCount() const { return 42; }
    void showToggles(bool shown); // every toggle released, captions emptied
    QAbstractButton *pressedToggle() const; // the first visible pressed toggle
    QAbstractButton *toggle(int n) const; // toggle n (1..42), or null
    void layoutMonth(int first, int count, int month, int year);
    int clickToggle(const QString &name, bool value);
    // расставить: re-layout (day < 0) or press a day.
    QAbstractButton *расставить(int day = -1);
    // The typed entry: a key (code, shift state) or, with no key, a re-parse.
    void KeyPress(int code, Qt::KeyboardModifiers mods, bool *swallow = nullptr);
    void KeyPress();

    QSpinBox *yearBox() const { return m_год; }
    QComboBox *monthList() const { return m_месяц; }
    QString keyPressString() const { return m_keyString; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    void takeArguments(const core::Args &args);
    void place(const core::Value &y, const core::Value &x);
    void setYear(int y);
    void setMonth(int m);
    int year() const;
    int month() const;
    void yearValidation();
    void today();
    void parseTyped();
    QList<QAbstractButton *> toggles() const;

    core::Value m_дата;
    QDateTime m_месяц_datetime;
    QString m_keyString;
    double m_keyTime = 0;
    Holidays m_праздник;

    QSpinBox *m_год = nullptr;
    QComboBox *m_месяц = nullptr;
    QLabel *m_keyLabel = nullptr;
    QLabel *m_weekdays[7] = {};
    int m_codeWrites = 0;
    FocusLeave m_yearLeft;
};

// Runs the calendar modally: (date, caption text, y or form, x or control) in
// any order by type. Returns the date, the empty date, or null after cancel.
core::Value inpdata(const core::Args &args);

} // namespace services
