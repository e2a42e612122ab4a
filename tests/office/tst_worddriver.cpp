// The document driver: the step string each kind of call chooses, the
// letters, filling, joining, saving in every format, printing, showing and
// the failures the user is told about.
#include "docxfixture.h"

#include "core/array.h"
#include "core/codepage.h"
#include "engine/expr/expr.h"
#include "office/docxdocument.h"
#include "office/externaldoc.h"
#include "office/steps.h"
#include "office/worddriver.h"
#include "office/wordmodel.h"
#include "platform/fakeos.h"
#include "services/beeper.h"
#include "services/notice.h"
#include "tests/support/settings.h"
#include "tests/support/testkit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Value;
using office::RPTdot;
using office::WordApplication;
using office::WordDocument;

namespace {

// A fill array of rows.
core::ArrayRef fillArray(const std::vector<std::vector<Value>> &rows)
{
    std::size_t columns = 0;
    for (const auto &r : rows)
        columns = std::max(columns, r.size());
    core::ArrayRef a = core::FwArray::create(int(rows.size()), int(columns));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Array indices start at 1, and the width is that of the longest row. Shorter rows are
        // padded with nulls, and a null leaves the text it stands for as it is, so a two-column
        // placeholder row can sit beside a four-column table row.
        for (std::size_t c = 0; c < columns; ++c)
            a->set(int(r + 1), int(c + 1), c < rows[r].size() ? rows[r][c] : Value());
    }
    return a;
}

Value obj(WordApplication *app) { return Value(static_cast<QObject *>(app)); }

// Runs pdftotext with its output sent to stdout, which the final dash asks for, and waits up to 60
// seconds. A run that fails gives an empty or short text and not an error, so both callers first
// check that the program is there.
QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    p.waitForFinished(60'000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// The driver is called in two ways: through RPTdot, which picks a step string from the kinds of
// its arguments, and through runWordSteps, which takes the string itself. What it does to the
// outside is caught by the members: beeps go to m_beeps, shown paths to m_shown, print jobs to the
// fake system, which init renews for each test. m_dir lives as long as the object, so a file of
// one test is still there in the next.
class TestWordDriver : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QObject m_object;
    std::unique_ptr<platform::FakeOsScope> m_os;
    std::vector<double> m_beeps;
    QStringList m_shown;
    office::DocumentOpener m_previousOpener;

    QString at(const QString &name) const { return m_dir.filePath(name); }

    QString make(const QString &name, const QString &body, bool isTemplate = false)
    {
        fixture::write(at(name), fixture::docx(body, isTemplate));
        return at(name);
    }

    // Reads a saved file back through a separate application, so a comparison sees what reached
    // the disk and not the state of the document that was filled. When the file does not open, the
    // error text comes back in place of the content and shows up in the failed comparison.
    static QString textOf(const QString &path)
    {
        WordApplication *app = WordApplication::create();
        QString error;
        WordDocument *d = app->openDocument(path, true, &error);
        const QString text = d ? d->text() : error;
        app->quit(nullptr);
        return text;
    }

    // A document of several parts to fill: split placeholders and a table.
    QString fillTemplate(const QString &name)
    {
        using fixture::para;
        using fixture::run;
        // The name placeholder lies in two runs, #Ф in bold and ИО# plain, so it is found only
        // when the runs are read as one text. The goods table has a heading and three rows; the
        // second table is there to be deleted.
        return make(name,
            para(run(u"Покупатель: #Ф"_s, u"<w:b/>"_s) + run(u"ИО#"_s))
                + fixture::textPara(u"Дата: #ДАТА#"_s)
                + fixture::textPara(u"Сумма: #СУММА#, оплачено: #ОПЛ#, остаётся #ОСТ#"_s)
                + fixture::table({{u"Товар"_s, u"Кол."_s}, {u"Хлеб"_s, u"1"_s}, {u"Соль"_s, u"2"_s},
                    {u"Мыло"_s, u"3"_s}})
                + fixture::textPara(u"Итого: ##итог##"_s) + fixture::table({{u"лишняя"_s}}),
            true);
    }

    // Rows starting with text replace a placeholder; the * in ##и*## covers the rest of ##итог##.
    // Rows starting with a number give table, row and then the cells, and are applied in order.
    // 2.5 puts a new row at 2, so Хлеб moves to 3; the next line leaves its first cell and appends
    // +1 to the 1 there, giving 1+1. By then Мыло is row 5, which -5 deletes. The table number -2
    // with row 0 deletes the second table.
    core::ArrayRef fillRows()
    {
        return fillArray({
            {u"#ФИО#"_s, u"Иванов И.И."_s},
            {u"#ДАТА#"_s, QDate(2024, 2, 1)},
            {u"#СУММА#"_s, 1250.5},
            {u"#ОПЛ#"_s, true},
            {u"#ОСТ#"_s, Value()}, // stays
            {u"##и*##"_s, u"три позиции"_s},
            {1, 2.5, u"Чай"_s, 5},
            {1, 3, Value(), u"+1"_s},
            {1, -5},
            {-2, 0},
        });
    }

private slots:
    void initTestCase()
    {
        testkit::useProgramSettings();
        services::setBeepWatcher([this](double kind) { m_beeps.push_back(kind); });
        m_previousOpener = office::setDocumentOpener([this](const QString &path) {
            m_shown << path;
            return true;
        });
    }
    void cleanupTestCase()
    {
        services::setBeepWatcher({});
        office::setDocumentOpener(m_previousOpener);
    }
    void init()
    {
        m_os = std::make_unique<platform::FakeOsScope>();
        (*m_os)->tempDir = at(u"private"_s);
        QDir().mkpath((*m_os)->tempDir);
        m_beeps.clear();
        m_shown.clear();
        // Cleared so that a notice checked in a test was set in that test.
        services::clearNotice();
    }
    void cleanup()
    {
        // Tests that get an application back, or stop at a failed check, leave it running. It is
        // quit here while the fake system is still in place.
        for (WordApplication *app : WordApplication::running())
            app->quit(nullptr);
        WordApplication::setFactory({});
        // The workbook test removes RPTxlt itself when it runs through. Doing it here as well
        // covers an early exit, after which the function would still refer to locals that are
        // gone.
        engine::expr::functions().remove(u"RPTxlt"_s);
        m_os.reset();
    }

    void argumentKinds()
    {
        // The positions match kinds one to one. Zero has a kind of its own apart from other
        // numbers, true and false are separate, and text made of spaces, CR, LF and tabs counts as
        // blank.
        const core::Args a {Value(), u" \r\n\t"_s, u"x"_s, 0, 2.5, true, false,
            core::FwArray::create(), QDate(2024, 1, 1)};
        using office::ArgKind;
        const std::vector<ArgKind> kinds {ArgKind::Null, ArgKind::BlankText, ArgKind::Text,
            ArgKind::Zero, ArgKind::Number, ArgKind::True, ArgKind::False, ArgKind::Array,
            ArgKind::Other};
        for (int i = 0; i < a.size(); ++i)
            QCOMPARE(office::argKind(a, i), kinds[std::size_t(i)]);
        // Position 9 is past the end: an argument that was not given is Absent, while a null that
        // was passed is Null.
        QCOMPARE(office::argKind(a, 9), ArgKind::Absent);
        QCOMPARE(office::upperExtension(u"c:\\a\\b.docx"_s), u"DOCX"_s);
        QCOMPARE(office::upperExtension(u"/x/read.me/file"_s), QString());
    }

    void stepStrings_data()
    {
        // An application passed first starts the string with <, a name with +, or with ~+ when the
        // third argument is null; an application passed third gives ~>. The third argument also
        // sets the goal: a file name saves, a number prints or shows, a null keeps the
        // application, and an application is added to. Blanks inside the strings belong to the
        // expected value and are compared too.
        QTest::addColumn<core::Args>("args");
        QTest::addColumn<QString>("steps");
        // Any object classifies as one.
        const Value o = Value(&m_object);
        // Qt Test calls data functions before init, so this relies on m_dir alone and not on m_os.
        const QString existing = make(u"existing.docx"_s, fixture::textPara(u"x"_s));
        fixture::write(at(u"existing.xls"_s), "x");
        const Value arr = core::FwArray::create(2, 2);
        QTest::newRow("quit") << core::Args {o} << u"<Q"_s;
        QTest::newRow("quit, blank task") << core::Args {o, u"x"_s, u""_s} << u"<Q"_s;
        QTest::newRow("object appended to a file")
            << core::Args {o, u""_s, existing} << u"<|     MX( :FgB)    :W- 0-"_s;
        QTest::newRow("name appended to a file")
            << core::Args {u"a.docx"_s, arr, existing} << u"+|v .FgMX( :FgB) 1-0 W="_s;
        // A workbook that exists gets the same steps as the new one below; the part in brackets,
        // which adds to a file, appears for an existing document.
        QTest::newRow("to an existing workbook")
            << core::Args {u"a.docx"_s, u""_s, at(u"existing.xls"_s)} << u"+|v .fgMX:W="_s;
        QTest::newRow("object saved") << core::Args {o, u""_s, u"new.docx"_s} << u"<|     MX:W-"_s;
        QTest::newRow("name saved")
            << core::Args {u"a.docx"_s, u""_s, u"new.docx"_s} << u"+|v .FgMX:W="_s;
        QTest::newRow("to a workbook, any case")
            << core::Args {u"a.docx"_s, u""_s, u"new.XlS"_s} << u"+|v .fgMX:W="_s;
        QTest::newRow("template to a workbook")
            << core::Args {u"a.dotx"_s, u""_s, u"new.xls"_s} << u"+|v .FgMX:W="_s;
        // Odd numbers print and even ones, 0 included, show: 1 and 3 give P, 2 and 0 give V.
        QTest::newRow("object printed") << core::Args {o, u""_s, 1} << u"<|     MXP-"_s;
        QTest::newRow("name printed") << core::Args {u"a.docx"_s, u""_s, 3} << u"+|v .FgMXP="_s;
        QTest::newRow("even number shows")
            << core::Args {u"a.docx"_s, u""_s, 2} << u"+|v .FgMXVTG"_s;
        QTest::newRow("object shown") << core::Args {o, true, 0} << u"<|MXVTG"_s;
        QTest::newRow("object shown unmarked") << core::Args {o, false, 0} << u"<|MXVtG"_s;
        QTest::newRow("name shown unmarked")
            << core::Args {u"a.docx"_s, false, 0} << u"+|v .FgMXVtG"_s;
        QTest::newRow("name alone shown") << core::Args {u"a.docx"_s} << u"+|v .FgMXVTG"_s;
        QTest::newRow("nothing shown") << core::Args {} << u"+|v .FgMXVTG"_s;
        QTest::newRow("hidden, read-only")
            << core::Args {u"a.docx"_s, false, Value()} << u"~+|v.fg  X   ^"_s;
        QTest::newRow("read-only shown")
            << core::Args {u"a.docx"_s, true, Value()} << u"~+| .fg  X VT^"_s;
        QTest::newRow("open for writing")
            << core::Args {u"a.docx"_s, u""_s, Value()} << u"~+|v.Fg MX   ^"_s;
        QTest::newRow("new, filled") << core::Args {u""_s, arr, Value()} << u"~+|v.Fg MX   ^"_s;
        QTest::newRow("fill the one built") << core::Args {u""_s, arr, o} << u"~>|v   MX    ^"_s;
        // A lone CR asks for a page break, b, and a lone LF for a section break, B. CR LF together
        // is blank text like spaces and asks for none.
        QTest::newRow("page break") << core::Args {u""_s, u"\r"_s, o} << u"~>|v    X   b^"_s;
        QTest::newRow("section break") << core::Args {u""_s, u"\n"_s, o} << u"~>|v    X   B^"_s;
        QTest::newRow("no break") << core::Args {u""_s, u"  "_s, o} << u"~>|v    X    ^"_s;
        QTest::newRow("CR LF is no break")
            << core::Args {u""_s, u"\r\n"_s, o} << u"~>|v    X    ^"_s;
        // A fill array takes the place of the break character, and the part then starts with a
        // section break: the same B as with LF.
        QTest::newRow("append filled")
            << core::Args {u"b.docx"_s, arr, o} << u"~>|v.FgMX( 0B) 1-0^"_s;
        QTest::newRow("append, page")
            << core::Args {u"b.docx"_s, u"\r"_s, o} << u"~>|v.Fg X( 0b) 1-0^"_s;
        QTest::newRow("append, section")
            << core::Args {u"b.docx"_s, u"\n"_s, o} << u"~>|v.Fg X( 0B) 1-0^"_s;
        QTest::newRow("append, none")
            << core::Args {u"b.docx"_s, u""_s, o} << u"~>|v.Fg X( 0 ) 1-0^"_s;
        QTest::newRow("join") << core::Args {u"a.docx,b.docx"_s, u""_s, u"x.docx"_s} << QString();
        // The comma makes a join in the row above, where a target name comes third. With two
        // arguments the text is taken as one name and shown, as for a name alone.
        QTest::newRow("comma, two arguments")
            << core::Args {u"a.docx,b.docx"_s, u""_s} << u"+|v .FgMXVTG"_s;
    }

    void stepStrings()
    {
        QFETCH(core::Args, args);
        QFETCH(QString, steps);
        bool join = false;
        // join has to be set exactly for the rows whose string is empty, so one column of data
        // serves both checks.
        QCOMPARE(office::wordStepString(args, &join), steps);
        QCOMPARE(join, steps.isEmpty());
    }

    void otherSecondArgumentsAreRefused_data()
    {
        // The messages carry the argument number, a type letter and the value: L for true, l for
        // false, N for a number, C for text.
        QTest::addColumn<Value>("second");
        QTest::addColumn<QString>("message");
        QTest::newRow("true") << Value(true) << u"Неверный (2L): .T."_s;
        QTest::newRow("false") << Value(false) << u"Неверный (2l): .F."_s;
        QTest::newRow("number") << Value(5) << u"Неверный (2N): 5"_s;
        QTest::newRow("text") << Value(u"Лист"_s) << u"Неверный (2C): Лист"_s;
    }

    void otherSecondArgumentsAreRefused()
    {
        QFETCH(Value, second);
        QFETCH(QString, message);
        WordApplication *app = WordApplication::create();
        testkit::ScriptedErrors errors;
        QCOMPARE(RPTdot({u"b.docx"_s, second, obj(app)}), Value(false));
        QCOMPARE(errors.messages(), QStringList {message});
        // The join stops at its second name with the same error.
        const QString a = make(u"j1.docx"_s, fixture::textPara(u"один"_s));
        const QString b = make(u"j2.docx"_s, fixture::textPara(u"два"_s));
        QCOMPARE(RPTdot({a + u',' + b, second, at(u"joined.docx"_s)}), Value(false));
        QCOMPARE(errors.messages().size(), 2);
        QCOMPARE(errors.messages().last(), message);
        QVERIFY(!QFile::exists(at(u"joined.docx"_s)));
    }

    // A template filled by placeholders and a table, saved, read back by
    // the model and by the other office program.
    void fillsATemplateAndRoundTrips()
    {
        const QString tpl = fillTemplate(u"bill.dotx"_s);
        testkit::ScriptedErrors errors;
        QCOMPARE(RPTdot({tpl, fillRows(), at(u"bill.docx"_s)}), Value(true));
        QCOMPARE(errors.count(), 0);
        QVERIFY(WordApplication::running().empty());
        // Values are written in the driver's own form: the date as day.month.year, 1250.5 with two
        // decimals, true as .T., the whole number 5 without decimals. #ОСТ# stays because its
        // value is null. CR ends a paragraph or a table row, and a tab parts the cells.
        const QString expected = u"Покупатель: Иванов И.И.\rДата: 01.02.2024\r"
                                 u"Сумма: 1250.50, оплачено: .T., остаётся #ОСТ#\r"
                                 u"Товар\tКол.\rЧай\t5\rХлеб\t1+1\rСоль\t2\rИтого: три позиции\r"_s;
        QCOMPARE(textOf(at(u"bill.docx"_s)), expected);
        // The template is as it was.
        QVERIFY(textOf(tpl).contains(u"#ФИО#"_s));
        if (!office::converterAvailable())
            QSKIP("LibreOffice is not installed");
        QString error;
        QVERIFY2(office::convertDocument(at(u"bill.docx"_s), at(u"bill.txt"_s), &error),
            qPrintable(error));
        const QString text = QString::fromUtf8(fixture::read(at(u"bill.txt"_s)));
        for (const QString &value :
            {u"Иванов И.И."_s, u"01.02.2024"_s, u"1250.50"_s, u"Чай"_s, u"1+1"_s, u"три позиции"_s})
            QVERIFY2(text.contains(value), qPrintable(value + u" in "_s + text));
        QVERIFY(!text.contains(u"Мыло"_s));
        QVERIFY(!text.contains(u"лишняя"_s));
    }

    void tableErrorsAreRaised_data()
    {
        QTest::addColumn<Value>("table");
        QTest::addColumn<Value>("row");
        QTest::addColumn<QString>("message");
        // The pair in the message is the number asked for and the number present: table 3 of 1. A
        // row of 3.5 in a table of three is reported as row 4, and for the deletion mark -2 the
        // number is given without its sign.
        QTest::newRow("no such table") << Value(3) << Value(1) << u"Нет таблицы 3/1 в Документ1"_s;
        QTest::newRow("row beyond")
            << Value(1) << Value(3.5) << u"Нет строки 4/3/табл.1 Документ1"_s;
        QTest::newRow("deleted table beyond")
            << Value(-2) << Value(0) << u"Нет таблицы 2/1 в Документ1"_s;
    }

    void tableErrorsAreRaised()
    {
        QFETCH(Value, table);
        QFETCH(Value, row);
        QFETCH(QString, message);
        const QString tpl =
            make(u"t3.dotx"_s, fixture::table({{u"a"_s}, {u"b"_s}, {u"c"_s}}), true);
        testkit::ScriptedErrors errors;
        // The null third argument asks for the application back. It comes although the table line
        // raised its error, so a bad line does not end the run.
        const Value app = RPTdot({tpl, fillArray({{table, row, u"x"_s}}), Value()});
        QVERIFY(app.isObject());
        QCOMPARE(errors.messages(), QStringList {message});
    }

    void cellOfParagraphMarks()
    {
        const QString tpl = make(u"cr.dotx"_s, fixture::table({{u"a"_s, u"b"_s}}), true);
        // The null keeps a in the first cell. The two CR written to the second come back as LF in
        // text(), where CR closes the table row.
        const Value app = RPTdot({tpl, fillArray({{1, 1, Value(), u"\r\r"_s}}), Value()});
        QVERIFY(app.isObject());
        WordApplication *word = qobject_cast<WordApplication *>(app.toQObject());
        QCOMPARE(word->activeDocument()->text(), u"a\t\n\n\r"_s);
    }

    void joinsWithEachBreak_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<Value>("second");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("sections"); // section ends inside the body
        QTest::addColumn<int>("pageBreaks");
        QTest::addColumn<int>("pages");
        // Expected texts are in the form of text(): \f is the page break, which stands at the end
        // of the first document's last paragraph. A section break looks like a plain paragraph end
        // there, so it is counted from the XML instead.
        QTest::newRow("page break")
            << u"a,b"_s << Value(u"\r"_s) << u"первый {N}\f\rвторой {N}\r"_s << 0 << 1 << 2;
        QTest::newRow("section break")
            << u"a,b"_s << Value(u"\n"_s) << u"первый {N}\rвторой {N}\r"_s << 1 << 0 << 2;
        QTest::newRow("filled, section break")
            << u"a,b"_s << Value(fillArray({{u"{N}"_s, 7}, {u"тест"_s, Value()}}))
            << u"первый 7\rвторой 7\r"_s << 1 << 0 << 2;
        QTest::newRow("no break") << u"a,b"_s << Value(u""_s) << u"первый {N}второй {N}\r"_s << 0
                                  << 0 << 1;
        QTest::newRow("three, no break")
            << u"a,b,c"_s << Value(u" "_s) << u"первый {N}второй {N}третий\r"_s << 0 << 0 << 1;
        // The empty name stands for an empty page: a section break leads to it and the page break
        // asked for ends it, hence three pages.
        QTest::newRow("empty name: section, then page")
            << u"a,,b"_s << Value(u"\r"_s) << u"первый {N}\r\f\rвторой {N}\r"_s << 1 << 1 << 3;
    }

    void joinsWithEachBreak()
    {
        QFETCH(QString, list);
        QFETCH(Value, second);
        QFETCH(QString, text);
        QFETCH(int, sections);
        QFETCH(int, pageBreaks);
        QFETCH(int, pages);
        make(u"a.docx"_s, fixture::textPara(u"первый {N}"_s));
        make(u"b.docx"_s, fixture::textPara(u"второй {N}"_s));
        make(u"c.docx"_s, fixture::textPara(u"третий"_s));
        QStringList names;
        // An empty name stays empty and gets no path. The names are later joined with blanks
        // around the commas, which the driver has to strip.
        for (const QString &n : list.split(u','))
            names << (n.isEmpty() ? QString() : at(n + u".docx"_s));
        // The data rows share the directory. Without this, the file of the previous row would be
        // there already and could pass for a result.
        QFile::remove(at(u"joined.docx"_s));
        testkit::ScriptedErrors errors;
        QCOMPARE(RPTdot({names.join(u" , "_s), second, at(u"joined.docx"_s)}), Value(true));
        QCOMPARE(errors.count(), 0);
        QVERIFY(WordApplication::running().empty());
        WordApplication *app = WordApplication::create();
        QString error;
        WordDocument *d = app->openDocument(at(u"joined.docx"_s), true, &error);
        QVERIFY2(d, qPrintable(error));
        QCOMPARE(d->text(), text);
        int sectionEnds = 0, breaks = 0;
        // Counts two things: a w:sectPr inside w:pPr, which ends a section within the body, and a
        // w:br of type page. The w:sectPr directly under the body describes the last section and
        // is passed over, so two sections count as 1. The lambda calls itself by name to go down
        // the tree, hence std::function and not auto.
        std::function<void(pugi::xml_node)> walk = [&](pugi::xml_node n) {
            for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
                if (std::strcmp(c.name(), "w:sectPr") == 0 && std::strcmp(n.name(), "w:pPr") == 0)
                    ++sectionEnds;
                if (std::strcmp(c.name(), "w:br") == 0
                    && std::strcmp(c.attribute("w:type").value(), "page") == 0)
                    ++breaks;
                walk(c);
            }
        };
        walk(d->content().body());
        QCOMPARE(sectionEnds, sections);
        QCOMPARE(breaks, pageBreaks);
        app->quit(nullptr);
        if (!office::converterAvailable()
            || QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("LibreOffice or pdftotext is not installed");
        QVERIFY2(office::convertDocument(at(u"joined.docx"_s), at(u"joined.pdf"_s), &error),
            qPrintable(error));
        const QString pdf = pdfText(at(u"joined.pdf"_s));
        // pdftotext closes each page with a form feed, the last one included, so the count equals
        // the number of pages.
        QCOMPARE(int(pdf.count(u'\f')), pages);
        QVERIFY(pdf.indexOf(u"первый"_s) < pdf.indexOf(u"второй"_s));
    }

    // Appending to an existing file: the file takes the document at its end.
    void appendsToAnExistingFile()
    {
        const QString target = make(u"book.docx"_s, fixture::textPara(u"начало"_s));
        const QString part = make(u"part.docx"_s, fixture::textPara(u"часть {X}"_s));
        // The target exists, so the call adds to it. The values are filled in on the way: the
        // target gets часть 2 while part.docx keeps its {X}.
        QCOMPARE(RPTdot({part, fillArray({{u"{X}"_s, u"2"_s}, {u"z"_s, Value()}}), target}),
            Value(true));
        QVERIFY(WordApplication::running().empty());
        QCOMPARE(textOf(target), u"начало\rчасть 2\r"_s);
        QCOMPARE(textOf(part), u"часть {X}\r"_s);
    }

    void savesAsPdfWithTheValues()
    {
        if (!office::converterAvailable()
            || QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("LibreOffice or pdftotext is not installed");
        const QString tpl = fillTemplate(u"pdf.dotx"_s);
        QCOMPARE(RPTdot({tpl, fillRows(), at(u"bill.pdf"_s)}), Value(true));
        QVERIFY(fixture::read(at(u"bill.pdf"_s)).startsWith("%PDF-"));
        const QString text = pdfText(at(u"bill.pdf"_s));
        for (const QString &value :
            {u"Иванов И.И."_s, u"01.02.2024"_s, u"1250.50"_s, u"Чай"_s, u"три позиции"_s})
            QVERIFY2(text.contains(value), qPrintable(value + u" in "_s + text));
    }

    void savesTextInTheDosCodePage()
    {
        if (!office::converterAvailable())
            QSKIP("LibreOffice is not installed");
        const QString src = make(u"dos.docx"_s, fixture::textPara(u"Чек №{N}"_s));
        QCOMPARE(RPTdot({src, fillArray({{u"{N}"_s, 15}, {u"z"_s, Value()}}), at(u"dos.TXT"_s)}),
            Value(true));
        // The extension in capitals picks the text format too. The sign № is part of code page
        // 866, and the paragraph end becomes CR LF.
        QCOMPARE(
            fixture::read(at(u"dos.TXT"_s)), core::encode(u"Чек №15\r\n"_s, core::CodePage::Cp866));
    }

    // A name with ".odt" gets an OpenDocument text, not the older format.
    void savesAnOpenDocumentUnderItsName()
    {
        if (!office::converterAvailable())
            QSKIP("LibreOffice is not installed");
        const QString src = make(u"o.docx"_s, fixture::textPara(u"открытый формат"_s));
        QCOMPARE(RPTdot({src, u""_s, at(u"o.ODT"_s)}), Value(true));
        const QByteArray bytes = fixture::read(at(u"o.ODT"_s));
        QVERIFY(bytes.startsWith("PK"));
        // In an OpenDocument package the type is the first entry and is stored without
        // compression, so it can be searched for in the raw bytes.
        QVERIFY(bytes.contains("application/vnd.oasis.opendocument.text"));
    }

    void olderVersionSavesTheOlderFormats()
    {
        if (!office::converterAvailable())
            QSKIP("LibreOffice is not installed");
        WordApplication *app = WordApplication::create();
        app->setVersion(u"11.0"_s);
        QString error;
        QVERIFY(
            app->openDocument(make(u"old.docx"_s, fixture::textPara(u"старый"_s)), false, &error));
        QCOMPARE(
            office::runWordSteps(u"<|:W"_s, {obj(app), u""_s, at(u"old-out.docx"_s)}), Value(true));
        // Under version 11.0 the extension docx does not decide the format: the result begins with
        // the signature of an OLE compound file, the container of the older binary documents.
        QVERIFY(fixture::read(at(u"old-out.docx"_s)).startsWith("\xD0\xCF\x11\xE0"));
    }

    // The text goes to the workbook routine; without it the save fails.
    void workbookNameGoesToTheWorkbookRoutine()
    {
        const QString src = make(
            u"w.docx"_s, fixture::textPara(u"строка 1"_s) + fixture::table({{u"a"_s, u"b"_s}}));
        core::Args seen;
        QString selection;
        engine::expr::Function f;
        f.name = u"RPTxlt"_s;
        f.maxArgs = 4;
        f.pure = false;
        f.call = [&](const core::Args &args) {
            seen = args;
            // Taken inside the call, while the document is still open; by the time RPTdot returns
            // the application has been quit.
            selection = args[1].toQObject()->property("SelectionText").toString();
            fixture::write(args[2].toString(), "workbook");
            return Value(true);
        };
        engine::expr::functions().add(f);
        QCOMPARE(RPTdot({src, u""_s, at(u"w.xls"_s)}), Value(true));
        QCOMPARE(seen.size(), 3);
        // The routine gets an empty first argument, the application that holds the text, and the
        // target path; writing the file is left to it.
        QCOMPARE(seen[0], Value(QString()));
        QCOMPARE(seen[1].toQObject()->objectName(), u"word.application"_s);
        QCOMPARE(seen[2], Value(at(u"w.xls"_s)));
        QCOMPARE(selection, u"строка 1\ra\tb\r"_s);
        QCOMPARE(fixture::read(at(u"w.xls"_s)), QByteArray("workbook"));

        engine::expr::functions().remove(u"RPTxlt"_s);
        testkit::ScriptedErrors errors;
        QCOMPARE(RPTdot({src, u""_s, at(u"w2.xlsx"_s)}), Value(false));
        QCOMPARE(errors.messages(), QStringList {u"Нет процедуры RPTxlt"_s});
        QCOMPARE(services::currentNotice(), u"RPTDOT: ошибка записи в файл\r"_s + at(u"w2.xlsx"_s));
        // The run went on to its end: nothing is left open.
        QVERIFY(WordApplication::running().empty());
    }

    void failedSaveIsShownAndTheRunGoesOn()
    {
        const QString src = make(u"s.docx"_s, fixture::textPara(u"x"_s));
        const QString target = at(u"no/such/folder/out.docx"_s);
        QCOMPARE(RPTdot({src, u""_s, target}), Value(false));
        QVERIFY2(services::currentNotice().startsWith(u"RPTDOT: Не удалось записать файл "_s),
            qPrintable(services::currentNotice()));
        QVERIFY(services::currentNotice().endsWith(u'\r' + target));
        QCOMPARE(m_beeps, std::vector<double> {3});
        QVERIFY(WordApplication::running().empty());
    }

    void failuresAreShown_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("notice");
        QTest::newRow("missing file") << u"nothing.docx"_s << u"RPTDOT: Файл отсутствует\r"_s;
        QTest::newRow("not a document") << u"bad.docx"_s << u"RPTDOT: Файл "_s;
    }

    void failuresAreShown()
    {
        QFETCH(QString, file);
        QFETCH(QString, notice);
        fixture::write(at(u"bad.docx"_s), "не архив");
        const QString path = at(file);
        QCOMPARE(RPTdot({path, true, Value()}), Value(false));
        QVERIFY2(
            services::currentNotice().startsWith(notice), qPrintable(services::currentNotice()));
        QVERIFY(services::currentNotice().contains(path));
        QCOMPARE(m_beeps, std::vector<double> {3});
        QCOMPARE(fixture::read(at(u"bad.docx"_s)), QByteArray("не архив"));
        QVERIFY(m_shown.isEmpty());
    }

    void notInstalled()
    {
        WordApplication::setFactory([] { return nullptr; });
        QCOMPARE(RPTdot({make(u"n.docx"_s, fixture::textPara(u"x"_s)), u""_s, at(u"n2.docx"_s)}),
            Value(false));
        QCOMPARE(services::currentNotice(),
            u"RPTDOT: Программа WORD не установлена\rПросмотр и печать документа невозможна"_s);
        QCOMPARE(m_beeps, std::vector<double> {3});
    }

    // The file opener's two calls, and a filled document shown.
    void showsWithTheDesktopApplication()
    {
        const QString doc = make(u"show.docx"_s, fixture::textPara(u"смотреть"_s));
        const Value app = RPTdot({doc, true, Value()});
        QVERIFY(app.isObject());
        QCOMPARE(m_shown, QStringList {doc});
        QCOMPARE(RPTdot({app}), Value(true));
        QVERIFY(WordApplication::running().empty());

        m_shown.clear();
        const Value writable = RPTdot({doc, u""_s, Value()});
        QVERIFY(writable.isObject());
        QVERIFY(m_shown.isEmpty());
        QCOMPARE(RPTdot({writable, true, 0}), Value(true));
        // The application from the previous call was passed first this time, so its open document
        // is shown. Nothing was changed in it, so the original path can go to the opener.
        QCOMPARE(m_shown, QStringList {doc});
        WordApplication *word = qobject_cast<WordApplication *>(writable.toQObject());
        QVERIFY(word->visible());
        QVERIFY(word->activeDocument()->saved());
        QCOMPARE(word->windowState(), 1);

        // Filled from a template: what is shown is a copy holding the values.
        m_shown.clear();
        const QString tpl = make(u"card.dotx"_s, fixture::textPara(u"Карта {N}"_s), true);
        QCOMPARE(RPTdot({tpl, fillArray({{u"{N}"_s, 42}, {u"x"_s, Value()}})}), Value(true));
        QCOMPARE(m_shown.size(), 1);
        // The template lacks the values, so its own path would show the wrong text. The copy
        // outlasts the call, since textOf opens it afterwards.
        QVERIFY(m_shown.front() != tpl);
        QCOMPARE(textOf(m_shown.front()), u"Карта 42\r"_s);
    }

    // A document of the older format opens read-only and shows as itself.
    void showsAnOlderFormatDocument()
    {
        if (!office::converterAvailable())
            QSKIP("LibreOffice is not installed");
        const QString src = make(u"sd.docx"_s, fixture::textPara(u"Структура БД"_s));
        QString error;
        QVERIFY2(office::convertDocument(src, at(u"SD.DOC"_s), &error), qPrintable(error));
        const Value app = RPTdot({at(u"SD.DOC"_s), true, Value()});
        QVERIFY(app.isObject());
        QCOMPARE(m_shown, QStringList {at(u"SD.DOC"_s)});
        WordApplication *word = qobject_cast<WordApplication *>(app.toQObject());
        QCOMPARE(word->activeDocument()->name(), u"SD.DOC"_s);
        QVERIFY(word->activeDocument()->isReadOnly());
        QVERIFY(word->activeDocument()->text().contains(u"Структура БД"_s));
    }

    void quitsThatApplication()
    {
        WordApplication *a = WordApplication::create();
        QPointer<WordApplication> watch(a);
        QCOMPARE(RPTdot({obj(a), 1, u""_s}), Value(true));
        QVERIFY(!a->isRunning());
        // Quitting ends the application at once but deletes the object later through the event
        // queue. No event loop runs in the test, so the deferred deletion is pushed through by
        // hand before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(watch.isNull());
    }

    void printsOnTheChosenPrinter()
    {
        if (!office::converterAvailable())
            QSKIP("LibreOffice is not installed");
        (*m_os)->printerList = {u"HP"_s, u"Canon"_s};
        (*m_os)->defaultName = u"HP"_s;
        (*m_os)->setCurrentPrinter(u"Canon"_s);
        WordApplication *app = WordApplication::create();
        QString error;
        QVERIFY(
            app->openDocument(make(u"p.docx"_s, fixture::textPara(u"печать"_s)), false, &error));
        QCOMPARE(office::runWordSteps(u"<|P"_s, {obj(app)}), Value(true));
        QCOMPARE((*m_os)->printed.size(), std::size_t(1));
        // The printer chosen in the system, Canon, differs from the default, HP. The job goes to
        // Canon, and afterwards the application's own printer reads HP.
        QCOMPARE((*m_os)->printed.front().printer, u"Canon"_s);
        QVERIFY((*m_os)->printed.front().content.startsWith("%PDF-"));
        QCOMPARE(app->activePrinter(), u"HP"_s);
        QCOMPARE(services::currentNotice(), u"Документ послан на принтер\rCanon"_s);
        QCOMPARE(m_beeps, std::vector<double> {1});
        // The chosen printer is the default one: the application's own
        // printer is left as it is.
        (*m_os)->setCurrentPrinter(u"HP"_s);
        app->setActivePrinter(u"Canon"_s);
        QCOMPARE(office::runWordSteps(u"<|P"_s, {obj(app)}), Value(true));
        QCOMPARE((*m_os)->printed.size(), std::size_t(2));
        QCOMPARE((*m_os)->printed.back().printer, u"Canon"_s);
        QCOMPARE(app->activePrinter(), u"Canon"_s);
        // A printer that refuses: a notice, and the result stays true.
        m_beeps.clear();
        (*m_os)->printFails = true;
        QCOMPARE(office::runWordSteps(u"<|P"_s, {obj(app)}), Value(true));
        QVERIFY(services::currentNotice().startsWith(u"Ошибка печати\r"_s));
        QCOMPARE(m_beeps, std::vector<double> {3});
    }

    void letters()
    {
        // "0" does nothing when no document was open at "|".
        QCOMPARE(office::runWordSteps(u"+|0Q"_s, {}), Value(true));
        // "2" with one document opened: the failure stops the run.
        const QString a = make(u"l.docx"_s, fixture::textPara(u"x"_s));
        QCOMPARE(office::runWordSteps(u"+|.F2Q"_s, {a}), Value(false));
        QCOMPARE(services::currentNotice(), u"RPTDOT: Ошибка Activate окна Word № 2"_s);
        // The Q after the failed 2 was not reached, so the application still runs. It is quit by
        // hand, because a later check expects none running.
        QCOMPARE(WordApplication::running().size(), std::size_t(1));
        WordApplication::running().front()->quit(nullptr);
        // An unknown letter raises an error and the run goes on.
        testkit::ScriptedErrors errors;
        QCOMPARE(office::runWordSteps(u"+|ZQ"_s, {}), Value(true));
        QCOMPARE(errors.messages(), QStringList {u"Неверная микрокоманда Z в +|ZQ"_s});
        QVERIFY(WordApplication::running().empty());
        // "m" fills as "M" does; "~" and "^" hand the application back.
        const QString f = make(u"m.docx"_s, fixture::textPara(u"{A}"_s));
        const Value app = office::runWordSteps(
            u"~+|.Fm^"_s, {f, fillArray({{u"{A}"_s, u"Б"_s}, {u"q"_s, Value()}})});
        QVERIFY(app.isObject());
        WordApplication *word = qobject_cast<WordApplication *>(app.toQObject());
        QCOMPARE(word->activeDocument()->text(), u"Б\r"_s);
        // "=" in an application that held a document: only the run's own
        // documents close, the start document is active again.
        const QString b = make(u"other.docx"_s, fixture::textPara(u"y"_s));
        // The application comes in with m.docx open. The steps open other.docx as a second
        // document, = closes that one, and the count is back at 1.
        QCOMPARE(office::runWordSteps(u"<|:F="_s, {app, u""_s, b}), Value(true));
        QVERIFY(word->isRunning());
        QCOMPARE(word->documentCount(), 1);
        QCOMPARE(word->activeDocument()->name(), u"m.docx"_s);
        // "-" closing the last document quits.
        QCOMPARE(office::runWordSteps(u"<|-"_s, {app}), Value(true));
        QVERIFY(!word->isRunning());
    }

    void registeredByName()
    {
        office::registerWordDriver();
        const engine::expr::Function *f = engine::expr::functions().find(u"rptdot"_s);
        QVERIFY(f);
        // Calling the function with a file that does not exist shows by the notice that the entry,
        // found above by a lower-case name, leads to the driver.
        QCOMPARE(f->call({at(u"none.docx"_s), true, Value()}), Value(false));
        QVERIFY(services::currentNotice().startsWith(u"RPTDOT: Файл отсутствует"_s));
    }

    // "X" calls the caller's routine by name with the application.
    void callsTheCallersRoutine()
    {
        QString got;
        engine::expr::Function f;
        f.name = u"МояПроцедура"_s;
        f.maxArgs = 1;
        f.pure = false;
        f.call = [&](const core::Args &args) {
            got = args[0].toQObject() ? args[0].toQObject()->objectName() : u"?"_s;
            return Value(true);
        };
        engine::expr::functions().add(f);
        const QString doc = make(u"x.docx"_s, fixture::textPara(u"x"_s));
        QCOMPARE(RPTdot({doc, u""_s, at(u"x2.docx"_s), u"МояПроцедура"_s}), Value(true));
        QCOMPARE(got, u"word.application"_s);
        engine::expr::functions().remove(u"МояПроцедура"_s);
        testkit::ScriptedErrors errors;
        // A routine that does not exist raises an error but does not stop the steps: the run goes
        // on and the result is true.
        QCOMPARE(RPTdot({doc, u""_s, at(u"x3.docx"_s), u"Нету"_s}), Value(true));
        QCOMPARE(errors.messages(), QStringList {u"Нет процедуры Нету"_s});
    }
};

// No windows are needed, as the opener and the printers are replaced. The guiless main sets up a
// QCoreApplication, so code run here must not create widgets.
QTEST_GUILESS_MAIN(TestWordDriver)
#include "tst_worddriver.moc"
