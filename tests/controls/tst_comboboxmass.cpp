/*
 * Checks a drop-down list that takes its rows from a named array, with its own style of marking
 * greyed entries. Before each test a four-element array is stored under Люди among the shared
 * variables. The tests name an array as the row source, which fills the list, and compare the rows
 * or the errors reported on the way.
 */
#include "controls/comboboxmass.h"

#include "core/array.h"
#include "core/vars.h"
#include "tests/support/testkit.h"

#include <QTest>

using namespace Qt::StringLiterals;
using core::Value;

class TestComboboxMass : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void availability_data();
    void availability();
    void missingKey();
    void twoDimensional();
    void notText();
    void emptySource();

private:
    static QStringList rows(const controls::comboboxmass &list);
};

void TestComboboxMass::init()
{
    auto a = core::FwArray::create(4, 0);
    a->set(1, u"Иванов"_s);
    a->set(2, u"\\Петров"_s);
    a->set(3, u"Сидоров"_s);
    // An element that is only the backslash mark has no text, and no expected list contains it.
    a->set(4, u"\\"_s);
    core::vars().set(u"Люди"_s, a);
}

// Writes a row as text=key|column 5, so one string checks the shown text, the key and the sorting
// mark together.
QStringList TestComboboxMass::rows(const controls::comboboxmass &list)
{
    QStringList out;
    for (int r = 1; r <= list.rowCount(); ++r)
        out << list.CopyRowMASS()->at(r, 1).toString() + u'='
                + QString::number(list.CopyRowMASS()->at(r, 2).toDouble()) + u'|'
                + list.CopyRowMASS()->at(r, 5).toString();
    return out;
}

void TestComboboxMass::availability_data()
{
    QTest::addColumn<Value>("mode");
    QTest::addColumn<QStringList>("expected");
    const QString iv = u"Иванов=1|0Иванов"_s, si = u"Сидоров=3|0Сидоров"_s;
    // Петров is greyed in the data. Modes 0 and 4 show him greyed with "(уст)" added, 1 and 5 drop
    // him, and 2 and 3 make him choosable but keep the "(уст)".
    QTest::newRow("0") << Value(0) << QStringList {iv, u"\\.Петров (уст)=2|1Петров"_s, si};
    QTest::newRow("4 acts as 0") << Value(4)
                                 << QStringList {iv, u"\\.Петров (уст)=2|1Петров"_s, si};
    QTest::newRow("1") << Value(1) << QStringList {iv, si};
    QTest::newRow("5 acts as 1") << Value(5) << QStringList {iv, si};
    QTest::newRow("2") << Value(2) << QStringList {iv, u"Петров (уст)=2|0Петров"_s, si};
    QTest::newRow("3") << Value(3) << QStringList {iv, u"Петров (уст)=2|0Петров"_s, si};
    // Excluding key 1 leaves only Сидоров, as the greyed row goes too.
    QTest::newRow("-1*") << Value(u"-1*"_s) << QStringList {si};
    QTest::newRow("1,2") << Value(u"1,2"_s) << QStringList {iv};
}

void TestComboboxMass::availability()
{
    QFETCH(Value, mode);
    QFETCH(QStringList, expected);
    controls::comboboxmass list;
    list.setДоступны(mode);
    list.setRowsource_имя_массива(u"Люди"_s);
    QCOMPARE(rows(list), expected);
}

void TestComboboxMass::missingKey()
{
    controls::comboboxmass list;
    list.setRowsource_имя_массива(u"Люди"_s);
    list.setValue(7);
    QCOMPARE(rows(list).last(), u"\\.?7?=7|1?7?"_s);
    QCOMPARE(list.value(), Value(7));
}

void TestComboboxMass::twoDimensional()
{
    auto a = core::FwArray::create(1, 2);
    a->set(1, 1, u"Один"_s);
    // With two columns the key comes from the second, so this row has key 10 and not its row
    // number 1.
    a->set(1, 2, 10);
    core::vars().set(u"Пары"_s, a);
    controls::comboboxmass list;
    list.setRowsource_имя_массива(u"Пары, 1"_s);
    QCOMPARE(rows(list), QStringList {u"Один=10|0Один"_s});
    list.setValue(10);
    QCOMPARE(list.value_колонка(), Value(u"Один"_s));
}

void TestComboboxMass::notText()
{
    auto a = core::FwArray::create(2, 0);
    a->set(1, u"Текст"_s);
    // A number where text is expected gives an error that names the element. The row stays, shown
    // as question marks with its key 2.
    a->set(2, 5);
    core::vars().set(u"Смесь"_s, a);
    testkit::ScriptedErrors errors;
    controls::comboboxmass list;
    list.setRowsource_имя_массива(u"Смесь"_s);
    QCOMPARE(errors.messages(), QStringList {u"Неверные данные 5 в Смесь[2,0]"_s});
    const QString marks(3, u'?');
    QCOMPARE(rows(list).last(), marks + u"=2|0"_s + marks);
}

void TestComboboxMass::emptySource()
{
    core::vars().set(u"Пусто"_s, core::FwArray::create());
    testkit::ScriptedErrors errors;
    controls::comboboxmass list;
    list.setRowsource_имя_массива(u"Пусто"_s);
    // With no rows at all, a missing key adds no placeholder, unlike in missingKey().
    list.setValue(3);
    QCOMPARE(list.rowCount(), 0);
    QVERIFY(errors.messages().isEmpty());
}

QTEST_MAIN(TestComboboxMass)
#include "tst_comboboxmass.moc"
