/*
 * Checks that a text box laid over a grid column takes on the look the column has for the current
 * record. Before each test a new table gets two prices, 3.0 and 12.5, and a column whose fore
 * colour and boldness depend on the price, so the record under the cursor decides what is
 * expected. Five tests build the box by hand, call takeColumnLook and read the box's properties
 * back; the last one lets the grid open the box as its editor.
 */
#include "controls/gtextbox.h"

#include "core/runsettings.h"
#include "engine/cursor.h"
#include "engine/session.h"
#include "platform/fakeos.h"
#include "services/grid.h"
#include "tests/support/onetable.h"
#include "tests/support/settings.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using core::Value;

class TestGtextbox : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void copiesTheCurrentRowLook();
    void highlightedRowColours();
    void disabledColoursFollow();
    void listForOneCall();
    void nothingWithoutRecordSource();
    void editorOfTheColumn();

private:
    std::unique_ptr<platform::FakeOsScope> m_os;
    QTemporaryDir m_dir;
    std::unique_ptr<engine::Session> m_session;
    std::unique_ptr<services::Grid> m_grid;
    services::GridColumn *m_col = nullptr;
    engine::Cursor *m_c = nullptr;
    // Numbers the database files, because one test object and one temporary directory serve the
    // whole run and each init needs a file of its own.
    int m_n = 0;
};

void TestGtextbox::init()
{
    m_os = std::make_unique<platform::FakeOsScope>();
    testkit::useProgramSettings();
    m_session = std::make_unique<engine::Session>(u"gtextbox"_s);
    m_c = testkit::openOneTable(*m_session, m_dir.filePath(u"t%1.db"_s.arg(++m_n)),
        engine::TableDef(u"Товар"_s,
            {engine::Field::key(u"Код"_s), engine::Field::text(u"Название"_s, 20),
                engine::Field::number(u"Цена"_s, 12, 2)}));
    QVERIFY(m_c);
    for (double price : {3.0, 12.5}) {
        m_c->appendBlank();
        m_c->setValue(u"Цена"_s, price);
    }
    m_grid = std::make_unique<services::Grid>(nullptr, m_session.get());
    // Highlighting starts switched off so that the column's own colours show;
    // highlightedRowColours turns it on.
    m_grid->setProperty(u"HighlightStyle"_s, 0);
    m_col = m_grid->addColumn(u"Цена"_s);
    m_col->setProperty(u"ControlSource"_s, u"Цена"_s);
    // For price 3.0 the two expressions give 0 and false, for 12.5 they give 255 and true.
    m_col->setProperty(u"DynamicForeColor"_s, u"IIF(Цена>5,255,0)"_s);
    m_col->setProperty(u"DynamicFontBold"_s, u"Цена>5"_s);
    m_col->setProperty(u"BackColor"_s, services::rgbNumber(QColor(1, 2, 3)));
    m_col->setProperty(u"Alignment"_s, 1);
    m_grid->setRecordSource(u"Товар"_s);
    m_grid->refresh();
}

void TestGtextbox::cleanup()
{
    // The grid was built on a plain pointer to the session, so it goes first. m_col and m_c must
    // not be used again until the next init sets them.
    m_grid.reset();
    m_session.reset();
    m_os.reset();
}

void TestGtextbox::copiesTheCurrentRowLook()
{
    controls::gtextbox box(nullptr, m_col);
    QVERIFY(m_c->goKey(2));
    box.takeColumnLook();
    QCOMPARE(box.boxProperty(u"ForeColor"_s), Value(255));
    QCOMPARE(box.boxProperty(u"FontBold"_s), Value(true));
    QCOMPARE(box.boxProperty(u"BackColor"_s), Value(services::rgbNumber(QColor(1, 2, 3))));
    QCOMPARE(box.boxProperty(u"Alignment"_s), Value(1));
    // The work area selected before is selected again.
    m_session->select(m_session->freeArea());
    const int selected = m_session->selected();
    QVERIFY(m_c->goKey(1));
    // Another work area is selected now, yet the expressions must still read the grid's table:
    // record 1 has price 3.0, hence 0 and not bold.
    box.takeColumnLook();
    QCOMPARE(m_session->selected(), selected);
    QCOMPARE(box.boxProperty(u"ForeColor"_s), Value(0));
    QCOMPARE(box.boxProperty(u"FontBold"_s), Value(false));
}

void TestGtextbox::highlightedRowColours()
{
    m_grid->setProperty(u"HighlightStyle"_s, 1);
    m_grid->setProperty(u"HighlightBackColor"_s, 100);
    m_grid->setProperty(u"HighlightForeColor"_s, 200);
    // With the dynamic colour gone, the fore colour comes from the highlight. The highlight back
    // colour 100 also wins over the column's fixed BackColor.
    m_col->setProperty(u"DynamicForeColor"_s, QString());
    controls::gtextbox box(nullptr, m_col);
    box.takeColumnLook();
    QCOMPARE(box.boxProperty(u"BackColor"_s), Value(100));
    QCOMPARE(box.boxProperty(u"ForeColor"_s), Value(200));
}

void TestGtextbox::disabledColoursFollow()
{
    controls::gtextbox box(nullptr, m_col);
    box.setReadOnly(true);
    QVERIFY(m_c->goKey(2));
    box.takeColumnLook();
    QCOMPARE(box.boxProperty(u"DisabledForeColor"_s), Value(255));
    QCOMPARE(box.boxProperty(u"DisabledBackColor"_s), Value(services::rgbNumber(QColor(1, 2, 3))));
}

void TestGtextbox::listForOneCall()
{
    controls::gtextbox box(nullptr, m_col);
    const Value before = box.boxProperty(u"BackColor"_s);
    QVERIFY(m_c->goKey(2));
    // The argument limits this one call to ForeColor, in spite of the blanks, the bracket and the
    // shortened name. Record 2 would be bold, so FontBold staying false shows that it was left
    // out.
    box.takeColumnLook(u" Fore( "_s);
    QCOMPARE(box.boxProperty(u"ForeColor"_s), Value(255));
    QCOMPARE(box.boxProperty(u"BackColor"_s), before);
    QCOMPARE(box.boxProperty(u"FontBold"_s), Value(false));
    box.обновляемыесвойства.clear();
    box.takeColumnLook(); // an empty list copies nothing
    QCOMPARE(box.boxProperty(u"BackColor"_s), before);
}

void TestGtextbox::nothingWithoutRecordSource()
{
    controls::gtextbox box(nullptr, m_col);
    const Value fore = box.boxProperty(u"ForeColor"_s);
    // The qualified call runs PropertyBag's own setter, so RecordSource simply comes to name a
    // table that this test never opens.
    m_grid->PropertyBag::setProperty(u"RecordSource"_s, u"Закрыта"_s);
    QVERIFY(m_c->goKey(2));
    box.takeColumnLook();
    QCOMPARE(box.boxProperty(u"ForeColor"_s), fore);
    QCOMPARE(box.boxProperty(u"FontBold"_s), Value(false));
}

void TestGtextbox::editorOfTheColumn()
{
    controls::gtextbox::install(m_col);
    m_grid->show();
    m_grid->setActiveRow(1);
    m_grid->edit(m_grid->currentIndex());
    auto *box = m_grid->findChild<controls::gtextbox *>();
    QVERIFY(box);
    QCOMPARE(box->column(), m_col);
    QCOMPARE(m_col->currentControl()->className(), u"gtextbox"_s);
    // Active rows count from 0, so row 1 is the record with price 12.5 and colour 255. The check
    // retries because the look may arrive only once events have been processed.
    QTRY_COMPARE(box->boxProperty(u"ForeColor"_s), Value(255));
}

QTEST_MAIN(TestGtextbox)
#include "tst_gtextbox.moc"
