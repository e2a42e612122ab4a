/*
 * Checks the period form and the InpDate call that runs it as a modal dialog. Some tests build a
 * PeriodForm, drive its pickers or date setter and read the period back as one text; others queue
 * an answer first and then let InpDate run until the dialog closes. The clock is pinned before
 * each test, because the default period and the line with today's date depend on it.
 */
#include "services/inpdate.h"

#include "core/clock.h"
#include "core/vars.h"
#include "tests/support/focuschange.h"
#include "tests/support/testkit.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Value;

class TestInpDate : public QObject
{
    Q_OBJECT

private slots:
    void init() { core::setFixedNow(QDateTime(QDate(2024, 3, 17), QTime(10, 0))); }
    void cleanup() { core::setFixedNow({}); }
    void opening_data();
    void opening();
    void pickers();
    void quarterFollowsYear();
    void normalising_data();
    void normalising();
    void todayText();
    void results();
    void okRefusesReversedPeriod();
    void noArgumentWritesBack();
    void hotKeyOpensStartCalendar_data();
    void hotKeyOpensStartCalendar();
    void noYearHandlerWhileDestroyed();
};

// An empty text opens with the first of the current month up to today, and a single date fills
// both ends. The caption is the argument after the dates: second after a text, third after two
// date values.
void TestInpDate::opening_data()
{
    QTest::addColumn<core::Args>("args");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("caption");
    QTest::newRow("empty text") << core::Args {u""_s, u"Период: продажи"_s}
                                << u"01.03.2024,17.03.2024"_s << u"Период: продажи"_s;
    QTest::newRow("one date text")
        << core::Args {u"15.03.2024"_s} << u"15.03.2024,15.03.2024"_s << u"Ввод периода"_s;
    QTest::newRow("two dates") << core::Args {Value(QDate(2024, 1, 1)), Value(QDate(2024, 2, 1)),
        u"Т"_s} << u"01.01.2024,01.02.2024"_s
                               << u"Т"_s;
    QTest::newRow("one date") << core::Args {Value(QDate(2024, 5, 9))} << u"09.05.2024,09.05.2024"_s
                              << u"Ввод периода"_s;
    QTest::newRow("long caption") << core::Args {u""_s, QString(300, u'x')}
                                  << u"01.03.2024,17.03.2024"_s << QString(250, u'x');
}

void TestInpDate::opening()
{
    QFETCH(core::Args, args);
    QFETCH(QString, period);
    QFETCH(QString, caption);
    services::PeriodForm f(args);
    QCOMPARE(services::periodText(f.start(), f.end()), period);
    QCOMPARE(f.windowTitle(), caption);
    QCOMPARE(f.monthPicked(), 0);
    QCOMPARE(f.quarterPicked(), 0);
}

// Picking a month or a quarter fills both dates from the year box and sets the other picker back
// to 0, so the two are not active together.
void TestInpDate::pickers()
{
    services::PeriodForm f({u""_s});
    f.yearBox()->setValue(2024);
    f.pickMonth(3);
    QCOMPARE(services::periodText(f.start(), f.end()), u"01.03.2024,31.03.2024"_s);
    QCOMPARE(f.monthPicked(), 3);
    QCOMPARE(f.quarterPicked(), 0);
    f.pickQuarter(1);
    QCOMPARE(services::periodText(f.start(), f.end()), u"01.01.2024,31.03.2024"_s);
    QCOMPARE(f.monthPicked(), 0);
    QCOMPARE(f.quarterPicked(), 1);
    // Number 6 is past the four quarters and picks the second half of the year, July to December.
    f.pickQuarter(6);
    QCOMPARE(services::periodText(f.start(), f.end()), u"01.07.2024,31.12.2024"_s);
    QCOMPARE(f.periodLabel()->text().isEmpty(), false);
}

void TestInpDate::quarterFollowsYear()
{
    // The form recognises an exact quarter in the period it opens with. Because quarter 2 counts
    // as picked, the new year below keeps the months April to June.
    services::PeriodForm f({u"01.04.2024,30.06.2024"_s});
    QCOMPARE(f.quarterPicked(), 2);
    f.yearBox()->setValue(2023);
    QCOMPARE(services::periodText(f.start(), f.end()), u"01.04.2023,30.06.2023"_s);
    f.pickQuarter(0 + 2);
    QCOMPARE(f.quarterPicked(), 2);
    // Neither picker: the whole year.
    services::PeriodForm g({u"05.04.2024,30.06.2024"_s});
    // 5 April does not begin a quarter, so no picker is set and the new year replaces both dates
    // instead of shifting them.
    g.yearBox()->setValue(2022);
    QCOMPARE(services::periodText(g.start(), g.end()), u"01.01.2022,31.12.2022"_s);
}

// The control column names the field just edited, in either letter case, and that field wins when
// the dates are reversed. With 10 and 5 April, Дата1 pulls the end up to the 10th, while дата2
// pulls the start down to the 5th.
void TestInpDate::normalising_data()
{
    QTest::addColumn<QDate>("a");
    QTest::addColumn<QDate>("b");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("period");
    QTest::newRow("start past end")
        << QDate(2024, 4, 10) << QDate(2024, 4, 5) << u"Дата1"_s << u"10.04.2024,10.04.2024"_s;
    QTest::newRow("end before start")
        << QDate(2024, 4, 10) << QDate(2024, 4, 5) << u"дата2"_s << u"05.04.2024,05.04.2024"_s;
    // Emptying the end field clears the start too, but when no field is named a missing end is
    // copied from the start. A missing start stays blank.
    QTest::newRow("end emptied") << QDate(2024, 4, 10) << QDate() << u"Дата2"_s
                                 << u"  .  .    ,  .  .    "_s;
    QTest::newRow("start only") << QDate(2024, 4, 10) << QDate() << u""_s
                                << u"10.04.2024,10.04.2024"_s;
    QTest::newRow("end only") << QDate() << QDate(2024, 4, 10) << u""_s
                              << u"  .  .    ,10.04.2024"_s;
    QTest::newRow("both empty") << QDate() << QDate() << u""_s << u"  .  .    ,  .  .    "_s;
}

void TestInpDate::normalising()
{
    QFETCH(QDate, a);
    QFETCH(QDate, b);
    QFETCH(QString, control);
    QFETCH(QString, period);
    services::PeriodForm f({u""_s});
    f.new2date(a, b, control);
    QCOMPARE(services::periodText(f.start(), f.end()), period);
    if (!a.isValid() && !b.isValid())
        QCOMPARE(f.periodLabel()->text(), u"период не задан"_s);
}

void TestInpDate::todayText()
{
    services::PeriodForm f({u""_s});
    QCOMPARE(f.findChild<QLabel *>(u"сегодня"_s)->text(), u"Сегодня 17 Марта 2024 Воскресение"_s);
}

// An answer has to be queued before its InpDate call, since that call returns only after the
// dialog has closed. Cancel and Esc both give an empty string.
void TestInpDate::results()
{
    testkit::ModalAnswerer answers;
    answers.then(testkit::ModalAnswerer::clickButton(u"O'K"_s));
    QCOMPARE(services::InpDate({u"15.03.2024"_s, u"Период"_s}), u"15.03.2024,15.03.2024"_s);
    answers.then(testkit::ModalAnswerer::clickButton(u"Cancel"_s));
    QCOMPARE(services::InpDate({u"15.03.2024"_s}), QString());
    answers.then(testkit::ModalAnswerer::pressKey(Qt::Key_Escape));
    QCOMPARE(services::InpDate({u"15.03.2024"_s}), QString());
    answers.then([](QWidget *m) {
        static_cast<services::PeriodForm *>(m)->new2date(QDate(), QDate(2024, 2, 3));
        QTest::mouseClick(m->findChild<QWidget *>(u"Запись"_s), Qt::LeftButton);
    });
    QCOMPARE(services::InpDate({u""_s}), u"  .  .    ,03.02.2024"_s);
    QVERIFY(!answers.timedOut());
}

void TestInpDate::okRefusesReversedPeriod()
{
    services::PeriodForm f({u""_s});
    // Setting the properties goes around new2date, which would have evened the dates out. So
    // accept meets 1 May to 1 April and must leave both result and tag untouched.
    f.date1()->setProperty("date", QDate(2024, 5, 1));
    f.date2()->setProperty("date", QDate(2024, 4, 1));
    f.accept();
    QCOMPARE(f.result(), 0);
    QCOMPARE(f.tag(), QString());
}

// Without arguments the tag holds an asterisk until accept replaces it with the period text. The
// same accept stores both dates in GLDATE1 and GLDATE2.
void TestInpDate::noArgumentWritesBack()
{
    core::vars().set(u"GLDATE1"_s, Value(QDate(2024, 1, 5)));
    core::vars().set(u"GLDATE2"_s, Value(QDate(2024, 1, 9)));
    services::PeriodForm f({});
    QCOMPARE(f.tag(), u"*"_s);
    f.new2date(QDate(2024, 2, 1), QDate(2024, 2, 29));
    f.accept();
    QCOMPARE(f.tag(), u"01.02.2024,29.02.2024"_s);
    QCOMPARE(core::vars().get(u"GLDATE1"_s), Value(QDate(2024, 2, 1)));
    QCOMPARE(core::vars().get(u"GLDATE2"_s), Value(QDate(2024, 2, 29)));
}

void TestInpDate::hotKeyOpensStartCalendar_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("Latin F") << u"f"_s;
    QTest::newRow("Cyrillic А") << u"а"_s;
    QTest::newRow("Cyrillic С") << u"С"_s;
}

void TestInpDate::hotKeyOpensStartCalendar()
{
    QFETCH(QString, key);
    services::PeriodForm f({u"10.03.2024,20.03.2024"_s});
    f.show();
    QApplication::setActiveWindow(&f);
    f.yearBox()->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return f.yearBox()->hasFocus(); }));
    testkit::ModalAnswerer answers;
    answers.then([](QWidget *m) {
        QTest::mouseClick(m->findChild<QWidget *>(u"Check5"_s), Qt::LeftButton); // 1 March
        QTest::mouseClick(m->findChild<QWidget *>(u"OK"_s), Qt::LeftButton);
    });
    // The key code is 0, so the handler has just the text to go by. sendEvent is synchronous: the
    // calendar has been answered by the time it returns, and the new start can be read at once.
    QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, key);
    QApplication::sendEvent(QApplication::focusWidget(), &e);
    QCOMPARE(answers.seenTitles().value(0), u"Дата с"_s);
    QCOMPARE(services::periodText(f.start(), f.end()), u"01.03.2024,20.03.2024"_s);
}

// Once the form is being destroyed its year handler is gone: a focus change
// among its dying controls validates nothing.
void TestInpDate::noYearHandlerWhileDestroyed()
{
    auto *f = new services::PeriodForm({u"10.03.2024,20.03.2024"_s});
    QLineEdit *date1 = f->findChild<QLineEdit *>(u"Дата1"_s);
    QVERIFY(date1);
    // Starts as a null date, so the last comparison also fails if the callback has not run.
    QDate seen;
    new testkit::FocusChangeAtDeath(
        f, f->yearBox(), [&] { seen = date1->property("date").toDate(); });
    // While the form lives, leaving the year for another control validates it.
    Q_EMIT qApp->focusChanged(f->yearBox(), date1);
    QCOMPARE(f->start(), QDate(2024, 1, 1));
    // Puts the start back to 10 March, so that a year handler still active during the delete would
    // show up as 1 January.
    f->new2date(QDate(2024, 3, 10), QDate(2024, 3, 20));
    delete f;
    QCOMPARE(seen, QDate(2024, 3, 10));
}

QTEST_MAIN(TestInpDate)
#include "tst_inpdate.moc"
