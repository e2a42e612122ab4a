#pragma once

#include "core/args.h"
#include "core/value.h"
#include "services/focusleave.h"

#include <QDate>
#include <QDialog>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace services {

// A period text: two dates as dd.mm.yyyy joined by a comma; an empty date
// is blanks with the two dots in place.
QString periodText(const QDate &a, const QDate &b);
// Reads a period text: empty text is the 1st of this month to today; one
// date alone is the one-day period.
std::pair<QDate, QDate> readPeriodText(const QString &text);

// The period dialog InpDate (form object "Ввод_периода").
class PeriodForm : public QDialog
{
    Q_OBJECT
public:
    explicit PeriodForm(const core::Args &args, QWidget *parent = nullptr);
    ~PeriodForm() override;

    // The result: the period text after O'K, empty text after Cancel.
    QString tag() const { return m_tag; }

    // The one place that sets the period (n: the changing control's name).
    void new2date();
    void new2date(const QString &control);
    void new2date(const QDate &date);
    void new2date(const QDate &a, const QDate &b, const QString &control = {});

    QDate start() const;
    QDate end() const;
    int monthPicked() const; // 0 none
    int quarterPicked() const; // 0 none, 5 and 6 the half-years
    void pickMonth(int k); // as a click on the month picker
    void pickQuarter(int k);
    void yearChanged();
    void yearValidation();
    void oneDayCalendar();
    void accept() override;
    void reject() override;

    QLineEdit *date1() const { return m_date1; }
    QLineEdit *date2() const { return m_date2; }
    QSpinBox *yearBox() const { return m_год; }
    QLabel *periodLabel() const { return m_период; }

private slots:
    void dateBoxChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setBoxDate(QLineEdit *box, const QDate &d);
    void setGroup(QButtonGroup *group, int id);

    QString m_tag;
    QButtonGroup *m_месяц = nullptr;
    QButtonGroup *m_квартал = nullptr;
    QSpinBox *m_год = nullptr;
    QLineEdit *m_date1 = nullptr;
    QLineEdit *m_date2 = nullptr;
    QLabel *m_период = nullptr;
    QLabel *m_сегодня = nullptr;
    int m_codeWrites = 0;
    FocusLeave m_yearLeft;
};

// Runs the period dialog: (period text, caption) and the other forms of its
// opening. Returns the period text, or empty text when cancelled.
QString InpDate(const core::Args &args);

} // namespace services
