/*
 * Checks that report layout texts and report clauses parse into the expected fields, and that
 * wrong input yields a message instead of a result. The parsing functions take a text and a
 * pointer to an error string and return something testable as a bool, so a check on success passes
 * the error along to be printed. Table-driven tests get their rows from the slot of the same name
 * ending in _data, which Qt Test runs first. Layout files are written to one temporary folder
 * shared by the rows, and the loader is run with that folder as the current directory.
 */
#include "office/reportclauses.h"
#include "office/reportlayout.h"
#include "office/reportlayouts.h"

#include "core/vars.h"
#include "tests/support/settings.h"
#include "tests/support/testkit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Scope = office::ReportClauses::Scope;

// QTest::addColumn and QFETCH move values through the Qt meta-type system, so the enum has to be
// declared to it here, at global scope and ahead of clauses_data().
Q_DECLARE_METATYPE(Scope)

class TestReportLayout : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests, with this one before the others; a failed check
    // here stops the remaining tests from running.
    void initTestCase();
    void standardLayouts_data();
    void standardLayouts();
    void settingsOfALayout();
    void wrongLayouts_data();
    void wrongLayouts();
    void layoutFiles_data();
    void layoutFiles();
    void writingKeepsAnEditedLayout();
    void clauses_data();
    void clauses();
    void wrongClauses_data();
    void wrongClauses();

private:
    // Kept out of the slots section so that Qt Test does not take it for a test. QFile creates no
    // folders, so the parent folder of the name has to exist before the call.
    void write(const QString &name, const QByteArray &bytes);
    // Files stay here from one row of layoutFiles() to the next, so a new row needs a file name of
    // its own unless it writes the same bytes. The folder is removed with the test object.
    QTemporaryDir m_dir;
};

void TestReportLayout::initTestCase()
{
    testkit::useProgramSettings();
    QVERIFY(m_dir.isValid());
    // The shop registers the display texts the standard layouts call; a
    // stand-in here, as the parser knows functions by name.
    if (!engine::expr::functions().find(u"StringFromTable"_s)) {
        // Parsing needs the name and the allowed number of arguments; the call itself returns an
        // empty text whatever it is given. The lookup above keeps an existing registration from
        // being added to.
        engine::expr::Function f;
        f.name = u"StringFromTable"_s;
        f.minArgs = 2;
        f.maxArgs = 3;
        f.pure = false;
        f.call = [](const core::Args &) { return core::Value(QString()); };
        engine::expr::functions().add(std::move(f));
    }
}

void TestReportLayout::write(const QString &name, const QByteArray &bytes)
{
    QFile f(m_dir.filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The totals column holds zero-based positions: {2, 5} means that the third and the sixth of the
// six columns are summed, and no others.
void TestReportLayout::standardLayouts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<QList<int>>("totals");
    QTest::newRow("sale lines") << u"Prodano"_s << 6 << false << QList<int> {2, 5};
    QTest::newRow("purchase lines") << u"Postavka"_s << 7 << true << QList<int> {3, 6};
}

void TestReportLayout::standardLayouts()
{
    QFETCH(QString, name);
    QFETCH(int, columns);
    QFETCH(bool, landscape);
    QFETCH(QList<int>, totals);
    QString error;
    // The second argument is the file name, which gives the layout its name without the extension
    // and also appears in error messages.
    const auto layout =
        office::parseReportLayout(office::standardReportLayout(name), name + u".rpt"_s, &error);
    QVERIFY2(layout, qPrintable(error));
    QCOMPARE(layout->name, name);
    QCOMPARE(int(layout->columns.size()), columns);
    QCOMPARE(layout->landscape, landscape);
    QList<int> summed;
    // Indexing up to the expected count relies on the size comparison above, which leaves the test
    // when the layout has fewer columns.
    for (int i = 0; i < columns; ++i)
        if (layout->columns[std::size_t(i)].total)
            summed << i;
    QCOMPARE(summed, totals);
    QVERIFY(layout->title.isValid());
    // The caller's filter text is the subtitle.
    QCOMPARE(layout->subtitle.text().trimmed(), u"ЗаголовокРепорта"_s);
    QVERIFY(!layout->header.isEmpty());
    QVERIFY(!layout->footer.isEmpty());
}

void TestReportLayout::settingsOfALayout()
{
    // Has to be set before parsing: the width is worked out while the layout is read, so the
    // result below already holds the number 25 and not an expression.
    core::vars().set(u"ШиринаТовара"_s, 25.0);
    // One text covers the lenient side of the format: three kinds of comment line, spaces inside
    // the section brackets, names in lower case, and settings given as expressions, such as 7 + 1
    // for a font size of 8. The last column's value is a text in square brackets, which must not
    // be read as a section heading because it follows an equals sign.
    const QString text = uR"(&& comment line
; another comment
* and another

[ Отчет ]
Ориентация = 'альбомная'   && the comment after a value
Размер = 7 + 1
Поля = 10
Шрифт = 'DejaVu Serif'

[Верх Страницы]
Посередине = 'Магазин'

[Колонка]
Значение = Цена * 2 = 4
Ширина = ШиринаТовара
Выравнивание = 'по центру'
Знаков = 3
Итог

[колонка]
значение = [текст]
итог = .F.
)"_s;
    QString error;
    const auto layout = office::parseReportLayout(text, u"x.rpt"_s, &error);
    QVERIFY2(layout, qPrintable(error));
    QVERIFY(layout->landscape);
    QCOMPARE(layout->fontSize, 8.0);
    QCOMPARE(layout->margin, 10.0);
    QCOMPARE(layout->fontFamily, u"DejaVu Serif"_s);
    // Index 1 is the middle part of the header, filled by the «Посередине» line. The text has no
    // footer section, so the footer stays empty.
    QVERIFY(layout->header.parts[1].isValid());
    QVERIFY(layout->footer.isEmpty());
    QCOMPARE(int(layout->columns.size()), 2);
    const office::ReportColumn &c = layout->columns[0];
    // Everything after the first "=" is the expression.
    QCOMPARE(c.value.text().trimmed(), u"Цена * 2 = 4"_s);
    QCOMPARE(c.width, 25.0);
    QCOMPARE(c.align, office::ReportAlign::Centre);
    QCOMPARE(c.decimals, 3);
    QVERIFY(c.total); // a bare name is true
    QVERIFY(!layout->columns[1].total);
    // The second column sets neither decimals nor alignment, so these are the defaults: -1 stands
    // for not given, which keeps it apart from a valid 0.
    QCOMPARE(layout->columns[1].decimals, -1);
    QCOMPARE(layout->columns[1].align, office::ReportAlign::Auto);
    // Variables are shared by the whole program, so the name is taken out again to keep it from
    // later tests.
    core::vars().remove(u"ШиринаТовара"_s);
}

// Messages are looked for anywhere in the error, so a row may leave out the leading file name.
// Line numbers count from 1. The rows without any column expect no line number, since no single
// line is to blame.
void TestReportLayout::wrongLayouts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QString() << u"Макет отчета w.rpt: нет ни одной колонки"_s;
    QTest::newRow("report only") << u"[Отчет]\nЗаголовок = 'x'\n"_s
                                 << u"Макет отчета w.rpt: нет ни одной колонки"_s;
    QTest::newRow("before a section")
        << u"Заголовок = 'x'\n[Отчет]"_s
        << u"Макет отчета w.rpt, строка 1: строка до первого раздела; начните макет строкой [Отчет]"_s;
    QTest::newRow("column without value")
        << u"[Отчет]\n[Колонка]\nЗаголовок = 'a'\n[Колонка]\nЗначение = 1"_s
        << u"Макет отчета w.rpt, строка 2: у колонки нет строки «Значение = выражение»"_s;
    QTest::newRow("last column without value")
        << u"[Колонка]\nЗначение = 1\n[Колонка]\n"_s
        << u"Макет отчета w.rpt, строка 3: у колонки нет строки «Значение = выражение»"_s;
    QTest::newRow("expression does not parse")
        << u"[Колонка]\nЗначение = Цена +"_s
        << u"Макет отчета w.rpt, строка 2: Ошибка в выражении"_s;
    QTest::newRow("unclosed quote")
        << u"[Колонка]\nЗначение = 'abc"_s << u"Макет отчета w.rpt, строка 2: Ошибка в выражении"_s;
    QTest::newRow("twice") << u"[Колонка]\nЗначение = a\nЗначение = b"_s
                           << u"строка 3: «Значение» уже задано в этом разделе"_s;
    QTest::newRow("width zero") << u"[Колонка]\nЗначение = a\nШирина = 0"_s
                                << u"строка 3: «Ширина» должно быть числом от 0.1 до 1000"_s;
    QTest::newRow("width text") << u"[Колонка]\nЗначение = a\nШирина = 'широко'"_s
                                << u"строка 3: «Ширина» должно быть числом от 0.1 до 1000"_s;
    // 2.5 lies within 0 to 6, so this row fails on being a fraction and not on the range.
    QTest::newRow("decimals fraction")
        << u"[Колонка]\nЗначение = a\nЗнаков = 2.5"_s
        << u"строка 3: «Знаков» должно быть целым числом от 0 до 6"_s;
    // Numbers are not taken as logical values: 1 is refused although a bare «Итог» counts as true.
    QTest::newRow("total number") << u"[Колонка]\nЗначение = a\nИтог = 1"_s
                                  << u"строка 3: «Итог» бывает .T. или .F."_s;
    QTest::newRow("alignment")
        << u"[Колонка]\nЗначение = a\nВыравнивание = 'вверх'"_s
        << u"строка 3: «Выравнивание» бывает 'слева', 'справа' или 'по центру'"_s;
    QTest::newRow("unknown section")
        << u"[Колонки]\nЗначение = a"_s << u"строка 1: неизвестный раздел [Колонки]"_s;
    QTest::newRow("unknown key") << u"[Колонка]\nЗначение = a\nЦвет = 'red'"_s
                                 << u"строка 3: неизвестная строка «Цвет»"_s;
    QTest::newRow("orientation") << u"[Отчет]\nОриентация = 'боком'"_s
                                 << u"строка 2: «Ориентация» бывает 'книжная' или 'альбомная'"_s;
    // The setting is evaluated during parsing, so an unknown name is already an error here, and
    // the message carries the evaluation's own reason.
    QTest::newRow("font size by unknown name")
        << u"[Отчет]\nРазмер = НетТакого"_s
        << u"строка 2: Ошибка в выражении: неизвестное имя НетТакого"_s;
    QTest::newRow("font size too small")
        << u"[Отчет]\nРазмер = 1"_s << u"строка 2: «Размер» должно быть числом от 4 до 72"_s;
    QTest::newRow("empty font") << u"[Отчет]\nШрифт = ''"_s << u"строка 2: не задано имя шрифта"_s;
    QTest::newRow("report twice") << u"[Отчет]\n[Отчет]"_s << u"строка 2: раздел [Отчет] уже был"_s;
    // Control characters must end in an ordinary message too; only the line number is compared,
    // leaving the wording open.
    QTest::newRow("binary") << QString::fromLatin1("\x01\x02[\x7f]=\x03") << u"строка 1:"_s;
}

void TestReportLayout::wrongLayouts()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    // Created before the parser runs, so that its count covers whatever the call below reports.
    testkit::ScriptedErrors errors;
    QString error;
    QVERIFY(!office::parseReportLayout(text, u"w.rpt"_s, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    // A wrong layout is a message, never the error box.
    QCOMPARE(errors.count(), 0);
}

// The file column is a path below the temporary folder, and an empty one means that nothing is
// written for the row. The name column is what the loader is asked for.
void TestReportLayout::layoutFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message"); // empty: it loads
    const QByteArray good = "[Колонка]\nЗначение = 1\n";
    QTest::newRow("name without extension")
        << u"Prodano.rpt"_s << good << u"Prodano"_s << QString();
    // The expected path is built from the file column, so the loader must report the name as it is
    // spelled on disk, not as it was asked for.
    QTest::newRow("name in other letter case")
        << u"Prodano.rpt"_s << good << u"PRODANO"_s << QString();
    // Three things are combined: a folder in the name, a backslash as separator, and an extension
    // already present, which must not be added a second time.
    QTest::newRow("with folder and extension")
        << u"REPORTS/Sklad.rpt"_s << good << u"reports\\sklad.rpt"_s << QString();
    QTest::newRow("with a byte-order mark")
        << u"Bom.rpt"_s << QByteArray("\xEF\xBB\xBF") + good << u"Bom"_s << QString();
    // Cut off after the opening of the parenthesis because the file path that follows is not part
    // of the comparison.
    QTest::newRow("missing") << QString() << QByteArray() << u"NoSuch"_s
                             << u"Нет макета отчета NoSuch (файл "_s;
    QTest::newRow("empty name") << QString() << QByteArray() << u"  "_s
                                << u"Не задано имя макета отчета"_s;
    // The first byte after the bracket announces a two-byte UTF-8 sequence, but the next one is
    // not a continuation byte, so decoding has to fail.
    QTest::newRow("not UTF-8") << u"Cp1251.rpt"_s << QByteArray("[\xCA\xEE\xEB\xEE\xED\xEA\xE0]\n")
                               << u"Cp1251"_s
                               << u"Макет отчета Cp1251.rpt записан не в кодировке UTF-8"_s;
    // 1024 * 1024 + 1 is 1048577 bytes, a single byte over the limit.
    QTest::newRow("oversized") << u"Huge.rpt"_s << QByteArray(1024 * 1024 + 1, 'x') << u"Huge"_s
                               << u"Макет отчета Huge.rpt больше 1 МБ: это не макет"_s;
    // Writing x inside makes Dir.rpt a folder. The name then exists on disk but is no file, and
    // the loader must answer as for a missing layout.
    QTest::newRow("a folder") << u"Dir.rpt/x"_s << good << u"Dir"_s << u"Нет макета отчета Dir"_s;
}

void TestReportLayout::layoutFiles()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QString, message);
    if (!file.isEmpty()) {
        // For a bare file name the path is ".", which exists already, so the call succeeds; for
        // REPORTS/Sklad.rpt it creates REPORTS.
        QVERIFY(QDir(m_dir.path()).mkpath(QFileInfo(file).path()));
        write(file, bytes);
    }
    // The loader resolves names against the current directory, which belongs to the whole process.
    // It is put back right after the call and before the checks, because a failing check returns
    // at once and would leave later tests in the temporary folder.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    QString error;
    const auto layout = office::loadReportLayout(name, &error);
    QDir::setCurrent(before);
    if (message.isEmpty()) {
        QVERIFY2(layout, qPrintable(error));
        QCOMPARE(layout->path, QFileInfo(m_dir.filePath(file)).absoluteFilePath());
        // REPORTS/Sklad.rpt gives Sklad: the folder and the extension are dropped, while the
        // letter case comes from the file.
        QCOMPARE(layout->name, QFileInfo(file).completeBaseName());
    } else {
        QVERIFY(!layout);
        QVERIFY2(error.startsWith(message), qPrintable(error));
    }
}

// Uses a folder of its own, so that files left by layoutFiles() cannot be mistaken for freshly
// written ones. One of the standard layouts is put there beforehand with different content, and
// the other is absent.
void TestReportLayout::writingKeepsAnEditedLayout()
{
    QTemporaryDir dir;
    QFile edited(dir.filePath(u"Prodano.rpt"_s));
    QVERIFY(edited.open(QIODevice::WriteOnly));
    edited.write("[Колонка]\nЗначение = 'своё'\n");
    // Closing flushes the buffered bytes to disk; the writer and the second reader would otherwise
    // not be sure to see them.
    edited.close();
    QString error;
    // Success is expected although one file exists already: keeping an edited layout is not an
    // error.
    QVERIFY2(office::writeStandardReportLayouts(dir.path(), &error), qPrintable(error));
    QFile again(dir.filePath(u"Prodano.rpt"_s));
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), QByteArray("[Колонка]\nЗначение = 'своё'\n"));
    QFile written(dir.filePath(u"Postavka.rpt"_s));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(written.readAll()), office::standardReportLayout(u"Postavka"_s));
    // A folder that cannot be written: the reason.
    QVERIFY(!office::writeStandardReportLayouts(dir.filePath(u"no/such"_s), &error));
    QVERIFY(error.startsWith(u"Не удалось записать макет отчета "_s));
}

// The fromCurrent column follows from the scope and WHILE together. NEXT and REST start at the
// current record, and so does WHILE without a scope; ALL starts at the top even with WHILE, and
// neither RECORD nor a lone FOR starts at the current one.
void TestReportLayout::clauses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Scope>("scope");
    QTest::addColumn<QString>("forText");
    QTest::addColumn<QString>("whileText");
    QTest::addColumn<QString>("countText");
    QTest::addColumn<bool>("fromCurrent");
    QTest::newRow("none") << QString() << Scope::None << QString() << QString() << QString()
                          << false;
    QTest::newRow("for") << u"FOR Цена > 5"_s << Scope::None << u"Цена > 5"_s << QString()
                         << QString() << false;
    // A condition ends where the next clause word begins, so "next" closes the FOR text and 3
    // becomes the count.
    QTest::newRow("lower case words")
        << u"for Цена > 5 next 3"_s << Scope::Next << u"Цена > 5"_s << QString() << u"3"_s << true;
    QTest::newRow("while starts here") << u"WHILE КодПродажи = 1"_s << Scope::None << QString()
                                       << u"КодПродажи = 1"_s << QString() << true;
    QTest::newRow("all with while starts at the top")
        << u"ALL WHILE .T."_s << Scope::All << QString() << u".T."_s << QString() << false;
    QTest::newRow("rest") << u"REST FOR .T."_s << Scope::Rest << u".T."_s << QString() << QString()
                          << true;
    QTest::newRow("record") << u"RECORD 2"_s << Scope::Record << QString() << QString() << u"2"_s
                            << false;
    // Splitting at every clause word would break this condition. FOR, NEXT and WHILE inside quotes
    // or brackets are plain text, and next after "m." is part of a variable name, so the whole
    // remainder stays one FOR expression.
    QTest::newRow("words inside quotes and parentheses")
        << u"FOR Описание = 'FOR NEXT' OR (Описание = [WHILE]) OR m.next = 1 .AND. .T."_s
        << Scope::None << u"Описание = 'FOR NEXT' OR (Описание = [WHILE]) OR m.next = 1 .AND. .T."_s
        << QString() << QString() << false;
    QTest::newRow("two clauses joined") << u"FOR Цена > 5 WHILE .T."_s << Scope::None
                                        << u"Цена > 5"_s << u".T."_s << QString() << true;
}

// Clauses that were not given are compared too: their text must be empty. Trimming ignores the
// spaces left between a clause word and its expression.
void TestReportLayout::clauses()
{
    QFETCH(QString, text);
    QFETCH(Scope, scope);
    QFETCH(QString, forText);
    QFETCH(QString, whileText);
    QFETCH(QString, countText);
    QFETCH(bool, fromCurrent);
    QString error;
    const auto c = office::parseReportClauses(text, &error);
    QVERIFY2(c, qPrintable(error));
    QCOMPARE(c->scope, scope);
    QCOMPARE(c->forCondition.text().trimmed(), forText);
    QCOMPARE(c->whileCondition.text().trimmed(), whileText);
    QCOMPARE(c->count.text().trimmed(), countText);
    QCOMPARE(c->fromCurrent(), fromCurrent);
}

// The detail must directly follow the quoted clause in the message, so it names the clause word at
// fault first. It may stop early, as in the rows that give only the start of the list of allowed
// words.
void TestReportLayout::wrongClauses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("detail");
    QTest::newRow("no word")
        << u"Цена > 5"_s << u"условие начинается со слова FOR, WHILE, NEXT, RECORD, REST или ALL"_s;
    QTest::newRow("for without condition") << u"FOR"_s << u"после FOR нет выражения"_s;
    QTest::newRow("for twice") << u"FOR .T. FOR .F."_s << u"FOR задано дважды"_s;
    // Each scope is valid alone; the error is in giving two of them.
    QTest::newRow("two scopes") << u"NEXT 2 ALL"_s
                                << u"задано больше одной области (ALL, REST, NEXT, RECORD)"_s;
    QTest::newRow("text after rest") << u"REST 5"_s << u"после REST лишний текст «5»"_s;
    QTest::newRow("condition does not parse") << u"FOR Цена >"_s << u"FOR: Ошибка в выражении"_s;
    QTest::newRow("quote left open")
        << u"FOR Цена = 1'; DROP TABLE Продано; --"_s << u"FOR: Ошибка в выражении"_s;
    QTest::newRow("double quotes")
        << u"FOR Цена = \"1\"\"; DELETE FROM Продано"_s << u"FOR: Ошибка в выражении"_s;
    QTest::newRow("closing bracket") << u"FOR Цена = [1]]; --"_s << u"FOR: Ошибка в выражении"_s;
    // The condition .T. is valid by itself, so this row fails because of what follows it: an
    // expression has to use up all of its text.
    QTest::newRow("second statement")
        << u"FOR .T.; DELETE FROM Продано WHERE .T."_s << u"FOR: Ошибка в выражении"_s;
    QTest::newRow("comment") << u"FOR .T. /* x */"_s << u"FOR: Ошибка в выражении"_s;
    QTest::newRow("attach") << u"ATTACH DATABASE 'x.db' AS x"_s
                            << u"условие начинается со слова FOR"_s;
    QTest::newRow("pragma") << u"PRAGMA writable_schema = 1"_s
                            << u"условие начинается со слова FOR"_s;
    QTest::newRow("select after a condition")
        << u"FOR Цена > 0 ; SELECT * FROM Продано"_s << u"FOR: Ошибка в выражении"_s;
    QTest::newRow("invalid UTF-8")
        << QString::fromUtf8("FOR Цена = \xff\xfe") << u"FOR: Ошибка в выражении"_s;
    // 1 << 20 is 1048576 characters after a quote that is never closed. It also puts the length
    // limit on the error message to the test.
    QTest::newRow("1 MB") << u"FOR Цена = '"_s + QString(1 << 20, u'x')
                          << u"FOR: Ошибка в выражении"_s;
    // Every parenthesis opens one level deeper. A parser that called itself for each without a
    // limit would exhaust the stack instead of returning an error.
    QTest::newRow("1 MB of parentheses")
        << u"FOR "_s + QString(1 << 20, u'(') << u"FOR: Ошибка в выражении"_s;
}

void TestReportLayout::wrongClauses()
{
    QFETCH(QString, text);
    QFETCH(QString, detail);
    testkit::ScriptedErrors errors;
    QString error;
    QVERIFY(!office::parseReportClauses(text, &error));
    // Only the first 300 characters are printed on failure, so a message that did quote a whole 1
    // MB clause would not flood the log.
    QVERIFY2(error.startsWith(u"Неверное условие отчета «"_s), qPrintable(error.left(300)));
    QVERIFY2(error.contains(u"»: "_s + detail), qPrintable(error.left(300)));
    // The clause is quoted, cut when long.
    QVERIFY(error.size() < 400);
    QCOMPARE(errors.count(), 0);
}

// Supplies main() with an application object and runs the slots. The class is declared in a source
// file, so its generated meta-object code has to be included below, after the class.
QTEST_MAIN(TestReportLayout)
#include "tst_reportlayout.moc"
