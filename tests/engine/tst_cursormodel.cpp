/*
 * Compares what CursorModel shows with the rows its cursor stands on: the fetching in batches, the
 * refresh after a change and the texts of numbers and dates. initTestCase() makes one file with
 * three tables and fills the first; the tests share the session m_s, so a row changed by one stays
 * changed for those after it. The two number tests fill their own tables and take the value
 * through ValueRole, then format it with Qt and compare that with the displayed text.
 */
#include "engine/cursor.h"
#include "engine/cursormodel.h"
#include "engine/database.h"
#include "engine/session.h"
#include "engine/sessioninternal.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace engine;

class TestCursorModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void batchesAndTexts();
    void refreshAfterChange();
    void wholeNumbersAndDates();
    void numbersWithDecimals();

private:
    // Declared before m_s, so it is destroyed after it: the session is gone before the folder is
    // removed.
    QTemporaryDir m_dir;
    Session m_s;
};

void TestCursorModel::initTestCase()
{
    Schema schema;
    // The last argument of the tag makes it descending, so in its order the row added last is
    // shown first.
    schema.add(TableDef(u"Товары"_s,
        {Field::key(u"КодТовара"_s), Field::text(u"Название"_s, 40), Field::date(u"ДатаИзг"_s),
            Field::number(u"Цена"_s, 12, 2), Field::logical(u"Есть"_s)},
        {IndexTag(u"Название"_s, u"Название"_s, true)}));
    schema.add(TableDef(u"Числа"_s,
        {Field::key(u"Код"_s), Field::integer(u"Целое"_s), Field::number(u"Число"_s, 12, 0),
            Field::date(u"Дата"_s)}));
    schema.add(TableDef(u"Дроби"_s,
        {Field::key(u"Код"_s), Field::number(u"Одна"_s, 20, 1), Field::number(u"Две"_s, 20, 2),
            Field::number(u"Три"_s, 20, 3), Field::number(u"Четыре"_s, 20, 4)}));
    const QString path = m_dir.filePath(u"sd"_s);
    QString err;
    QVERIFY2(database::create(path, schema, &err), qPrintable(err));
    QVERIFY(m_s.open(path, OpenMode::Shared));
    Cursor *c = m_s.use(u"Товары"_s);
    // With buffering the single save() at the end writes all 600 rows, instead of a commit for
    // each change.
    c->setBuffering(Buffering::Table);
    for (int i = 1; i <= 600; ++i) {
        c->appendBlank();
        // Padding to three digits makes the order of the texts that of the numbers: 002 sorts
        // before 010.
        c->setValue(u"Название"_s, u"Товар %1"_s.arg(i, 3, 10, QChar(u'0')));
        c->setValue(u"Цена"_s, i * 1.5);
        // Only the first row gets a date and a true value; the others show how an empty date
        // looks.
        if (i == 1) {
            c->setValue(u"ДатаИзг"_s, QDate(2026, 3, 1));
            c->setValue(u"Есть"_s, true);
        }
    }
    QVERIFY(c->save().ok);
}

void TestCursorModel::batchesAndTexts()
{
    Cursor *c = m_s.cursor(u"Товары"_s);
    QVERIFY(c->setOrder(u"Название"_s)); // descending
    c->goTop();
    // Remembered after goTop() and before the model exists, so the last check catches a model that
    // moves the cursor while it reads.
    const qint64 before = c->key();
    CursorModel model(c);
    // The tester watches the model's signals and row counts, so it must be in place before the
    // first fetch.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // A new model must offer rows to fetch; otherwise the loop below would end at once.
    QVERIFY(model.canFetchMore({}));
    model.fetchMore({});
    while (model.canFetchMore({}))
        model.fetchMore({});
    QCOMPARE(model.rowCount(), 600);
    QCOMPARE(model.columnCount(), 5);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), u"Название"_s);
    // The order is descending: model row 0 is the 600th row added and model row 599 is the first.
    QCOMPARE(model.data(model.index(0, 1)).toString(), u"Товар 600"_s);
    QCOMPARE(model.data(model.index(599, 1)).toString(), u"Товар 001"_s);
    QCOMPARE(model.data(model.index(599, 2)).toString(), u"01.03.2026"_s);
    // Model row 598 is the second row added, which has no date: the dots stay and the digits are
    // blank.
    QCOMPARE(model.data(model.index(598, 2)).toString(), u"  .  .    "_s);
    // The first row costs 1 * 1.5, written with the two decimals of its field.
    QCOMPARE(model.data(model.index(599, 3)).toString(), u"1.50"_s);
    QCOMPARE(model.data(model.index(599, 4)).toString(), u".T."_s);
    QCOMPARE(model.data(model.index(0, 0)).toString(), u"600"_s);
    QCOMPARE(model.keyAt(599), 1);
    QCOMPARE(c->key(), before); // reading rows does not move the cursor
}

void TestCursorModel::refreshAfterChange()
{
    Cursor *c = m_s.cursor(u"Товары"_s);
    c->setOrder(QString());
    CursorModel model(c);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.fetchMore({});
    c->goTop();
    // The model has already fetched this row with its old text, so the check at the end fails if
    // refresh() keeps anything of it.
    c->setValue(u"Название"_s, u"Новое"_s);
    QVERIFY(c->save().ok);
    c->requery();
    // The cursor is requeried first, because the model reads its rows through it. After the
    // refresh rows are fetched again before one is read.
    model.refresh();
    model.fetchMore({});
    QCOMPARE(model.data(model.index(0, 1)).toString(), u"Новое"_s);
}

// The grid's texts of whole numbers and dates are written digit by digit;
// they read as the general formatting writes them.
void TestCursorModel::wholeNumbersAndDates()
{
    // Besides ordinary whole numbers the list has values of 15 digits and more, where a short way
    // of writing digits could run out, and two fractions for fields that have no decimals.
    const std::vector<double> numbers {
        0.0, 7.0, -42.0, 123456789012.0, 999999999999999.0, -1e15, 1e16, 2.5, -0.4};
    const std::vector<QDate> dates {QDate(2026, 1, 9), QDate(1999, 12, 31), QDate(1, 1, 1),
        QDate(999, 5, 6), QDate(9999, 12, 31)};
    Cursor *c = m_s.use(u"Числа"_s);
    QVERIFY(c);
    QVERIFY(c->setBuffering(Buffering::Table));
    // There are nine numbers and five dates. The shorter list starts over, so row 5 takes dates[0]
    // again.
    const std::size_t rows = std::max(numbers.size(), dates.size());
    for (std::size_t i = 0; i < rows; ++i) {
        QVERIFY(c->appendBlank() != 0);
        const double n = numbers[i % numbers.size()];
        QVERIFY(c->setValue(u"Целое"_s, n));
        QVERIFY(c->setValue(u"Число"_s, n));
        QVERIFY(c->setValue(u"Дата"_s, dates[i % dates.size()]));
    }
    QVERIFY(c->save().ok);
    c->requery();
    CursorModel model(c);
    while (model.canFetchMore({}))
        model.fetchMore({});
    QCOMPARE(model.rowCount(), int(rows));
    for (int row = 0; row < int(rows); ++row) {
        const QDate d = dates[std::size_t(row) % dates.size()];
        for (int col : {1, 2}) {
            const QModelIndex at = model.index(row, col);
            // The expected text comes from the value read back, not from the list, because the
            // engine may have rounded it when storing: 2.5 does not fit a field without decimals.
            const double n = at.data(CursorModel::ValueRole).value<core::Value>().toDouble();
            QCOMPARE(at.data().toString(), QString::number(n, 'f', 0));
        }
        // Years below 1000 are filled up to four digits, so the first of January of year 1 reads
        // 01.01.0001.
        QCOMPARE(model.data(model.index(row, 3)).toString(), d.toString(u"dd.MM.yyyy"_s));
    }
}

// Numbers with decimals read as the general formatting writes them, halves,
// negative zeros and large numbers too.
void TestCursorModel::numbersWithDecimals()
{
    // Halves are the hard cases. 0.125 is an exact half at two decimals, while 1.005 is stored as
    // slightly less than it looks and so gives 1.00.
    std::vector<double> numbers {0.0, -0.0, 0.125, -0.125, 0.005, 1.005, 2.675, -0.001, -0.004,
        -0.005, -0.006, 0.045, 4.35, 1.0005, 0.05, -0.05, 0.55, 999999999999.99, -999999999999.99,
        99999999999999.5, 999999999999999.0, 1e15, -1e15, 1e16, 123456.7891};
    // The fixed seed gives the same numbers in each run, so a failure can be repeated.
    QRandomGenerator gen(5);
    // Even steps give exact thousandths from -1000 to 999.999: a draw of 1234567 becomes 234.567.
    // Odd steps add a random fraction below 1, which brings many more digits.
    for (int i = 0; i < 300; ++i)
        numbers.push_back(double(qint64(gen.bounded(2000000)) - 1000000) / 1000.0
            + (i % 2 ? gen.generateDouble() : 0.0));
    Cursor *c = m_s.use(u"Дроби"_s);
    QVERIFY(c);
    QVERIFY(c->setBuffering(Buffering::Table));
    // The rows are added blank only to exist; the statement below fills them.
    for (std::size_t i = 0; i < numbers.size(); ++i)
        QVERIFY(c->appendBlank() != 0);
    QVERIFY(c->save().ok);
    // Written past the engine, which rounds to the decimals of the field.
    sqlite3_stmt *st = nullptr;
    // One bound number goes into all four columns, so each value is tried with one to four
    // decimals.
    QCOMPARE(sqlite3_prepare_v2(SessionAccess::handle(m_s),
                 "UPDATE \"Дроби\" SET \"Одна\" = ?1, \"Две\" = ?1, \"Три\" = ?1, "
                 "\"Четыре\" = ?1 WHERE rowid = ?2",
                 -1, &st, nullptr),
        SQLITE_OK);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        sqlite3_bind_double(st, 1, numbers[i]);
        // The table is new and its keys start at 1, so number i belongs to row i + 1.
        sqlite3_bind_int64(st, 2, qint64(i) + 1);
        QCOMPARE(sqlite3_step(st), SQLITE_DONE);
        // A statement that has run must be reset before new values can be bound to it.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    // The update went past the cursor, so it has to read its rows anew.
    c->requery();
    CursorModel model(c);
    while (model.canFetchMore({}))
        model.fetchMore({});
    QCOMPARE(model.rowCount(), int(numbers.size()));
    for (int row = 0; row < model.rowCount(); ++row)
        for (int col = 1; col <= 4; ++col) {
            // The fields are declared so that column 1 has one decimal and column 4 has four; col
            // therefore serves as the precision below.
            const QModelIndex at = model.index(row, col);
            const double n = at.data(CursorModel::ValueRole).value<core::Value>().toDouble();
            QCOMPARE(at.data().toString(), QString::number(n, 'f', col));
        }
}

QTEST_GUILESS_MAIN(TestCursorModel)
#include "tst_cursormodel.moc"
