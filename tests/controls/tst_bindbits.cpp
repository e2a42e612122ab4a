/*
 * Checks how a binder spreads the bits of one number over several controls and gathers user
 * changes back into it. The tests give the binder its bit numbers, where they need any, before the
 * receiver names, then inspect its rows, its value and the receivers. Plain receivers are played
 * by Flag; the later tests use a list control that takes a run of bits, one for each row. Refused
 * input is checked through the messages that ScriptedErrors collects, so that object is created
 * ahead of the call expected to fail.
 */
#include "controls/bindbits.h"

#include "core/array.h"
#include "core/vars.h"
#include "platform/fakeos.h"
#include "tests/support/testkit.h"

#include <QTest>

using namespace Qt::StringLiterals;
using core::Value;

// A receiver holding a number or a logical value.
class Flag : public QWidget, public controls::SmartControl
{
public:
    // The type of the starting value matters: a Flag begun with 0 is expected to receive 0 or 1,
    // one begun with false to receive a logical value.
    Flag(QWidget *parent, const QString &name, Value v)
        : QWidget(parent)
        , SmartControl(this)
    {
        setObjectName(name);
        storeValue(v);
    }
    // The user changes it and leaves it.
    void userSets(const Value &v)
    {
        // The value is stored first so that validation runs on the new one.
        setValueByUser(v);
        runValidation();
    }

protected:
    // Nothing is drawn, as the tests read value() and not the display.
    void showValue(const Value &) override { }
};

class TestBindBits : public QObject
{
    Q_OBJECT

private:
    platform::FakeOsScope m_os; // no real sound from the dialog service

private slots:
    void automaticBits_data();
    void automaticBits();
    void spreadsValue();
    void userChangeWritesOneBit();
    void receiverLimit();
    void bitOutsideWord_data();
    void bitOutsideWord();
    void arrayIntoNonFriend();
    void usedNumbers();
    void friendList();
    void friendListKeepsMarks();
    void friendListsHaveOwnRows();
    void friendStepErrors();
};

void TestBindBits::automaticBits_data()
{
    QTest::addColumn<QString>("bits");
    QTest::addColumn<QList<int>>("expected");
    // Automatic numbers count up from 0 and do not continue from an explicit one: after 5 the last
    // empty entry gets 1, not 6.
    QTest::newRow("empty, 5, empty") << u",5,"_s << QList<int> {0, 5, 1};
    // An explicit number may repeat an automatic one, so both receivers share bit 0.
    QTest::newRow("empty, 0") << u",0"_s << QList<int> {0, 0};
}

void TestBindBits::automaticBits()
{
    QFETCH(QString, bits);
    QFETCH(QList<int>, expected);
    QWidget form;
    new Flag(&form, u"А"_s, 0);
    new Flag(&form, u"Б"_s, 0);
    new Flag(&form, u"В"_s, 0);
    auto *binder = new controls::bind_bits(&form);
    binder->setСписокномеровбит(bits);
    // The number of names has to match the number of entries in the bit list, three for ",5," and
    // two for ",0".
    binder->setСписокимен(expected.size() == 3 ? u"А, Б, В"_s : u"А,Б"_s);
    QList<int> got;
    for (const auto &r : binder->rows())
        got << r.bit;
    QCOMPARE(got, expected);
}

void TestBindBits::spreadsValue()
{
    QWidget form;
    auto *a = new Flag(&form, u"a"_s, 0);
    auto *b = new Flag(&form, u"b"_s, 0);
    auto *c = new Flag(&form, u"c"_s, 0);
    auto *l = new Flag(&form, u"l"_s, false);
    auto *binder = new controls::bind_bits(&form);
    // The empty entries give a, b and c the bits 0, 1 and 2, and l is put on bit 2 as well. The
    // value 5 is 101 in binary, so a and c get 1, b gets 0, and l gets true from the bit it shares
    // with c.
    binder->setСписокномеровбит(u",,,2"_s);
    binder->setСписокимен(u"a,b,c,l"_s);
    binder->setValue(5);
    QCOMPARE(a->value(), Value(1));
    QCOMPARE(b->value(), Value(0));
    QCOMPARE(c->value(), Value(1));
    QCOMPARE(l->value(), Value(true));
}

void TestBindBits::userChangeWritesOneBit()
{
    QWidget form;
    auto *a = new Flag(&form, u"a"_s, 0);
    new Flag(&form, u"b"_s, 0);
    auto *d = new Flag(&form, u"d"_s, 0);
    auto *binder = new controls::bind_bits(&form);
    binder->setСписокномеровбит(u",,3"_s);
    binder->setСписокимен(u"a,b,d"_s);
    // Bits 0 and 3 are set, which belong to a and d.
    binder->setValue(1 + 8);
    QCOMPARE(d->value(), Value(1));
    int spreads = 0;
    // Hooked up after setValue(), so the count covers only what the user's changes cause.
    binder->ProgrammaticChange_this = [&] { ++spreads; };
    d->userSets(0);
    // Clearing bit 3 takes 8 from 9 and leaves bit 0 alone.
    QCOMPARE(binder->value(), Value(1));
    QCOMPARE(a->value(), Value(1));
    QCOMPARE(spreads, 0); // no sibling rewritten
    a->userSets(Value()); // a null state writes nothing
    QCOMPARE(binder->value(), Value(1));
}

// Thirteen receivers are offered. The thirteenth brings a single message and the first twelve keep
// their rows.
void TestBindBits::receiverLimit()
{
    testkit::ScriptedErrors errors;
    QWidget form;
    QStringList names;
    for (int i = 1; i <= 13; ++i) {
        new Flag(&form, u"f"_s + QString::number(i), 0);
        names << u"f"_s + QString::number(i);
    }
    auto *binder = new controls::bind_bits(&form);
    binder->setСписокимен(names.join(u','));
    QCOMPARE(errors.messages(), QStringList {u"Достигнут предел количества BIND-приемников 13"_s});
    QCOMPARE(int(binder->rows().size()), 12);
}

void TestBindBits::bitOutsideWord_data()
{
    QTest::addColumn<QString>("bits");
    QTest::newRow("32") << u"32"_s;
    QTest::newRow("99") << u"99"_s;
}

// The highest usable bit is 31. A refused number leaves no row behind, so a later change of that
// receiver does not reach the binder.
void TestBindBits::bitOutsideWord()
{
    QFETCH(QString, bits);
    testkit::ScriptedErrors errors;
    QWidget form;
    auto *a = new Flag(&form, u"a"_s, 0);
    auto *binder = new controls::bind_bits(&form);
    binder->setСписокномеровбит(bits);
    binder->setСписокимен(u"a"_s);
    QCOMPARE(errors.messages(), QStringList {u"Ошибка установки/сброса бита"_s});
    QVERIFY(binder->rows().empty());
    a->userSets(1);
    QCOMPARE(binder->value(), Value(0));

    // Writing a bit outside the word by code is refused as well.
    auto *b = new Flag(&form, u"b"_s, 0);
    binder->setСписокномеровбит(u"31"_s);
    binder->setСписокимен(u"b"_s);
    binder->_бинд_(b, 40, 1);
    // The message from the first part is still in the list, hence last() instead of a comparison
    // with the whole list.
    QCOMPARE(errors.messages().last(), u"Ошибка установки/сброса бита"_s);
    QCOMPARE(binder->value(), Value(0));
    b->userSets(1);
    // Bit 31 counts as a positive 2 to the power 31, not as a sign. The expected value is written
    // as a double because it does not fit a signed 32-bit int.
    QCOMPARE(binder->value(), Value(2147483648.0));
}

// An entry that is not a number is taken as the name of an array, which a plain receiver such as
// Flag cannot load.
void TestBindBits::arrayIntoNonFriend()
{
    testkit::ScriptedErrors errors;
    QWidget form;
    new Flag(&form, u"a"_s, 0);
    auto *binder = new controls::bind_bits(&form);
    binder->setСписокномеровбит(u"МассивФлагов"_s);
    binder->setСписокимен(u"a"_s);
    QCOMPARE(
        errors.messages(), QStringList {u"Неверная попытка загрузить массив МассивФлагов в .a"_s});
}

// The call without arguments starts the collection afresh. "1,3-5" then marks 1, 3, 4 and 5 as
// used, so the answer to макс is 6, one past the highest. The number 2 lies in the gap and gives
// true, while 4 lies inside the range and gives false. A word the method does not know raises the
// error.
void TestBindBits::usedNumbers()
{
    controls::bind_bits binder;
    binder._накопитель_использованных_номеров_({});
    binder._накопитель_использованных_номеров_({u"Добавить"_s, u"1,3-5"_s});
    QCOMPARE(binder._накопитель_использованных_номеров_({u"макс"_s, 3}), Value(6));
    QCOMPARE(binder._накопитель_использованных_номеров_({u"?"_s, 2}), Value(true));
    QCOMPARE(binder._накопитель_использованных_номеров_({u"Искать"_s, 4}), Value(false));
    testkit::ScriptedErrors errors;
    binder._накопитель_использованных_номеров_({u"Удалить"_s, 1});
    QCOMPARE(errors.messages(), QStringList {u"Неверный вызов"_s});
}

void TestBindBits::friendList()
{
    auto names = core::FwArray::create(3, 0);
    names->set(1, u"Первый"_s);
    names->set(2, u"Второй"_s);
    names->set(3, u"Третий"_s);
    // The bit list below refers to this array by its variable name, so it must exist before the
    // names are set.
    core::vars().set(u"ИменаБит"_s, names);
    QList<double> beeps;
    controls::setSignalSink([&](double n) { beeps << n; });
    QWidget form;
    new Flag(&form, u"a"_s, 0);
    new Flag(&form, u"b"_s, 0);
    auto *list = new controls::bind_bits_list(&form);
    // The binder finds its receivers by object name, so the list needs one before setСписокимен().
    list->setObjectName(u"Флаги"_s);
    auto *binder = new controls::bind_bits(&form);
    binder->setСписокномеровбит(u",,ИменаБит"_s);
    binder->setСписокимен(u"a,b,Флаги"_s);
    QCOMPARE(list->rowCount(), 3);
    // Bits 0 and 1 went to a and b, so the three rows of the list stand for bits 2, 3 and 4.
    QCOMPARE(binder->rows().at(2).offset, 2);
    // Tree items count from 0 and the rows array from 1: item 1 is row 2, thus bit 2 + 1 = 3. The
    // double click acts on the current row, so the row is chosen first.
    list->setCurrentItem(list->topLevelItem(1));
    list->Init({u"DblClick"_s});
    QCOMPARE(binder->value(), Value(8)); // field bit 3
    QCOMPARE(list->rowsArray()->at(2, 1), Value(u"V"_s));
    QCOMPARE(beeps, QList<double> {0.7});
    QVERIFY(list->font().bold());
    // The binder's value spreads back into the list's marks.
    binder->setValue(4 + 16);
    QCOMPARE(list->rowsArray()->at(1, 1), Value(u"V"_s));
    QCOMPARE(list->rowsArray()->at(2, 1), Value(u"-"_s));
    QCOMPARE(list->rowsArray()->at(3, 1), Value(u"V"_s));
    controls::setSignalSink({});
}

void TestBindBits::friendListKeepsMarks()
{
    controls::bind_bits_list list;
    auto a = core::FwArray::create(2, 0);
    a->set(1, u"x"_s);
    a->set(2, u"y"_s);
    // The value 2 has only its second bit set. The result has one entry for each row, 2 for a
    // clear row and 1 for a set one.
    QCOMPARE(list.Init({2, a}), Value(u"2,1"_s));
    auto b = core::FwArray::create(3, 0);
    b->set(1, u"p"_s);
    b->set(2, u"q"_s);
    b->set(3, u"r"_s);
    // A null value keeps the marks by position although the names are new: row 2 stays set, and
    // the added third row starts clear.
    QCOMPARE(list.Init({Value(), b}), Value(u"2,1,2"_s));
}

// Both lists are filled before either is checked, so rows shared between them would show up as a
// wrong count or text in the first.
void TestBindBits::friendListsHaveOwnRows()
{
    QWidget form;
    auto *one = new controls::bind_bits_list(&form);
    auto *two = new controls::bind_bits_list(&form);
    auto a = core::FwArray::create(1, 0);
    a->set(1, u"один"_s);
    auto b = core::FwArray::create(2, 0);
    b->set(1, u"два"_s);
    b->set(2, u"три"_s);
    one->Init({0, a});
    two->Init({0, b});
    QCOMPARE(one->rowCount(), 1);
    QCOMPARE(two->rowCount(), 2);
    QCOMPARE(one->topLevelItem(0)->text(1), u"один"_s);
}

// An unknown word and a lone date are refused with different messages, one for each call and in
// call order.
void TestBindBits::friendStepErrors()
{
    testkit::ScriptedErrors errors;
    controls::bind_bits_list list;
    list.Init({u"Щелчок"_s});
    list.Init({Value(QDate(2024, 1, 1))});
    QCOMPARE(errors.messages(), (QStringList {u"Неверный вызов"_s, u"Ошибка вызова"_s}));
}

QTEST_MAIN(TestBindBits)
#include "tst_bindbits.moc"
