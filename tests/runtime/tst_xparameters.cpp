/*
 * Tests XParameters, a bag of values kept under names. Init() chooses its job from its arguments:
 * none clears, one name reads, a name with a value stores, a record has its members copied, and a
 * number with a text parses lines or the caller's arguments. The values live in an array of name
 * and value rows, after Init({true}) in properties of the bag itself, or in the parent object
 * where that has a matching member. The tests check that reading, storing and listing agree across
 * these places.
 */
#include "runtime/xparameters.h"

#include "core/array.h"
#include "tests/support/testkit.h"

#include <QTest>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;
using runtime::XParameters;

namespace {

// A form with a caption and a control.
class Form : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
public:
    QString caption() const { return m_caption; }
    void setCaption(const QString &c) { m_caption = c; }

private:
    QString m_caption;
};

class Control : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double Value READ number WRITE setNumber)
public:
    double number() const { return m_number; }
    void setNumber(double n) { m_number = n; }

private:
    double m_number = 0;
};

} // namespace

class TestXParameters : public QObject
{
    Q_OBJECT

private slots:
    void namesIgnoreBlanksAndCase();
    void clearing();
    void onlyNonEmpty();
    void lines();
    void members();
    void typedReading_data();
    void typedReading();
    void propertyMode();
    void listQueries();
    void parentMode();
    void wrongCalls();
};

void TestXParameters::namesIgnoreBlanksAndCase()
{
    XParameters bag;
    QVERIFY(bag.Init({u"Мой параметр"_s, 42}).isNull());
    QCOMPARE(bag.Init({u"МОЙПАРАМЕТР"_s}), Value(42));
    QCOMPARE(bag.value(u"мой  параметр"_s), Value(42));
    QVERIFY(bag.Init({u"Другой"_s}).isNull());
    // The default is handed back but not stored: the next reading is null again, and the write
    // that follows is still allowed.
    QCOMPARE(bag.прочитать_если_null(u"Другой"_s, u"по умолчанию"_s), Value(u"по умолчанию"_s));
    QVERIFY(bag.прочитать_если_null(u"Другой"_s).isNull());
    QVERIFY(bag.записать_если_null(u"Другой"_s, 1));
    QVERIFY(!bag.записать_если_null(u"Другой"_s, 2));
    QCOMPARE(bag.value(u"Другой"_s), Value(1));
    bag.store(u"мойпараметр"_s, 7); // the same row
    QCOMPARE(bag.PropMASSiv()->rows(), 2);
    // Names are kept without blanks, the first letter capital and the rest small, however they
    // were spelled when stored.
    QCOMPARE(bag.PropMASSiv()->at(1, 1), Value(u"Мойпараметр"_s));
    QCOMPARE(bag.value(u"Мой параметр"_s), Value(7));
}

void TestXParameters::clearing()
{
    XParameters bag;
    bag.store(u"a"_s, 1);
    bag.Init();
    // 0 asks for the number of stored names, a positive number for the name in that place counted
    // from 1, and no argument for one object holding everything, or null if the bag is empty.
    QCOMPARE(bag.прочитать_непустое({0}), Value(0));
    QVERIFY(bag.прочитать_непустое().isNull());
    QVERIFY(bag.PropMASSiv()->isEmptyArray());
    QVERIFY(!bag.propmassmoda());
    // An empty name: the storage becomes one element holding the value.
    bag.setPropName(QString());
    bag.setPropMASS(u"x"_s);
    QCOMPARE(bag.PropMASSiv()->count(), 1);
    QCOMPARE(bag.PropMASSiv()->at(1), Value(u"x"_s));
    QVERIFY(bag.PropMASS().isNull());
}

void TestXParameters::onlyNonEmpty()
{
    XParameters bag;
    QVERIFY(!bag.записать_непустое(u"a"_s, QString()));
    QVERIFY(!bag.записать_непустое(u"a"_s, 0));
    QVERIFY(!bag.записать_непустое(u"a"_s, Value()));
    // An object counts as non-empty, and the three refused values before it left no row, so a is
    // in place 1 and b in place 2.
    QVERIFY(bag.записать_непустое(u"a"_s, core::FwObject::create()));
    QVERIFY(bag.записать_непустое(u"b"_s, u"текст"_s));
    const Value all = bag.прочитать_непустое();
    QVERIFY(all.isObject());
    QCOMPARE(all.toPlain()->names(), (QStringList {u"a"_s, u"b"_s}));
    QCOMPARE(all.toPlain()->get(u"b"_s), Value(u"текст"_s));
    QCOMPARE(bag.прочитать_непустое({2}), Value(u"b"_s));
    QVERIFY(bag.прочитать_непустое({3}).isNull());
}

void TestXParameters::lines()
{
    XParameters bag;
    const Args caller {u"первый"_s, QDate(2026, 12, 21)};
    // A first argument of 0 makes each line of the text an assignment. 12.5 is stored as a number,
    // a name without a value becomes true, the blank line is skipped, and the quotes and the &&
    // remark are dropped. That makes four values.
    const Value n = bag.Init({0,
                                 u"Сумма = 12.5\r\n  Флаг\r\n\r\nИмя = 'Иванов' && comment\r\n"
                                 u"Дата* = 2"_s},
        caller);
    QCOMPARE(n, Value(4));
    QCOMPARE(bag.value(u"Сумма"_s), Value(12.5));
    QCOMPARE(bag.value(u"Флаг"_s), Value(true));
    QCOMPARE(bag.value(u"Имя"_s), Value(u"Иванов"_s));
    // The star after the name turns 2 into a place among the caller's arguments, so the date is
    // stored and not the number.
    QCOMPARE(bag.value(u"Дата"_s), Value(QDate(2026, 12, 21)));
}

void TestXParameters::members()
{
    auto record = core::FwObject::create();
    record->set(u"Имя"_s, u"Иванов"_s);
    record->set(u"Имена"_s, u"все"_s);
    record->set(u"Код"_s, 5);
    record->set(u"Сумма"_s, 10);
    XParameters bag;
    // Names before the semicolon are taken, those after it left out: Им* matches Имя and Имена,
    // the exclusion removes Имена, and with Код two remain.
    bag.Init({record, u"Им*,Код;Имена"_s});
    QCOMPARE(bag.прочитать_непустое({0}), Value(2));
    QCOMPARE(bag.value(u"Имя"_s), Value(u"Иванов"_s));
    QCOMPARE(bag.value(u"Код"_s), Value(5));
    bag.Init();
    bag.Init({record});
    QCOMPARE(bag.прочитать_непустое({0}), Value(4));
}

void TestXParameters::typedReading_data()
{
    QTest::addColumn<Args>("caller");
    QTest::addColumn<QString>("letters");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QStringList>("stored");

    const QStringList none;
    // One letter comes back for each descriptor. The value true does not fit Номер, which its star
    // makes optional, so that place gets x and the same argument is tried on Флаг.
    QTest::newRow("optional passed over")
        << Args {u"Иванов"_s, true} << u"CxL"_s << none << QStringList {u"Имя"_s, u"Флаг"_s};
    QTest::newRow("all three") << Args {u"Иванов"_s, 5, true} << u"CNL"_s << none
                               << QStringList {u"Имя"_s, u"Номер"_s, u"Флаг"_s};
    QTest::newRow("one too many") << Args {u"Иванов"_s, 5, true, 1} << u"CNL"_s
                                  << QStringList {u"Лишний параметр 4"_s}
                                  << QStringList {u"Имя"_s, u"Номер"_s, u"Флаг"_s};
    // The second argument fails at the last descriptor it may pass to: the
    // third finds no descriptor left.
    QTest::newRow("wrong type") << Args {5, u"x"_s, true} << u"xxx"_s
                                << QStringList {u"Неверный тип параметра 1 = N"_s,
                                       u"Неверный тип параметра 2 = C"_s, u"Лишний параметр 3"_s}
                                << QStringList();
    // A false value has the small type letter l, which does not match the L asked for, so nothing
    // is stored under Флаг.
    QTest::newRow("false is l") << Args {u"И"_s, 1, false} << u"CNx"_s
                                << QStringList {u"Неверный тип параметра 3 = l"_s}
                                << QStringList {u"Имя"_s, u"Номер"_s};
}

void TestXParameters::typedReading()
{
    QFETCH(Args, caller);
    QFETCH(QString, letters);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, stored);
    testkit::ScriptedErrors raised;
    XParameters bag;
    const Value got = bag.Init({caller.size(), u"Имя,C\r\nНомер,N*\r\nФлаг,L"_s}, caller);
    QCOMPARE(got, Value(letters));
    QCOMPARE(raised.messages(), errors);
    QStringList names;
    for (int i = 1; i <= bag.прочитать_непустое({0}).toDouble(); ++i)
        names << bag.прочитать_непустое({i}).toString();
    QCOMPARE(names, stored);
}

void TestXParameters::propertyMode()
{
    XParameters bag;
    bag.Init({true});
    QVERIFY(bag.propmassmoda());
    bag.store(u"Цвет фона"_s, u"синий"_s);
    bag.store(u"ЦВЕТФОНА"_s, u"красный"_s);
    QCOMPARE(bag.value(u"цветфона"_s), Value(u"красный"_s));
    QCOMPARE(bag.PropMASSiv()->count(), 1);
    QCOMPARE(bag.PropMASSiv()->at(1), Value(u"Цветфона"_s));
    QVERIFY(bag.property("ЦВЕТФОНА").isValid()); // a property of the bag itself
    // Back to array mode: the properties stay on the bag, the list is empty.
    bag.Init({false});
    QVERIFY(bag.value(u"Цвет фона"_s).isNull());
    QVERIFY(bag.property("ЦВЕТФОНА").isValid());
    // The value is found again because its property was never removed, but the list of names
    // started empty, so the count is 0.
    bag.Init({true});
    QCOMPARE(bag.value(u"Цвет фона"_s), Value(u"красный"_s));
    QCOMPARE(bag.прочитать_непустое({0}), Value(0));
}

void TestXParameters::listQueries()
{
    XParameters bag;
    bag.store(u"a"_s, 1);
    bag.store(u"b"_s, 2);
    bag.setPropName(0);
    QCOMPARE(bag.PropMASS(), Value(2));
    bag.setPropName(2);
    QCOMPARE(bag.PropMASS(), Value(u"b"_s));
    bag.setPropName(3);
    QVERIFY(bag.PropMASS().isNull());
}

void TestXParameters::parentMode()
{
    Form form;
    auto *control = new Control;
    control->setParent(&form);
    control->setObjectName(u"Text1"_s);
    // Control and bag are children of the form and are deleted with it when it goes out of scope.
    auto *bag = new XParameters(&form);
    bag->store(u"Caption"_s, u"Продажа"_s);
    QCOMPARE(form.caption(), u"Продажа"_s);
    form.setCaption(u"Закупка"_s);
    QCOMPARE(bag->value(u"caption"_s), Value(u"Закупка"_s));
    // The part before the dot is the object name of a child, the part after it a property of that
    // child.
    bag->store(u"Text1.Value"_s, 7.5);
    QCOMPARE(control->number(), 7.5);
    QCOMPARE(bag->value(u"TEXT1.VALUE"_s), Value(7.5));
    // Names the form lacks stay in the bag.
    bag->store(u"Сумма"_s, 3);
    QCOMPARE(bag->value(u"Сумма"_s), Value(3));
    // Caption and Text1.Value went to the form and its control, so just Сумма is counted.
    QCOMPARE(bag->прочитать_непустое({0}), Value(1));
}

void TestXParameters::wrongCalls()
{
    testkit::ScriptedErrors errors;
    XParameters bag;
    QVERIFY(bag.Init({5}).isNull());
    QVERIFY(bag.Init({QString()}).isNull());
    QVERIFY(bag.Init({1, 2, 3}).isNull());
    QCOMPARE(errors.messages(), QStringList(3, u"Неверный вызов"_s));
    // A descriptor text with nothing in it yields no letters, though the caller passed one
    // argument.
    QCOMPARE(bag.Init({1, u""_s}, {1}), Value(QString()));
}

QTEST_GUILESS_MAIN(TestXParameters)
#include "tst_xparameters.moc"
