/*
 * Checks the texts, the order and the filtering of the drop-down lists that stand for keys of
 * other tables. One database is filled once and shared by all tests, which only read it. Each data
 * row carries a function that makes its list, so a single test body covers the different classes.
 * The last test gives one list the log-in's row source in place of its own.
 */
#include "shop/lookups.h"

#include "core/vars.h"
#include "engine/cursor.h"
#include "engine/session.h"
#include "shop/database.h"
#include "shop/display.h"
#include "tests/support/testkit.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;
using core::Value;

// QFETCH and addColumn need the type known to the meta-type system; the alias Maker below names
// this same type.
Q_DECLARE_METATYPE(std::function<shop::KeyList *(engine::Session *)>)

namespace {

using Maker = std::function<shop::KeyList *(engine::Session *)>;

QStringList items(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

class TestLookups : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lists_data();
    void lists();
    void logInDescriptorLeavesOutNonOperators();

private:
    void add(const QString &table, const QList<QPair<QString, Value>> &fields);
    QTemporaryDir m_dir;
    // Declared after m_dir and so destroyed first: the session is gone before the folder with its
    // database is removed.
    std::unique_ptr<engine::Session> m_session;
};

void TestLookups::add(const QString &table, const QList<QPair<QString, Value>> &fields)
{
    // Takes the cursor of a table already in use, so initTestCase has to call use() for each table
    // before the first add().
    engine::Cursor *c = m_session->cursor(table);
    c->appendBlank();
    for (const auto &[name, value] : fields)
        c->setValue(name, value);
    QVERIFY(c->save().ok);
}

void TestLookups::initTestCase()
{
    shop::registerDisplayFunctions();
    const QString path = m_dir.filePath(u"SD.db"_s);
    QVERIFY(shop::createDatabase(path));
    m_session = std::make_unique<engine::Session>(u"test"_s);
    QVERIFY(m_session->open(path, engine::OpenMode::Shared));
    for (const QString &t : {u"Категория"_s, u"Сотрудники"_s, u"Товары"_s, u"Поставка"_s})
        QVERIFY(m_session->use(t));
    // Keys follow the order of entry: Овощи gets 1 and Молочные 2, the number that the first
    // product refers to in КодКатегор.
    add(u"Категория"_s, {{u"Название"_s, u"Овощи"_s}});
    add(u"Категория"_s, {{u"Название"_s, u"Молочные"_s}});
    // No type is given, so this employee appears in the plain lists but must be missing from the
    // log-in list.
    add(u"Сотрудники"_s, {{u"ФИО"_s, u"Петров Пётр"_s}, {u"Должность"_s, u"Грузчик"_s}});
    add(u"Сотрудники"_s, {{u"ФИО"_s, u"Иванов Иван Иванович"_s}, {u"ТипОпера"_s, 2}});
    add(u"Товары"_s, {{u"Название"_s, QString(120, u'Я')}, {u"КодКатегор"_s, 2}});
    add(u"Товары"_s, {{u"Название"_s, u"Сыр"_s}});
    add(u"Поставка"_s, {{u"ЦенаЗакупки"_s, 20}, {u"ЦенаРеализации"_s, 25}});
    add(u"Поставка"_s, {{u"ЦенаЗакупки"_s, 10}, {u"ЦенаРеализации"_s, 12}});
}

void TestLookups::lists_data()
{
    QTest::addColumn<Maker>("make");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("categories, sorted")
        << Maker([](engine::Session *s) { return new shop::кодкатегор(nullptr, s); })
        << u"кодкатегор"_s << QStringList {u"Молочные"_s, u"Овощи"_s};
    // The post follows in parentheses only where there is one.
    QTest::newRow("employees, full names")
        << Maker([](engine::Session *s) { return new shop::кодсотрудн(nullptr, s); })
        << u"кодсотрудн"_s << QStringList {u"Иванов Иван Иванович"_s, u"Петров Пётр (Грузчик)"_s};
    QTest::newRow("operators, short names")
        << Maker([](engine::Session *s) { return new shop::кодопера(nullptr, s); }) << u"кодопера"_s
        << QStringList {u"Иванов И.И."_s, u"Петров П."_s};
    // The 120 letters alone pass the limit, so the cut leaves 100 of them and nothing of the
    // category. "Сыр" has no category and gets no parentheses.
    QTest::newRow("goods, cut to 100")
        << Maker([](engine::Session *s) { return new shop::кодтовара(nullptr, s); })
        << u"кодтовара"_s
        << QStringList {u"Сыр"_s, (QString(120, u'Я') + u" (Молочные)"_s).left(100)};
    // The entries stay in the order they were added; sorted by text, 10/12 would come first.
    QTest::newRow("supply lines, unsorted")
        << Maker([](engine::Session *s) { return new shop::кодпоставк(nullptr, s); })
        << u"кодпоставк"_s << QStringList {u"20/25 руб."_s, u"10/12 руб."_s};
}

void TestLookups::lists()
{
    QFETCH(Maker, make);
    QFETCH(QString, className);
    QFETCH(QStringList, texts);
    testkit::ScriptedErrors errors;
    engine::SessionScope scope(*m_session);
    // Made without a parent, so the pointer here owns the list and deletes it while the session
    // scope is still in force.
    std::unique_ptr<shop::KeyList> list(make(m_session.get()));
    QCOMPARE(errors.messages(), QStringList());
    QCOMPARE(list->className(), className);
    QCOMPARE(items(list.get()), texts);
}

void TestLookups::logInDescriptorLeavesOutNonOperators()
{
    engine::SessionScope scope(*m_session);
    shop::кодопера list(nullptr, m_session.get());
    // Replaces the list's own source: names now appear in full with the access level, and only
    // employees who may log in remain.
    list.setRowsource_имя_массива(u"Сотрудники., ОператорПрограммы(1)"_s);
    QCOMPARE(items(&list), QStringList {u"Иванов Иван Иванович (Чтение/запись)"_s});
    // 2 is the employee's key, not a position; the list has a single item, at index 0.
    list.setValue(2);
    QCOMPARE(list.currentText(), u"Иванов Иван Иванович (Чтение/запись)"_s);
}

QTEST_MAIN(TestLookups)
#include "tst_lookups.moc"
