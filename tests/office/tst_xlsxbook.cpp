/*
 * Saves workbooks as xlsx and checks what comes back, then checks that unreadable input and failed
 * saves leave files as they were, and that row edits and reference parsing behave. One sample
 * sheet goes through the writer and is judged three ways: by the program's own reader, by the raw
 * XML in the zip, and by the office suite's CSV. The tests share one temporary directory, so they
 * stay apart by file or folder name. Cases that change permissions or size limits restore them
 * before asserting, because a failing QVERIFY or QCOMPARE returns from the test at once.
 */
#include "office/xlsxmodel.h"
#include "office/xlsxread.h"
#include "office/xlsxwrite.h"

#include "tests/office/xlsxprobe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace office::xl;
using core::Value;

// Workbooks as files: what is written is read back by other readers, and a
// file that fails to be written or read changes nothing.
class TestXlsxBook : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString at(const QString &n) const { return m_dir.filePath(n); }

    // Three tests assert on exact cells, ranges and attributes of this sheet, so a change here
    // needs matching changes in the round trip, the XML test and the CSV test.
    static void fillSample(Workbook &book)
    {
        Worksheet &s = book.addSheet(0, u"Итоги"_s);
        s.setValue(1, 1, u"Сотрудник"_s);
        s.setValue(1, 2, u"Сумма"_s);
        s.setValue(2, 1, u"Иванов И.И."_s);
        s.setValue(2, 2, 1234.56);
        // Digits held as text: the leading zeros are lost if a writer or reader turns this into
        // the number 7.
        s.setValue(3, 1, u"007"_s);
        s.setValue(3, 2, 0.1);
        s.setValue(4, 1, QDate(2024, 1, 15));
        s.setValue(4, 2, true);
        // The last argument is the stored result, 1234.56 + 0.1 = 1234.66, which the round trip
        // expects back beside the formula.
        s.setFormula(5, 2, u"=SUM(B2:B3)"_s, 1234.66);
        s.applyStyle(Rect::rows(1, 1), [](Style &st) {
            st.bold = true;
            st.horizontal = xlCenter;
        });
        s.applyStyle(Rect::cell(4, 1), [](Style &st) { st.numberFormat = u"DD.MM.YYYY"_s; });
        s.applyStyle(Rect::cell(3, 1), [](Style &st) { st.numberFormat = u"@"_s; });
        s.applyBorder(Rect::sheet(), xlEdgeTop, [](Line &l) {
            l.lineStyle = xlContinuous;
            l.weight = xlHairline;
        });
        // The top edge covers only row 1; the inside lines give the later rows theirs. The round
        // trip looks at the top of B3, which comes from this call.
        s.applyBorder(Rect::sheet(), xlInsideHorizontal, [](Line &l) {
            l.lineStyle = xlContinuous;
            l.weight = xlHairline;
        });
        s.applyStyle(Rect::cell(2, 2), [](Style &st) {
            st.pattern = xlSolid;
            st.color = 255; // red
        });
        s.columnRef(1).width = 20.5;
        s.columnRef(1).customWidth = true;
        // Rect runs top, left, bottom, right, so this is A6:B6.
        s.merge({6, 1, 6, 2});
        s.setValue(6, 1, u"объединено"_s);
        s.splitRow = 1;
        s.frozen = true;
        s.printTitleRows = u"$1:$1"_s;
        s.autoFilter = Rect {1, 1, 4, 2};
        // The break falls before row 4. The file counts it by the row above, so the XML test looks
        // for id 3 while the model keeps 4.
        s.addPageBreak(4);
        s.protection = {true, true, true, {}};
    }

private slots:
    void roundTripThroughOurReader()
    {
        Workbook book(u"Книга1"_s);
        fillSample(book);
        QString error;
        QVERIFY2(writeXlsx(book, at(u"a.xlsx"_s), &error), qPrintable(error));
        const auto back = readXlsx(at(u"a.xlsx"_s), &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(back->sheetCount(), 1);
        const Worksheet &s = back->sheet(1);
        QCOMPARE(s.name(), u"Итоги"_s);
        QCOMPARE(s.value(2, 1), Value(u"Иванов И.И."_s));
        QCOMPARE(s.value(2, 2), Value(1234.56));
        QCOMPARE(s.value(3, 1), Value(u"007"_s));
        // Must return as a date, not as a bare day number.
        QCOMPARE(s.value(4, 1), Value(QDate(2024, 1, 15)));
        QCOMPARE(s.value(4, 2), Value(true));
        QCOMPARE(s.formula(5, 2), u"=SUM(B2:B3)"_s);
        QCOMPARE(s.value(5, 2), Value(1234.66));
        QVERIFY(s.styleAt(1, 1).bold);
        QCOMPARE(s.styleAt(1, 2).horizontal, int(xlCenter));
        QCOMPARE(s.styleAt(3, 1).numberFormat, u"@"_s);
        QCOMPARE(s.styleAt(2, 2).color, qint64(255));
        // Reads one cell of a border that was set on the whole sheet, so the line has to reach
        // single cells after reading.
        QCOMPARE(s.styleAt(3, 2).line(Side::Top).weight, int(xlHairline));
        // Widths are compared with a tolerance of 0.1, which leaves room for rounding in the file.
        QVERIFY(std::abs(s.column(1).width - 20.5) < 0.1);
        QCOMPARE(s.merges.size(), std::size_t(1));
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(s.merges[0], (Rect {6, 1, 6, 2}));
        QVERIFY(s.frozen);
        QCOMPARE(s.splitRow, 1);
        QCOMPARE(s.printTitleRows, u"$1:$1"_s);
        // Has to come before the dereference below: a failure here leaves the test while the
        // filter is still unset.
        QVERIFY(s.autoFilter);
        QCOMPARE(*s.autoFilter, (Rect {1, 1, 4, 2}));
        QCOMPARE(s.pageBreaks, std::vector<int> {4});
        QVERIFY(s.protection.contents && s.protection.drawingObjects && s.protection.scenarios);
    }

    // Looks at the XML itself, because a mistake made alike by the writer and the reader would
    // cancel out in the round trip.
    void partsAsTheFormatSaysThem()
    {
        Workbook book(u"Книга1"_s);
        fillSample(book);
        QString error;
        QVERIFY2(writeXlsx(book, at(u"b.xlsx"_s), &error), qPrintable(error));
        const QByteArray sheet = probe::part(at(u"b.xlsx"_s), u"xl/worksheets/sheet1.xml"_s);
        QVERIFY(!sheet.isEmpty());
        const auto protection = probe::elements(sheet, u"sheetProtection"_s);
        QCOMPARE(protection.size(), 1);
        QCOMPARE(protection[0].attrs.value(u"sheet"_s), u"1"_s);
        QCOMPARE(protection[0].attrs.value(u"objects"_s), u"1"_s);
        QCOMPARE(protection[0].attrs.value(u"scenarios"_s), u"1"_s);
        const auto pane = probe::elements(sheet, u"pane"_s);
        QCOMPARE(pane.size(), 1);
        QCOMPARE(pane[0].attrs.value(u"state"_s), u"frozen"_s);
        QCOMPARE(pane[0].attrs.value(u"ySplit"_s), u"1"_s);
        // value(0) gives an empty Element when nothing matched, so a missing tag fails the
        // comparison instead of indexing past the end.
        QCOMPARE(
            probe::elements(sheet, u"autoFilter"_s).value(0).attrs.value(u"ref"_s), u"A1:B4"_s);
        QCOMPARE(probe::elements(sheet, u"mergeCell"_s).value(0).attrs.value(u"ref"_s), u"A6:B6"_s);
        QCOMPARE(probe::elements(sheet, u"brk"_s).value(0).attrs.value(u"id"_s), u"3"_s);
        const QByteArray workbook = probe::part(at(u"b.xlsx"_s), u"xl/workbook.xml"_s);
        const auto names = probe::elements(workbook, u"definedName"_s);
        QCOMPARE(names.size(), 2); // the filter's range and the print titles
        // The loop accepts the names in either order and compares only the end of the text, since
        // a sheet name stands before the range.
        bool titles = false;
        for (const auto &n : names)
            titles = titles
                || (n.attrs.value(u"name"_s) == u"_xlnm.Print_Titles"_s
                    && n.text.endsWith(u"$1:$1"_s));
        QVERIFY(titles);
    }

    void theSuiteReadsTheCells()
    {
        if (!office::converterAvailable())
            QSKIP("LibreOffice is not installed");
        Workbook book(u"Книга1"_s);
        fillSample(book);
        QString error;
        QVERIFY2(writeXlsx(book, at(u"c.xlsx"_s), &error), qPrintable(error));
        const QList<QStringList> rows = probe::suiteCsv(at(u"c.xlsx"_s), &error);
        // The sample fills six rows and rows[5] is read below, so the size is checked first. Row i
        // of the CSV is sheet row i + 1.
        QVERIFY2(rows.size() >= 6, qPrintable(error));
        QCOMPARE(rows[0].mid(0, 2), (QStringList {u"Сотрудник"_s, u"Сумма"_s}));
        QCOMPARE(rows[1].mid(0, 2), (QStringList {u"Иванов И.И."_s, u"1234.56"_s}));
        QCOMPARE(rows[2].mid(0, 2), (QStringList {u"007"_s, u"0.1"_s}));
        // CSV carries the text as displayed, so this also proves that the DD.MM.YYYY format
        // reached the suite.
        QCOMPARE(rows[3].value(0), u"15.01.2024"_s);
        QCOMPARE(rows[3].value(1), u"TRUE"_s);
        QCOMPARE(rows[5].value(0), u"объединено"_s);
    }

    // "docx" and "broken" are not file contents but keys that make the test build a damaged
    // package; the other rows are written to disk as they stand.
    void brokenFilesAreMessagesAndChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("no zip") << QByteArray("Это просто текст, а не книга")
                                << u"это не zip-архив"_s;
        QTest::newRow("empty") << QByteArray() << u"это не zip-архив"_s;
        QTest::newRow("zip without the workbook") << QByteArray("docx") << u"нет книги Excel"_s;
        QTest::newRow("broken sheet XML") << QByteArray("broken") << u"ошибка XML в части"_s;
    }

    void brokenFilesAreMessagesAndChangeNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString path = at(u"broken.xlsx"_s);
        if (bytes == "docx" || bytes == "broken") {
            // A real package: a document's parts, or a workbook whose sheet is cut short.
            Workbook book(u"Книга1"_s);
            book.addSheet().setValue(1, 1, u"x"_s);
            QVERIFY(writeXlsx(book, path, nullptr));
            zip_t *z = zip_open(QFile::encodeName(path).constData(), 0, nullptr);
            QVERIFY(z);
            if (bytes == "docx") {
                // Deletions are only marked until zip_close, so the first one does not shift the
                // index found for the second.
                zip_delete(z, zip_uint64_t(zip_name_locate(z, "xl/workbook.xml", 0)));
                zip_delete(z, zip_uint64_t(zip_name_locate(z, "_rels/.rels", 0)));
            } else {
                // Static because libzip reads the buffer only in zip_close, after this block has
                // ended. The length leaves out the terminating zero, and the last argument 0 tells
                // libzip not to free the array.
                static const char cut[] = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"";
                zip_source_t *src = zip_source_buffer(z, cut, sizeof cut - 1, 0);
                // Without ZIP_FL_OVERWRITE the add would fail, as the writer has already put a
                // part of this name in the package. On success the archive owns src.
                zip_file_add(z, "xl/worksheets/sheet1.xml", src, ZIP_FL_OVERWRITE);
            }
            QCOMPARE(zip_close(z), 0);
        } else {
            // WriteOnly truncates, so nothing remains of an earlier row's file under the same
            // name. f closes at the end of the block, which flushes it before the bytes are read
            // back.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        QFile before(path);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray was = before.readAll();
        before.close();
        QString error;
        QVERIFY(!readXlsx(path, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
        QVERIFY(error.contains(path));
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), was);
    }

    void failedSavesKeepTheOldFile_data()
    {
        // "how" both selects the branch that provokes the failure and names the case's own folder,
        // so the final listing sees the files of one case only.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        QTest::newRow("folder not writable") << u"folder"_s << u"Нет права записи в папку"_s;
        QTest::newRow("held by another program") << u"lock"_s << u"открыт другой программой"_s;
        QTest::newRow("read-only file") << u"readonly"_s << u"защищён от записи"_s;
        QTest::newRow("disk full") << u"full"_s << u"Не удалось записать книгу"_s;
    }

    void failedSavesKeepTheOldFile()
    {
        QFETCH(QString, how);
        QFETCH(QString, message);
        if (how == u"folder"_s && ::geteuid() == 0)
            QSKIP("root writes everywhere");
        const QString folder = at(how);
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + u"/итоги.xlsx"_s;
        Workbook old(u"Книга1"_s);
        old.addSheet().setValue(1, 1, u"старое"_s);
        QVERIFY(writeXlsx(old, path, nullptr));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray was = f.readAll();
        f.close();

        Workbook book(u"Книга2"_s);
        Worksheet &s = book.addSheet();
        // Text that does not pack small.
        quint32 seed = 12345;
        // Each letter is one of 32, about 5 bits, so 24 letters need some 15 bytes and 3000 rows
        // about 45,000 even when packed well. That stays far above the 16 KiB limit of the disk
        // full case; fewer rows could let that save succeed.
        for (int r = 1; r <= 3000; ++r) {
            QString t;
            for (int k = 0; k < 24; ++k) {
                // The fixed seed and unsigned wraparound give the same text on each run. The high
                // bits are taken because the low bits of such a generator repeat after short
                // periods.
                seed = seed * 1664525u + 1013904223u;
                t += QChar(u'А' + int((seed >> 24) % 32));
            }
            s.setValue(r, 1, t);
        }
        QString error;
        // Starts as true so that a branch which never attempts the save fails the check below.
        bool written = true;
        if (how == u"folder"_s) {
            // Read and execute still let the old file be reached, but no entry can be created in
            // the folder. Write permission returns right after the save, as the temporary
            // directory could not be emptied without it.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
            written = writeXlsx(book, path, &error);
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        } else if (how == u"lock"_s) {
            // LibreOffice marks an open document with a file of this name pattern beside it. An
            // empty one is enough here, and it is removed before the listing, which includes
            // hidden files.
            QFile lock(folder + u"/.~lock.итоги.xlsx#"_s);
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.close();
            written = writeXlsx(book, path, &error);
            lock.remove();
        } else if (how == u"readonly"_s) {
            // The folder stays writable, and POSIX allows a rename over a read-only file, so the
            // writer has to heed the file's own permission.
            QFile::setPermissions(path, QFile::ReadOwner);
            written = writeXlsx(book, path, &error);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        } else {
            // Writes past a small size limit fail as on a full disk.
            std::signal(SIGXFSZ, SIG_IGN);
            // With SIGXFSZ ignored, a write past the limit returns an error; by default the signal
            // would end the test process.
            rlimit limit {};
            getrlimit(RLIMIT_FSIZE, &limit);
            rlimit small = limit;
            // Only the soft limit is lowered. The hard limit stays, so an unprivileged process may
            // raise the soft one again afterwards.
            small.rlim_cur = 16 * 1024;
            setrlimit(RLIMIT_FSIZE, &small);
            written = writeXlsx(book, path, &error);
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        QVERIFY(!written);
        QVERIFY2(error.contains(message), qPrintable(error));
        QFile again(path);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), was);
        // No half-written file is left behind.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList {u"итоги.xlsx"_s});
    }

    void rowsAndColumnsMoveWithTheirFormats()
    {
        Workbook book(u"Книга1"_s);
        Worksheet &s = book.addSheet();
        for (int r = 1; r <= 5; ++r)
            s.setValue(r, 1, r);
        s.applyStyle(Rect::rows(3, 3), [](Style &st) { st.bold = true; });
        s.merge({4, 1, 5, 2});
        s.addPageBreak(5);
        // Row 3 becomes row 2 with its value and bold, the merge on rows 4 to 5 becomes 3 to 4,
        // and the break at 5 becomes 4.
        s.deleteCells(Rect::rows(2, 2), 0);
        QCOMPARE(s.value(2, 1), Value(3));
        QVERIFY(s.styleAt(2, 1).bold);
        QCOMPARE(s.merges[0], (Rect {3, 1, 4, 2}));
        QCOMPARE(s.pageBreaks, std::vector<int> {4});
        QString why;
        QVERIFY(s.insertCells(Rect::rows(1, 1), xlShiftDown, nullptr, &why));
        QVERIFY(s.value(1, 1).isNull());
        QCOMPARE(s.value(2, 1), Value(1));
        // Cells shift left within their rows only.
        s.setValue(1, 1, u"a"_s);
        s.setValue(1, 2, u"b"_s);
        s.setValue(1, 3, u"c"_s);
        // Removing B1 pulls "c" from C1 into B1, while A2 keeps its 1.
        s.deleteCells(Rect::cell(1, 2), xlShiftToLeft);
        QCOMPARE(s.value(1, 2), Value(u"c"_s));
        QCOMPARE(s.value(2, 1), Value(1));
    }

    // An empty address means the text must be rejected. Accepted text comes back absolute, in
    // capitals and with its corners sorted, as $C$5:A1 gives $A$1:$C$5. XFD is column 24·676 +
    // 6·26 + 4 = 16384, the last one in the format.
    void referencesAndColumnLetters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");
        QTest::newRow("cell") << u"b3"_s << u"$B$3"_s;
        QTest::newRow("block") << u"$C$5:A1"_s << u"$A$1:$C$5"_s;
        QTest::newRow("rows") << u"3:5"_s << u"$3:$5"_s;
        QTest::newRow("columns") << u"B:D"_s << u"$B:$D"_s;
        QTest::newRow("last column") << u"XFD1"_s << u"$XFD$1"_s;
        QTest::newRow("past the last column") << u"XFE1"_s << QString();
        QTest::newRow("a lone row") << u"3"_s << QString();
        QTest::newRow("junk") << u"A1:B2:C3"_s << QString();
    }

    void referencesAndColumnLetters()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        const auto r = parseReference(text);
        QCOMPARE(r ? r->address() : QString(), address);
        // Letters count from 1 with no zero digit: 28 = 1·26 + 2 is AB, and AAA = 676 + 26 + 1 =
        // 703. Column 0 therefore has no letters.
        QCOMPARE(columnLetters(28), u"AB"_s);
        QCOMPARE(columnNumber(u"AAA"_s), 703);
        QCOMPARE(columnLetters(0), QString());
    }
};

// Runs on QCoreApplication, so no display is needed. The moc include after it is required because
// the Q_OBJECT class lives in a .cpp file.
QTEST_GUILESS_MAIN(TestXlsxBook)
#include "tst_xlsxbook.moc"
