/*
 * Drives the row step letters against a fresh workbook and compares the sheet afterwards. Every
 * test starts from init, which fills ten rows of five labelled cells, so a value such as r6c1
 * found in row 5 tells which row moved and how far. The tests go through run, which hands the
 * number and the letters to the routine under test: a positive number picks a row, a negative one
 * a column. Steps within a test act on the sheet the earlier steps left, so their order matters.
 */
#include "office/rowops.h"

#include "office/excelapp.h"

#include "services/notice.h"

#include <QTest>

using namespace Qt::StringLiterals;
using core::Value;
using office::ExcelApplication;
namespace xl = office::xl;

// Row step letters on the selection: selecting, deleting, inserting copies
// and empty rows, clearing, page breaks, and how a failed letter ends the run.
class TestRowOps : public QObject
{
    Q_OBJECT

    ExcelApplication *m_app = nullptr;
    // Kinds of the beeps heard since init, in order. failures compares the whole list, so a second
    // beep would fail it too.
    std::vector<double> m_beeps;

    xl::Worksheet &sheet() { return *m_app->activeSheet(); }
    bool run(double z, const QString &letters)
    {
        return office::oCellsSelectionAppendDelete(m_app, z, letters);
    }

private slots:
    void init()
    {
        m_app = ExcelApplication::create();
        m_app->addWorkbook();
        // Rows 1..10, columns A..E: "r<row>c<column>"; row 5 bold.
        for (int r = 1; r <= 10; ++r)
            for (int c = 1; c <= 5; ++c)
                sheet().setValue(r, c, u"r%1c%2"_s.arg(r).arg(c));
        sheet().applyStyle(xl::Rect::cell(5, 1), [](xl::Style &s) { s.bold = true; });
        m_beeps.clear();
        services::setBeepWatcher([this](double k) { m_beeps.push_back(k); });
    }

    void cleanup()
    {
        services::setBeepWatcher({});
        ExcelApplication::releaseAll();
    }

    void selecting()
    {
        QVERIFY(run(5, u"S"_s));
        QCOMPARE(sheet().selection, xl::Rect::rows(5, 5));
        QVERIFY(run(-3, u"S"_s));
        QCOMPARE(sheet().selection, xl::Rect::columns(3, 3));
    }

    void deleting()
    {
        QVERIFY(run(5, u"SD"_s));
        QCOMPARE(sheet().value(5, 1), Value(u"r6c1"_s));
        QVERIFY(run(-3, u"SD"_s));
        QCOMPARE(sheet().value(1, 3), Value(u"r1c4"_s));
        // The current selection, cells to the right moving left.
        QVERIFY(m_app->cells(1, 1).select());
        // The small s keeps the selection made above, so the 0 is not read as a column number as
        // it is with S. With one cell selected, D closes the gap within row 1: B1 moves to A1
        // while row 2 stays.
        QVERIFY(run(0, u"sD"_s));
        QCOMPARE(sheet().value(1, 1), Value(u"r1c2"_s));
        QCOMPARE(sheet().value(2, 1), Value(u"r2c1"_s));
    }

    void inserting()
    {
        QVERIFY(run(5, u"Sa"_s));
        QVERIFY(sheet().value(5, 1).isNull());
        QCOMPARE(sheet().value(6, 1), Value(u"r5c1"_s));
        // The empty row above shifted the rest down, so row 8 now holds r7. A puts a copy of it at
        // 8, the source goes to 9 and r8 to 10.
        QVERIFY(run(8, u"SA"_s));
        QCOMPARE(sheet().value(8, 2), Value(u"r7c2"_s));
        QCOMPARE(sheet().value(9, 2), Value(u"r7c2"_s));
        QCOMPARE(sheet().value(10, 2), Value(u"r8c2"_s));
        QVERIFY(!m_app->cutCopyMode());
        // A copy keeps the formats.
        QVERIFY(run(6, u"SA"_s));
        QVERIFY(sheet().styleAt(6, 1).bold && sheet().styleAt(7, 1).bold);
    }

    void clearingAndBreaks()
    {
        QVERIFY(run(5, u"Sf"_s));
        QVERIFY(sheet().value(5, 1).isNull());
        QVERIFY(sheet().styleAt(5, 1).bold);
        QVERIFY(run(10, u"SP"_s));
        QCOMPARE(sheet().pageBreaks, std::vector<int> {10});
    }

    void failures_data()
    {
        QTest::addColumn<double>("z");
        QTest::addColumn<QString>("letters");
        QTest::addColumn<QString>("notice");
        // Zero is not positive, so it falls on the column side and is reported as column 0.
        QTest::newRow("column 0") << 0.0 << u"S"_s
                                  << u"Ошибка в микрокоманде S в S\rНеверный номер столбца: 0"_s;
        QTest::newRow("no such step")
            << 5.0 << u"F"_s << u"Ошибка в микрокоманде F в F\rНеверная микрокоманда F в F"_s;
        QTest::newRow("after a deletion")
            << 5.0 << u"S D x"_s
            << u"Ошибка в микрокоманде x в S D x\rНеверная микрокоманда x в S D x"_s;
    }

    void failures()
    {
        QFETCH(double, z);
        QFETCH(QString, letters);
        QFETCH(QString, notice);
        QVERIFY(!run(z, letters));
        QCOMPARE(services::currentNotice(), notice);
        QCOMPARE(m_beeps, std::vector<double> {3});
        if (letters.contains(u'D'))
            QCOMPARE(sheet().value(5, 1), Value(u"r6c1"_s)); // the deletion stays
    }
};

QTEST_MAIN(TestRowOps)
#include "tst_rowops.moc"
