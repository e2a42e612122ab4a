/*
 * Checks how grid columns are bound to the fields of a table, formatted, coloured and given
 * tooltips. Each test works on a new session whose single table holds nine priced rows, prepared
 * by init, and on a grid that makeGrid fills with columns named by the test. The usual path is to
 * select the table, run the column setup, then read back column properties, cell text or cell
 * colours. Tests of bad input collect the error messages instead and compare their text and order.
 * Grid rows count from 0 while records count from 1, so grid row 6 shows record 7.
 */
#include "services/gridcolumns.h"

#include "core/array.h"
#include "core/runsettings.h"
#include "core/vars.h"
#include "engine/cursor.h"
#include "engine/session.h"
#include "platform/fakeos.h"
#include "runtime/main_cls.h"
#include "runtime/objstore.h"
#include "runtime/screen.h"
#include "services/grid.h"
#include "tests/support/onetable.h"
#include "tests/support/settings.h"
#include "tests/support/testkit.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using core::Value;

namespace {

// A property array of rows (property, value [, filter [, comment]]).
core::ArrayRef props(std::initializer_list<std::vector<Value>> rows, int columns)
{
    // The height comes from the number of rows given, the width from the caller, because rows may
    // be shorter than the array.
    auto a = core::FwArray::create(int(rows.size()), columns);
    int r = 1;
    for (const auto &row : rows) {
        // Array indices start at 1 and vector indices at 0, hence the c - 1. A row of two values
        // in a four-column array gets a default Value in columns 3 and 4; values beyond the width
        // are dropped.
        for (int c = 1; c <= columns; ++c)
            a->set(r, c, c <= int(row.size()) ? row[std::size_t(c - 1)] : Value());
        ++r;
    }
    return a;
}

} // namespace

// Holds the fixture shared by the tests. Qt calls init before and cleanup after every test
// function and every data row, so no test sees the grid or session of another.
class TestGridColumns : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void setUpBindsByFieldName();
    void shortControlSourceWithFilter();
    void formatsByType_data();
    void formatsByType();
    void endCellColour();
    void tooltipsFromComments();
    void commentLine_data();
    void commentLine();
    void unchangedRowsCountNothing();
    void currentRowColouring();
    void xorColouring();
    void colourFormsNeedCursorAndColour();
    void setUpErrors();
    void wrongFlagLine();
    void headerTooltipOnGrid();
    void objIndex();

private:
    services::Grid *makeGrid(const QStringList &columns);

    // Made first and released last, so that the fake system surrounds the whole life of the other
    // objects.
    std::unique_ptr<platform::FakeOsScope> m_os;
    QTemporaryDir m_dir;
    // Screen and Main are owned through plain pointers: init creates them and cleanup deletes
    // them.
    runtime::Screen *m_screen = nullptr;
    runtime::Main *m_main = nullptr;
    std::unique_ptr<engine::Session> m_session;
    std::unique_ptr<services::Grid> m_grid;
    // Borrowed cursor on the test table. Nothing here deletes it, and init sets it again for each
    // test.
    engine::Cursor *m_c = nullptr;
    // Numbers the table files. m_dir lives as long as the test object, so each init needs a new
    // name: c1.db, c2.db and so on.
    int m_n = 0;
};

// Builds the objects in order of dependence: system and settings, then the screen, Main on top of
// the screen, and last the session with its table.
void TestGridColumns::init()
{
    m_os = std::make_unique<platform::FakeOsScope>();
    testkit::useProgramSettings();
    m_screen = new runtime::Screen;
    m_main = new runtime::Main(m_screen);
    m_session = std::make_unique<engine::Session>(u"grid"_s);
    m_c = testkit::openOneTable(*m_session, m_dir.filePath(u"c%1.db"_s.arg(++m_n)),
        engine::TableDef(u"Товар"_s,
            {engine::Field::key(u"Код"_s), engine::Field::text(u"Название"_s, 20),
                engine::Field::number(u"Цена"_s, 12, 2), engine::Field::number(u"Кол"_s, 5, 0),
                engine::Field::date(u"Дата"_s), engine::Field::memo(u"Описание"_s),
                engine::Field::logical(u"Есть"_s)}));
    // When a check fails inside init, Qt skips the test function, so the tests can use m_c without
    // testing it.
    QVERIFY(m_c);
    // Record i costs i * 1.5: record 2 has 3.00, record 3 has 4.50 and record 4 has 6.00, the
    // first above the limit of 5 used in the colour rules. Fields not set here keep their blank
    // values.
    for (int i = 1; i <= 9; ++i) {
        m_c->appendBlank();
        m_c->setValue(u"Название"_s, u"Товар %1"_s.arg(i));
        m_c->setValue(u"Цена"_s, i * 1.5);
    }
    // Appending leaves the cursor on the last record; the tests start from the first.
    m_c->goTop();
}

// Takes things down in reverse order. The grid was given a pointer to the session and Main one to
// the screen, so each user goes before what it uses.
void TestGridColumns::cleanup()
{
    m_grid.reset();
    m_session.reset();
    delete m_main;
    delete m_screen;
    // The variables are shared by the whole process and would otherwise carry over into the next
    // test.
    core::vars().clear();
    m_os.reset();
}

// Returns a borrowed pointer. The grid belongs to m_grid and lives until the next call of makeGrid
// or until cleanup.
services::Grid *TestGridColumns::makeGrid(const QStringList &columns)
{
    m_grid = std::make_unique<services::Grid>(nullptr, m_session.get());
    for (const QString &c : columns)
        m_grid->addColumn(c);
    return m_grid.get();
}

// Plain setup with no property array. The second column is named in lower case to show that
// matching a column to a field ignores case.
void TestGridColumns::setUpBindsByFieldName()
{
    services::Grid *g = makeGrid({u"Название"_s, u"цена"_s});
    m_session->select(u"Товар"_s);
    // False is the normal answer here: the columns get bound, yet no property row has changed
    // anything.
    QCOMPARE(services::MakeGridColumns(g), false);
    // The grid had no record source of its own and took the alias selected just before the call.
    QCOMPARE(g->recordSource(), u"Товар"_s);
    QCOMPARE(g->rowCountShown(), 9);
    // Row 1 is the second record, whose price is 2 * 1.5, shown with the two decimals of the
    // field.
    QCOMPARE(g->cellText(1, 0), u"Товар 2"_s);
    QCOMPARE(g->cellText(1, 1), u"3.00"_s);
    for (services::GridColumn *c : g->columns()) {
        QCOMPARE(c->property(u"Resizable"_s), Value(false));
        QCOMPARE(c->property(u"Movable"_s), Value(false));
    }
    QCOMPARE(g->horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    QVERIFY(!g->horizontalHeader()->sectionsMovable());
}

// The column Итого has no field of that name, so its source must come from the property array. The
// short name ")Source" is resolved to ControlSource, and the third value limits the row to that
// one column; the other two still bind by name.
void TestGridColumns::shortControlSourceWithFilter()
{
    services::Grid *g = makeGrid({u"Название"_s, u"Итого"_s, u"Цена"_s});
    m_session->select(u"Товар"_s);
    services::MakeGridColumns(g, {}, props({{u")Source"_s, u"Цена*Кол"_s, u"Итого"_s}}, 3));
    QCOMPARE(g->column(u"Итого"_s)->controlSource(), u"Цена*Кол"_s);
    QCOMPARE(g->column(u"Название"_s)->controlSource(), u"Название"_s);
    QCOMPARE(g->column(u"Цена"_s)->controlSource(), u"Цена"_s);
    // In the first record Цена is 1.5 and Кол was never filled, so the product is 0.
    QCOMPARE(g->cellText(0, 1), u"0"_s);
}

// One row for each kind of field. The letter K appears in the format of editable text, number and
// date columns and is missing from the read-only ones. Memo and logical fields are not shown
// directly: an expression puts a plus sign where there is content, and the mask leaves room for
// one character.
void TestGridColumns::formatsByType_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("mask");
    QTest::newRow("text, editable")
        << u"Название"_s << true << u"Название"_s << 3 << u"K"_s << QString();
    QTest::newRow("text, read-only")
        << u"Название"_s << false << u"Название"_s << 3 << QString() << QString();
    QTest::newRow("money") << u"Цена"_s << true << u"Цена"_s << 2 << u"ZK"_s << u"99999999999.99"_s;
    // The mask follows the field definition: Кол has five digits and no decimals, which gives five
    // nines.
    QTest::newRow("whole, read-only") << u"Кол"_s << false << u"Кол"_s << 2 << u"Z"_s << u"99999"_s;
    QTest::newRow("date") << u"Дата"_s << true << u"Дата"_s << 2 << u"KD"_s << QString();
    QTest::newRow("memo") << u"Описание"_s << true << u"IIF(EMPTY(Описание),'','+')"_s << 2
                          << QString() << u"X"_s;
    QTest::newRow("logical") << u"Есть"_s << true << u"IIF(EMPTY(Есть),'','+')"_s << 2 << QString()
                             << u"X"_s;
}

void TestGridColumns::formatsByType()
{
    QFETCH(QString, column);
    QFETCH(bool, editable);
    QFETCH(QString, source);
    QFETCH(int, alignment);
    QFETCH(QString, format);
    QFETCH(QString, mask);
    services::Grid *g = makeGrid({column});
    // Must come before the setup call, because the format is chosen from the ReadOnly state found
    // at that moment.
    g->columns().front()->setProperty(u"ReadOnly"_s, !editable);
    m_session->select(u"Товар"_s);
    services::MakeGridColumns(g);
    const services::GridColumn *c = g->columns().front();
    QCOMPARE(c->controlSource(), source);
    QCOMPARE(c->property(u"Alignment"_s).toInt(), alignment);
    QCOMPARE(c->property(u"Format"_s).toString(), format);
    QCOMPARE(c->property(u"InputMask"_s).toString(), mask);
    // Название is the field defined with a length of 20, and that length has to reach the control
    // as its input limit.
    if (column == u"Название"_s)
        QCOMPARE(c->currentControl()->property(u"MaxLength"_s).toInt(), 20);
}

// Passing 0 as the second argument still does the normal setup and also colours the cell control
// with the screen's GridColColor.
void TestGridColumns::endCellColour()
{
    services::Grid *g = makeGrid({u"Название"_s});
    m_session->select(u"Товар"_s);
    services::MakeGridColumns(g, 0);
    const services::GridCellControl *t = g->columns().front()->currentControl();
    // Colour properties hold plain numbers, so the QColor is converted before comparing.
    const int col = services::rgbNumber(m_screen->property("GridColColor").value<QColor>());
    QCOMPARE(t->property(u"BackColor"_s).toInt(), col);
    QCOMPARE(t->property(u"DisabledBackColor"_s).toInt(), col);
    // A disabled cell has to look like an enabled one, so both its background and its text colour
    // are checked.
    QCOMPARE(t->property(u"DisabledForeColor"_s), t->property(u"ForeColor"_s));
    // The current cell shows it.
    g->setActiveRow(2);
    QCOMPARE(g->cellBackColour(2, 0), m_screen->property("GridColColor").value<QColor>());
    // The row highlight takes the main window's row colour.
    QCOMPARE(services::colourOf(g->property(u"HighlightBackColor"_s)),
        m_screen->property("GridRowColor").value<QColor>());
}

// Calls aToGridColumns directly, with an array of property, value, filter and comment. A leading
// "^" selects the Dynamic form of a property, so "^Fore(" ends up in DynamicForeColor.
void TestGridColumns::tooltipsFromComments()
{
    services::Grid *g = makeGrid({u"Название"_s, u"Цена"_s});
    const Value changed = services::aToGridColumns(
        {props({{u"^*Bold"_s, u"Цена>5"_s, QString(), u"дорогие"_s},
                   {u"^Fore("_s, u"IIF(Цена>5,255,0)"_s, u"Цена"_s, u"красным - дорогие"_s}},
             4),
            static_cast<QObject *>(g)});
    // The count is per column changed: the bold row has an empty filter and reaches both columns,
    // the colour row reaches only Цена, so 2 + 1 = 3.
    QCOMPARE(changed, Value(3));
    QCOMPARE(g->column(u"Название"_s)->header()->toolTipText(), u"жирным - дорогие"_s);
    // Both comments have the meaning "дорогие", so their leading words are joined by a comma
    // instead of the meaning being repeated.
    QCOMPARE(g->column(u"Цена"_s)->header()->toolTipText(), u"жирным,красным - дорогие"_s);
    QCOMPARE(g->column(u"Цена"_s)->property(u"DynamicForeColor"_s), Value(u"IIF(Цена>5,255,0)"_s));
    // The filter of the colour row must keep it away from this column.
    QVERIFY(g->column(u"Название"_s)->property(u"DynamicForeColor"_s).toString().isEmpty());
    // The handler is one shared object in the store.
    QVERIFY(runtime::oEXIST({QString::fromUtf16(services::kHeaderHandlerKey)}).toQObject());
}

// A comment line splits at " - " into a subject and a meaning. Without a subject, the word is
// taken from the property, when that property has one.
void TestGridColumns::commentLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("meaning");
    // The third part is dropped: the meaning ends at the second separator.
    QTest::newRow("two parts") << u"синим - оплачено - давно"_s << u"DynamicForeColor"_s
                               << u"синим"_s << u"оплачено"_s;
    QTest::newRow("bold by default")
        << u"скидка"_s << u"DynamicFontBold"_s << u"жирным"_s << u"скидка"_s;
    // The property name is in lower case here and still finds its word.
    QTest::newRow("italic") << u"акция"_s << u"dynamicfontitalic"_s << u"курсивом"_s << u"акция"_s;
    QTest::newRow("size") << u"x"_s << u"DynamicFontSize"_s << u"крупным"_s << u"x"_s;
    QTest::newRow("strike") << u"x"_s << u"DynamicFontStrikeThru"_s << u"зачеркнутым"_s << u"x"_s;
    QTest::newRow("underline") << u"x"_s << u"DynamicFontUnderLine"_s << u"подчеркнутым"_s
                               << u"x"_s;
    QTest::newRow("other property") << u"x"_s << u"DynamicBackColor"_s << QString() << u"x"_s;
    // A separator at the very start does not split the line. The whole text is trimmed and becomes
    // the meaning, and the subject stays empty.
    QTest::newRow("empty first part")
        << u" - красным"_s << u"DynamicBackColor"_s << QString() << u"- красным"_s;
}

// The last argument picks the part: 1 gives the subject, 2 the meaning.
void TestGridColumns::commentLine()
{
    QFETCH(QString, line);
    QFETCH(QString, property);
    QFETCH(QString, subject);
    QFETCH(QString, meaning);
    QCOMPARE(services::AToGridColumns_комментарий_свойство(line, property, 1), subject);
    QCOMPARE(services::AToGridColumns_комментарий_свойство(line, property, 2), meaning);
}

// The result tells whether a property row really changed something, not whether rows were given.
void TestGridColumns::unchangedRowsCountNothing()
{
    services::Grid *g = makeGrid({u"Название"_s});
    m_session->select(u"Товар"_s);
    // Width 75 is what the column has already.
    QCOMPARE(services::MakeGridColumns(g, {}, props({{u"Width"_s, 75}}, 2)), false);
    // Clears the source left by the first call, since setup reports a grid that already has one;
    // setUpErrors checks that message.
    g->setProperty(u"RecordSource"_s, QString());
    m_session->select(u"Товар"_s);
    QCOMPARE(services::MakeGridColumns(g, {}, props({{u"Width"_s, 90}}, 2)), true);
    QCOMPARE(g->columns().front()->property(u"Width"_s), Value(90));
    // A one-column array sets each property to true.
    auto flags = core::FwArray::create(1, 0);
    // With 0 columns the array has one dimension and is filled with a single index. The short name
    // "*Bold" stands for FontBold.
    flags->set(1, u"*Bold"_s);
    QCOMPARE(services::aToGridColumns(flags, g), 1);
    QCOMPARE(g->columns().front()->property(u"FontBold"_s), Value(true));
}

// Passing 1 colours the current record through an expression. The record number is written into it
// as a constant, so the colour stays with that record after the cursor moves on.
void TestGridColumns::currentRowColouring()
{
    services::Grid *g = makeGrid({u"Название"_s, u"Цена"_s});
    m_session->select(u"Товар"_s);
    services::MakeGridColumns(g);
    QVERIFY(m_c->goKey(7));
    QCOMPARE(services::MakeGridColumns({static_cast<QObject *>(g), 1}), Value(true));
    const int row = services::rgbNumber(m_screen->property("GridRowColor").value<QColor>());
    const QString back = QString::number(g->property(u"BackColor"_s).toInt());
    // For record 7 the text is IIF(RECNO()=7,row colour,grid background), with both colours as
    // decimal numbers.
    const QString expected = u"IIF(RECNO()=7,"_s + QString::number(row) + u","_s + back + u")"_s;
    for (services::GridColumn *c : g->columns())
        QCOMPARE(c->property(u"DynamicBackColor"_s).toString(), expected);
    // Turns the row highlight off and puts the active row elsewhere, so that the colours read next
    // come from the expression alone.
    g->setProperty(u"HighlightStyle"_s, 0);
    g->setProperty(u"AllowCellSelection"_s, true);
    g->setActiveRow(0);
    // Grid row 6 is record 7 and takes the row colour; row 5, record 6, must keep the plain
    // background.
    QCOMPARE(g->cellBackColour(6, 1), m_screen->property("GridRowColor").value<QColor>());
    QCOMPARE(g->cellBackColour(5, 1), services::colourOf(g->property(u"BackColor"_s)));
    // One column alone.
    QVERIFY(m_c->goKey(3));
    // Given a column instead of the grid, the call recolours just that column. Цена moves on to
    // record 3 while Название keeps its expression for record 7.
    services::MakeGridColumns({static_cast<QObject *>(g->column(u"Цена"_s))});
    QVERIFY(g->column(u"Цена"_s)
                ->property(u"DynamicBackColor"_s)
                .toString()
                .startsWith(u"IIF(RECNO()=3,"_s));
    QVERIFY(g->column(u"Название"_s)
                ->property(u"DynamicBackColor"_s)
                .toString()
                .startsWith(u"IIF(RECNO()=7,"_s));
}

// A text as second argument is a colour expression, which is combined with the grid background by
// BITXOR.
void TestGridColumns::xorColouring()
{
    services::Grid *g = makeGrid({u"Название"_s});
    m_session->select(u"Товар"_s);
    services::MakeGridColumns(g);
    // Must be set before the call, because its value is written into the expression as a number.
    g->setProperty(u"BackColor"_s, 16777215);
    QVERIFY(services::MakeGridColumns(g, u"IIF(Цена>5,255,0)"_s));
    QCOMPARE(g->columns().front()->property(u"DynamicBackColor"_s).toString(),
        u"BITXOR(16777215,IIF(Цена>5,255,0))"_s);
    g->setProperty(u"HighlightStyle"_s, 0);
    // Row 8 is record 9 with price 13.5, so the expression yields 255. 16777215 xor 255 is
    // 16776960, which has no red and full green and blue.
    QCOMPARE(g->cellBackColour(8, 0), QColor(0, 255, 255)); // white xor red
}

void TestGridColumns::colourFormsNeedCursorAndColour()
{
    // Collects error messages from here on, so it has to exist before the first call that may
    // fail.
    testkit::ScriptedErrors errors;
    services::Grid *g = makeGrid({u"Название"_s});
    // No record source has been set and the table was not selected for this grid, so there is no
    // cursor whose record could be coloured.
    QCOMPARE(services::MakeGridColumns(g, 1), false);
    QCOMPARE(errors.messages().value(0), u"Обращение к пустому курсору в Grid1"_s);
    g->setRecordSource(u"Товар"_s);
    // Setting an invalid QVariant removes a dynamic property in Qt, which makes the colour missing
    // rather than black.
    m_screen->setProperty("GridRowColor", QVariant());
    QCOMPARE(services::MakeGridColumns(g, 1), false);
    QCOMPARE(errors.messages().value(1), u"_SCREEN.GridRowColor отсутствует"_s);
    // A header is no target.
    QCOMPARE(services::MakeGridColumns({static_cast<QObject *>(g->columns().front()->header())}),
        Value(true));
    QCOMPARE(errors.messages().value(2), u"Неверный вызов"_s);
}

void TestGridColumns::setUpErrors()
{
    testkit::ScriptedErrors errors;
    services::Grid *g = makeGrid({u"Название"_s, u"Нет"_s});
    // A free work area has no alias, so the grid has nothing to take its source from.
    m_session->select(m_session->freeArea());
    QCOMPARE(services::MakeGridColumns(g), false);
    QCOMPARE(errors.messages(), QStringList {u"Grid1 нет текущего алиаса"_s});
    m_session->select(u"Товар"_s);
    g->setRecordSource(u"Товар"_s);
    // The column without a field: its table is shown to the developer.
    testkit::ModalAnswerer a;
    QString shown;
    // Queued before the call, because the table window is modal and MakeGridColumns does not
    // return until it is closed. The title is read first, while the window still exists.
    a.then([&shown](QWidget *w) {
        shown = w->windowTitle();
        testkit::ModalAnswerer::reject()(w);
    });
    services::MakeGridColumns(g);
    // Nothing pending means the window really opened and was answered.
    QCOMPARE(a.pending(), 0);
    QCOMPARE(shown, u"Товар"_s);
    // Skips the message already checked above. A source set in advance is reported but does not
    // stop the setup, so the missing field is reported after it.
    QCOMPARE(errors.messages().mid(1),
        (QStringList {u"Grid1 заполнен RecordSource=Товар"_s, u"Колонка Grid1: нет поля Нет"_s,
            u"Нет поля с именем Нет"_s}));
}

// Flag lines are separated by carriage returns. The first names a property and sets it to true,
// the empty one is passed over without a message, and the unknown one is reported with its text.
void TestGridColumns::wrongFlagLine()
{
    testkit::ScriptedErrors errors;
    services::Grid *g = makeGrid({u"Название"_s});
    services::MakeGridColumns_оформить_колонку(
        g->columns().front(), u"Sparse\r\rсделай красиво"_s, u"Название"_s);
    QCOMPARE(g->columns().front()->property(u"Sparse"_s), Value(true));
    QCOMPARE(errors.messages(), QStringList {u"Ошибочная микрокоманда сделай красиво"_s});
}

void TestGridColumns::headerTooltipOnGrid()
{
    services::Grid *g = makeGrid({u"Название"_s, u"Цена"_s});
    // The grid needs a size and must be shown for the header sections to have positions the mouse
    // can hit.
    g->resize(300, 200);
    g->show();
    m_session->select(u"Товар"_s);
    services::MakeGridColumns(
        g, {}, props({{u"^*Bold"_s, u"Цена>5"_s, u"Цена"_s, u"дорогие"_s}}, 4));
    g->setProperty(u"ToolTipText"_s, u"Список товаров"_s);
    QHeaderView *h = g->horizontalHeader();
    // Five pixels inside section 1, the Цена header, which is the only one the filter gives a
    // tooltip.
    const QPoint price(h->sectionViewportPosition(1) + 5, h->height() / 2);
    QMouseEvent move(QEvent::MouseMove, price, h->viewport()->mapToGlobal(price), Qt::NoButton,
        Qt::NoButton, Qt::NoModifier);
    // Header views receive mouse events on their viewport. sendEvent delivers at once, so the
    // tooltip can be read on the next line.
    QCoreApplication::sendEvent(h->viewport(), &move);
    QCOMPARE(g->toolTip(), u"жирным - дорогие"_s);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(h->viewport(), &leave);
    // Leaving the header must bring back the grid's own text, or the column text would show over
    // the cells as well.
    QCOMPARE(g->toolTip(), u"Список товаров"_s);
}

// OBJINDEX gives a position counted from 1, or 0 when the name is not found. Spaces around the
// name and its case do not matter.
void TestGridColumns::objIndex()
{
    services::Grid *g = makeGrid({u"Название"_s, u"Цена"_s});
    QCOMPARE(services::OBJINDEX(g, u" цена "_s), 2);
    QCOMPARE(services::OBJINDEX(g, u"Кол"_s), 0);
    QCOMPARE(services::OBJINDEX(g->columns().front(), u"text1"_s), 2);
    QWidget form;
    auto *a = new QWidget(&form);
    a->setObjectName(u"Label1"_s);
    auto *b = new QWidget(&form);
    b->setObjectName(u"Text1"_s);
    // Works for a plain widget too: Text1 was created after Label1 under the same parent, so it is
    // number 2.
    QCOMPARE(services::OBJINDEX({static_cast<QObject *>(&form), u"TEXT1"_s}), Value(2));
}

QTEST_MAIN(TestGridColumns)
#include "tst_gridcolumns.moc"
