/*
 * Checks the calendar window in which a date is picked by mouse, by typing or by changing year and
 * month. Most tests build the form directly, act on its controls or call KeyPress, and compare the
 * date it holds with the day button shown as pressed. The tests of the final result run the modal
 * inpdata call and answer its window from a queued action. The form measures pauses by the clock,
 * so the clock is fixed before each test and moved by hand where time matters.
 */
#include "services/inpdata.h"

#include "core/clock.h"
#include "tests/support/focuschange.h"
#include "tests/support/testkit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QScreen>
#include <QSpinBox>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Value;

class TestInpdata : public QObject
{
    Q_OBJECT

private slots:
    // Time stands still at 10:00:00 until a test moves it, so a slow machine cannot turn one typed
    // entry into two.
    void init() { core::setFixedNow(QDateTime(QDate(2024, 3, 17), QTime(10, 0, 0))); }
    void cleanup() { core::setFixedNow({}); }
    void opensOnDate();
    void emptyDateShowsNoMonth();
    void monthChangeKeepsMonthEnd_data();
    void monthChangeKeepsMonthEnd();
    void typedEntry_data();
    void typedEntry();
    void typingPauseStartsNewEntry();
    void decemberToJanuaryTurnsYear();
    void yearOutsideRangeHidesSheet();
    void spaceEmpties();
    void holidaysMarked();
    void wrongArguments_data();
    void wrongArguments();
    void results();
    void staysOnScreen();
    void noYearHandlerWhileDestroyed();
};

namespace {
// All keys arrive at the same fixed moment and therefore count as one entry.
void typeKeys(services::CalendarForm &f, const QString &keys)
{
    for (QChar c : keys)
        f.KeyPress(c.unicode(), Qt::NoModifier);
}
} // namespace

void TestInpdata::opensOnDate()
{
    services::CalendarForm f({Value(QDate(2024, 2, 10)), u"Дата с"_s});
    QCOMPARE(f.windowTitle(), u"Дата с"_s);
    QCOMPARE(f.yearBox()->value(), 2024);
    // The month list counts from 0, so index 1 is February.
    QCOMPARE(f.monthList()->currentIndex(), 1);
    // 1 February 2024 is a Thursday: toggle 4 is the 1st, toggle 13 the 10th.
    QCOMPARE(f.pressedToggle(), f.toggle(13));
    QCOMPARE(f.toggle(13)->text(), u"10"_s);
    QVERIFY(f.toggle(3)->isHidden());
    // The 1st is on toggle 4, so day n is on toggle n + 3: the leap day is on 32, and 33 has no
    // day left to show.
    QCOMPARE(f.toggle(32)->text(), u"29"_s);
    QVERIFY(f.toggle(33)->isHidden());
    QCOMPARE(f.дата(), Value(QDate(2024, 2, 10)));
}

// An empty date gives a sheet without days. Choosing a year and a month fills the sheet, but no
// day is chosen by that.
void TestInpdata::emptyDateShowsNoMonth()
{
    services::CalendarForm f({Value::emptyDate()});
    QCOMPARE(f.pressedToggle(), nullptr);
    QVERIFY(f.toggle(10)->isHidden());
    QCOMPARE(f.дата(), Value::emptyDate());
    f.yearBox()->setValue(2024);
    f.monthList()->setCurrentIndex(4);
    f.расставить();
    QVERIFY(!f.toggle(10)->isHidden());
    QCOMPARE(f.pressedToggle(), nullptr);
}

// The last day of a month moves to the last day of the new month, so 30 April becomes 31 May.
// Other days keep their number.
void TestInpdata::monthChangeKeepsMonthEnd_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<int>("month");
    QTest::addColumn<QDate>("to");
    QTest::newRow("31 Jan to Feb") << QDate(2024, 1, 31) << 2 << QDate(2024, 2, 29);
    QTest::newRow("30 Apr to May") << QDate(2024, 4, 30) << 5 << QDate(2024, 5, 31);
    QTest::newRow("15 Apr to May") << QDate(2024, 4, 15) << 5 << QDate(2024, 5, 15);
}

void TestInpdata::monthChangeKeepsMonthEnd()
{
    QFETCH(QDate, from);
    QFETCH(int, month);
    QFETCH(QDate, to);
    services::CalendarForm f({Value(from)});
    // Half a minute passes so that this counts as an ordinary month change, away from the quick
    // one tested in decemberToJanuaryTurnsYear.
    core::setFixedNow(QDateTime(QDate(2024, 3, 17), QTime(10, 0, 30)));
    f.monthList()->setCurrentIndex(month - 1);
    f.расставить();
    QCOMPARE(f.дата(), Value(to));
    QCOMPARE(f.pressedToggle()->text(), QString::number(to.day()));
}

// The keys are read as day, month and year; parts not typed stay as shown.
void TestInpdata::typedEntry_data()
{
    QTest::addColumn<QDate>("shown");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QDate>("date");
    QTest::newRow("5.3.24") << QDate(2024, 1, 10) << u"5.3.24"_s << QDate(2024, 3, 5);
    // Two-digit years can fall in either century: 97 becomes 1997, while 24 in the row above
    // becomes 2024.
    QTest::newRow("5.3.97") << QDate(2024, 1, 10) << u"5.3.97"_s << QDate(1997, 3, 5);
    QTest::newRow("1.1.2205") << QDate(2024, 6, 10) << u"1.1.2205"_s << QDate(2005, 1, 1);
    // April has 30 days, so 31 is brought down to the last one.
    QTest::newRow("31 in April") << QDate(2024, 4, 10) << u"31"_s << QDate(2024, 4, 30);
    QTest::newRow("comma separators") << QDate(2024, 1, 10) << u"7,8,2023"_s << QDate(2023, 8, 7);
}

void TestInpdata::typedEntry()
{
    QFETCH(QDate, shown);
    QFETCH(QString, keys);
    QFETCH(QDate, date);
    services::CalendarForm f({Value(shown)});
    typeKeys(f, keys);
    QCOMPARE(f.дата(), Value(date));
    // The text keeps what was typed even where the date was corrected: "31" stays while the date
    // is the 30th.
    QCOMPARE(f.keyPressString(), keys);
    QCOMPARE(f.findChild<QLabel *>(u"KeyString"_s)->text(), keys);
}

void TestInpdata::typingPauseStartsNewEntry()
{
    services::CalendarForm f({Value(QDate(2024, 3, 10))});
    f.KeyPress(u'1', Qt::NoModifier);
    // Two seconds later the next digit starts afresh, so the result is the 2nd and not the 12th.
    core::setFixedNow(QDateTime(QDate(2024, 3, 17), QTime(10, 0, 2)));
    f.KeyPress(u'2', Qt::NoModifier);
    QCOMPARE(f.keyPressString(), u"2"_s);
    QCOMPARE(f.дата(), Value(QDate(2024, 3, 2)));
    // A letter belongs to no date and clears the typed text.
    f.KeyPress(u'a', Qt::NoModifier);
    QCOMPARE(f.keyPressString(), QString());
}

// Going from December to January soon after opening means the next month, so the year moves on.
// After a longer wait it means January of the year shown.
void TestInpdata::decemberToJanuaryTurnsYear()
{
    services::CalendarForm f({Value(QDate(2024, 12, 15))});
    core::setFixedNow(QDateTime(QDate(2024, 3, 17), QTime(10, 0, 1)));
    f.monthList()->setCurrentIndex(0);
    f.расставить();
    QCOMPARE(f.дата(), Value(QDate(2025, 1, 15)));
    QCOMPARE(f.yearBox()->value(), 2025);

    services::CalendarForm later({Value(QDate(2024, 12, 15))});
    // This form was opened at 10:00:01, so four seconds have passed, too long for the year to
    // turn.
    core::setFixedNow(QDateTime(QDate(2024, 3, 17), QTime(10, 0, 5)));
    later.monthList()->setCurrentIndex(0);
    later.расставить();
    QCOMPARE(later.дата(), Value(QDate(2024, 1, 15)));
}

void TestInpdata::yearOutsideRangeHidesSheet()
{
    services::CalendarForm f({Value(QDate(2024, 3, 10))});
    // Setting the value is enough: the sheet is hidden without a call of расставить.
    f.yearBox()->setValue(1899);
    QCOMPARE(f.pressedToggle(), nullptr);
    for (int n = 1; n <= 42; ++n)
        QVERIFY(f.toggle(n)->isHidden());
}

// The space key clears the whole date, and year, month and day all have to show it.
void TestInpdata::spaceEmpties()
{
    services::CalendarForm f({Value(QDate(2024, 3, 10))});
    f.KeyPress(u' ', Qt::NoModifier);
    QCOMPARE(f.дата(), Value::emptyDate());
    QCOMPARE(f.yearBox()->value(), 0);
    QCOMPARE(f.monthList()->currentIndex(), -1);
    QCOMPARE(f.pressedToggle(), nullptr);
}

void TestInpdata::holidaysMarked()
{
    services::CalendarForm f({Value(QDate(2024, 1, 10))});
    // 1 January 2024 is a Monday: toggle 7 is the 7th (Christmas, a holiday).
    QAbstractButton *christmas = f.toggle(7);
    QCOMPARE(christmas->text(), u"7"_s);
    QCOMPARE(christmas->toolTip(), u"Рождество Христово"_s);
    QVERIFY(christmas->font().underline());
    // The expected colour is read from the Sunday label, so the test does not depend on the actual
    // shade.
    const QColor sunday = f.findChild<QLabel *>(u"Label7"_s)->palette().color(QPalette::WindowText);
    QCOMPARE(christmas->palette().color(QPalette::ButtonText), sunday);
    QAbstractButton *oldNewYear = f.toggle(14);
    QCOMPARE(oldNewYear->toolTip(), u"Обрезание Господне (старый новый год)"_s);
    // The 14th has a feast in its tooltip but is no public holiday. Both it and the 7th are
    // Sundays, so the underline, not the colour, is what sets the holiday apart here.
    QVERIFY(!oldNewYear->font().bold());
    QVERIFY(!oldNewYear->font().underline());
}

// The number in each message is the position of the argument that was refused; those before it
// were accepted.
void TestInpdata::wrongArguments_data()
{
    QTest::addColumn<core::Args>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("logical") << core::Args {Value(QDate(2024, 1, 1)), true}
                             << u"Неверный параметр 2"_s;
    QTest::newRow("null") << core::Args {Value()} << u"Неверный параметр 1"_s;
    QTest::newRow("third number") << core::Args {1, 2, 3} << u"Неверный параметр 3"_s;
}

void TestInpdata::wrongArguments()
{
    QFETCH(core::Args, args);
    QFETCH(QString, message);
    // Stands before the form because the arguments are checked in its constructor.
    testkit::ScriptedErrors errors;
    services::CalendarForm f(args);
    QCOMPARE(errors.messages(), QStringList {message});
}

// Leaving by Отмена or Escape gives a null value, while emptying the date and pressing OK gives an
// empty date. Callers can tell the two apart.
void TestInpdata::results()
{
    testkit::ModalAnswerer answers;
    // Each answer is queued before the call it belongs to, since inpdata blocks until its window
    // is closed.
    answers.then(testkit::ModalAnswerer::clickButton(u"Отмена"_s));
    QCOMPARE(services::inpdata({Value(QDate(2024, 2, 10))}), Value());
    answers.then(testkit::ModalAnswerer::pressKey(Qt::Key_Escape));
    QCOMPARE(services::inpdata({Value(QDate(2024, 2, 10))}), Value());
    answers.then(testkit::ModalAnswerer::clickButton(u"OK"_s));
    QCOMPARE(services::inpdata({Value(QDate(2024, 2, 10))}), Value(QDate(2024, 2, 10)));
    answers.then([](QWidget *m) {
        QTest::keyClick(m, Qt::Key_Space);
        QTest::mouseClick(m->findChild<QWidget *>(u"OK"_s), Qt::LeftButton);
    });
    QCOMPARE(services::inpdata({Value(QDate(2024, 2, 10))}), Value::emptyDate());
    answers.then([](QWidget *m) {
        // The 1st is on toggle 4 in February 2024, which puts the 3rd on toggle 6.
        QTest::mouseClick(m->findChild<QWidget *>(u"Check6"_s), Qt::LeftButton); // 3 February
        QTest::mouseClick(m->findChild<QWidget *>(u"OK"_s), Qt::LeftButton);
    });
    QCOMPARE(services::inpdata({Value(QDate(2024, 2, 10))}), Value(QDate(2024, 2, 3)));
    QVERIFY(!answers.timedOut());
}

void TestInpdata::staysOnScreen()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Near the bottom right corner: opens to the left of x and above y.
    services::CalendarForm corner({Value(QDate(2024, 3, 10)), 24, 79});
    // The arguments are a row and a column on a screen of 25 rows by 80 columns: column 79 lies at
    // 79/80 of the width, row 24 at 24/25 of the height.
    const int x = area.left() + int(79 * area.width() / 80.0);
    const int y = area.top() + int(24 * area.height() / 25.0);
    QCOMPARE(corner.x(), x - corner.width());
    QCOMPARE(corner.y(), y - corner.height() - 3);
    // Below a control of a form, at its left edge.
    QWidget form;
    auto *control = new QWidget(&form);
    control->setGeometry(10, 20, 50, 20);
    form.move(area.topLeft());
    form.show();
    // With widgets in place of numbers the position comes from the control, and the calendar opens
    // directly under it.
    services::CalendarForm below({Value(&form), Value(control)});
    QCOMPARE(below.pos(), control->mapToGlobal(QPoint(0, control->height())));
}

// Once the form is being destroyed its year handler is gone: a focus change
// among its dying controls validates nothing.
void TestInpdata::noYearHandlerWhileDestroyed()
{
    // Made on the heap so that the test itself decides when it dies.
    auto *f = new services::CalendarForm({Value(QDate(2024, 3, 10))});
    QSpinBox *year = f->yearBox();
    // No year can be -1 here, so the final check also fails if the action never ran.
    int seen = -1;
    new testkit::FocusChangeAtDeath(f, year, [&] { seen = year->value(); });
    // While the form lives, leaving the year for another control validates it.
    year->setValue(24);
    // The signal is sent by hand, so no real window focus is needed.
    Q_EMIT qApp->focusChanged(year, f->monthList());
    QCOMPARE(year->value(), 2024);
    // Puts back a value the handler would turn into 2024. Seeing 24 during destruction shows that
    // it did not run.
    year->setValue(24);
    delete f;
    QCOMPARE(seen, 24);
}

QTEST_MAIN(TestInpdata)
#include "tst_inpdata.moc"
