/*
 * Tests Session and Cursor on real database files: opening and locking, navigation, keys, deletion
 * marks, ordering, buffered saves, and what one session sees of another's work. newDb() makes a
 * fresh file with the schema of shopLike(); a test opens one or more sessions on it and works
 * through the cursors that use() returns. Where a state cannot be reached through a cursor,
 * SessionAccess runs statements directly. The program has its own main(), since the kill test
 * starts the same executable again as a child that only saves rows.
 */
#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/session.h"
#include "engine/sessioninternal.h"

#include "core/clock.h"
#include "core/closeall.h"
#include "core/error.h"
#include "core/runsettings.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <csignal>

using namespace Qt::StringLiterals;
using namespace engine;

namespace {

// Some tests address fields by position, so the order matters: in Продано, field 4 is Цена and
// field 6 is Флаг. The tag кодпродажи is in lower case while its field is not, which exercises the
// name lookup.
Schema shopLike()
{
    Schema s;
    s.add(TableDef(u"Сотрудники"_s,
        {Field::key(u"КодСотрудн"_s), Field::memo(u"ФИО"_s), Field::number(u"Оклад"_s, 12, 2),
            Field::date(u"ДатаПриёма"_s), Field::number(u"ТипОпера"_s, 1)},
        {IndexTag {u"ФИО"_s, u"ФИО"_s}}));
    s.add(TableDef(u"Продано"_s,
        {Field::key(u"КодПродано"_s), Field::integer(u"КодПродажи"_s),
            Field::integer(u"КодТовара"_s), Field::number(u"КолПартий"_s, 10),
            Field::number(u"Цена"_s, 12, 2), Field::dateTime(u"ТК_ДАТА"_s),
            Field::logical(u"Флаг"_s)},
        {IndexTag {u"кодпродажи"_s, u"КодПродажи"_s}}));
    return s;
}

// The child process of the kill test: saves batches of five rows until killed.
int runSaver(const QString &path)
{
    Session s;
    if (!s.open(path, OpenMode::Shared))
        return 2;
    Cursor *c = s.use(u"Продано"_s);
    // With table buffering the five rows of a batch wait in memory and are written by one save(),
    // which is what has to be all or nothing.
    c->setBuffering(Buffering::Table);
    QTextStream out(stdout);
    for (int batch = 1;; ++batch) {
        for (int i = 0; i < 5; ++i) {
            c->appendBlank();
            c->setValue(u"КодПродажи"_s, batch);
            c->setValue(u"КолПартий"_s, i + 1);
        }
        if (!c->save().ok)
            return 3;
        // The number goes out only after the save succeeded, and Qt::endl flushes it at once. The
        // parent may therefore count a batch as stored as soon as it reads its number.
        out << batch << Qt::endl;
    }
}

} // namespace

// The settings are put back by init() before each test, and a test makes its own database through
// newDb(), so tests do not depend on each other's data.
class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void createAndReopen();
    void missingTableIsNotOpen();
    void fieldsByNameCaseBlind();
    void navigation();
    void keysNeverReused();
    void deletionMarks();
    void orderAndSeek_data();
    void orderAndSeek();
    void bufferedSaveAndRevert();
    void conflictBetweenSessions();
    void changesOfManyRows();
    void scanRowKeepsItsValues();
    void storedNullsAndEmptyTexts();
    void keysWithGaps();
    void queryCopyTypesUntypedColumns();
    void exclusiveLock_data();
    void exclusiveLock();
    void exclusiveTableUse();
    void secondPassReadsCurrentRows();
    void killedSaverLeavesWholeRows();
    void packNeedsExclusiveAndKeepsIndexes();
    void areaGuardRestores();
    void nextSessionStartsClean();
    void keptConnectionReadsTheFileAsItIs();

private:
    QString newDb();
    QTemporaryDir m_dir;
    int m_n = 0;
};

// Returns the path of a new database. The number makes each path unique within m_dir; a failure
// ends the whole program, because QVERIFY cannot be used in a function that returns a value.
QString TestSession::newDb()
{
    const QString path = m_dir.filePath(u"db%1"_s.arg(++m_n));
    QString err;
    if (!database::create(path, shopLike(), &err))
        qFatal("create failed: %s", qPrintable(err));
    return path;
}

void TestSession::init()
{
    // Rows marked as deleted are hidden from a cursor unless it calls setShowDeleted(true); the
    // counts in the tests below depend on it.
    core::runSettings().deleted = true;
    core::runSettings().reprocess = 0;
}

void TestSession::createAndReopen()
{
    const QString path = newDb();
    QString err;
    // An existing file is refused and not overwritten.
    QVERIFY(!database::create(path, shopLike(), &err));
    QCOMPARE(err, u"Файл базы данных уже существует: "_s + path);
    Session s;
    QVERIFY2(s.open(path, OpenMode::Shared), qPrintable(s.errorText()));
    QCOMPARE(s.schema().tableNames(), (QStringList {u"Сотрудники"_s, u"Продано"_s}));
    // The table is found without regard to case, and its type, decimals and tags come back from
    // the file as shopLike() declared them.
    const TableDef *t = s.schema().table(u"продано"_s);
    QVERIFY(t);
    QCOMPARE(t->field(4).type, FieldType::Number);
    QCOMPARE(t->field(4).decimals, 2);
    QCOMPARE(t->tags().size(), std::size_t(1));
    QCOMPARE(t->tags()[0].expression, u"КодПродажи"_s);
    QVERIFY(!s.use(u"Нет"_s));
    QCOMPARE(s.errorText(), u"Нет таблицы Нет"_s);
}

void TestSession::missingTableIsNotOpen()
{
    const QString path = newDb();
    {
        Session s;
        QVERIFY(s.open(path, OpenMode::Exclusive));
        // The statement removes the table but not its description, so the next open finds a table
        // that is described and does not exist. The block closes the exclusive session first, as
        // it would keep others out.
        QVERIFY(SessionAccess::execute(s, u"DROP TABLE \"Продано\""_s, {}) >= 0);
    }
    Session s;
    QVERIFY(!s.open(path, OpenMode::Shared));
    QCOMPARE(s.errorText(), u"В базе данных нет таблицы Продано"_s);
    // A failed open leaves the session closed, not half open.
    QVERIFY(!s.isOpen());
    Session r;
    // Opening does not create a missing file.
    QVERIFY(!r.open(m_dir.filePath(u"none"_s), OpenMode::ReadOnly));
    QCOMPARE(r.errorText(), u"Нет файла базы данных "_s + m_dir.filePath(u"none"_s));
}

void TestSession::fieldsByNameCaseBlind()
{
    Session s;
    QVERIFY(s.open(newDb(), OpenMode::Shared));
    Cursor *c = s.use(u"сотрудники"_s);
    QVERIFY(c);
    const qint64 k = c->appendBlank();
    QVERIFY(k > 0);
    QVERIFY(c->setValue(u"фио"_s, u"Иванов Иван"_s));
    QVERIFY(c->setValue(u"ДАТАПРИЁМА"_s, QDate(2026, 12, 1)));
    // The field has two decimals, so 1234.567 comes back as 1234.57 once the row is read again.
    QVERIFY(c->setValue(u"оклад"_s, 1234.567));
    QCOMPARE(c->value(u"ФИО"_s).toString(), u"Иванов Иван"_s);
    QCOMPARE(c->value(u"КОДСОТРУДН"_s).toInt(), k);
    c->requery();
    QVERIFY(c->goTop());
    // Positions count from 0, so 1 is ФИО, the field after the key.
    QCOMPARE(c->value(1).toString(), u"Иванов Иван"_s);
    QCOMPARE(c->value(u"ДатаПриёма"_s).toDate(), QDate(2026, 12, 1));
    QCOMPARE(c->value(u"Оклад"_s).toDouble(), 1234.57);
    QCOMPARE(c->value(u"ТипОпера"_s).toDouble(), 0.0);
    // Three refusals follow: an unknown field, a value of the wrong type and a write to the key.
    // Each gives false with its own text and leaves the row as it was.
    QVERIFY(!c->setValue(u"Нет"_s, 1));
    QCOMPARE(c->errorText(), u"Неверное имя поля Нет"_s);
    QVERIFY(!c->setValue(u"Оклад"_s, u"много"_s));
    QCOMPARE(c->errorText(), u"Несоответствие типа данных: поле Оклад"_s);
    QCOMPARE(c->value(u"Оклад"_s).toDouble(), 1234.57); // nothing changed
    QVERIFY(!c->setValue(u"КодСотрудн"_s, 5));
    QCOMPARE(c->errorText(), u"Ключ записи не изменяется"_s);
    QVERIFY(c->value(u"Нет"_s).isNull());
}

void TestSession::navigation()
{
    Session s;
    QVERIFY(s.open(newDb(), OpenMode::Shared));
    Cursor *c = s.use(u"Продано"_s);
    // In an empty table the cursor is at both ends at once, and there is no record 1.
    QVERIFY(c->eof() && c->bof());
    QVERIFY(!c->goRecord(1));
    for (int i = 1; i <= 5; ++i) {
        c->appendBlank();
        c->setValue(u"КолПартий"_s, i * 10);
    }
    c->requery();
    QVERIFY(c->goTop());
    QCOMPARE(c->recNo(), 1);
    QCOMPARE(c->recCount(), 5);
    QVERIFY(c->skip(2));
    QCOMPARE(c->value(u"КолПартий"_s).toInt(), 30);
    // A step that is too long stops at the end position, one past the last row, so with five rows
    // recNo() is 6. Reading there gives empty values, and one step back lands on row 5.
    QVERIFY(!c->skip(10));
    QVERIFY(c->eof());
    QCOMPARE(c->recNo(), 6);
    QCOMPARE(c->value(u"КолПартий"_s).toDouble(), 0.0); // the empty row at the end
    QVERIFY(c->skip(-1));
    QCOMPARE(c->value(u"КолПартий"_s).toInt(), 50);
    c->goTop();
    // The start is different from the end: stepping back from the first row sets bof() but stays
    // on record 1.
    QVERIFY(!c->skip(-1));
    QVERIFY(c->bof());
    QCOMPARE(c->recNo(), 1);
    QVERIFY(c->goRecord(4));
    QCOMPARE(c->value(u"КолПартий"_s).toInt(), 40);
    // A record number out of range is refused without moving, so the cursor is still on 4.
    QVERIFY(!c->goRecord(0));
    QVERIFY(!c->goRecord(6));
    QCOMPARE(c->recNo(), 4);
    QVERIFY(c->goBottom());
    QCOMPARE(c->value(u"КолПартий"_s).toInt(), 50);
    QCOMPARE(c->count(), 5);
}

void TestSession::keysNeverReused()
{
    const QString path = newDb();
    qint64 last = 0;
    {
        Session s;
        QVERIFY(s.open(path, OpenMode::Exclusive));
        Cursor *c = s.use(u"Продано"_s);
        // Buffering lets a key be handed out for a row that is never written, which is the case
        // tested with revert() below.
        c->setBuffering(Buffering::Table);
        const qint64 a = c->appendBlank();
        const qint64 b = c->appendBlank();
        QCOMPARE(b, a + 1);
        QVERIFY(c->save().ok);
        c->markDeleted();
        QVERIFY(c->save().ok);
        // A key taken by a row that was never saved is not given again either.
        last = c->appendBlank();
        c->revert();
        // After pack and zap no row is left, so a key worked out from the highest stored row would
        // start again. In a new file the keys here are 1, 2 and 3, and the next session has to
        // give 4.
        QVERIFY(s.pack(u"Продано"_s));
        QVERIFY(s.zap(u"Продано"_s));
    }
    Session s;
    QVERIFY(s.open(path, OpenMode::Shared));
    Cursor *c = s.use(u"Продано"_s);
    QCOMPARE(c->appendBlank(), last + 1);
}

void TestSession::deletionMarks()
{
    Session s;
    QVERIFY(s.open(newDb(), OpenMode::Shared));
    Cursor *c = s.use(u"Продано"_s);
    for (int i = 1; i <= 3; ++i) {
        c->appendBlank();
        c->setValue(u"КолПартий"_s, i);
    }
    c->goRecord(2);
    QVERIFY(c->markDeleted());
    QVERIFY(c->isDeleted());
    // The marked row leaves the cursor with the requery: count() is what the cursor shows,
    // recCount() what the table holds.
    c->requery();
    QCOMPARE(c->count(), 2);
    QCOMPARE(c->recCount(), 3); // marked rows still count
    c->setShowDeleted(true);
    QCOMPARE(c->count(), 3);
    QVERIFY(c->goRecord(2));
    QVERIFY(c->isDeleted());
    QVERIFY(c->recall());
    c->setShowDeleted(false);
    QCOMPARE(c->count(), 3);
    // The session is shared and the table was not opened for sole use, so pack is refused.
    QVERIFY(!s.pack(u"Продано"_s));
    QCOMPARE(s.errorText(), u"Таблица Продано должна быть открыта монопольно"_s);
}

void TestSession::orderAndSeek_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("name");

    QTest::newRow("prefix, case-blind") << u"пЕТ"_s << false << true << u"Петров"_s;
    QTest::newRow("whole") << u"Сидоров"_s << true << true << u"Сидоров"_s;
    QTest::newRow("prefix refused when exact") << u"Сид"_s << true << false << QString();
    QTest::newRow("none") << u"Яковлев"_s << false << false << QString();
    // The quote in the key is compared as plain text and matches no name.
    QTest::newRow("payload is only a value") << u"' OR 1=1 --"_s << false << false << QString();
}

void TestSession::orderAndSeek()
{
    QFETCH(QString, key);
    QFETCH(bool, exact);
    QFETCH(bool, found);
    QFETCH(QString, name);

    Session s;
    QVERIFY(s.open(newDb(), OpenMode::Shared));
    Cursor *c = s.use(u"Сотрудники"_s);
    // One name starts with a small letter: sorted by character code it would come last, while the
    // tag puts it between Андреев and Петров.
    for (const QString &n : {u"Сидоров"_s, u"Андреев"_s, u"Петров"_s, u"борисов"_s}) {
        c->appendBlank();
        c->setValue(u"ФИО"_s, n);
    }
    QVERIFY(c->setOrder(u"фио"_s));
    QCOMPARE(c->order(), u"ФИО"_s);
    c->goTop();
    QStringList order;
    for (; !c->eof(); c->skip())
        order << c->value(u"ФИО"_s).toString();
    QCOMPARE(order, (QStringList {u"Андреев"_s, u"борисов"_s, u"Петров"_s, u"Сидоров"_s}));
    QCOMPARE(c->seek(key, exact), found);
    // A search that finds nothing leaves the cursor at the end, not on its former row.
    QCOMPARE(c->eof(), !found);
    if (found)
        QCOMPARE(c->value(u"ФИО"_s).toString(), name);
    QVERIFY(!c->setOrder(u"Нет"_s));
    QCOMPARE(c->errorText(), u"Нет индекса Нет"_s);
    QVERIFY(c->setOrder(QString()));
    // Keys follow the order of appending, so key 2 is Андреев whatever the names sort to.
    QVERIFY(c->seekKey(2));
    QCOMPARE(c->value(u"ФИО"_s).toString(), u"Андреев"_s);
}

void TestSession::bufferedSaveAndRevert()
{
    Session s;
    QVERIFY(s.open(newDb(), OpenMode::Shared));
    Cursor *c = s.use(u"Продано"_s);
    c->setBuffering(Buffering::Table);
    const qint64 k = c->appendBlank();
    QVERIFY(k > 0);
    QVERIFY(c->isNew());
    c->setValue(u"Цена"_s, 10.5);
    QVERIFY(c->hasChanges());
    // A second session on the same file shows what is really stored; the cursor itself would also
    // show its buffered row.
    Session other;
    QVERIFY(other.open(s.path(), OpenMode::Shared));
    QCOMPARE(other.use(u"Продано"_s)->count(), 0); // nothing written before the save
    QVERIFY(c->save().ok);
    QVERIFY(!c->hasChanges());
    QVERIFY(!c->isNew());
    // A read-only workspace writes nothing.
    Session reader;
    QVERIFY(reader.open(s.path(), OpenMode::ReadOnly));
    Cursor *r = reader.use(u"Продано"_s);
    QVERIFY(!r->setValue(u"Цена"_s, 1.0));
    QCOMPARE(r->errorText(), u"Таблица Продано открыта только для чтения"_s);
    // In a read-only session a refused append gives 0, which is no valid key, and a refused
    // statement gives -1, which cannot be taken for a number of rows.
    QCOMPARE(r->appendBlank(), 0);
    QCOMPARE(SessionAccess::execute(reader, u"DELETE FROM \"Продано\""_s, {}), -1);
    QCOMPARE(reader.errorText(), u"База данных открыта только для чтения"_s);
    // The other session had counted 0 rows and sees the saved one only after its requery.
    other.cursor(u"Продано"_s)->requery();
    QCOMPARE(other.cursor(u"Продано"_s)->count(), 1);
    QCOMPARE(other.cursor(u"Продано"_s)->value(u"Цена"_s).toDouble(), 10.5);
    c->setValue(u"Цена"_s, 99.0);
    QCOMPARE(c->value(u"Цена"_s).toDouble(), 99.0);
    // Drops the buffered 99 and brings back the stored 10.5.
    c->revert();
    QCOMPARE(c->value(u"Цена"_s).toDouble(), 10.5);
    c->appendBlank();
    QCOMPARE(c->count(), 2);
    c->requery(); // an appended row stays in the cursor until saved or reverted
    int seen = 0;
    for (c->goTop(); !c->eof(); c->skip())
        ++seen;
    QCOMPARE(seen, 2);
    // For an appended row that was never saved, reverting removes the row itself.
    c->revert();
    QCOMPARE(c->count(), 1);
    QCOMPARE(s.lastUpdate(u"Продано"_s), core::today());
}

// Changes of rows set in key order and out of it, of every kind of value;
// a field set back to its value as read writes nothing.
void TestSession::changesOfManyRows()
{
    Session s;
    QVERIFY(s.open(newDb(), OpenMode::Shared));
    Cursor *c = s.use(u"Продано"_s);
    QVERIFY(c->setBuffering(Buffering::Table));
    constexpr int rows = 300;
    for (int i = 1; i <= rows; ++i) {
        QVERIFY(c->appendBlank() != 0);
        // The code is 301 minus the key, so walking up the tag goes down the keys. The changes
        // below can then be made in both directions.
        c->setValue(u"КодПродажи"_s, rows + 1 - i); // descending against the keys
        c->setValue(u"Цена"_s, double(i));
    }
    QVERIFY(c->save().ok);
    // Reads the version of each stored row, in key order, through a query cursor. It reports
    // success as a result for the caller to check, and closes the area it opened so that the next
    // call starts the same way.
    const auto versions = [&s](std::vector<qint64> &v) {
        v.clear();
        Cursor *q = SessionAccess::openQuery(
            s, u"versions"_s, u"SELECT __ver AS версия FROM \"Продано\" ORDER BY rowid"_s, {});
        if (!q)
            qWarning() << s.errorText();
        for (q && q->goTop(); q && !q->eof(); q->skip())
            v.push_back(q->value(0).toInt());
        if (q)
            s.closeArea(s.areaOf(q));
        return q != nullptr;
    };
    std::vector<qint64> before;
    QVERIFY(versions(before));
    QCOMPARE(before.size(), std::size_t(rows));

    // Key order for the first half, then the tag's order (keys descending).
    const QDateTime stamp(QDate(2026, 5, 4), QTime(10, 11, 12));
    // Keys 1 to 150 get a price raised by 0.25, and each third one a date as well.
    for (c->goTop(); !c->eof() && c->key() <= rows / 2; c->skip()) {
        QVERIFY(c->setValue(u"Цена"_s, c->value(u"Цена"_s).toDouble() + 0.25));
        if (c->key() % 3 == 0)
            QVERIFY(c->setValue(u"ТК_ДАТА"_s, stamp));
    }
    QVERIFY(c->setOrder(u"кодпродажи"_s));
    // The loop writes none of the fields the tag is built on, so the order stays put while it is
    // walked.
    for (c->goTop(); !c->eof(); c->skip()) {
        if (c->key() <= rows / 2)
            continue;
        const qint64 k = c->key();
        if (k % 2 == 0) {
            QVERIFY(c->setValue(u"Флаг"_s, true));
            QVERIFY(c->setValue(u"КолПартий"_s, double(k)));
        }
        // Key 155 is odd and not divisible by 7, so this is all that happens to it, and its
        // version must not rise.
        if (k % 5 == 0) {
            // Set and set back: nothing to write.
            QVERIFY(c->setValue(u"Цена"_s, 1e6));
            QVERIFY(c->setValue(u"Цена"_s, double(k)));
        }
        if (k % 7 == 0)
            QVERIFY(c->markDeleted());
    }
    QVERIFY(c->hasChanges());
    // The changes show before the save, in the cursor and to a grid.
    QVERIFY(c->seekKey(2));
    QCOMPARE(c->value(u"Флаг"_s).toBool(), false);
    QCOMPARE(c->value(u"Цена"_s).toDouble(), 2.25);
    QVERIFY(c->seekKey(rows));
    QCOMPARE(c->value(u"Флаг"_s).toBool(), true);
    QCOMPARE(c->value(u"КолПартий"_s).toDouble(), double(rows));
    // rowAt() reads by position and has to include unsaved changes too; values[6] is Флаг.
    const RowData *shown = c->rowAt(c->position());
    QVERIFY(shown);
    QCOMPARE(shown->key, qint64(rows));
    QCOMPARE(shown->values[6].toBool(), true);
    // 294 is 7 times 42 and lies in the second half, so it was marked. It can still be found
    // because no requery has come in between.
    QVERIFY(c->seekKey(294));
    QVERIFY(c->isDeleted());
    QVERIFY(c->save().ok);
    QVERIFY(!c->hasChanges());

    Session other;
    QVERIFY(other.open(s.path(), OpenMode::Shared));
    Cursor *o = other.use(u"Продано"_s);
    // The rows marked above have to be counted as well; without this fewer than 300 would be seen.
    o->setShowDeleted(true);
    int seen = 0;
    for (o->goTop(); !o->eof(); o->skip(), ++seen) {
        const qint64 k = o->key();
        const bool firstHalf = k <= rows / 2;
        QCOMPARE(o->value(u"Цена"_s).toDouble(), double(k) + (firstHalf ? 0.25 : 0.0));
        QCOMPARE(
            o->value(u"ТК_ДАТА"_s).toDateTime(), firstHalf && k % 3 == 0 ? stamp : QDateTime());
        QCOMPARE(o->value(u"Флаг"_s).toBool(), !firstHalf && k % 2 == 0);
        QCOMPARE(o->isDeleted(), !firstHalf && k % 7 == 0);
    }
    QCOMPARE(seen, rows);
    // Rows whose fields were only set back kept their versions.
    std::vector<qint64> after;
    QVERIFY(versions(after));
    for (int k = 1; k <= rows; ++k) {
        // One save raises the version of a written row by exactly one, however many of its fields
        // changed: key 154 is even and divisible by 7, so it got two values and a mark, and still
        // goes up by 1.
        const bool written = k <= rows / 2 || k % 2 == 0 || k % 7 == 0;
        QCOMPARE(after[std::size_t(k - 1)], before[std::size_t(k - 1)] + (written ? 1 : 0));
    }
}

// A scan's row keeps its values when its read is let go (a write of the
// session, a new pass) before its fields are asked for.
// In key order a key is found among keys with gaps, and an unsaved row that
// comes after rows of others with greater keys is found too.
void TestSession::keysWithGaps()
{
    Session s;
    QVERIFY(s.open(newDb(), OpenMode::Shared));
    Cursor *c = s.use(u"Продано"_s);
    QVERIFY(c->setBuffering(Buffering::Table));
    for (int i = 1; i <= 400; ++i)
        QVERIFY(c->appendBlank() == i);
    QVERIFY(c->save().ok);
    // Hides the multiples of 7, the run from 101 to 179 and key 1, so there are single gaps, one
    // long gap and a missing first key.
    const auto hidden = [](qint64 k) { return k % 7 == 0 || (k > 100 && k < 180) || k == 1; };
    for (c->goTop(); !c->eof(); c->skip())
        if (hidden(c->key()))
            QVERIFY(c->markDeleted());
    QVERIFY(c->save().ok);
    c->requery();
    // 57 keys are multiples of 7 and 79 lie in the run; 11 of them, 105 to 175, are in both and
    // were taken off twice. With key 1 gone as well, 274 are left.
    QCOMPARE(c->count(), qint64(400 - 57 - 79 + 11 - 1));
    // Goes past both ends of the keys and through each gap. A key that is hidden or was never
    // given must be refused, not replaced by a neighbour.
    for (qint64 k = -2; k <= 405; ++k) {
        const bool there = k >= 1 && k <= 400 && !hidden(k);
        QCOMPARE(c->goKey(k), there);
        if (there)
            QCOMPARE(c->key(), k);
    }
    // The extreme values check that the search does not overflow when it computes with the key.
    for (qint64 k : {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()})
        QVERIFY(!c->goKey(k));
    // This row stays unsaved as 401. The other session does not buffer, so its row with a greater
    // key is stored at once and comes before this one in the cursor after the requery; the keys
    // are then no longer in rising order.
    const qint64 mine = c->appendBlank();
    Session other;
    QVERIFY(other.open(s.path(), OpenMode::Shared));
    Cursor *o = other.use(u"Продано"_s);
    const qint64 theirs = o->appendBlank();
    QVERIFY(theirs > mine);
    c->requery();
    QVERIFY(c->goKey(theirs));
    QCOMPARE(c->key(), theirs);
    QVERIFY(c->goKey(mine));
    QCOMPARE(c->key(), mine);
    QVERIFY(c->isNew());
    QVERIFY(c->goKey(2));
    QCOMPARE(c->key(), 2);
}

// NULL in any column reads as null, an empty text as the field's empty
// value: in a scan, in a row read by position and in a row read again.
void TestSession::storedNullsAndEmptyTexts()
{
    Session s;
    QVERIFY(s.open(newDb(), OpenMode::Shared));
    Cursor *c = s.use(u"Продано"_s);
    for (int i = 0; i < 3; ++i)
        QVERIFY(c->appendBlank() != 0);
    Cursor *e = s.use(u"Сотрудники"_s);
    QVERIFY(e->appendBlank() != 0);
    QVERIFY(e->appendBlank() != 0);
    // Written straight through the SQLite handle, since this puts NULL and empty texts into
    // columns without any conversion by the cursor. The rowid is the key, so 1 and 2 are the first
    // rows appended.
    for (const char *text :
        {"UPDATE \"Продано\" SET \"КодТовара\" = NULL, \"КолПартий\" = NULL, \"Цена\" = NULL, "
         "\"ТК_ДАТА\" = NULL, \"Флаг\" = NULL WHERE rowid = 1",
            "UPDATE \"Продано\" SET \"ТК_ДАТА\" = '' WHERE rowid = 2",
            "UPDATE \"Сотрудники\" SET \"ФИО\" = NULL, \"ДатаПриёма\" = NULL WHERE rowid = 1",
            "UPDATE \"Сотрудники\" SET \"ФИО\" = '', \"ДатаПриёма\" = '' WHERE rowid = 2"})
        QCOMPARE(
            sqlite3_exec(SessionAccess::handle(s), text, nullptr, nullptr, nullptr), SQLITE_OK);
    const QStringList nulls {u"КодТовара"_s, u"КолПартий"_s, u"Цена"_s, u"ТК_ДАТА"_s, u"Флаг"_s};
    c->requery();
    QVERIFY(c->goTop());
    for (const QString &f : nulls)
        QVERIFY2(c->value(f).isNull(), qPrintable(f));
    QCOMPARE(c->value(u"КодПродажи"_s).toDouble(), 0.0);
    QVERIFY(c->skip());
    // An empty text in a date column keeps its type: the value is a date and time, but a null one.
    // NULL in the same column has no type at all.
    QVERIFY(c->value(u"ТК_ДАТА"_s).isDateTime());
    QVERIFY(c->value(u"ТК_ДАТА"_s).toDateTime().isNull());
    // The cursor stands on row 2, so row 0 is read by its position and not taken from the scan.
    const RowData *first = c->rowAt(0);
    QVERIFY(first);
    for (const QString &f : nulls)
        QVERIFY2(first->values[std::size_t(c->fieldIndex(f))].isNull(), qPrintable(f));
    e->requery();
    QVERIFY(e->goTop());
    QVERIFY(e->value(u"ФИО"_s).isNull());
    QVERIFY(e->value(u"ДатаПриёма"_s).isNull());
    QVERIFY(e->skip());
    QVERIFY(e->value(u"ФИО"_s).isText());
    QVERIFY(e->value(u"ФИО"_s).toString().isEmpty());
    QVERIFY(e->value(u"ДатаПриёма"_s).isDate());
    QVERIFY(e->value(u"ДатаПриёма"_s).toDate().isNull());
    QVERIFY(e->skip(-1)); // read again by key
    QVERIFY(e->value(u"ФИО"_s).isNull());
    QVERIFY(e->value(u"ДатаПриёма"_s).isNull());
}

// Walks to the third row without asking for a field, then has another cursor write. The values
// checked afterwards must be those of row 3, although the read that delivered the row has ended.
void TestSession::scanRowKeepsItsValues()
{
    Session s;
    QVERIFY(s.open(newDb(), OpenMode::Shared));
    Cursor *c = s.use(u"Сотрудники"_s);
    QVERIFY(c->setBuffering(Buffering::Table));
    for (int i = 1; i <= 5; ++i) {
        QVERIFY(c->appendBlank() != 0);
        c->setValue(u"ФИО"_s, u"Сотрудник %1"_s.arg(i));
        c->setValue(u"Оклад"_s, 100.0 * i);
        c->setValue(u"ДатаПриёма"_s, QDate(2026, 1, i));
    }
    QVERIFY(c->save().ok);
    // The rows are saved first; from here on a write goes to the file at once, and requery()
    // starts from stored rows only.
    c->setBuffering(Buffering::None);
    c->requery();
    QVERIFY(c->goTop());
    QVERIFY(c->skip());
    QVERIFY(c->skip());
    // Another cursor of the session writes: the running read goes.
    Cursor *w = s.use(u"Продано"_s);
    QVERIFY(w->appendBlank() != 0);
    QCOMPARE(c->value(u"ФИО"_s).toString(), u"Сотрудник 3"_s);
    QCOMPARE(c->value(u"ДатаПриёма"_s).toDate(), QDate(2026, 1, 3));
    QVERIFY(!c->isDeleted());
    // Asked for, then left behind and come back to.
    QCOMPARE(c->value(u"Оклад"_s).toDouble(), 300.0);
    QVERIFY(c->skip());
    QVERIFY(c->skip());
    // The third step leaves row 5 for the end, and the step back must deliver row 5 with all its
    // values again.
    QVERIFY(!c->skip());
    QVERIFY(c->eof());
    QVERIFY(c->skip(-1));
    QCOMPARE(c->value(u"ФИО"_s).toString(), u"Сотрудник 5"_s);
    QCOMPARE(c->value(u"Оклад"_s).toDouble(), 500.0);
    // A write of the row right after the scan stepped onto it.
    QVERIFY(c->goTop());
    QVERIFY(c->skip());
    // No field of row 2 has been read yet. Setting one must not lose the others, so the name and
    // the date are checked as well.
    QVERIFY(c->setValue(u"Оклад"_s, 222.0));
    QCOMPARE(c->value(u"ФИО"_s).toString(), u"Сотрудник 2"_s);
    QCOMPARE(c->value(u"Оклад"_s).toDouble(), 222.0);
    QCOMPARE(c->value(u"ДатаПриёма"_s).toDate(), QDate(2026, 1, 2));
}

// Columns of expressions take their kind from the first row of the copy.
void TestSession::queryCopyTypesUntypedColumns()
{
    Session s;
    QVERIFY(s.open(newDb(), OpenMode::Shared));
    Cursor *c = s.use(u"Сотрудники"_s);
    for (const QString &name : {u"Яков"_s, u"Анна"_s}) {
        QVERIFY(c->appendBlank() != 0);
        QVERIFY(c->setValue(u"ФИО"_s, name));
    }
    // A column made by an expression has no declared type in SQLite. Here the first row gives a
    // text and a number, hence Memo and Number. Sorted by name, Анна comes first; she was appended
    // second, so rowid + 1 is 3.
    Cursor *q = SessionAccess::openQuery(s, u"copy"_s,
        u"SELECT 'ф-' || \"ФИО\" AS t, rowid + 1 AS n FROM \"Сотрудники\" ORDER BY \"ФИО\""_s, {});
    QVERIFY2(q, qPrintable(s.errorText()));
    QCOMPARE(q->table().field(0).type, FieldType::Memo);
    QCOMPARE(q->table().field(1).type, FieldType::Number);
    QVERIFY(q->goTop());
    QCOMPARE(q->value(0).toString(), u"ф-Анна"_s);
    QCOMPARE(q->value(1).toDouble(), 3.0);
    // No rows: nothing says text.
    q = SessionAccess::openQuery(
        s, u"empty"_s, u"SELECT 'x' || \"ФИО\" AS t FROM \"Сотрудники\" WHERE rowid < 0"_s, {});
    QVERIFY2(q, qPrintable(s.errorText()));
    QCOMPARE(q->table().field(0).type, FieldType::Number);
}

// Two sessions change the same row. The one that saves second must be refused, because the row was
// changed after it had read it.
void TestSession::conflictBetweenSessions()
{
    const QString path = newDb();
    Session a;
    Session b;
    QVERIFY(a.open(path, OpenMode::Shared));
    QVERIFY(b.open(path, OpenMode::Shared));
    Cursor *ca = a.use(u"Продано"_s);
    ca->appendBlank();
    ca->setValue(u"Цена"_s, 1.0);
    Cursor *cb = b.use(u"Продано"_s);
    ca->setBuffering(Buffering::Table);
    cb->setBuffering(Buffering::Table);
    // The second session has to read the row before the first one saves; otherwise it would hold
    // the new state and there would be no conflict.
    QVERIFY(cb->goTop());
    QCOMPARE(cb->value(u"Цена"_s).toDouble(), 1.0);

    ca->setValue(u"Цена"_s, 2.0);
    cb->setValue(u"Цена"_s, 3.0);
    QVERIFY(ca->save().ok);
    const SaveResult r = cb->save();
    QVERIFY(!r.ok);
    // The result names the rows in conflict by key, here the only one.
    QCOMPARE(r.conflicts, std::vector<qint64> {ca->key()});
    QCOMPARE(r.error, u"Запись изменена другим пользователем"_s);
    // Nothing lost: the first change stays stored, the second stays buffered.
    QVERIFY(cb->hasChanges());
    QCOMPARE(cb->value(u"Цена"_s).toDouble(), 3.0);
    Session c;
    QVERIFY(c.open(path, OpenMode::ReadOnly));
    QCOMPARE(c.use(u"Продано"_s)->value(u"Цена"_s).toDouble(), 2.0);
    // After reading the row again the save goes through.
    cb->revert();
    cb->requery();
    QCOMPARE(cb->value(u"Цена"_s).toDouble(), 2.0);
    cb->setValue(u"Цена"_s, 3.0);
    QVERIFY(cb->save().ok);
    // A statement's change is a change too.
    QCOMPARE(
        SessionAccess::execute(a, u"UPDATE \"Продано\" SET \"Цена\" = ?"_s, {core::Value(7.0)}), 1);
    cb->setValue(u"Цена"_s, 4.0);
    QVERIFY(!cb->save().ok);
}

void TestSession::exclusiveLock_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<bool>("allowed");
    // The modes go through the test table as int and are turned back in exclusiveLock(). The rows
    // show that only an exclusive session keeps others out, or is itself kept out by a session
    // already open, even a read-only one.
    const int ro = int(OpenMode::ReadOnly), sh = int(OpenMode::Shared),
              ex = int(OpenMode::Exclusive);
    QTest::newRow("shared, shared") << sh << sh << true;
    QTest::newRow("read-only, shared") << ro << sh << true;
    QTest::newRow("shared, exclusive") << sh << ex << false;
    QTest::newRow("read-only, exclusive") << ro << ex << false;
    QTest::newRow("exclusive, shared") << ex << sh << false;
    QTest::newRow("exclusive, read-only") << ex << ro << false;
    QTest::newRow("exclusive, exclusive") << ex << ex << false;
}

void TestSession::exclusiveLock()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(bool, allowed);
    const QString path = newDb();
    Session a;
    QVERIFY(a.open(path, OpenMode(first)));
    Session b;
    QCOMPARE(b.open(path, OpenMode(second)), allowed);
    // The text depends on what the second session asked for: an exclusive open is told that others
    // are in the file, a shared or read-only one that somebody holds it alone.
    if (!allowed)
        QCOMPARE(b.errorText(),
            OpenMode(second) == OpenMode::Exclusive
                ? u"База данных открыта другим пользователем, монопольный доступ невозможен: "_s
                    + path
                : u"База данных занята другим пользователем (монопольный доступ): "_s + path);
    a.close();
    // In the allowed rows b is already open at this point, and opening it again must succeed too.
    QVERIFY(b.open(path, OpenMode(second))); // the lock goes with the session
}

void TestSession::exclusiveTableUse()
{
    const QString path = newDb();
    Session a;
    Session b;
    QVERIFY(a.open(path, OpenMode::Shared));
    QVERIFY(b.open(path, OpenMode::Shared));
    QVERIFY(b.use(u"Сотрудники"_s));
    // The last argument asks for sole use of the table within a shared database. It is refused as
    // long as another session has the table open in an area.
    QVERIFY(!a.use(u"Сотрудники"_s, {}, 0, false, true));
    QCOMPARE(a.errorText(),
        u"Таблица Сотрудники используется другим пользователем, монопольный доступ невозможен"_s);
    b.closeArea(u"Сотрудники"_s);
    Cursor *c = a.use(u"Сотрудники"_s, {}, 0, false, true);
    QVERIFY(c);
    QVERIFY(!b.use(u"сотрудники"_s));
    QCOMPARE(b.errorText(), u"Таблица Сотрудники открыта другим пользователем монопольно"_s);
    QVERIFY(b.use(u"Продано"_s)); // the other tables stay shared
    // Pack needs sole use of the very table it works on; holding Сотрудники alone does not open
    // the way to Продано.
    QVERIFY(!a.pack(u"Продано"_s));
    c->appendBlank();
    c->markDeleted();
    QVERIFY(a.pack(u"Сотрудники"_s));
    QCOMPARE(c->recCount(), 0);
    // Closing the area ends the sole use, without closing the session.
    a.closeArea(u"Сотрудники"_s);
    QVERIFY(b.use(u"Сотрудники"_s));
}

void TestSession::secondPassReadsCurrentRows()
{
    // More rows than the cursor keeps: the second pass reads rows again.
    const QString path = newDb();
    Session a;
    QVERIFY(a.open(path, OpenMode::Shared));
    Cursor *c = a.use(u"Продано"_s);
    c->setBuffering(Buffering::Table);
    for (int i = 1; i <= 6000; ++i) {
        c->appendBlank();
        c->setValue(u"КолПартий"_s, i);
    }
    QVERIFY(c->save().ok);
    c->requery();
    // In a new file the keys run from 1 in the order of appending, so each row holds its own key
    // as a number and can be checked without a list.
    for (c->goTop(); !c->eof(); c->skip())
        QCOMPARE(c->value(u"КолПартий"_s).toInt(), c->key());
    // Changes two rows near the end behind the back of the first session, one by value and one by
    // mark.
    Session b;
    QVERIFY(b.open(path, OpenMode::Shared));
    QCOMPARE(SessionAccess::execute(
                 b, u"UPDATE \"Продано\" SET \"КолПартий\" = -1 WHERE \"КодПродано\" = 5000"_s, {}),
        1);
    QCOMPARE(SessionAccess::execute(
                 b, u"UPDATE \"Продано\" SET __del = 1 WHERE \"КодПродано\" = 5001"_s, {}),
        1);
    int rows = 0;
    // No requery has been made, so the set of rows is still the old one, while the contents of
    // rows 5000 and 5001 have to be the new ones.
    for (c->goTop(); !c->eof(); c->skip(), ++rows) {
        const qint64 expected = c->key() == 5000 ? -1 : c->key();
        QCOMPARE(c->value(u"КолПартий"_s).toInt(), expected);
        QCOMPARE(c->isDeleted(), c->key() == 5001);
    }
    QCOMPARE(rows, 6000); // the marked row leaves at the next requery
    c->requery();
    QCOMPARE(c->count(), 5999);
}

// Kills a process in the middle of saving and checks that no batch is stored in part. SIGKILL
// cannot be caught, so the child has no chance to tidy up.
void TestSession::killedSaverLeavesWholeRows()
{
    const QString path = newDb();
    QProcess child;
    // Starts this same program; main() sees --saver and goes to runSaver() instead of the tests.
    child.start(QCoreApplication::applicationFilePath(), {u"--saver"_s, path});
    QVERIFY(child.waitForStarted());
    int committed = 0;
    // Each number read replaces the last, so committed is the highest batch reported. The wait
    // gives up after ten seconds without output, and the check below then fails.
    while (committed < 40 && child.waitForReadyRead(10000))
        while (child.canReadLine())
            committed = child.readLine().trimmed().toInt();
    QVERIFY(committed >= 40);
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();
    // Lines written after the last read may add committed batches too.
    for (const QByteArray &l : child.readAllStandardOutput().split('\n'))
        if (!l.trimmed().isEmpty())
            committed = l.trimmed().toInt();

    Session s;
    QVERIFY(s.open(path, OpenMode::Shared));
    Cursor *c = s.use(u"Продано"_s);
    QMap<int, int> perBatch;
    for (c->goTop(); !c->eof(); c->skip())
        perBatch[int(c->value(u"КодПродажи"_s).toInt())] += 1;
    // Each batch reported before the kill must be there in full.
    for (int b = 1; b <= committed; ++b)
        QCOMPARE(perBatch.value(b), 5);
    // The child may have stored one more batch without getting to print its number. That is
    // allowed, but it too must have five rows, so this loop covers whatever is found.
    for (auto it = perBatch.begin(); it != perBatch.end(); ++it)
        QCOMPARE(it.value(), 5);
}

void TestSession::packNeedsExclusiveAndKeepsIndexes()
{
    const QString path = newDb();
    Session s;
    QVERIFY(s.open(path, OpenMode::Exclusive));
    Cursor *c = s.use(u"Сотрудники"_s);
    for (const QString &n : {u"Б"_s, u"А"_s, u"В"_s}) {
        c->appendBlank();
        c->setValue(u"ФИО"_s, n);
    }
    c->goTop();
    // The first row by key is Б, as no order is set yet.
    c->markDeleted();
    QVERIFY(s.pack(u"Сотрудники"_s));
    c->requery();
    QCOMPARE(c->count(), 2);
    // Marked rows would show now, so a count of 2 proves that the row is gone and not merely
    // hidden.
    c->setShowDeleted(true);
    QCOMPARE(c->count(), 2); // removed for good
    // The same cursor is used on after the pack, and the tag must still sort the rows that are
    // left: А before В.
    QVERIFY(c->setOrder(u"ФИО"_s));
    c->goTop();
    QCOMPARE(c->value(u"ФИО"_s).toString(), u"А"_s);
    QVERIFY(s.reindex(u"Сотрудники"_s));
    QVERIFY(s.zap(u"Сотрудники"_s));
    QCOMPARE(c->recCount(), 0);
}

void TestSession::areaGuardRestores()
{
    Session s;
    QVERIFY(s.open(newDb(), OpenMode::Shared));
    Cursor *c = s.use(u"Сотрудники"_s, u"сот"_s);
    for (const QString &n : {u"Б"_s, u"А"_s, u"В"_s}) {
        c->appendBlank();
        c->setValue(u"ФИО"_s, n);
    }
    c->goRecord(2);
    // Opening a table selects its area, so the work area is now 2 and has to be selected back by
    // alias.
    s.use(u"Продано"_s);
    QCOMPARE(s.selected(), 2);
    QVERIFY(s.select(u"СОТ"_s));
    // The guard lives inside the try block, so it is destroyed while the exception leaves the
    // block, and the checks after the catch see what it restored.
    try {
        // Whatever ends the work (here an Abort), the area, order and record come back.
        AreaGuard guard(s);
        c->setOrder(u"ФИО"_s);
        c->goTop();
        s.select(2);
        throw core::AbortError();
    } catch (const core::AbortError &) {
    }
    QCOMPARE(s.selected(), 1);
    QCOMPARE(c->order(), QString());
    // А is record 2 and also the first row by ФИО, so its value is checked together with the area,
    // the order and the record number.
    QCOMPARE(c->value(u"ФИО"_s).toString(), u"А"_s);
    QCOMPARE(c->recNo(), 2);
    // An alias can stand for one area only, even when the table is a different one.
    QVERIFY(!s.use(u"Продано"_s, u"сот"_s));
    QCOMPARE(s.errorText(), u"Псевдоним уже используется: сот"_s);
    core::closeAll(); // the shut-down entry closes every session
    QVERIFY(!s.isOpen());
}

int main(int argc, char **argv)
{
    // This has to be looked at before qExec(), which would take the arguments for its own. The
    // path follows --saver, hence exactly three arguments.
    if (argc == 3 && QByteArray(argv[1]) == "--saver") {
        QCoreApplication app(argc, argv);
        return runSaver(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestSession t;
    return QTest::qExec(&t, argc, argv);
}

// A session opened after another of the same file closed starts as a new
// one: no query table of the last is left, and a file made since
// under the same name is read, not the one that was there.
void TestSession::nextSessionStartsClean()
{
    const QString path = newDb();
    for (int round = 0; round < 2; ++round) {
        Session s;
        QVERIFY2(s.open(path, OpenMode::Shared), qPrintable(s.errorText()));
        Cursor *c = s.use(u"Продано"_s);
        QVERIFY(c);
        // Each round adds one row, so the second one starts with 1 and the exclusive session below
        // finds 2.
        QCOMPARE(c->count(), qint64(round));
        // The query is left open on purpose of the check: in the second round the same name must
        // be free again.
        QVERIFY2(SessionAccess::openQuery(
                     s, u"q"_s, u"SELECT \"КодПродажи\" AS k FROM \"Продано\""_s, {}),
            qPrintable(s.errorText()));
        c->appendBlank();
        c->setValue(u"КодПродажи"_s, round + 1);
        QVERIFY(c->save().ok);
    }
    {
        Session s;
        QVERIFY2(s.open(path, OpenMode::Exclusive), qPrintable(s.errorText()));
        QCOMPARE(s.use(u"Продано"_s)->count(), qint64(2));
    }
    // SQLite takes a -wal file next to a database as part of it, so the side files have to go with
    // the old file. They may be absent, so the result is not looked at; create() would refuse if
    // the database itself were still there.
    for (const char *side : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1StringView(side));
    Schema other;
    other.add(TableDef(u"Товары"_s, {Field::key(u"КодТовара"_s)}, {}));
    QString err;
    QVERIFY2(database::create(path, other, &err), qPrintable(err));
    {
        Session s;
        QVERIFY2(s.open(path, OpenMode::Shared), qPrintable(s.errorText()));
        // Only the table of the new file may appear; a schema remembered from the old one would
        // list two others.
        QCOMPARE(s.schema().tableNames(), QStringList {u"Товары"_s});
        Cursor *c = s.use(u"Товары"_s);
        c->appendBlank();
        QVERIFY(c->save().ok);
    }
    core::closeAll();
    Session s;
    QVERIFY2(s.open(path, OpenMode::Shared), qPrintable(s.errorText()));
    QCOMPARE(s.use(u"Товары"_s)->count(), qint64(1));
}

// A session that takes over a kept connection, and the statements it kept,
// reads the file as it is now: the rows and the table another connection
// added meanwhile, and the tag its own last session added; two cursors of
// one table read side by side, each with a statement of its own.
void TestSession::keptConnectionReadsTheFileAsItIs()
{
    const QString path = newDb();
    {
        Session first;
        QVERIFY2(first.open(path, OpenMode::Shared), qPrintable(first.errorText()));
        // Both tables are read while empty, so a result carried over from this session would later
        // show 0 rows.
        QCOMPARE(first.use(u"Продано"_s)->count(), qint64(0));
        QCOMPARE(first.use(u"Сотрудники"_s)->count(), qint64(0));
        Session other; // a connection of its own: the first one is busy
        QVERIFY2(other.open(path, OpenMode::Shared), qPrintable(other.errorText()));
        first.close(); // kept
        Cursor *c = other.use(u"Продано"_s);
        for (int i = 1; i <= 3; ++i) {
            c->appendBlank();
            c->setValue(u"КодПродажи"_s, i * 10);
        }
        QVERIFY(c->save().ok);
    }
    QString err;
    // The table is added outside any open session, so a later one can learn of it only from the
    // file.
    QVERIFY2(
        database::addTable(path, TableDef(u"Товары"_s, {Field::key(u"КодТовара"_s)}, {}), &err),
        qPrintable(err));
    {
        Session s;
        QVERIFY2(s.open(path, OpenMode::Shared), qPrintable(s.errorText()));
        QVERIFY(s.schema().table(u"Товары"_s));
        Cursor *a = s.use(u"Продано"_s);
        // This cursor is made directly and has no area in the session. It reads the same table as
        // a, and both are moved in step; if they shared one running read, each step of one would
        // skip a row of the other.
        Cursor b(s, *s.tableDef(u"Продано"_s), true, false);
        QList<int> seen;
        bool more = a->goTop();
        QCOMPARE(b.goTop(), more);
        while (more) {
            QCOMPARE(b.value(u"КодПродажи"_s), a->value(u"КодПродажи"_s));
            seen << int(a->value(u"КодПродажи"_s).toInt());
            more = a->skip(1);
            QCOMPARE(b.skip(1), more);
        }
        QCOMPARE(seen, (QList<int> {10, 20, 30}));
        QVERIFY(a->eof() && b.eof());
        QCOMPARE(s.use(u"Сотрудники"_s)->count(), qint64(0));
    }
    {
        // Adding a tag needs an exclusive session; the block closes it so that the shared one
        // below can open.
        Session ex;
        QVERIFY2(ex.open(path, OpenMode::Exclusive), qPrintable(ex.errorText()));
        QVERIFY2(
            ex.addTag(u"Продано"_s, IndexTag(u"цена"_s, u"Цена"_s)), qPrintable(ex.errorText()));
    }
    Session s;
    QVERIFY2(s.open(path, OpenMode::Shared), qPrintable(s.errorText()));
    QVERIFY(s.schema().table(u"Продано"_s)->tag(u"цена"_s));
    Cursor *c = s.use(u"Продано"_s);
    QVERIFY(c->setOrder(u"цена"_s));
    // The prices were never set and are all equal. The tag is not unique, so it still holds all
    // three rows.
    QCOMPARE(c->count(), qint64(3));
}

#include "tst_session.moc"
