/*
 * Checks a memo control that keeps the values of other controls as "name = value" lines in its own
 * text and passes them both ways. Each test puts Box receivers on a plain form, gives the memo its
 * text and then the list of names, at which point the lines are read into the boxes. An edit
 * played through userSets() travels back, and the test compares the memo's text, its rows or the
 * reported errors.
 */
#include "controls/bindmemo.h"

#include "tests/support/testkit.h"

#include <QTest>

using namespace Qt::StringLiterals;
using core::Value;

class Box : public QWidget, public controls::SmartControl
{
public:
    Box(QWidget *parent, const QString &name, Value v)
        : QWidget(parent)
        , SmartControl(this)
    {
        // The name list is matched against object names, so a box without its name could not be
        // found on the form.
        setObjectName(name);
        storeValue(v);
    }
    void userSets(const Value &v)
    {
        // The value goes in before validation runs, as in a real edit, so validation sees the new
        // value.
        setValueByUser(v);
        runValidation();
    }

protected:
    void showValue(const Value &) override { }
};

class TestBindMemo : public QObject
{
    Q_OBJECT

private slots:
    void readsAndWritesLines();
    void defaults();
    void containerForms();
    void refusesValueTextCannotHold();
    void receiverLimit();
};

void TestBindMemo::readsAndWritesLines()
{
    QWidget form;
    auto *colour = new Box(&form, u"Цвет"_s, u""_s);
    auto *size = new Box(&form, u"Размер"_s, 0);
    auto *memo = new controls::bind_memo(&form);
    // Defaults go by position in the name list: empty for Цвет, 10 for Размер. A control that
    // holds its default gets no line.
    memo->списокумолчаний = u",10"_s;
    memo->setValue(u"Размер = 12"_s);
    memo->setСписокимен(u"Цвет, Размер"_s);
    QCOMPARE(colour->value(), Value(u""_s));
    QCOMPARE(size->value(), Value(12));

    size->userSets(10);
    QVERIFY(!memo->value().toString().contains(u"Размер"_s));
    colour->userSets(u"  red  "_s);
    QCOMPARE(memo->value().toString().trimmed(), u"Цвет = 'red'"_s);
    colour->userSets(u""_s);
    QCOMPARE(memo->value().toString().trimmed(), QString());

    // A reload from the field shows the lines again and writes nothing back.
    memo->setValue(u"Цвет = 'blue'\r\nРазмер = 7"_s);
    QCOMPARE(colour->value(), Value(u"blue"_s));
    QCOMPARE(size->value(), Value(7));
    // The text comes back exactly as loaded, line break included.
    QCOMPARE(memo->value(), Value(u"Цвет = 'blue'\r\nРазмер = 7"_s));
}

void TestBindMemo::defaults()
{
    QWidget form;
    auto *a = new Box(&form, u"А"_s, u"начальное"_s);
    auto *b = new Box(&form, u"Б"_s, u""_s);
    auto *memo = new controls::bind_memo(&form);
    // An asterisk takes the control's starting value as its default, so А loses its line once it
    // holds "начальное" again.
    memo->списокумолчаний = u"*,.NULL."_s;
    memo->setСписокимен(u"А,Б"_s);
    QCOMPARE(a->value(), Value(u"начальное"_s));
    b->userSets(u""_s); // a null default writes every value, an empty one too
    QCOMPARE(memo->value().toString().trimmed(), u"Б = ''"_s);
    a->userSets(u"начальное"_s);
    QVERIFY(!memo->value().toString().contains(u"А ="_s));
}

void TestBindMemo::containerForms()
{
    QWidget form;
    auto *agent = new QWidget(&form);
    agent->setObjectName(u"Агент"_s);
    auto *joined = new Box(agent, u"АгентДата"_s, Value::emptyDate());
    auto *memo = new controls::bind_memo(&form);
    memo->setValue(u"АгентДата = {01.02.2024}"_s);
    // Plus joins both parts into one control name, АгентДата. The minus form below instead finds
    // Дата inside the container Агент.
    memo->setСписокимен(u"Агент+Дата"_s);
    QCOMPARE(joined->value(), Value(QDate(2024, 2, 1)));
    QCOMPARE(memo->rows().front().memoName, u"Агент Дата"_s);

    auto *date = new Box(agent, u"Дата"_s, Value::emptyDate());
    auto *memo2 = new controls::bind_memo(&form);
    memo2->setValue(u"Агент Дата = {03.04.2024}"_s);
    memo2->setСписокимен(u"Агент-Дата"_s);
    QCOMPARE(date->value(), Value(QDate(2024, 4, 3)));
}

void TestBindMemo::refusesValueTextCannotHold()
{
    QWidget form;
    auto *note = new Box(&form, u"Заметка"_s, u""_s);
    auto *memo = new controls::bind_memo(&form);
    memo->setValue(u"Заметка = 'было'"_s);
    memo->setСписокимен(u"Заметка"_s);
    testkit::ScriptedErrors errors;
    // Text with && is refused: one error is reported and the old line stays in the memo.
    note->userSets(u"чай && кофе"_s);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(memo->value(), Value(u"Заметка = 'было'"_s));
}

void TestBindMemo::receiverLimit()
{
    testkit::ScriptedErrors errors;
    QWidget form;
    QStringList names;
    for (int i = 1; i <= 13; ++i) {
        new Box(&form, u"п"_s + QString::number(i), u""_s);
        names << u"п"_s + QString::number(i);
    }
    auto *memo = new controls::bind_memo(&form);
    memo->setСписокимен(names.join(u','));
    // The thirteenth name sets off the message, which quotes 13, while only 12 rows are kept.
    QCOMPARE(errors.messages(), QStringList {u"Достигнут предел количества BIND-приемников 13"_s});
    QCOMPARE(int(memo->rows().size()), 12);
}

QTEST_MAIN(TestBindMemo)
#include "tst_bindmemo.moc"
