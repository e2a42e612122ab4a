/*
 * Checks the texts by which the program shows a record, such as an employee with a post or a sold
 * line with its total. The rows are entered once in initTestCase, and the tests refer to them by
 * keys that count from 1 in each table. The display functions are given no cursor: at() first
 * makes a row current in its table, then the function reads that row and follows its links to
 * other tables. The texts are checked by direct call, through StringFromTable and through the
 * catalogue's expressions.
 */
#include "shop/display.h"

#include "core/vars.h"
#include "engine/cursor.h"
#include "engine/query.h"
#include "engine/session.h"
#include "shop/catalogue.h"
#include "shop/database.h"
#include "tests/support/testkit.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;
using core::Value;

// The render column carries a function, and QTest keeps column values by metatype.
Q_DECLARE_METATYPE(std::function<QString()>)

namespace {

using Fields = QList<QPair<QString, Value>>;

QDate d(int day, int month, int year) { return QDate(year, month, day); }

} // namespace

class TestDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void texts_data();
    void texts();
    void stringFromTable_data();
    void stringFromTable();
    void catalogueExpressions_data();
    void catalogueExpressions();
    void goodsCutTo100();

private:
    // Saves one new row and returns its key. The cursor stays on that row, which the deletion in
    // initTestCase relies on.
    qint64 add(const QString &table, const Fields &fields);
    // Makes the row with this key current, or returns null when there is none. The requery comes
    // first so that the search covers the rows as they now stand.
    engine::Cursor *at(const QString &table, qint64 key);

    QTemporaryDir m_dir;
    std::unique_ptr<engine::Session> m_session;
    std::unique_ptr<engine::SessionScope> m_scope;
};

qint64 TestDisplay::add(const QString &table, const Fields &fields)
{
    engine::Cursor *c = m_session->cursor(table);
    const qint64 key = c->appendBlank();
    for (const auto &[name, value] : fields)
        c->setValue(name, value);
    c->save();
    return key;
}

engine::Cursor *TestDisplay::at(const QString &table, qint64 key)
{
    engine::Cursor *c = m_session->cursor(table);
    c->requery();
    if (!c->seekKey(key))
        return nullptr;
    return c;
}

void TestDisplay::initTestCase()
{
    shop::registerDisplayFunctions();
    const QString path = m_dir.filePath(u"SD.db"_s);
    QString error;
    QVERIFY2(shop::createDatabase(path, &error), qPrintable(error));
    m_session = std::make_unique<engine::Session>(u"test"_s);
    QVERIFY(m_session->open(path, engine::OpenMode::Shared));
    for (const QString &t : {u"Категория"_s, u"Страна"_s, u"Фирма"_s, u"Поставщик"_s, u"Клиенты"_s,
             u"Сотрудники"_s, u"Товары"_s, u"Продажа"_s, u"Продано"_s, u"Закупка"_s, u"Поставка"_s})
        QVERIFY2(m_session->use(t), qPrintable(m_session->errorText()));
    m_scope = std::make_unique<engine::SessionScope>(*m_session);

    // The two trailing spaces test trimming: the expected texts show Молочные without them.
    QCOMPARE(add(u"Категория"_s, {{u"Название"_s, u"Молочные  "_s}}), 1);
    QCOMPARE(add(u"Категория"_s, {{u"Название"_s, u"Удалённая"_s}}), 2);
    // Acts on category 2, the row add() has just saved. The mark needs a save of its own.
    m_session->cursor(u"Категория"_s)->markDeleted();
    m_session->cursor(u"Категория"_s)->save();
    add(u"Страна"_s, {{u"Страна"_s, u"Россия"_s}});
    add(u"Фирма"_s, {{u"Название"_s, u"Вимм"_s}, {u"ПочтИндекс"_s, 123456}});
    add(u"Поставщик"_s, {{u"Название"_s, u"Опт"_s}});
    // The four employees differ in operator type: 2 shows as Чтение/запись and 3 as Администратор,
    // while 0 and 7 give an empty operator text.
    add(u"Сотрудники"_s,
        {{u"ФИО"_s, u"Иванов Иван Иванович"_s}, {u"Должность"_s, u"Кассир"_s}, {u"ТипОпера"_s, 2},
            {u"Оклад"_s, 1500.5}});
    add(u"Сотрудники"_s, {{u"ФИО"_s, u"Петров Пётр"_s}, {u"ТипОпера"_s, 0}});
    add(u"Сотрудники"_s, {{u"ФИО"_s, u"Крылов Ян"_s}, {u"ТипОпера"_s, 3}});
    add(u"Сотрудники"_s, {{u"ФИО"_s, u"Чужой"_s}, {u"ТипОпера"_s, 7}});
    add(u"Клиенты"_s,
        {{u"ФИО"_s, u"Сидоров Сидор Сидорович"_s}, {u"Организация"_s, u"ООО Ромашка"_s}});
    add(u"Клиенты"_s, {{u"Организация"_s, u"ИП Луч"_s}});
    add(u"Клиенты"_s, {{u"ФИО"_s, u"Орлова Анна"_s}});
    add(u"Товары"_s,
        {{u"Название"_s, u"Кефир"_s}, {u"КодКатегор"_s, 1}, {u"КодФирмы"_s, 1}, {u"КодСтраны"_s, 1},
            {u"ДатаИзг"_s, d(1, 12, 2026)}});
    // Goods 2 has no links, so its name stands alone and keeps the sold and supply texts short.
    add(u"Товары"_s, {{u"Название"_s, u"Сыр"_s}});
    // 120 letters, so that the limit of 100 falls inside the name.
    add(u"Товары"_s, {{u"Название"_s, QString(120, u'Ж')}, {u"КодСтраны"_s, 1}});
    add(u"Товары"_s, {{u"Название"_s, u"Хлеб"_s}, {u"КодКатегор"_s, 77}});
    add(u"Продажа"_s, {{u"Дата"_s, d(20, 12, 2026)}, {u"КодСотрудн"_s, 1}, {u"КодКлиента"_s, 1}});
    add(u"Продажа"_s, {{u"Дата"_s, d(21, 12, 2026)}});
    // 3 × 12.50 = 37.50. The next line takes 10% off 200 and gives 180.00; the third has no price
    // and so no total in its text.
    add(u"Продано"_s, {{u"КодТовара"_s, 2}, {u"КолПартий"_s, 3}, {u"Цена"_s, 12.5}});
    add(u"Продано"_s,
        {{u"КодТовара"_s, 2}, {u"КолПартий"_s, 2}, {u"Цена"_s, 100}, {u"СкидкаПроц"_s, 10}});
    add(u"Продано"_s, {{u"КодТовара"_s, 2}, {u"КолПартий"_s, 3}});
    add(u"Закупка"_s, {{u"Дата"_s, d(19, 12, 2026)}, {u"КодСотрудн"_s, 1}, {u"КодПоставщ"_s, 1}});
    add(u"Поставка"_s,
        {{u"КодТовара"_s, 2}, {u"ЦенаЗакупки"_s, 10}, {u"ЦенаРеализации"_s, 12},
            {u"Описание"_s, u"партия"_s}});
    // No goods and no description here, so the text is the count and the prices; supply 1 has no
    // count and starts with the prices.
    add(u"Поставка"_s,
        {{u"КолШтукВпартии"_s, 5}, {u"ЦенаЗакупки"_s, 10.5}, {u"ЦенаРеализации"_s, 12}});
}

void TestDisplay::cleanupTestCase()
{
    // The scope was built on the session and goes first.
    m_scope.reset();
    m_session.reset();
}

// Each row holds the table and key to stand on, the function to call and the expected text. The
// function is stored rather than its result because this runs before texts() has placed the
// cursor.
void TestDisplay::texts_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<qint64>("key");
    QTest::addColumn<std::function<QString()>>("render");
    QTest::addColumn<QString>("text");
    using namespace shop;
    auto row = [](const char *name, const QString &table, qint64 key, std::function<QString()> f,
                   const QString &text) { QTest::newRow(name) << table << key << f << text; };
    // Without an argument the name is cut to surname and initials; with 1 it is given in full.
    row(
        "employee short", u"Сотрудники"_s, 1, [] { return Сотрудник_Наименование(); },
        u"Иванов И.И. (Кассир)"_s);
    row(
        "employee full", u"Сотрудники"_s, 1, [] { return Сотрудник_Наименование(1); },
        u"Иванов Иван Иванович (Кассир)"_s);
    row(
        "employee no post", u"Сотрудники"_s, 2, [] { return Сотрудник_Наименование(); },
        u"Петров П."_s);
    row(
        "operator line", u"Сотрудники"_s, 1, [] { return ОператорПрограммы(1); },
        u"Иванов Иван Иванович (Кассир, Чтение/запись)"_s);
    row(
        "operator short, no post", u"Сотрудники"_s, 3, [] { return ОператорПрограммы(); },
        u"Крылов Я. (Администратор)"_s);
    row(
        "operator type 0", u"Сотрудники"_s, 2, [] { return ОператорПрограммы(1); }, QString());
    row(
        "operator type 7", u"Сотрудники"_s, 4, [] { return ОператорПрограммы(1); }, QString());
    row(
        "firm with index", u"Фирма"_s, 1, [] { return Фирма_Наименование(); },
        u"Вимм (п/и 123456)"_s);
    row(
        "supplier", u"Поставщик"_s, 1, [] { return Поставщик_Наименование(); }, u"Опт"_s);
    row(
        "client both", u"Клиенты"_s, 1, [] { return Клиенты_Наименование(); },
        u"ООО Ромашка (Сидоров С.С.)"_s);
    row(
        "client full", u"Клиенты"_s, 1, [] { return Клиенты_Наименование(1); },
        u"ООО Ромашка (Сидоров Сидор Сидорович)"_s);
    row(
        "client organisation", u"Клиенты"_s, 2, [] { return Клиенты_Наименование(); }, u"ИП Луч"_s);
    row(
        "client name", u"Клиенты"_s, 3, [] { return Клиенты_Наименование(); }, u"Орлова А."_s);
    row(
        "goods all parts", u"Товары"_s, 1, [] { return Товары_Наименование(); },
        u"Кефир (Молочные, Вимм (п/и 123456), Россия, изг. 01.12.2026)"_s);
    row(
        "goods bare", u"Товары"_s, 2, [] { return Товары_Наименование(); }, u"Сыр"_s);
    // The broken link shows in the place of the category's name, and the parts that are blank
    // leave no commas behind.
    row(
        "goods missing category", u"Товары"_s, 4, [] { return Товары_Наименование(); },
        u"Хлеб (...нет записи Категория.КодКатегор=77)"_s);
    // The parts are joined by a comma, a space and \r\n, so this sale takes three lines; the next
    // one has only a date and no separator.
    row(
        "sale", u"Продажа"_s, 1, [] { return Продажа_Наименование(); },
        u"20.12.2026, \r\nсотр. Иванов И.И. (Кассир), \r\nклиент ООО Ромашка (Сидоров С.С.)"_s);
    row(
        "sale date only", u"Продажа"_s, 2, [] { return Продажа_Наименование(); }, u"21.12.2026"_s);
    row(
        "sold line", u"Продано"_s, 1, [] { return Продано_Наименование(); },
        u"Сыр, 3 шт., 12.50 р./шт., Итого 37.50 р."_s);
    // The whole price is written without decimals, as 100, but the total has two, as 180.00.
    row(
        "sold with discount", u"Продано"_s, 2, [] { return Продано_Наименование(); },
        u"Сыр, 2 шт., 100 р./шт., (скидка 10%), Итого 180.00 р."_s);
    row(
        "sold without price", u"Продано"_s, 3, [] { return Продано_Наименование(); },
        u"Сыр, 3 шт."_s);
    row(
        "purchase", u"Закупка"_s, 1, [] { return Закупка_Наименование(); },
        u"19.12.2026, \r\nсотр. Иванов И.И. (Кассир), \r\nпост. Опт"_s);
    row(
        "supply line", u"Поставка"_s, 1, [] { return Поставка_Наименование(); },
        u"10/12 руб., \r\nСыр (партия)"_s);
    row(
        "supply count", u"Поставка"_s, 2, [] { return Поставка_Наименование(); },
        u"5 шт., 10.50/12 руб."_s);
}

void TestDisplay::texts()
{
    QFETCH(QString, table);
    QFETCH(qint64, key);
    QFETCH(std::function<QString()>, render);
    QFETCH(QString, text);
    engine::Cursor *c = at(table, key);
    QVERIFY(c);
    QCOMPARE(render(), text);
    // The row at hand stays the current row of its table.
    QCOMPARE(c->key(), key);
}

// An empty expression asks for the table's default text, which for goods comes from the display
// function. The table may be given by name or by number: 1 gives the same row as Категория.
void TestDisplay::stringFromTable_data()
{
    QTest::addColumn<Value>("table");
    QTest::addColumn<Value>("key");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<Value>("result");
    QTest::newRow("by name, trimmed")
        << Value(u"Категория"_s) << Value(1) << QString() << Value(u"Молочные"_s);
    QTest::newRow("by row number") << Value(1) << Value(1) << QString() << Value(u"Молочные"_s);
    // Only two categories were entered, so key 5 finds nothing. A row marked deleted gives the
    // same kind of text as one that does not exist.
    QTest::newRow("missing") << Value(u"Категория"_s) << Value(5) << QString()
                             << Value(u"...нет записи Категория.КодКатегор=5"_s);
    QTest::newRow("marked deleted") << Value(u"Категория"_s) << Value(2) << QString()
                                    << Value(u"...нет записи Категория.КодКатегор=2"_s);
    // The result keeps the field's type: a number comes back, not its text.
    QTest::newRow("field value") << Value(u"Сотрудники"_s) << Value(1) << u"Оклад"_s
                                 << Value(1500.5);
    QTest::newRow("display function")
        << Value(u"Товары"_s) << Value(2) << QString() << Value(u"Сыр"_s);
    QTest::newRow("own expression")
        << Value(u"Сотрудники"_s) << Value(1) << u"Сотрудник_Наименование(1)"_s
        << Value(u"Иванов Иван Иванович (Кассир)"_s);
}

void TestDisplay::stringFromTable()
{
    QFETCH(Value, table);
    QFETCH(Value, key);
    QFETCH(QString, expression);
    QFETCH(Value, result);
    QCOMPARE(shop::StringFromTable({table, key, expression}), result);
}

// row is the line of the catalogue, and its Alias names the table in which key is looked up.
void TestDisplay::catalogueExpressions_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<qint64>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("field") << 2 << qint64(1) << u"Россия"_s;
    QTest::newRow("supplier") << 3 << qint64(1) << u"Опт"_s;
    QTest::newRow("employees") << 6 << qint64(1) << u"Иванов И.И. (Кассир)"_s;
    QTest::newRow("goods") << 8 << qint64(1)
                           << u"Кефир (Молочные, Вимм (п/и 123456), Россия, изг. 01.12.2026)"_s;
    QTest::newRow("sold") << 11 << qint64(1) << u"Сыр, 3 шт., 12.50 р./шт., Итого 37.50 р."_s;
}

void TestDisplay::catalogueExpressions()
{
    QFETCH(int, row);
    QFETCH(qint64, key);
    QFETCH(QString, text);
    // The StringEval of the catalogue evaluates through the expression language.
    engine::Cursor *c = at(shop::catalogueText(row, u"Alias"_s), key);
    QVERIFY(c);
    // Counts the errors raised from here on, so a matching text is not enough if the evaluation
    // also reported one.
    testkit::ScriptedErrors errors;
    QCOMPARE(engine::evaluateOn(*c, shop::catalogueText(row, u"StringEval"_s)), Value(text));
    QCOMPARE(errors.count(), 0);
}

// The full text is 129 characters: 120 letters and nine for the bracketed country with its space.
// Argument 4 keeps the first 100, so the country is lost. LEN counts characters here; in UTF-8
// bytes the same text would be 200.
void TestDisplay::goodsCutTo100()
{
    QVERIFY(at(u"Товары"_s, 3));
    const QString full = shop::Товары_Наименование();
    QCOMPARE(full, QString(120, u'Ж') + u" (Россия)"_s);
    QCOMPARE(shop::Товары_Наименование(4), full.left(100));
    QCOMPARE(engine::evaluateOn(*at(u"Товары"_s, 3), u"LEN(Товары_Наименование(4))"_s), Value(100));
}

QTEST_MAIN(TestDisplay)
#include "tst_display.moc"
