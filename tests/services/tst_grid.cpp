/*
 * Drives a Grid over a three-row table in a fresh engine session and reads back its texts,
 * colours, fonts, flags and header. A test usually adds columns, names the record source and calls
 * refresh(), which fills the cells. The grid and the cursor m_c work on the same table, so moving
 * one is checked through the other. Setup and teardown run around each data row too, so tests
 * share no table or grid.
 */
#include "services/grid.h"

#include "core/runsettings.h"
#include "core/vars.h"
#include "engine/cursor.h"
#include "engine/query.h"
#include "engine/session.h"
#include "platform/fakeos.h"
#include "tests/support/onetable.h"
#include "tests/support/settings.h"
#include "tests/support/testkit.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using core::Value;

class TestGrid : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void texts_data();
    void texts();
    void perRowLook();
    void currentRowFollowsCursor();
    void editableCells();
    void readOnlyCells();
    void noRecordSource();
    void wrongExpressionAsksOnce();
    void temporaryTable();
    void lineBreaksBreakTheCell();
    void columnsAddedOneByOne();

private:
    // The pointer returned is owned by m_grid and ends with cleanup() or the next call.
    services::Grid *makeGrid();

    // Members are destroyed in reverse order, so the grid goes before the session and the session
    // before the folder with its files, even if cleanup() did not run.
    std::unique_ptr<platform::FakeOsScope> m_os;
    QTemporaryDir m_dir;
    std::unique_ptr<engine::Session> m_session;
    std::unique_ptr<services::Grid> m_grid;
    // Never deleted here; use it only between init() and cleanup().
    engine::Cursor *m_c = nullptr;
    // Numbers the database files g1.db, g2.db and so on, because m_dir outlives the single test
    // and a reused name would meet the old table.
    int m_n = 0;
};

void TestGrid::init()
{
    m_os = std::make_unique<platform::FakeOsScope>();
    testkit::useProgramSettings();
    core::runSettings().deleted = true;
    m_session = std::make_unique<engine::Session>(u"grid"_s);
    m_c = testkit::openOneTable(*m_session, m_dir.filePath(u"g%1.db"_s.arg(++m_n)),
        engine::TableDef(u"Товар"_s,
            {engine::Field::key(u"Код"_s), engine::Field::text(u"Название"_s, 20),
                engine::Field::number(u"Цена"_s, 12, 2), engine::Field::number(u"Кол"_s, 5, 0),
                engine::Field::date(u"Дата"_s)}));
    QVERIFY(m_c);
    // The values serve particular tests: Кофе has a zero price and no date for the blank cases,
    // and Чай alone has a count above 2 for the bold font.
    const struct {
        const char16_t *name;
        double price;
        double count;
        QDate date;
    } rows[] = {{u"Чай", 12.5, 3, QDate(2026, 12, 1)}, {u"Кофе", 0, 1, QDate()},
        {u"Сахар", 100, 0, QDate(2026, 1, 31)}};
    // No key is set here. Tests rely on keys 1, 2, 3 in the order of appending, so grid row r
    // holds key r + 1.
    for (const auto &r : rows) {
        m_c->appendBlank();
        m_c->setValue(u"Название"_s, QString::fromUtf16(r.name));
        m_c->setValue(u"Цена"_s, r.price);
        m_c->setValue(u"Кол"_s, r.count);
        m_c->setValue(u"Дата"_s, Value(core::Date {r.date}));
    }
    // Appending leaves the cursor on the last row; texts() expects to find it on key 1.
    m_c->goTop();
}

// The grid was given a bare pointer to the session, so it must go first. Variables are global and
// would otherwise carry курс into the next test.
void TestGrid::cleanup()
{
    m_grid.reset();
    m_session.reset();
    core::vars().clear();
    m_os.reset();
}

services::Grid *TestGrid::makeGrid()
{
    m_grid = std::make_unique<services::Grid>(nullptr, m_session.get());
    // The tester watches the model for as long as the grid lives and fails the running test when
    // the model breaks the rules of Qt's item models, for instance by changing rows without
    // announcing it. Its parent is the grid, which deletes it.
    new QAbstractItemModelTester(m_grid->model(), m_grid.get());
    return m_grid.get();
}

void TestGrid::texts_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("text field") << u"Название"_s << QString()
                                << QStringList {u"Чай"_s, u"Кофе"_s, u"Сахар"_s};
    QTest::newRow("qualified field")
        << u"Товар.Название"_s << QString() << QStringList {u"Чай"_s, u"Кофе"_s, u"Сахар"_s};
    // The decimals come from the field definition, so 0 shows as 0.00.
    QTest::newRow("money field, two decimals")
        << u"Цена"_s << QString() << QStringList {u"12.50"_s, u"0.00"_s, u"100.00"_s};
    // Format Z blanks a zero and leaves the other values as they were.
    QTest::newRow("zero blank") << u"Цена"_s << u"Z"_s
                                << QStringList {u"12.50"_s, QString(), u"100.00"_s};
    QTest::newRow("date") << u"Дата"_s << QString()
                          << QStringList {u"01.12.2026"_s, QString(), u"31.01.2026"_s};
    // STR(Кол,2) pads to two places, so ' x' joined with ' 3' gives "Чай x 3". ALLTRIM keeps any
    // padding of the field out of the text.
    QTest::newRow("expression") << u"ALLTRIM(Название)+' x'+STR(Кол,2)"_s << QString()
                                << QStringList {u"Чай x 3"_s, u"Кофе x 1"_s, u"Сахар x 0"_s};
    // An expression has no field decimals to follow: with курс at 2, 12.5 becomes 25, not 25.00.
    QTest::newRow("expression with a variable")
        << u"Цена*m.курс"_s << QString() << QStringList {u"25"_s, u"0"_s, u"200"_s};
}

void TestGrid::texts()
{
    QFETCH(QString, source);
    QFETCH(QString, format);
    QFETCH(QStringList, texts);
    // Set before the fill, because the expression with m.курс is evaluated then.
    core::vars().set(u"курс"_s, 2);
    services::Grid *g = makeGrid();
    services::GridColumn *col = g->addColumn(u"Column1"_s);
    col->setProperty(u"ControlSource"_s, source);
    col->setProperty(u"Format"_s, format);
    col->header()->setProperty(u"Caption"_s, u"Товар"_s);
    g->setRecordSource(u"Товар"_s);
    g->refresh();
    QCOMPARE(g->rowCountShown(), 3);
    QStringList shown;
    for (int r = 0; r < 3; ++r)
        shown << g->cellText(r, 0);
    QCOMPARE(shown, texts);
    QCOMPARE(g->model()->headerData(0, Qt::Horizontal).toString(), u"Товар"_s);
    // Wrapping is a flag bit in the header's alignment value, off by default. It is tested with a
    // mask so that the alignment itself stays free to change.
    QVERIFY(!(g->model()->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt()
        & Qt::TextWordWrap));
    col->header()->setProperty(u"WordWrap"_s, true);
    QVERIFY(g->model()->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt()
        & Qt::TextWordWrap);
    // The fill leaves the record source where it was.
    QCOMPARE(m_c->key(), 1);
}

void TestGrid::perRowLook()
{
    services::Grid *g = makeGrid();
    g->setProperty(u"HighlightStyle"_s, 0);
    services::GridColumn *col = g->addColumn(u"Название"_s);
    col->setProperty(u"ControlSource"_s, u"Название"_s);
    // Red for rows without a price, bold for many pieces.
    col->setProperty(u"DynamicBackColor"_s, u"IIF(Цена=0, 255, 16777215)"_s);
    // Evaluated for each row: 3 pieces make Чай bold, 1 piece leaves Кофе plain.
    col->setProperty(u"DynamicFontBold"_s, u"Кол>2"_s);
    g->setRecordSource(u"Товар"_s);
    g->refresh();
    QCOMPARE(g->cellBackColour(1, 0), QColor(255, 0, 0));
    QCOMPARE(g->cellBackColour(2, 0), QColor(255, 255, 255));
    QVERIFY(g->cellFont(0, 0).bold());
    QVERIFY(!g->cellFont(1, 0).bold());
}

void TestGrid::currentRowFollowsCursor()
{
    services::Grid *g = makeGrid();
    g->setProperty(u"AllowCellSelection"_s, false);
    g->setProperty(u"HighlightBackColor"_s, services::rgbNumber(QColor(0, 0, 128)));
    g->setProperty(u"HighlightForeColor"_s, services::rgbNumber(QColor(255, 255, 0)));
    g->addColumn(u"Название"_s)->setProperty(u"ControlSource"_s, u"Название"_s);
    g->setRecordSource(u"Товар"_s);
    // Key 2 is the second row, so after refresh() the active row is 1, counted from zero.
    m_c->goKey(2);
    g->refresh();
    QCOMPARE(g->activeRow(), 1);
    QCOMPARE(g->cellBackColour(1, 0), QColor(0, 0, 128));
    QCOMPARE(g->cellForeColour(1, 0), QColor(255, 255, 0));
    QVERIFY(g->cellBackColour(0, 0) != QColor(0, 0, 128));
    // The user moves the grid: the record source follows.
    g->setActiveRow(2);
    // Grid row 2 is key 3. No refresh() comes between: setting the active row moves the cursor and
    // the highlight by itself.
    QCOMPARE(m_c->key(), 3);
    QCOMPARE(g->cellBackColour(2, 0), QColor(0, 0, 128));
}

void TestGrid::editableCells()
{
    services::Grid *g = makeGrid();
    g->show();
    services::GridColumn *price = g->addColumn(u"Цена"_s);
    price->setProperty(u"ControlSource"_s, u"Цена"_s);
    services::GridColumn *name = g->addColumn(u"Название"_s);
    // ALLTRIM around the field is enough to make this an expression, which has no field to write
    // back to.
    name->setProperty(u"ControlSource"_s, u"ALLTRIM(Название)"_s);
    g->setRecordSource(u"Товар"_s);
    g->refresh();
    QVERIFY(g->model()->flags(g->model()->index(0, 0)) & Qt::ItemIsEditable);
    // An expression is never editable.
    QVERIFY(!(g->model()->flags(g->model()->index(0, 1)) & Qt::ItemIsEditable));
    // Row 1 is Кофе with price 0, so the editor has to open with 0.00, the same text as the cell.
    g->setCurrentIndex(g->model()->index(1, 0));
    g->edit(g->currentIndex());
    auto *editor = g->findChild<QLineEdit *>(u"Text1"_s);
    QVERIFY(editor);
    QCOMPARE(editor->text(), u"0.00"_s);
    // A decimal comma is accepted and stored as the number 7.25.
    editor->setText(u"7,25"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits when control returns to the event loop.
    QTRY_COMPARE(m_c->value(u"Цена"_s), Value(7.25));
    // The value was read through the cursor, so this makes sure it stands on the edited row and
    // not on some other one.
    QCOMPARE(m_c->key(), 2);
    // The cell shows the stored value in the field's format without a call to refresh().
    QTRY_COMPARE(g->cellText(1, 0), u"7.25"_s);
}

void TestGrid::readOnlyCells()
{
    services::Grid *g = makeGrid();
    services::GridColumn *price = g->addColumn(u"Цена"_s);
    price->setProperty(u"ControlSource"_s, u"Цена"_s);
    g->setRecordSource(u"Товар"_s);
    g->refresh();
    price->setProperty(u"ReadOnly"_s, true);
    QVERIFY(!(g->model()->flags(g->model()->index(0, 0)) & Qt::ItemIsEditable));
    // The column is released first, so that the next check depends on the grid's own ReadOnly.
    // Either flag alone blocks editing, and takes effect without a refresh().
    price->setProperty(u"ReadOnly"_s, false);
    g->setProperty(u"ReadOnly"_s, true);
    QVERIFY(!(g->model()->flags(g->model()->index(0, 0)) & Qt::ItemIsEditable));
}

void TestGrid::noRecordSource()
{
    services::Grid *g = makeGrid();
    g->addColumn(u"Column1"_s)->setProperty(u"ControlSource"_s, u"Название"_s);
    g->refresh();
    QCOMPARE(g->rowCountShown(), 0);
    // A name that no open table bears gives an empty grid, just as having no record source does.
    g->setRecordSource(u"НетТакой"_s);
    g->refresh();
    QVERIFY(!g->hasOpenRecordSource());
    QCOMPARE(g->rowCountShown(), 0);
}

void TestGrid::wrongExpressionAsksOnce()
{
    testkit::ScriptedErrors errors;
    services::Grid *g = makeGrid();
    // Text plus number fails in each of the three rows. The rows must still appear, and the error
    // must be raised once for the fill, not three times.
    g->addColumn(u"Column1"_s)->setProperty(u"ControlSource"_s, u"Название+Цена"_s);
    g->setRecordSource(u"Товар"_s);
    g->refresh();
    QCOMPARE(g->rowCountShown(), 3);
    QCOMPARE(errors.count(), 1);
}

void TestGrid::temporaryTable()
{
    // ORDER BY 1 sorts by name, so Кофе comes first although it is second in the table. That shows
    // the grid reads the query's result, found by its name Итог, and not Товар.
    const engine::RunResult q = engine::runStatement(
        *m_session, u"SELECT Название AS t, Цена*2 AS p FROM Товар ORDER BY 1 INTO CURSOR Итог"_s);
    QVERIFY2(q.ok, qPrintable(q.error));
    services::Grid *g = makeGrid();
    g->addColumn(u"t"_s)->setProperty(u"ControlSource"_s, u"t"_s);
    g->setRecordSource(u"Итог"_s);
    g->refresh();
    QCOMPARE(g->rowCountShown(), 3);
    QCOMPARE(g->cellText(0, 0), u"Кофе"_s);
}

void TestGrid::lineBreaksBreakTheCell()
{
    services::Grid *g = makeGrid();
    g->addColumn(u"Column1"_s)->setProperty(u"ControlSource"_s, u"'a'+CHR(13)+CHR(10)+'b'"_s);
    g->setRecordSource(u"Товар"_s);
    g->refresh();
    // The text stays as the expression gives it; the cell shows two lines.
    QCOMPARE(g->cellText(0, 0), u"a\r\nb"_s);
    auto *d = qobject_cast<QStyledItemDelegate *>(g->itemDelegate());
    QVERIFY(d);
    // The pair CHR(13), CHR(10) becomes a single line separator: four characters in the cell text,
    // three on display.
    QCOMPARE(d->displayText(g->cellText(0, 0), QLocale()), u"a"_s + QChar::LineSeparator + u"b"_s);
}

void TestGrid::columnsAddedOneByOne()
{
    // A shown grid: each column added is a section of the header with its
    // caption and its cells, also when it comes after the fill.
    services::Grid *g = makeGrid();
    g->show();
    const QStringList sources {u"Название"_s, u"Цена"_s, u"Кол"_s};
    // Just two of the three sources are used here; the third column is added after the fill.
    for (int i = 0; i < 2; ++i) {
        services::GridColumn *col = g->addColumn(u"Column%1"_s.arg(i + 1));
        col->setProperty(u"ControlSource"_s, sources[i]);
        col->header()->setProperty(u"Caption"_s, sources[i]);
    }
    g->setRecordSource(u"Товар"_s);
    g->refresh();
    g->setCurrentIndex(g->model()->index(2, 1));
    services::GridColumn *last = g->addColumn(u"Column3"_s);
    last->setProperty(u"ControlSource"_s, sources[2]);
    last->header()->setProperty(u"Caption"_s, sources[2]);
    // Adding a column must not reset the model, which would lose the current cell.
    QCOMPARE(g->currentIndex(), g->model()->index(2, 1));
    // The late column needs this second fill to get its cells.
    g->refresh();
    QHeaderView *h = g->horizontalHeader();
    QCOMPARE(h->count(), 3);
    for (int c = 0; c < 3; ++c) {
        QCOMPARE(g->model()->headerData(c, Qt::Horizontal).toString(), sources[c]);
        QVERIFY(!g->isColumnHidden(c));
    }
    QCOMPARE(g->cellText(0, 0), u"Чай"_s);
    QCOMPARE(g->cellText(0, 1), u"12.50"_s);
    QCOMPARE(g->cellText(0, 2), u"3"_s);
    // The header stands at its own height above the cells, however its
    // captions wrap.
    last->header()->setProperty(u"WordWrap"_s, true);
    g->setProperty(u"HeaderHeight"_s, 41);
    // Layout is finished in the event loop, so the geometry is polled instead of compared at once.
    QTRY_COMPARE(h->height(), 41);
    // QRect::bottom() is top + height - 1, so a header of height 41 starting at y ends at y + 40
    // and the cells begin at y + 41, with no gap or overlap.
    QTRY_COMPARE(g->viewport()->geometry().top(), h->geometry().bottom() + 1);
    // Shrinking drops columns from the end; the first keeps its source and texts.
    g->setColumnCount(1);
    QCOMPARE(h->count(), 1);
    QCOMPARE(g->cellText(1, 0), u"Кофе"_s);
    g->setColumnCount(2);
    QCOMPARE(h->count(), 2);
    // Growing again makes a new column with the default caption; the earlier caption Цена does not
    // come back.
    QCOMPARE(g->model()->headerData(1, Qt::Horizontal).toString(), u"Column2"_s);
}

// Creates the QApplication that widgets need. The .moc include after it is required because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestGrid)
#include "tst_grid.moc"
