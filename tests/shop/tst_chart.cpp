/*
 * Checks the chart of sales sums per employee: first the sums taken from a cursor, then the
 * workbook made from them, read back by the program's own xlsx reader, from the raw package parts
 * and by LibreOffice. One database is filled in initTestCase and shared by the tests, which select
 * into a named cursor and pass on that cursor or its name. The desktop's document opener is
 * replaced around each test, so the path of the finished workbook lands in m_shown and no program
 * starts.
 */
#include "shop/chart.h"

#include "engine/cursor.h"
#include "engine/query.h"
#include "engine/session.h"
#include "office/excelapp.h"
#include "office/exceldriver.h"
#include "office/externaldoc.h"
#include "office/xlsxread.h"
#include "platform/fakeos.h"
#include "services/notice.h"
#include "shop/database.h"
#include "shop/display.h"
#include "tests/office/xlsxprobe.h"
#include "tests/support/settings.h"
#include "tests/support/testkit.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Value;

namespace {
using Fields = QList<QPair<QString, Value>>;
}

// The sales chart over a real shop database: the employee sums, and the
// workbook as other readers see it.
class TestChart : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<engine::Session> m_session;
    // Built on *m_session, so it must go before the session does; cleanupTestCase keeps that
    // order.
    std::unique_ptr<engine::SessionScope> m_scope;
    std::unique_ptr<platform::FakeOsScope> m_os;
    QString m_shown; // the file the desktop was asked to open
    office::DocumentOpener m_previous;

    // Saves one new row and returns the key that appendBlank gave it. The table must already be
    // open in m_session, as the cursor is used without a check. Fields not listed stay blank,
    // which is how a line without a header is made.
    qint64 add(const QString &table, const Fields &fields)
    {
        engine::Cursor *c = m_session->cursor(table);
        const qint64 key = c->appendBlank();
        for (const auto &[name, value] : fields)
            c->setValue(name, value);
        c->save();
        return key;
    }

    // Returns the cursor of a SELECT, or null when the statement fails. QVERIFY cannot stand here
    // because it returns without a value, so the callers check the pointer.
    engine::Cursor *select(const QString &statement)
    {
        const engine::RunResult r = engine::runStatement(*m_session, statement);
        return r.ok ? r.cursor : nullptr;
    }

private slots:
    void initTestCase()
    {
        testkit::useProgramSettings();
        shop::registerDisplayFunctions();
        shop::registerChartFunctions();
        m_os = std::make_unique<platform::FakeOsScope>();
        (*m_os)->tempDir = m_dir.filePath(u"tmp"_s);
        // The fake system's temp folder lies inside m_dir, so files written there go when the
        // QTemporaryDir does.
        QDir().mkpath((*m_os)->tempDir);
        const QString path = m_dir.filePath(u"SD.db"_s);
        QString error;
        QVERIFY2(shop::createDatabase(path, &error), qPrintable(error));
        m_session = std::make_unique<engine::Session>(u"test"_s);
        QVERIFY(m_session->open(path, engine::OpenMode::Shared));
        for (const QString &t : {u"Сотрудники"_s, u"Продажа"_s, u"Продано"_s, u"Закупка"_s,
                 u"Поставка"_s, u"Товары"_s, u"Клиенты"_s, u"Поставщик"_s})
            QVERIFY2(m_session->use(t), qPrintable(m_session->errorText()));
        m_scope = std::make_unique<engine::SessionScope>(*m_session);

        // The numbers after the rows are the keys they get in the empty database. Sales refer to
        // employees by them and sold lines to sales, so a row inserted in between shifts the links
        // and the expected sums.
        add(u"Сотрудники"_s, {{u"ФИО"_s, u"Борисов Борис Борисович"_s}}); // 1
        add(u"Сотрудники"_s, {{u"ФИО"_s, u"Антонова Анна"_s}, {u"Должность"_s, u"Кассир"_s}}); // 2
        add(u"Сотрудники"_s, {{u"ФИО"_s, u"12345"_s}}); // 3: a name of digits
        add(u"Продажа"_s, {{u"КодСотрудн"_s, 1}}); // 1
        add(u"Продажа"_s, {{u"КодСотрудн"_s, 2}}); // 2
        add(u"Продажа"_s, {{u"КодСотрудн"_s, 3}}); // 3
        add(u"Продажа"_s, {{u"КодСотрудн"_s, 77}}); // 4: an employee that is gone
        add(u"Продано"_s, {{u"КодПродажи"_s, 1}, {u"КолПартий"_s, 3}, {u"Цена"_s, 12.5}});
        // A discount does not count: the sum is before it.
        add(u"Продано"_s,
            {{u"КодПродажи"_s, 1}, {u"КолПартий"_s, 2}, {u"Цена"_s, 100}, {u"СкидкаПроц"_s, 10}});
        // Tenths that do not add up exactly in binary fractions.
        add(u"Продано"_s, {{u"КодПродажи"_s, 2}, {u"КолПартий"_s, 1}, {u"Цена"_s, 0.1}});
        // Added as doubles, 0.1 + 0.2 gives 0.30000000000000004; the expected sum is 3000 units
        // with nothing left over.
        add(u"Продано"_s, {{u"КодПродажи"_s, 2}, {u"КолПартий"_s, 1}, {u"Цена"_s, 0.2}});
        add(u"Продано"_s, {{u"КодПродажи"_s, 3}, {u"КолПартий"_s, 4}, {u"Цена"_s, 2.25}});
        // Without a header, and with a header that is gone.
        add(u"Продано"_s, {{u"КолПартий"_s, 1}, {u"Цена"_s, 5}});
        // 2 × 1.50 = 3 for a sale that does not exist. It joins the line of 5 that names no sale,
        // and together they make the 8 under key 0.
        add(u"Продано"_s, {{u"КодПродажи"_s, 999}, {u"КолПартий"_s, 2}, {u"Цена"_s, 1.5}});
        // Sale 4 exists but its employee does not, so this 7 gets a group of its own under key 77
        // instead of joining key 0.
        add(u"Продано"_s, {{u"КодПродажи"_s, 4}, {u"КолПартий"_s, 1}, {u"Цена"_s, 7}});
        add(u"Закупка"_s, {{u"КодСотрудн"_s, 2}});
        // The supply reaches employee 2 through purchase 1. Its sum takes the purchase price, 10 ×
        // 3.30 = 33; the selling price would give 50.
        add(u"Поставка"_s,
            {{u"КодЗакупки"_s, 1}, {u"КолШтукВпартии"_s, 10}, {u"ЦенаЗакупки"_s, 3.3},
                {u"ЦенаРеализации"_s, 5}});
    }

    // QtTest runs this before each test function. Clearing m_shown keeps the path of an earlier
    // workbook from passing for a new one, and the opener returns true to report the file as
    // opened.
    void init()
    {
        m_shown.clear();
        m_previous = office::setDocumentOpener([this](const QString &p) {
            m_shown = p;
            return true;
        });
    }

    // Runs after a failed or skipped test too, so the opener and the availability that
    // aSpreadsheetThatDoesNotStart turns off are put back even when a check left the function
    // early.
    void cleanup()
    {
        office::setDocumentOpener(m_previous);
        office::ExcelApplication::setAvailable(true);
    }

    void cleanupTestCase()
    {
        m_scope.reset();
        m_session.reset();
        m_os.reset();
    }

    void sumsPerEmployee()
    {
        engine::Cursor *lines = select(u"SELECT * FROM Продано INTO CURSOR выборка"_s);
        QVERIFY(lines);
        // The result is ordered by the shown name: empty, dots, digits, then the Cyrillic names.
        // Key order would give 0, 1, 2, 3, 77.
        const auto sums = shop::СуммыПоСотрудникам(*lines, u"Продано"_s);
        QCOMPARE(sums.size(), std::size_t(5));
        // The lines without a header first, under key 0 with an empty name.
        QCOMPARE(sums[0].key, 0);
        QCOMPARE(sums[0].name, QString());
        // Units are ten-thousandths, so 8.00 is 80000.
        QCOMPARE(sums[0].sum.units, 80000); // 5 + 2 × 1.5
        QCOMPARE(sums[1].key, 77);
        QCOMPARE(sums[1].name, u"...нет записи Сотрудники.КодСотрудн=77"_s);
        QCOMPARE(sums[1].sum.units, 70000);
        QCOMPARE(sums[2].name, u"12345"_s);
        QCOMPARE(sums[2].sum.units, 90000);
        QCOMPARE(sums[3].name, u"Антонова А. (Кассир)"_s);
        QCOMPARE(sums[3].sum.units, 3000); // 0.1 + 0.2, exactly 0.30
        QCOMPARE(sums[4].name, u"Борисов Б.Б."_s);
        QCOMPARE(sums[4].sum.units, 2375000); // 3 × 12.50 + 2 × 100, before the discount

        engine::Cursor *supplied = select(u"SELECT * FROM Поставка INTO CURSOR закупки"_s);
        QVERIFY(supplied);
        const auto bought = shop::СуммыПоСотрудникам(*supplied, u"Поставка"_s);
        QCOMPARE(bought.size(), std::size_t(1));
        QCOMPARE(bought[0].key, 2);
        QCOMPARE(bought[0].sum.units, 330000);
    }

    void theWorkbookAsOtherReadersSeeIt()
    {
        engine::Cursor *lines = select(u"SELECT * FROM Продано INTO CURSOR выборка"_s);
        QVERIFY(lines);
        const int area = m_session->selected();
        QVERIFY(shop::ДиаграммаПоСотрудникам(*lines, u"Продано"_s));
        QCOMPARE(m_session->selected(), area);
        QVERIFY(!m_shown.isEmpty());
        QString error;
        const auto book = office::xl::readXlsx(m_shown, &error);
        QVERIFY2(book, qPrintable(error));
        // Sheets, rows and columns count from 1. The title is row 1, the header row 2, and the
        // five sums fill rows 3 to 7 in the order sumsPerEmployee checks.
        const office::xl::Worksheet &s = book->sheet(1);
        QCOMPARE(s.value(1, 1), Value(u"Продано товара по сотрудникам магазина"_s));
        QCOMPARE(s.value(2, 1), Value(u"Сотрудник"_s));
        QCOMPARE(s.value(2, 2), Value(u"Сумма"_s));
        QVERIFY(s.value(3, 1).isNull()); // the empty name leaves its cell empty
        QCOMPARE(s.value(5, 1), Value(u"12345"_s)); // digits stay text
        QCOMPARE(s.styleAt(5, 1).numberFormat, u"@"_s);
        QCOMPARE(s.value(7, 2), Value(237.5));
        QVERIFY(s.styleAt(2, 1).bold);
        QVERIFY(s.styleAt(1, 1).bold);
        QCOMPARE(s.styleAt(2, 2).horizontal, int(office::xl::xlCenter));
        QVERIFY(s.column(1).width > s.column(3).width);

        // The package as the format has it.
        const QByteArray sheet = probe::part(m_shown, u"xl/worksheets/sheet1.xml"_s);
        const auto protection = probe::elements(sheet, u"sheetProtection"_s);
        QCOMPARE(protection.size(), 1);
        QCOMPARE(protection[0].attrs.value(u"sheet"_s), u"1"_s);
        QCOMPARE(protection[0].attrs.value(u"objects"_s), u"1"_s);
        QCOMPARE(protection[0].attrs.value(u"scenarios"_s), u"1"_s);
        QVERIFY(!protection[0].attrs.contains(u"password"_s));
        // value(0) yields an empty element for an empty list, so an absent pane fails the
        // comparison instead of reading past the end.
        QCOMPARE(probe::elements(sheet, u"pane"_s).value(0).attrs.value(u"ySplit"_s), u"2"_s);
        QCOMPARE(
            probe::elements(sheet, u"autoFilter"_s).value(0).attrs.value(u"ref"_s), u"A2:B7"_s);
        QCOMPARE(probe::elements(sheet, u"drawing"_s).size(), 1);
        const QByteArray chart = probe::part(m_shown, u"xl/charts/chart1.xml"_s);
        QCOMPARE(probe::elements(chart, u"pieChart"_s).size(), 1);
        // The f elements hold the ranges the pie is drawn from, names in column A and sums in
        // column B. Both start at row 3, past the title and the header.
        const auto refs = probe::elements(chart, u"f"_s);
        QCOMPARE(refs.size(), 2);
        QCOMPARE(refs[0].text, u"'Лист1'!$A$3:$A$7"_s);
        QCOMPARE(refs[1].text, u"'Лист1'!$B$3:$B$7"_s);
        const QByteArray workbook = probe::part(m_shown, u"xl/workbook.xml"_s);
        // The rows repeated on printed pages are kept as a defined name. Other names may stand
        // beside it, so one match is enough.
        bool titles = false;
        for (const auto &n : probe::elements(workbook, u"definedName"_s))
            titles = titles || n.text.endsWith(u"$1:$2"_s);
        QVERIFY(titles);

        // QSKIP leaves the function here, so on a machine without LibreOffice the checks above
        // have already run.
        if (!office::converterAvailable())
            QSKIP("LibreOffice is not installed");
        // The office suite's reading: the cells exactly, the chart and the protection.
        const QList<QStringList> rows = probe::suiteCsv(m_shown, &error);
        QVERIFY2(rows.size() == 7, qPrintable(error));
        const QList<QStringList> expected {
            {u"Продано товара по сотрудникам магазина"_s, QString()},
            {u"Сотрудник"_s, u"Сумма"_s},
            {QString(), u"8"_s},
            {u"...нет записи Сотрудники.КодСотрудн=77"_s, u"7"_s},
            {u"12345"_s, u"9"_s},
            {u"Антонова А. (Кассир)"_s, u"0.3"_s},
            {u"Борисов Б.Б."_s, u"237.5"_s},
        };
        for (int i = 0; i < 7; ++i)
            QCOMPARE(rows[i].mid(0, 2), expected[i]);
        probe::Ods ods;
        QVERIFY2(probe::suiteOds(m_shown, ods, &error), qPrintable(error));
        const auto tables = probe::elements(ods.content, u"table"_s);
        QVERIFY(!tables.isEmpty());
        QCOMPARE(tables[0].attrs.value(u"table:protected"_s), u"true"_s);
        QCOMPARE(probe::elements(ods.content, u"object"_s).size(), 1);
        QCOMPARE(probe::elements(ods.content, u"table-header-rows"_s).size(), 1);
        // In an ODS file an embedded chart is a subdocument with a content.xml in its own folder.
        // The top-level content.xml is the sheet and is passed over; chart:circle is the ODF name
        // for a pie.
        bool pie = false;
        for (const QString &p : ods.parts)
            if (p.endsWith(u"/content.xml"_s) && p != u"content.xml"_s)
                for (const auto &c : probe::elements(probe::part(ods.path, p), u"chart"_s))
                    pie = pie || c.attrs.value(u"chart:class"_s) == u"chart:circle"_s;
        QVERIFY(pie);
    }

    // Called with the cursor name alone, the function writes no title and everything moves up one
    // row: header in row 1, the three employees in rows 2 to 4.
    void withoutTitleTheHeaderIsTheFirstRow()
    {
        engine::Cursor *c = select(
            u"SELECT ФИО AS Сотрудник, КодСотрудн * 1.5 AS Сумма FROM Сотрудники INTO CURSOR оклады"_s);
        QVERIFY(c);
        QVERIFY(shop::Изготовить_XLS_с_диаграммой(core::Args {u"оклады"_s}).toBool());
        QString error;
        const auto book = office::xl::readXlsx(m_shown, &error);
        QVERIFY2(book, qPrintable(error));
        const office::xl::Worksheet &s = book->sheet(1);
        QCOMPARE(s.value(1, 1), Value(u"Сотрудник"_s));
        // The rows in the table's order.
        QCOMPARE(s.value(2, 1), Value(u"12345"_s));
        // Employee 3 gives 3 × 1.5 = 4.5, and employee 1, in the last row, gives 1.5.
        QCOMPARE(s.value(2, 2), Value(4.5));
        QCOMPARE(s.value(4, 1), Value(u"Борисов Борис Борисович"_s));
        QCOMPARE(s.value(4, 2), Value(1.5));
        QCOMPARE(s.splitRow, 1);
        QCOMPARE(s.printTitleRows, u"$1:$1"_s);
        const QByteArray chart = probe::part(m_shown, u"xl/charts/chart1.xml"_s);
        QCOMPARE(probe::elements(chart, u"f"_s).value(0).text, u"'Лист1'!$A$2:$A$4"_s);
        QVERIFY2(probe::suiteShows(m_shown,
                     {{u"Сотрудник"_s, u"Сумма"_s}, {u"12345"_s, u"4.5"_s},
                         {u"Антонова Анна"_s, u"3"_s}, {u"Борисов Борис Борисович"_s, u"1.5"_s}},
                     &error),
            qPrintable(error));
    }

    void reachedByName()
    {
        engine::Cursor *c =
            select(u"SELECT ФИО AS Сотрудник, 2 AS Сумма FROM Сотрудники INTO CURSOR y"_s);
        QVERIFY(c);
        QCOMPARE(
            engine::expr::evaluate(u"Изготовить_XLS_с_диаграммой('y', 'Свод')"_s), Value(true));
        QCOMPARE(office::xl::readXlsx(m_shown, nullptr)->sheet(1).value(1, 1), Value(u"Свод"_s));
        QString why;
        QVERIFY2(probe::suiteShows(m_shown, {{u"Свод"_s}, {u"Сотрудник"_s, u"Сумма"_s}}, &why),
            qPrintable(why));
    }

    // With the spreadsheet unavailable the function returns false, leaves the reason in the notice
    // and opens nothing. init() cleared m_shown, so its being empty shows that the opener was not
    // called.
    void aSpreadsheetThatDoesNotStart()
    {
        engine::Cursor *c =
            select(u"SELECT ФИО AS Сотрудник, 1 AS Сумма FROM Сотрудники INTO CURSOR x"_s);
        QVERIFY(c);
        office::ExcelApplication::setAvailable(false);
        QVERIFY(!shop::Изготовить_XLS_с_диаграммой(core::Args {u"x"_s, u"Заголовок"_s}).toBool());
        QCOMPARE(services::currentNotice(),
            u"Программа EXCEL не установлена\rПросмотр и печать документа невозможна"_s);
        QVERIFY(m_shown.isEmpty());
    }
};

QTEST_MAIN(TestChart)
#include "tst_chart.moc"
