/*
 * Checks the lookup function of the shop's table catalogue and two small helpers, one for short
 * personal names and one for operator types. The lookup takes a variable argument list whose types
 * and count select what it returns: a row number, a cell, or a whole array filled in place. Data
 * tables list the accepted and the rejected calls. Errors are caught by ScriptedErrors, which must
 * exist before the call, and a rejected call gives null and one message.
 */
#include "shop/catalogue.h"

#include "core/array.h"
#include "tests/support/testkit.h"

#include <QTest>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;

class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void callForms_data();
    void callForms();
    void errors_data();
    void errors();
    void fillsArray();
    void shortNames_data();
    void shortNames();
    void operatorTypes();
};

// A table with several children has one row per child, and a name alone finds the first: "Товары"
// gives 8, while the pair "Товары" and "Поставка" gives 9.
void TestCatalogue::callForms_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<Value>("result");

    QTest::newRow("count") << Args {} << Value(13);
    QTest::newRow("alias") << Args {u"Сотрудники"_s} << Value(6);
    QTest::newRow("first row of goods") << Args {u"Товары"_s} << Value(8);
    QTest::newRow("caption") << Args {u"Фирма-поставщик"_s} << Value(3);
    QTest::newRow("form") << Args {u"Tovary"_s} << Value(8);
    QTest::newRow("case does not matter") << Args {u" товары "_s} << Value(8);
    QTest::newRow("number is the row") << Args {4} << Value(4);
    // A number without a column is returned unchecked. The range is tested once a cell is asked
    // for: {14, 1} is an error.
    QTest::newRow("row beyond count without column") << Args {20} << Value(20);
    QTest::newRow("caption cell") << Args {6, u"Caption"_s} << Value(u"Сотрудники"_s);
    QTest::newRow("column by lower case") << Args {6, u"caption"_s} << Value(u"Сотрудники"_s);
    // A column name may run on past the known one but may not be shorter: "CaptionXYZ" works,
    // "Cap" is refused.
    QTest::newRow("column name going on") << Args {6, u"CaptionXYZ"_s} << Value(u"Сотрудники"_s);
    QTest::newRow("column by number") << Args {u"Страна"_s, 4} << Value(u"КодСтраны"_s);
    QTest::newRow("display expression")
        << Args {8, u"StringEval"_s} << Value(u"LEFT(Товары_Наименование(), 1000)"_s);
    // An empty column name, or column 0, asks for the row number of the parent and child pair.
    QTest::newRow("pair row") << Args {u"Товары"_s, QString(), u"Поставка"_s} << Value(9);
    QTest::newRow("pair row, column 0") << Args {u"Товары"_s, 0, u"Продано"_s} << Value(8);
    QTest::newRow("pair cell") << Args {u"Сотрудники"_s, u"2UnField"_s, u"Закупка"_s}
                               << Value(u"КодСотрудн"_s);
    QTest::newRow("child 0 is ignored")
        << Args {u"Сотрудники"_s, u"2Alias"_s, 0} << Value(u"Продажа"_s);
    QTest::newRow("empty child cell") << Args {u"Продано"_s, u"2Alias"_s} << Value(QString());
}

void TestCatalogue::callForms()
{
    QFETCH(Args, args);
    QFETCH(Value, result);
    testkit::ScriptedErrors errors;
    QCOMPARE(shop::FromСтруктураБД(args), result);
    QCOMPARE(errors.count(), 0);
}

// The message joins the first two arguments with a space and leaves the child out. An empty column
// name therefore leaves a trailing space, as in "Продано ".
void TestCatalogue::errors_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<QString>("message");

    QTest::newRow("no partial match") << Args {u"Товар"_s} << u"Неверные параметры: Товар"_s;
    QTest::newRow("zero") << Args {0} << u"Неверные параметры: 0"_s;
    QTest::newRow("pair not in catalogue")
        << Args {u"Продано"_s, QString(), u"Товары"_s} << u"Неверные параметры: Продано "_s;
    QTest::newRow("short column name") << Args {1, u"Cap"_s} << u"Неверные параметры: 1 Cap"_s;
    QTest::newRow("row beyond count") << Args {14, 1} << u"Неверные параметры: 14 1"_s;
    QTest::newRow("column beyond 7") << Args {1, 8} << u"Неверные параметры: 1 8"_s;
}

void TestCatalogue::errors()
{
    QFETCH(Args, args);
    QFETCH(QString, message);
    testkit::ScriptedErrors errors;
    QVERIFY(shop::FromСтруктураБД(args).isNull());
    QCOMPARE(errors.messages(), QStringList {message});
}

void TestCatalogue::fillsArray()
{
    auto a = core::FwArray::create();
    // The array is resized and filled through the argument, so the result itself is null. Its
    // indexes start at 1.
    QVERIFY(shop::FromСтруктураБД({a}).isNull());
    QCOMPARE(a->rows(), 13);
    QCOMPARE(a->columns(), 7);
    QCOMPARE(a->at(11, 2), Value(u"Продано"_s));
    // A table without a child has an empty string here, not null.
    QCOMPARE(a->at(11, 6), Value(QString()));
    // Every child link is named like the parent's key.
    for (int r = 1; r <= 13; ++r) {
        // Column 6 is the child table, 7 its link field and 4 the parent's key. Rows without a
        // child have no link to compare.
        if (!a->at(r, 6).isEmpty())
            QCOMPARE(a->at(r, 7), a->at(r, 4));
    }
}

void TestCatalogue::shortNames_data()
{
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("brief");
    QTest::newRow("three words") << u"Иванов Иван Петрович"_s << u"Иванов И.П."_s;
    QTest::newRow("one word") << u"Иванов"_s << u"Иванов"_s;
    QTest::newRow("empty") << QString() << QString();
    // At most three initials follow the surname, so the fifth word is dropped. Repeated blanks do
    // not count as empty words.
    QTest::newRow("five words") << u"  Ли  Вэй Мин Чжан Xу "_s << u"Ли В.М.Ч."_s;
    QTest::newRow("tabs") << u"Петров\tПётр"_s << u"Петров П."_s;
}

void TestCatalogue::shortNames()
{
    QFETCH(QString, full);
    QFETCH(QString, brief);
    QCOMPARE(shop::ФИО(full), brief);
}

// The number of arguments picks the answer: none gives the count of types, one the type's name,
// two whether the type has that right. The right may be written in either case.
void TestCatalogue::operatorTypes()
{
    testkit::ScriptedErrors errors;
    QCOMPARE(shop::ТипОпера({}), Value(3));
    QCOMPARE(shop::ТипОпера({2}), Value(u"Чтение/запись"_s));
    QCOMPARE(shop::ТипОпера({2, u"W"_s}), Value(true));
    QCOMPARE(shop::ТипОпера({2, u"a"_s}), Value(false));
    QCOMPARE(shop::ТипОпера({3, u"Admin"_s}), Value(true));
    QCOMPARE(shop::ТипОпера({1, u"w"_s}), Value(false));
    QCOMPARE(errors.count(), 0);
    QVERIFY(shop::ТипОпера({0, u"W"_s}).isNull());
    // The message names the type even when the right is the wrong argument.
    QVERIFY(shop::ТипОпера({1, u"X"_s}).isNull());
    QVERIFY(shop::ТипОпера({4}).isNull());
    QCOMPARE(errors.messages(),
        (QStringList {
            u"Неверный параметр 0"_s, u"Неверный параметр 1"_s, u"Неверный параметр 4"_s}));
}

// Nothing here needs a window, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
