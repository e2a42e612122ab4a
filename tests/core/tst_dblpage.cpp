/*
 * Checks DblPAGE, which rearranges a paged text file in place: pages side by side, above each
 * other or in several copies. Each row gets its own temporary folder from init; write then puts
 * the input there in code page 1251, DblPAGE rewrites the file, and read decodes it for an exact
 * comparison. The refusal rows expect false and an untouched file.
 */
#include "core/dblpage.h"

#include "core/codepage.h"
#include "tests/support/testkit.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A page of n lines "<tag>1" ... "<tag>n".
QString page(const QString &tag, int n)
{
    // The last line gets no line end here, because pages() adds the form feed and the line end
    // itself.
    QStringList lines;
    for (int i = 1; i <= n; ++i)
        lines << tag + QString::number(i);
    return lines.join(u"\r\n"_s);
}

// Pages joined by form feeds at the start of their last line's end.
QString pages(const QStringList &list) { return list.join(u"\f\r\n"_s) + u"\r\n"_s; }

} // namespace

class TestDblPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void layouts_data();
    void layouts();
    void fourToASheet();
    void refusals_data();
    void refusals();

private:
    QString write(const QString &text);
    QString read() const;
    // Owns the folder of the current row. When init assigns a new one, the old folder is deleted
    // with its files, so no output can reach the next row.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
};

void TestDblPage::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // A failure here makes Qt Test skip the test function, so nothing runs without a usable
    // folder.
    QVERIFY(m_dir->isValid());
    m_file = m_dir->filePath(u"print.txt"_s);
}

QString TestDblPage::write(const QString &text)
{
    // The file is opened without the Text flag, so \r\n reaches the disk as written on every
    // platform. It is closed when f goes out of scope, before DblPAGE opens it.
    QFile f(m_file);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(core::encode(text, core::CodePage::Cp1251));
    return m_file;
}

QString TestDblPage::read() const
{
    QFile f(m_file);
    f.open(QIODevice::ReadOnly);
    return core::decode(f.readAll(), core::CodePage::Cp1251);
}

void TestDblPage::layouts_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<double>("layout");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("output");

    // The text "a1" and 38 blanks fill the 40 columns of the left page, so b1 starts in column 41.
    const QString pad = QString(38, u' ');
    // The third page has no partner and goes alone on a new sheet, set off by \f\r. Row a2 gets no
    // padding because nothing stands to its right.
    QTest::newRow("three pages side by side")
        << pages({u"a1\r\na2"_s, u"b1"_s, u"c1"_s}) << 40.0 << QString()
        << u"a1"_s + pad + u"b1\r\na2\r\n\f\rc1\r\n"_s;
    QTest::newRow("right page longer")
        << pages({u"a1"_s, u"b1\r\nb2"_s}) << 4.0 << QString() << u"a1  b1\r\n    b2\r\n"_s;
    // Side by side, both pages are cut to the width: 123456 loses its last two characters as well.
    QTest::newRow("lines cut to the width")
        << pages({u"abcdefgh"_s, u"123456"_s}) << 4.0 << QString() << u"abcd1234\r\n"_s;
    // A negative layout prints the page beside itself: "Итого 5" has 7 characters, so 33 blanks
    // fill up the 40.
    QTest::newRow("doubled") << u"Итого 5\r\n"_s << -40.0 << QString()
                             << u"Итого 5"_s + QString(33, u' ') + u"Итого 5\r\n"_s;
    // When doubling, only the left copy is cut to the width. The right one keeps all of abcdef and
    // loses just its trailing blanks.
    QTest::newRow("doubled, cut") << u"abcdef  \r\n"_s << -4.0 << QString() << u"abcdabcdef\r\n"_s;
    // Without a whole part there is one column, and 0.03 repeats each page three times below
    // itself before the next sheet begins. In the next row 0.02 gives two copies, each without its
    // third line.
    QTest::newRow("three copies") << pages({u"x\r\ny"_s, u"z"_s}) << -0.03 << QString()
                                  << u"x\r\ny\r\nx\r\ny\r\nx\r\ny\r\n\f\rz\r\nz\r\nz\r\n"_s;
    QTest::newRow("two copies cut")
        << u"1\r\n2\r\n3\r\n"_s << 0.02 << QString() << u"1\r\n2\r\n1\r\n2\r\n"_s;
    // Width 2 and height 3: "a a" is followed by two blank rows, so that the second page starts on
    // row 4 of the same sheet.
    QTest::newRow("doubled pages above each other")
        << pages({u"a"_s, u"b"_s}) << -2.03 << QString() << u"a a\r\n\r\n\r\nb b\r\n"_s;
    // A header of one character is put directly before the text, while a longer one, as in the
    // next row, becomes a sheet of its own closed by \f\r.
    QTest::newRow("one-character header") << u"p\r\n"_s << -0.01 << u"X"_s << u"Xp\r\n"_s;
    QTest::newRow("two-character header") << u"p\r\n"_s << -0.01 << u"XY"_s << u"XY\f\rp\r\n"_s;
    // The blank second page vanishes completely, so c follows after a single sheet break.
    QTest::newRow("blank rows at the end left out")
        << pages({u"a\r\n  \r\n"_s, u"   "_s, u"c"_s}) << -0.01 << QString() << u"a\r\n\f\rc\r\n"_s;
    // A form feed inside a line ends the page only at the end of that line, so b still belongs to
    // the first page.
    QTest::newRow("last page without form feed")
        << u"a\fb\r\nc"_s << -0.01 << QString() << u"ab\r\n\f\rc\r\n"_s;
}

void TestDblPage::layouts()
{
    QFETCH(QString, input);
    QFETCH(double, layout);
    QFETCH(QString, header);
    QFETCH(QString, output);
    write(input);
    QVERIFY(core::DblPAGE(m_file, layout, header));
    QCOMPARE(read(), output);
}

void TestDblPage::fourToASheet()
{
    write(pages({page(u"a"_s, 20), page(u"b"_s, 10), page(u"c"_s, 5), page(u"d"_s, 5)}));
    // 40.30 means a width of 40 and a height of 30 rows: pages a and b share the top, c and d
    // start at row index 30.
    QVERIFY(core::DblPAGE(m_file, 40.30));
    const QStringList rows = read().split(u"\r\n"_s);
    QCOMPARE(rows.size(), 36); // 35 rows and the end
    QCOMPARE(rows.at(0), u"a1"_s + QString(38, u' ') + u"b1"_s);
    QCOMPARE(rows.at(9), u"a10"_s + QString(37, u' ') + u"b10"_s);
    // Page b ends after 10 lines, so from here the left text stands alone without padding.
    QCOMPARE(rows.at(10), u"a11"_s);
    QCOMPARE(rows.at(19), u"a20"_s);
    // Page a has 20 lines, and these ten empty rows fill the upper half up to its 30.
    for (int r = 20; r < 30; ++r)
        QCOMPARE(rows.at(r), QString());
    QCOMPARE(rows.at(30), u"c1"_s + QString(38, u' ') + u"d1"_s);
    QCOMPARE(rows.at(34), u"c5"_s + QString(38, u' ') + u"d5"_s);
}

void TestDblPage::refusals_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<double>("layout");

    QTest::newRow("empty file") << QString() << 40.0;
    QTest::newRow("no layout") << u"a\r\n"_s << 0.0;
    QTest::newRow("only blanks") << u"  \r\n\f\r\n"_s << 40.0;
}

void TestDblPage::refusals()
{
    QFETCH(QString, input);
    QFETCH(double, layout);
    write(input);
    QVERIFY(!core::DblPAGE(m_file, layout));
    // A refused call must leave the input exactly as it was, since the file is also the output.
    QCOMPARE(read(), input);
    QVERIFY(!core::DblPAGE(m_dir->filePath(u"none.txt"_s), 40));
    QVERIFY(!core::DblPAGE(QString(), 40));
    // Nothing is left behind in the folder.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList {u"print.txt"_s});
}

QTEST_GUILESS_MAIN(TestDblPage)
#include "tst_dblpage.moc"
