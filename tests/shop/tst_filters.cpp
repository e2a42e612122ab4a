/*
 * Checks the condition text that filter panels and period buttons build, and how often they tell
 * their owner about a change. A panel reads its value members through getter callbacks and its
 * dates through period buttons; a rebuild joins the parts that are set with AND, and filterChanged
 * follows. Period forms are modal, so the answer has to be queued before choose() opens one. The
 * tests that build panels by hand need no database; the ones that go through makeFilterPanel call
 * initDatabase first and share its session.
 */
#include "shop/filters.h"

#include "engine/cursor.h"
#include "engine/expr/expr.h"
#include "engine/session.h"
#include "services/inpdate.h"
#include "shop/database.h"
#include "shop/display.h"
#include "shop/lookups.h"
#include "shop/privatesession.h"
#include "tests/support/testkit.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using core::Value;

namespace {

// The action runs later, when the modal opens, so both dates are captured by value. A modal that
// is no PeriodForm fails the test through QVERIFY, which leaves only the lambda.
testkit::ModalAnswerer::Action period(QDate a, QDate b)
{
    return [a, b](QWidget *modal) {
        auto *form = qobject_cast<services::PeriodForm *>(modal);
        QVERIFY(form);
        form->new2date(a, b);
        form->accept();
    };
}

} // namespace

// Qt Test runs all the slots on one object, so the directory and the session made by one test are
// still there for the next.
class TestFilters : public QObject
{
    Q_OBJECT

private slots:
    void literal_data();
    void literal();
    void panel();
    void periodAnswers();
    void reset();
    void unknownTable();
    void concretePanels_data();
    void concretePanels();
    void keyListChoiceRebuilds();

private:
    void initDatabase();
    QTemporaryDir m_dir;
    // Declared after m_dir: members are destroyed in reverse order, so the session goes before the
    // directory that holds its database file.
    std::unique_ptr<engine::Session> m_session;
};

void TestFilters::literal_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << u"Молоко"_s;
    QTest::newRow("apostrophe") << u"О'Брайен"_s;
    // Holds an apostrophe, both brackets and a double quote, so no single pair of these delimiters
    // can enclose the whole text.
    QTest::newRow("all delimiters") << u"a'b[c]d\"e"_s;
    QTest::newRow("line breaks and tab") << u"a\r\nb\rc\td'"_s;
    // If the apostrophe after x ended the literal, the rest would be read as a condition that is
    // true for each row.
    QTest::newRow("closing attempt") << u"x' OR .T. OR 'y"_s;
}

void TestFilters::literal()
{
    QFETCH(QString, text);
    // The literal reads back as exactly the text: nothing ends it early.
    const QString lit = shop::conditionLiteral(text);
    QCOMPARE(engine::expr::evaluate(lit), Value(text));
}

// Builds a panel by hand from three value members and one period, then changes the inputs one at a
// time and compares the whole condition. The table name given in lower case comes back as Товары,
// and the key field follows from it.
void TestFilters::panel()
{
    shop::FilterPanel p(u"фильтр_товары"_s, u"товары"_s);
    QCOMPARE(p.Алиас(), u"Товары"_s);
    QCOMPARE(p.Уникальное_поле(), u"КодТовара"_s);
    QCOMPARE(p.captionLabel()->text(), u"Товары"_s);
    // The callbacks hold these locals by reference. A firm of 0 counts as not chosen, so the first
    // rebuild yields Кодкатегор=3 alone.
    Value category = 3, firm = 0;
    p.addValueMember(
        u"Кодкатегор"_s, u"*"_s, [&] { return category; }, [&](const Value &v) { category = v; });
    p.addValueMember(
        u"Кодфирмы"_s, u"*"_s, [&] { return firm; }, [&](const Value &v) { firm = v; });
    // This member has no setter, and its value x appears in none of the conditions expected below.
    p.addValueMember(u"Пометка"_s, QString(), [] { return Value(u"x"_s); }, {});
    auto *made = new shop::PeriodButton(u"ДатаИзг"_s, &p);
    made->comment = u"Дата изг."_s;
    p.addPeriodMember(made);
    int told = 0;
    connect(&p, &shop::FilterPanel::filterChanged, this, [&told] { ++told; });

    p.Изменено_IC();
    QCOMPARE(p.Значение_WHERE(), u"Кодкатегор=3"_s);
    QCOMPARE(told, 1);

    testkit::ModalAnswerer answers(5000);
    answers.then(period(QDate(2026, 12, 1), QDate(2026, 12, 20)));
    made->choose();
    QVERIFY(!answers.timedOut());
    // Two different days give a lower and an upper bound, both inclusive.
    QCOMPARE(p.Значение_WHERE(),
        u"Кодкатегор=3 AND ДатаИзг>=CTOD('01.12.2026') AND ДатаИзг<=CTOD('20.12.2026')"_s);
    QCOMPARE(made->Даты(), u"01.12.2026,20.12.2026"_s);
    QVERIFY(made->text() != made->captionOld());
    QCOMPARE(told, 2);
    // The same period again changes nothing and tells nobody.
    answers.then(period(QDate(2026, 12, 1), QDate(2026, 12, 20)));
    made->choose();
    QCOMPARE(told, 2);
    // Assigning the local tells the panel nothing; the new value is read at the rebuild that the
    // next period choice sets off. The outer spaces are dropped, and the text goes into brackets
    // because it contains apostrophes itself.
    firm = u" ООО 'Ф' "_s;
    answers.then(period(QDate(2026, 12, 5), QDate(2026, 12, 5)));
    made->choose();
    // When both ends are the same day, one equality replaces the two bounds.
    QCOMPARE(p.Значение_WHERE(),
        u"Кодкатегор=3 AND Кодфирмы=[ООО 'Ф'] AND ДатаИзг=CTOD('05.12.2026')"_s);
}

// Uses a period button without a panel: changes arrive through its Изменено callback instead of a
// signal.
void TestFilters::periodAnswers()
{
    shop::PeriodButton b(u"Дата"_s);
    // The tag, trimmed, names the field in the condition and takes precedence over the
    // constructor's Дата.
    b.tag = u" Дата_док "_s;
    int told = 0;
    b.Изменено = [&told] { ++told; };
    testkit::ModalAnswerer answers(5000);
    answers.then(period(QDate(2026, 1, 1), QDate(2026, 1, 31)));
    b.choose();
    QCOMPARE(
        b.Выражение_WHERE(), u"Дата_док>=CTOD('01.01.2026') AND Дата_док<=CTOD('31.01.2026')"_s);
    // A reset clears the filter and shows the first caption again.
    b.Сброс();
    QCOMPARE(b.Выражение_WHERE(), QString());
    QCOMPARE(b.Даты(), QString());
    QCOMPARE(b.text(), u"... период не задан ..."_s);
    QCOMPARE(b.Дата1(), QDate());
    QCOMPARE(b.Дата2(), QDate());
    // Cancelled: nothing changes.
    answers.then(testkit::ModalAnswerer::reject());
    b.choose();
    // One call came from the choice and one from the reset; the cancelled form added none.
    QCOMPARE(told, 2);
    QVERIFY(!answers.timedOut());
}

void TestFilters::reset()
{
    shop::FilterPanel p(u"фильтр_продажа"_s, u"Продажа"_s);
    Value employee = 4;
    p.addValueMember(
        u"КОДСОТРУДН"_s, u"*"_s, [&] { return employee; }, [&](const Value &v) { employee = v; });
    auto *date = new shop::PeriodButton(u"Дата"_s, &p);
    p.addPeriodMember(date);
    testkit::ModalAnswerer answers(5000);
    answers.then(period(QDate(2026, 12, 1), QDate(2026, 12, 2)));
    date->choose();
    QCOMPARE(p.Значение_WHERE(),
        u"КОДСОТРУДН=4 AND Дата>=CTOD('01.12.2026') AND Дата<=CTOD('02.12.2026')"_s);
    // Counting starts after the first choice, so the totals below cover the reset and the forced
    // rebuild alone.
    int told = 0;
    connect(&p, &shop::FilterPanel::filterChanged, this, [&told] { ++told; });
    p.resetButton()->click();
    QCOMPARE(p.Значение_WHERE(), QString());
    // The reset writes 0 back through the setter: the local goes from 4 to 0.
    QCOMPARE(employee, Value(0));
    QCOMPARE(date->Выражение_WHERE(), QString());
    // Once for the period button's own reset, once at the end.
    QCOMPARE(told, 2);
    // An empty panel still tells its owner, once per period button and at the end.
    p.Изменено_IC(true);
    QCOMPARE(told, 4);
}

void TestFilters::unknownTable()
{
    // The error is raised inside the panel's constructor, so the collector has to exist before the
    // panel.
    testkit::ScriptedErrors errors;
    shop::FilterPanel p(u"фильтр"_s, u"Товар"_s);
    QCOMPARE(errors.messages().value(0), u"Неверные параметры: Товар Alias"_s);
}

// Creates the database on the first call and keeps it; later calls return at once, so the employee
// row is added a single time.
void TestFilters::initDatabase()
{
    if (m_session)
        return;
    shop::registerDisplayFunctions();
    const QString path = m_dir.filePath(u"SD.db"_s);
    QVERIFY(shop::createDatabase(path));
    m_session = std::make_unique<engine::Session>(u"filters"_s);
    QVERIFY(m_session->open(path, engine::OpenMode::Shared));
    for (const QString &t : shop::databaseTables())
        QVERIFY(m_session->use(t));
    // The cursor exists because the loop above opened the table. This single row gives the
    // employee list its one entry, with key 1.
    engine::Cursor *c = m_session->cursor(u"Сотрудники"_s);
    c->appendBlank();
    c->setValue(u"ФИО"_s, u"Иванов Иван"_s);
    QVERIFY(c->save().ok);
}

// Members are looked up by object name, so their order is free; labels are compared as a list and
// must stand in the order the panel creates them.
void TestFilters::concretePanels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("members");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("goods") << u"Фильтр_товары"_s << u"Товары"_s
                           << QStringList {u"Кодкатегор"_s, u"Кодфирмы"_s, u"Кодстраны"_s,
                                  u"ДатаИзг"_s}
                           << QStringList {u"Катег."_s, u"Фирма"_s, u"Страна"_s, u"Дата изг."_s};
    QTest::newRow("sold") << u"фильтр_продано"_s << u"Продано товара"_s
                          << QStringList {u"Кодпродажи"_s, u"Кодтовара"_s}
                          << QStringList {u"Продажа"_s, u"Товар"_s};
    QTest::newRow("supplied") << u"фильтр_поставка"_s << u"Поставка товара"_s
                              << QStringList {u"Кодтовара"_s} << QStringList {u"Товар"_s};
    QTest::newRow("purchases") << u"фильтр_закупка"_s << u"Закупка"_s
                               << QStringList {u"КОДСОТРУДН"_s, u"Дата"_s, u"Кодпоставщ"_s}
                               << QStringList {u"Сотрудник"_s, u"Д. закупки"_s, u"Поставщик"_s};
    QTest::newRow("sales") << u"фильтр_продажа"_s << u"Продажа"_s
                           << QStringList {u"КОДСОТРУДН"_s, u"КОДКЛИЕНТА"_s, u"Дата"_s}
                           << QStringList {u"Сотрудник"_s, u"Клиент"_s, u"Д. накладн."_s};
}

void TestFilters::concretePanels()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QStringList, members);
    QFETCH(QStringList, labels);
    initDatabase();
    testkit::ScriptedErrors errors;
    std::unique_ptr<shop::FilterPanel> p(shop::makeFilterPanel(name, m_session.get()));
    QVERIFY(p);
    QCOMPARE(errors.messages(), QStringList());
    QCOMPARE(p->captionLabel()->text(), caption);
    for (const QString &m : members)
        QVERIFY2(p->findChild<QWidget *>(m), qPrintable(m));
    QStringList shown;
    for (QLabel *l : p->findChildren<QLabel *>()) {
        // The panel's caption is a QLabel too and would otherwise turn up among the member labels.
        if (l != p->captionLabel())
            shown << l->text();
    }
    QCOMPARE(shown, labels);
    p->Изменено_IC();
    QCOMPARE(p->Значение_WHERE(), QString());
    // A name that belongs to no panel yields null.
    QVERIFY(!shop::makeFilterPanel(u"фильтр"_s));
}

void TestFilters::keyListChoiceRebuilds()
{
    initDatabase();
    std::unique_ptr<shop::FilterPanel> p(
        shop::makeFilterPanel(u"фильтр_продажа"_s, m_session.get()));
    auto *employee = p->findChild<shop::KeyList *>(u"КОДСОТРУДН"_s);
    QVERIFY(employee);
    // The count matches the one employee that initDatabase stored.
    QCOMPARE(employee->count(), 1);
    int told = 0;
    connect(p.get(), &shop::FilterPanel::filterChanged, this, [&told] { ++told; });
    // A choice of the user rebuilds; a value set by code does not.
    employee->setValueByUser(1);
    QCOMPARE(p->Значение_WHERE(), u"КОДСОТРУДН=1"_s);
    QCOMPARE(told, 1);
    employee->setValue(0);
    QCOMPARE(told, 1);
}

QTEST_MAIN(TestFilters)
#include "tst_filters.moc"
