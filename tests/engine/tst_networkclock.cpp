/*
 * Checks the transfer rate that NetworkClock measures by reading a table's records from the
 * current one to the end. init opens one table of four records, the second marked as deleted and
 * hidden; the tests then look at the bounds of the rate, at the cursor and session state
 * afterwards, and at aliases that name no table.
 */
#include "engine/networkclock.h"

#include "tests/support/onetable.h"
#include "tests/support/testkit.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class TestNetworkClock : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readsFromTheCurrentRecord();
    void putsEverythingBack();
    void emptyAlias();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<engine::Session> m_session;
    // Borrowed from the session, so it is valid only until cleanup resets m_session; init sets it
    // again.
    engine::Cursor *m_cursor = nullptr;
};

void TestNetworkClock::init()
{
    m_session = std::make_unique<engine::Session>();
    const engine::TableDef table(u"Товары"_s,
        {engine::Field::key(u"УН"_s), engine::Field::text(u"Наименование"_s, 40),
            engine::Field::number(u"Цена"_s, 10, 2), engine::Field::date(u"Дата"_s)},
        {engine::IndexTag(u"Имя"_s, u"Наименование"_s, true)});
    m_cursor = testkit::openOneTable(*m_session, m_dir.filePath(u"db.sqlite"_s), table);
    QVERIFY(m_cursor);
    testkit::appendTexts(m_cursor, u"Наименование"_s, {u"а"_s, u"б"_s, u"в"_s, u"г"_s});
    m_cursor->goRecord(2);
    QVERIFY(m_cursor->markDeleted());
    m_cursor->setShowDeleted(false);
}

// The session is closed before its file is removed, and the removal lets the next init create the
// same file name again.
void TestNetworkClock::cleanup()
{
    m_session.reset();
    QFile::remove(m_dir.filePath(u"db.sqlite"_s));
}

void TestNetworkClock::readsFromTheCurrentRecord()
{
    const int size = engine::recordSize(m_cursor->table());
    // The declared widths add up to 63 bytes, the unit for the bounds below.
    QCOMPARE(size, 1 + 4 + 40 + 10 + 8);
    m_cursor->goBottom();
    // One record read, in at most a second: between size / 2 and size.
    const double last = engine::NetworkClock(*m_session, u"Товары"_s, 200ms);
    QVERIFY2(last > size / 2.0 && last <= size, qPrintable(QString::number(last)));
    m_cursor->goTop();
    const double all = engine::NetworkClock(*m_session, u"товары"_s, 200ms);
    // Four records give bounds of 126 and 252 bytes. The hidden deleted record counts as well, and
    // the alias is matched regardless of case.
    QVERIFY2(all > 4 * size / 2.0 && all <= 4 * size, qPrintable(QString::number(all)));
}

// The measurement moves through the table, so the tag order, position, hidden-deleted setting and
// selected area are each set to something other than the default beforehand.
void TestNetworkClock::putsEverythingBack()
{
    QVERIFY(m_cursor->setOrder(u"Имя"_s));
    m_cursor->goTop();
    m_cursor->skip(1);
    const qint64 key = m_cursor->key();
    m_session->select(5);
    engine::NetworkClock(*m_session, u"Товары"_s, 50ms);
    QCOMPARE(m_session->selected(), 5);
    QCOMPARE(m_cursor->key(), key);
    QCOMPARE(m_cursor->order(), u"Имя"_s);
    QVERIFY(!m_cursor->showDeleted());
}

void TestNetworkClock::emptyAlias()
{
    QCOMPARE(engine::NetworkClock(*m_session, u"  "_s), 0.0);
    testkit::ScriptedErrors errors;
    // The error catcher starts after the blank alias, so its one message belongs to the unknown
    // name.
    QCOMPARE(engine::NetworkClock(*m_session, u"Нет"_s), 0.0);
    QCOMPARE(errors.messages(), QStringList {u"Псевдоним не найден: Нет"_s});
}

QTEST_GUILESS_MAIN(TestNetworkClock)
#include "tst_networkclock.moc"
