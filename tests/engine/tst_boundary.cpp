#include "engine/cursor.h"
#include "engine/query.h"
#include "engine/session.h"

#include "core/runsettings.h"
#include "core/vars.h"

#include "tests/support/onetable.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace engine;

namespace {

// What the rest of the program may reach of a session and a cursor: no
// connection, no prepared statements, no SQL text in or out.
template <typename S> constexpr bool reachesHandle = requires(S &s) { s.handle(); };
template <typename S> constexpr bool reachesPrepared = requires(S &s) { s.prepared(QString()); };
template <typename S> constexpr bool runsSql = requires(S &s) { s.execute(QString(), {}); };
template <typename S> constexpr bool opensSql = requires(S &s)
{
    s.openQuery(QString(), QString(), {});
};
template <typename C> constexpr bool givesFilterSql = requires(C &c) { c.filterSql(); };
template <typename C> constexpr bool takesFilterSql = requires(C &c) { c.setFilterSql(QString()); };

} // namespace

class TestBoundary : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void rawAccessIsTheEngineOwn();
    void filterTravelsWhole_data();
    void filterTravelsWhole();

private:
    QTemporaryDir m_dir;
    int m_n = 0;
};

void TestBoundary::init()
{
    core::runSettings().deleted = true;
    core::runSettings().exact = false;
    core::runSettings().collation = u"RUSSIAN"_s;
}

void TestBoundary::rawAccessIsTheEngineOwn()
{
    QVERIFY(!reachesHandle<Session>);
    QVERIFY(!reachesPrepared<Session>);
    QVERIFY(!runsSql<Session>);
    QVERIFY(!opensSql<Session>);
    QVERIFY(!givesFilterSql<Cursor>);
    QVERIFY(!takesFilterSql<Cursor>);
}

void TestBoundary::filterTravelsWhole_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QStringList>("expected");
    // In SQL, with a bound variable, and evaluated row by row (EVAL of a
    // variable has no SQL form).
    QTest::newRow("sql") << u"Название = 'Ка'"_s << QStringList {u"Капуста"_s, u"Картофель"_s};
    QTest::newRow("variable") << u"Название = m.Начало"_s << QStringList {u"Морковь"_s};
    QTest::newRow("row by row") << u"EVAL(m.Условие)"_s << QStringList {u"Свёкла"_s};
}

void TestBoundary::filterTravelsWhole()
{
    QFETCH(QString, condition);
    QFETCH(QStringList, expected);
    core::vars().set(u"Начало"_s, u"Мо"_s);
    core::vars().set(u"Условие"_s, u"Название = 'Св'"_s);
    Session s;
    Cursor *c = testkit::openOneTable(s, m_dir.filePath(u"db%1"_s.arg(++m_n)),
        TableDef(u"Овощи"_s, {Field::key(u"УН"_s), Field::text(u"Название"_s, 20)}));
    QVERIFY(c);
    testkit::appendTexts(
        c, u"Название"_s, {u"Капуста"_s, u"Морковь"_s, u"Свёкла"_s, u"Картофель"_s});
    QString error;
    QVERIFY2(setFilter(*c, condition, &error), qPrintable(error));
    QVERIFY(!c->filter().isEmpty());

    // A second cursor over the table takes the filter as it is, whatever
    // the variables say by now.
    core::vars().set(u"Начало"_s, u"Ка"_s);
    Cursor other(s, c->table(), true, false);
    other.setFilter(c->filter());
    QStringList seen;
    for (other.goTop(); !other.eof(); other.skip())
        seen << other.value(u"Название"_s).toString();
    QCOMPARE(seen, expected);
    other.clearFilter();
    QVERIFY(other.filter().isEmpty());
    QCOMPARE(other.count(), 4);
}

QTEST_GUILESS_MAIN(TestBoundary)
#include "tst_boundary.moc"
