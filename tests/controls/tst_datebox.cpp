/*
 * Checks a date input box: stepping by mouse wheel, the keys that clear it or open a calendar, the
 * questions asked about unlikely dates, and its use in a period dialog. The clock is fixed and the
 * sound signals are recorded, so results don't depend on the day of the run. Dialogs are modal and
 * block the call that opens them, so each answer is queued before the key or click that brings the
 * dialog up. Step arithmetic is tested on a free function first, then through real widgets with
 * their focus, handlers and selection.
 */
#include "controls/controlcore.h"
#include "controls/datebox.h"
#include "controls/smallinputs.h"
#include "services/inpdate.h"

#include "core/clock.h"
#include "platform/fakeos.h"
#include "tests/support/testkit.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::StringLiterals;
using core::Value;

namespace {
Value d(int y, int m, int day) { return Value(QDate(y, m, day)); }

// Sends one wheel event straight to the widget at position x, half way down. A dy of 120 is one
// notch forward and -120 one notch back.
void wheel(QWidget *w, int x, int dy)
{
    QWheelEvent e(QPointF(x, w->height() / 2), w->mapToGlobal(QPointF(x, w->height() / 2)),
        QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}
} // namespace

class TestDateBox : public QObject
{
    Q_OBJECT

private:
    platform::FakeOsScope m_os; // no real sound from the dialog service

private slots:
    void init();
    void cleanup();
    void wheelSteps_data();
    void wheelSteps();
    void wheelOverZones();
    void wheelSoundsAndNull();
    void spaceAndBackquote();
    void readOnlySwallowsKeysButWheels();
    void validationQuestions_data();
    void validationQuestions();
    void validationKeepsFocusOnTab();
    void calendarPicksDate();
    void calendarCancelled();
    void periodDialogUsesDateBoxes();

private:
    QList<double> m_beeps;
};

void TestDateBox::init()
{
    m_beeps.clear();
    controls::setSignalSink([this](double n) { m_beeps << n; });
    // Fixes today at 17 March 2024. The calendar's Сегодня button and the far-future limit in the
    // validation tests both depend on it.
    core::setFixedNow(QDateTime(QDate(2024, 3, 17), QTime(10, 0)));
    controls::installSmartParts();
}

void TestDateBox::cleanup()
{
    // The signal sink and the fixed clock outlive a single test, and the sink captures this
    // object, so both are taken back here.
    controls::setSignalSink({});
    core::setFixedNow({});
}

// Zones are 0 for the day, 1 for the month and 2 for the year. The last day of a month stays the
// last day: 29.02.2024 plus a month is 31.03, and 28.02.2023 plus a year is 29.02.2024. Other days
// are kept and cut only if the month is too short.
void TestDateBox::wheelSteps_data()
{
    QTest::addColumn<Value>("from");
    QTest::addColumn<int>("zone");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("nullable");
    QTest::addColumn<Value>("to");
    QTest::newRow("month 31.01.2024 fwd") << d(2024, 1, 31) << 1 << 1 << false << d(2024, 2, 29);
    QTest::newRow("month 29.02.2024 fwd") << d(2024, 2, 29) << 1 << 1 << false << d(2024, 3, 31);
    // 30 January is not the last day of its month; it becomes 28 only because February 2023 has no
    // 30th.
    QTest::newRow("month 30.01.2023 fwd") << d(2023, 1, 30) << 1 << 1 << false << d(2023, 2, 28);
    QTest::newRow("month 28.02.2023 fwd") << d(2023, 2, 28) << 1 << 1 << false << d(2023, 3, 31);
    QTest::newRow("month 15.03 back") << d(2024, 3, 15) << 1 << -1 << false << d(2024, 2, 15);
    QTest::newRow("year 29.02.2024 fwd") << d(2024, 2, 29) << 2 << 1 << false << d(2025, 2, 28);
    QTest::newRow("year 28.02.2023 fwd") << d(2023, 2, 28) << 2 << 1 << false << d(2024, 2, 29);
    QTest::newRow("year 15.06.2020 back") << d(2020, 6, 15) << 2 << -1 << false << d(2019, 6, 15);
    QTest::newRow("day 31.12.2023 fwd") << d(2023, 12, 31) << 0 << 1 << false << d(2024, 1, 1);
    // Null steps forward to 01.01.1980, whichever zone the pointer is over.
    QTest::newRow("null fwd") << Value() << 0 << 1 << false << d(1980, 1, 1);
    QTest::newRow("null back") << Value() << 2 << -1 << true << Value();
    // For a nullable box 01.01.1980 is the lowest date and a step below it gives null. The next
    // row shows that other boxes go on into 1979.
    QTest::newRow("nullable 01.01.1980 back") << d(1980, 1, 1) << 0 << -1 << true << Value();
    QTest::newRow("not nullable 01.01.1980 back")
        << d(1980, 1, 1) << 0 << -1 << false << d(1979, 12, 31);
    // The limit applies to the result of the step: a year back from 01.06.1980 would be
    // 01.06.1979, so null is returned.
    QTest::newRow("nullable year back to 1979") << d(1980, 6, 1) << 2 << -1 << true << Value();
    // An empty date is not null: forward leaves it empty, and backward turns it into null only
    // where null is allowed.
    QTest::newRow("empty fwd stays") << Value::emptyDate() << 0 << 1 << true << Value::emptyDate();
    QTest::newRow("empty back nullable") << Value::emptyDate() << 0 << -1 << true << Value();
    QTest::newRow("empty back") << Value::emptyDate() << 1 << -1 << false << Value::emptyDate();
}

void TestDateBox::wheelSteps()
{
    QFETCH(Value, from);
    QFETCH(int, zone);
    QFETCH(int, step);
    QFETCH(bool, nullable);
    QFETCH(Value, to);
    QCOMPARE(controls::dateWheelStep(from, zone, step, nullable), to);
}

void TestDateBox::wheelOverZones()
{
    QWidget form;
    auto *box = new controls::stextboxd(&form);
    box->resize(120, 24);
    form.show();
    box->setValue(d(2024, 1, 31));
    int changes = 0;
    box->setHandler(controls::Role::UserChange, [&] { ++changes; });
    const QFontMetrics fm(box->font());
    const int start = box->contentsRect().left() + 2;
    // Each position is the width of the text before it, which puts the pointer inside the wanted
    // part: after "3" it is in the day, after "31.0" in the month, after "31.01.20" in the year.
    const int dayX = start + fm.horizontalAdvance(u"3"_s);
    const int monthX = start + fm.horizontalAdvance(u"31.0"_s);
    const int yearX = start + fm.horizontalAdvance(u"31.01.20"_s);
    QCOMPARE(box->zoneAt(dayX), 0);
    QCOMPARE(box->zoneAt(monthX), 1);
    QCOMPARE(box->zoneAt(yearX), 2);

    wheel(box, monthX, 120);
    QCOMPARE(box->value(), d(2024, 2, 29));
    // The part that was stepped is left selected, so the user can see which zone the wheel moved.
    QCOMPARE(box->selectedText(), u"02"_s);
    wheel(box, yearX, 120);
    QCOMPARE(box->value(), d(2025, 2, 28));
    QCOMPARE(box->selectedText(), u"2025"_s);
    // One day back from 28.02.2025. Each of the three notches counts as a user change; forward
    // sounds 0.9 and backward 0.2.
    wheel(box, dayX, -120);
    QCOMPARE(box->value(), d(2025, 2, 27));
    QCOMPARE(box->text(), u"27.02.2025"_s);
    QCOMPARE(changes, 3);
    QCOMPARE(m_beeps, (QList<double> {0.9, 0.9, 0.2}));
}

void TestDateBox::wheelSoundsAndNull()
{
    QWidget form;
    auto *box = new controls::stextboxd(&form);
    box->setNullDisplay(u"нет"_s);
    form.show();
    box->setValue(Value());
    QCOMPARE(box->text(), u"нет"_s);
    box->wheelStep(-1, 1);
    QVERIFY(m_beeps.isEmpty()); // null backward: silent
    box->wheelStep(1, 1);
    QCOMPARE(box->value(), d(1980, 1, 1));
    box->wheelStep(-1, 1);
    QVERIFY(box->value().isNull());
    // Only the two steps that changed the value make a sound, and the step back into null has its
    // own, 0.1.
    QCOMPARE(m_beeps, (QList<double> {0.9, 0.1}));
}

void TestDateBox::spaceAndBackquote()
{
    QWidget form;
    auto *box = new controls::stextboxd(&form);
    form.show();
    box->setFocus();
    box->setValue(d(2024, 5, 6));
    int changes = 0;
    box->setHandler(controls::Role::UserChange, [&] { ++changes; });

    QTest::keyClick(box, Qt::Key_Space);
    // The first Space only clears the date. It takes a second one, on the now empty box, to open
    // the calendar.
    QCOMPARE(box->value(), Value::emptyDate());
    QCOMPARE(changes, 0); // clearing by Space runs no user-change handler

    // Space on an empty date opens the calendar; Сегодня then OK picks today.
    testkit::ModalAnswerer answers;
    answers.then([](QWidget *m) {
        QTest::mouseClick(m->findChild<QWidget *>(u"Сегодня"_s), Qt::LeftButton);
        QTest::mouseClick(m->findChild<QWidget *>(u"OK"_s), Qt::LeftButton);
    });
    QTest::keyClick(box, Qt::Key_Space);
    QCOMPARE(box->value(), d(2024, 3, 17));
    QCOMPARE(changes, 1);
    // After the dialog the focus must be back on the box, since the next key is meant for it.
    QCOMPARE(form.focusWidget(), box);

    // The backquote opens it on a filled date; the first of the month is clicked.
    answers.then([](QWidget *m) {
        QTest::mouseClick(
            m->findChild<QWidget *>(u"Check5"_s), Qt::LeftButton); // 1 March 2024 is a Friday
        QTest::mouseClick(m->findChild<QWidget *>(u"OK"_s), Qt::LeftButton);
    });
    QTest::keyClick(box, '`');
    QCOMPARE(box->value(), d(2024, 3, 1));
    QCOMPARE(changes, 2);
    // Shows that both calendars really opened and took their queued answers.
    QVERIFY(!answers.timedOut());
}

void TestDateBox::readOnlySwallowsKeysButWheels()
{
    QWidget form;
    auto *box = new controls::stextboxd(&form);
    form.show();
    box->setValue(d(2024, 5, 6));
    // Read-only blocks typing, clearing and all ways into the calendar tried here, yet the wheel
    // still moves the date from 6 to 7 May. No dialog answer is queued, as no calendar may open.
    box->setReadOnly(true);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    QTest::keyClick(box, '`');
    QTest::keyClicks(box, u"1"_s);
    QCOMPARE(box->value(), d(2024, 5, 6));
    QTest::mouseDClick(box, Qt::LeftButton);
    QCOMPARE(box->value(), d(2024, 5, 6));
    box->wheelStep(1, 1);
    QCOMPARE(box->value(), d(2024, 5, 7));
}

void TestDateBox::validationQuestions_data()
{
    QTest::addColumn<Value>("date");
    QTest::addColumn<QString>("question");
    QTest::newRow("empty") << Value::emptyDate() << QString();
    // Both limits are inclusive. The first day of 1900 passes without a question, and so does the
    // last day of 2026, two years after the fixed 2024.
    QTest::newRow("1900") << d(1900, 1, 1) << QString();
    QTest::newRow("1899") << d(1899, 12, 31)
                          << u"Вы уверены, что дата 31.12.1899 настолько древняя"_s;
    QTest::newRow("Y+2") << d(2026, 12, 31) << QString();
    QTest::newRow("Y+3") << d(2027, 1, 1)
                         << u"Вы уверены, что дата 01.01.2027 так далеко находится в будущем"_s;
}

void TestDateBox::validationQuestions()
{
    QFETCH(Value, date);
    QFETCH(QString, question);
    controls::stextboxd box;
    box.setValue(date);
    testkit::ModalAnswerer answers;
    answers.then(testkit::ModalAnswerer::clickButton(u"Cancel"_s));
    const bool ok = box.runValidation();
    // Cancel is queued for every row but used only if a question comes up. Refusing it makes
    // validation fail, while a date that raises no question passes.
    QCOMPARE(ok, question.isEmpty());
    if (!question.isEmpty()) {
        // value(0) gives an empty string if no dialog was seen, so the comparison fails cleanly
        // instead of reading past the end of the list.
        QCOMPARE(answers.seenTexts().value(0), question);
        QCOMPARE(answers.seenTitles().value(0), u"Ваше решение"_s);
    }
}

void TestDateBox::validationKeepsFocusOnTab()
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *box = new controls::stextboxd;
    auto *next = new QLineEdit;
    layout->addWidget(box);
    layout->addWidget(next);
    // Watches the focus on this form, so that leaving a box by Tab validates it and a refusal
    // keeps the focus there.
    new controls::FocusGate(&form);
    form.show();
    QApplication::setActiveWindow(&form);
    box->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return box->hasFocus(); }));
    // 1850 lies before 1900, so each attempt to leave the box raises the question.
    box->setValue(d(1850, 1, 1));

    testkit::ModalAnswerer answers;
    answers.then(testkit::ModalAnswerer::clickButton(u"Cancel"_s));
    QTest::keyClick(box, Qt::Key_Tab);
    // Exactly one question: putting the focus back on the box must not ask again.
    QCOMPARE(answers.seenTexts().size(), 1);
    QCOMPARE(form.focusWidget(), box);

    answers.then(testkit::ModalAnswerer::clickButton(u"OK"_s));
    // The closed dialog may have taken the activation with it, and Tab needs an active form again.
    QApplication::setActiveWindow(&form);
    QTest::keyClick(box, Qt::Key_Tab);
    QCOMPARE(form.focusWidget(), next);

    // A save from a menu: the focused control is validated first.
    QApplication::setActiveWindow(&form);
    box->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return box->hasFocus(); }));
    answers.then(testkit::ModalAnswerer::clickButton(u"Cancel"_s));
    // The box has the focus, not the control passed in. Its refused question makes the call return
    // false and the focus stays where it was.
    QVERIFY(!controls::validateFocused(next));
    QCOMPARE(form.focusWidget(), box);
}

void TestDateBox::calendarPicksDate()
{
    QWidget form;
    auto *box = new controls::stextboxd(&form);
    form.show();
    box->setValue(d(2024, 1, 31));
    QStringList order;
    box->setHandler(controls::Role::UserChange, [&] { order << u"change"_s; });
    box->setValidationHandler([&] {
        order << u"valid"_s;
        return true;
    });
    testkit::ModalAnswerer answers;
    answers.then([](QWidget *m) {
        auto *list = m->findChild<QComboBox *>(u"Месяц"_s);
        list->setFocus();
        // From 31 January the step gives 29 February, the same end-of-month rule as for the wheel.
        QTest::keyClick(list, Qt::Key_Down); // February: the last day stays the last day
        QTest::mouseClick(m->findChild<QWidget *>(u"OK"_s), Qt::LeftButton);
    });
    QTest::mouseDClick(box, Qt::LeftButton);
    QCOMPARE(box->value(), d(2024, 2, 29));
    // A picked date counts as the user's change: the change handler runs first, then validation.
    QCOMPARE(order, (QStringList {u"change"_s, u"valid"_s}));
}

void TestDateBox::calendarCancelled()
{
    QWidget form;
    auto *box = new controls::stextboxd(&form);
    form.show();
    box->setValue(d(2024, 1, 31));
    int changes = 0;
    box->setHandler(controls::Role::UserChange, [&] { ++changes; });
    testkit::ModalAnswerer answers;
    answers.then(testkit::ModalAnswerer::pressKey(Qt::Key_Escape));
    // The right button is another way into the calendar. Escape leaves the date as it was and runs
    // no change handler.
    QTest::mouseClick(box, Qt::RightButton);
    QCOMPARE(box->value(), d(2024, 1, 31));
    QCOMPARE(changes, 0);
}

void TestDateBox::periodDialogUsesDateBoxes()
{
    services::PeriodForm f({u"10.03.2024,20.03.2024"_s});
    // The cast gives null if the dialog built some other kind of input, so this also checks which
    // control it uses.
    auto *start = qobject_cast<controls::stextboxd *>(f.date1());
    QVERIFY(start);
    QCOMPARE(qobject_cast<controls::sspinner *>(f.yearBox()) != nullptr, true);
    f.show();
    // The wheel over the start's day moves it past the end: the end follows.
    for (int i = 0; i < 11; ++i)
        start->wheelStep(1, 1);
    // Eleven steps take the start from 10 to 21 March. On the last one it passes the end, 20
    // March, which is pulled along so that the period never runs backwards.
    QCOMPARE(services::periodText(f.start(), f.end()), u"21.03.2024,21.03.2024"_s);
    // Space empties the start without the change handler: the period stays.
    start->setFocus();
    QTest::keyClick(start, Qt::Key_Space);
    QCOMPARE(start->value(), Value::emptyDate());
    QCOMPARE(f.end(), QDate(2024, 3, 21));
}

QTEST_MAIN(TestDateBox)
#include "tst_datebox.moc"
