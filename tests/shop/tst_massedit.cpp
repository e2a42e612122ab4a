/*
 * Runs shop::massedit on arrays and objects through its real modal window and checks what the
 * window shows and what is written back. A window test queues a lambda on ModalAnswerer and then
 * calls massedit; the lambda runs against the open window, copies its contents with look() or
 * edits through it, and closes it, so that the call returns and the comparisons can follow. The
 * editing tests store an array in core::vars() and pass only its name, because the result is read
 * back from that variable. The column tests need no window: they call MAXLEN and masseditColumn
 * directly.
 */
#include "shop/massedit.h"

#include "core/array.h"
#include "core/vars.h"
#include "services/browsewindow.h"
#include "tests/shop/queryfixture.h"

#include <QMessageBox>
#include <QTableView>

using namespace Qt::StringLiterals;
using core::Value;
using testkit::ModalAnswerer;

namespace {

// The values fill the array through one running index that starts at 1 and goes row by row. In
// table(3, 2, {"Чай", 10, "Кофе", 5.5, ...}) the fourth value, 5.5, is therefore at(2, 2).
core::ArrayRef table(int rows, int cols, std::initializer_list<Value> values)
{
    core::ArrayRef a = core::FwArray::create(rows, cols);
    int i = 1;
    for (const Value &v : values)
        a->set(i++, v);
    return a;
}

// What a browse window showed: title, headers, rows as text, editable.
struct Shown {
    QString title;
    QStringList headers;
    QList<QStringList> rows;
    bool editable = false;
};

// Must be called while the window is open: everything is copied into plain strings, so the result
// can still be compared after the window has closed.
Shown look(services::BrowseWindow *w)
{
    Shown s;
    s.title = w->windowTitle();
    QAbstractItemModel *m = w->model();
    // A model may hand out its rows in portions, and rowCount() counts just those fetched so far.
    // Without this loop a long source would be compared by its first portion alone.
    while (m->canFetchMore({}))
        m->fetchMore({});
    for (int c = 0; c < m->columnCount(); ++c) {
        if (w->grid()->isColumnHidden(c))
            continue;
        s.headers << m->headerData(c, Qt::Horizontal).toString();
        // One editable visible column is enough to call the window editable. The flags are read
        // from the first row, which stands for the whole column.
        s.editable = s.editable || (m->flags(m->index(0, c)) & Qt::ItemIsEditable);
    }
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < m->columnCount(); ++c)
            if (!w->grid()->isColumnHidden(c))
                row << m->data(m->index(r, c)).toString();
        s.rows << row;
    }
    return s;
}

// Selects a row of the window's grid and runs the editor's key mode there.
void key(services::BrowseWindow *w, int row, const QString &mode)
{
    // The mode works on the current row, so the row is made current first. It is the model's row,
    // counted from 0, while array rows count from 1.
    w->grid()->setCurrentIndex(w->model()->index(row, 1));
    // The window's object name has to be passed along with the mode; keysHelpAndWrongMode shows
    // that another name is refused. A failing QVERIFY leaves just this helper, not the test that
    // called it.
    QVERIFY(shop::WithCurrentMassEditTable({w->objectName(), mode}).toBool());
}

} // namespace

// The array and object viewer: the columns it makes, what it shows, and the
// editor that writes a named array back.
class TestMassedit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void maxlen_data();
    void maxlen();
    void columns_data();
    void columns();
    void viewArray();
    void viewOneDimension();
    void viewObject();
    void wrongSources();
    void editDeletesRow();
    void editAppendsAndInserts();
    void editMismatch();
    void editUnchangedAsksNothing();
    void keysHelpAndWrongMode();

private:
    formtest::Fixture m_f;
};

void TestMassedit::init() { m_f.setUp(); }

void TestMassedit::cleanup() { m_f.tearDown(); }

void TestMassedit::maxlen_data()
{
    // The measure packs two numbers: the whole part is the width and the first decimal the number
    // of decimals. For 1, 22.5 and 333 the longest text is 22.50, five characters; 6.2 is one more
    // than that, with two decimals.
    QTest::addColumn<QList<Value>>("column");
    QTest::addColumn<double>("measure");
    // Numbers are measured as the framework writes them (22.50).
    QTest::newRow("numbers") << QList<Value> {1, 22.5, 333} << 6.2;
    QTest::newRow("texts") << QList<Value> {u"ab"_s, u"abcd"_s} << 4.0;
    QTest::newRow("long number capped") << QList<Value> {123456789012345.0} << 12.0;
    // The value is measured as 0.12346, seven characters; one more gives the 8 and the five
    // decimals give the .5.
    QTest::newRow("five decimals at most") << QList<Value> {0.1234567} << 8.5;
    QTest::newRow("date") << QList<Value> {QDate(2026, 1, 2)} << 10.0;
    QTest::newRow("logical") << QList<Value> {true} << 3.0;
    QTest::newRow("null") << QList<Value> {Value()} << 20.0;
}

void TestMassedit::maxlen()
{
    QFETCH(QList<Value>, column);
    QFETCH(double, measure);
    // Zero columns make a one-dimensional array, whose elements are set by a single index. MAXLEN
    // gets the matching column number 0 below.
    core::FwArray a(int(column.size()), 0);
    for (int i = 0; i < column.size(); ++i)
        a.set(i + 1, column[i]);
    QCOMPARE(shop::MAXLEN(a, 0), measure);
}

void TestMassedit::columns_data()
{
    QTest::addColumn<QList<Value>>("column"); // rows of a two-column array's first column
    QTest::addColumn<QString>("field"); // type letter and width
    QTest::newRow("number") << QList<Value> {1, 22.5} << u"N6.2"_s;
    // Past a certain width a numeric column stops being N and becomes text. editMismatch relies on
    // this same number to get a column that cannot be written back.
    QTest::newRow("wide number: text") << QList<Value> {123456789012.12345} << u"C14.0"_s;
    QTest::newRow("text") << QList<Value> {u"abc"_s, u"abcdef"_s} << u"C6.0"_s;
    QTest::newRow("long text: memo") << QList<Value> {QString(81, u'x')} << u"M0.0"_s;
    QTest::newRow("null") << QList<Value> {Value(), 5} << u"C20.0"_s;
    // Once the types differ, the width no longer follows the values: 5 and a four-letter word
    // still give 20, as a null or a date beside a number does.
    QTest::newRow("mixed: text") << QList<Value> {5, u"пять"_s} << u"C20.0"_s;
    QTest::newRow("date") << QList<Value> {QDate(2026, 1, 2)} << u"D8.0"_s;
    QTest::newRow("date and number: text") << QList<Value> {QDate(2026, 1, 2), 7} << u"C20.0"_s;
}

void TestMassedit::columns()
{
    QFETCH(QList<Value>, column);
    QFETCH(QString, field);
    // The second column is filled with text to show that column 1 is judged alone: a number column
    // has to stay N beside it.
    core::FwArray a(int(column.size()), 2);
    for (int i = 0; i < column.size(); ++i) {
        a.set(i + 1, 1, column[i]);
        a.set(i + 1, 2, u"x"_s);
    }
    const shop::MassEditColumn c = shop::masseditColumn(a, 1);
    // The three members are joined into one text for comparison: type N, width 6 and 2 decimals
    // become "N6.2".
    QCOMPARE(
        QString(c.type) + QString::number(c.width) + u'.' + QString::number(c.decimals), field);
}

void TestMassedit::viewArray()
{
    const core::ArrayRef a = table(3, 2, {u"Чай"_s, 10, u"Кофе"_s, 5.5, u"Сахар"_s, 120});
    ModalAnswerer answers(5000);
    Shown shown;
    // The lambda has to be queued before massedit is called, since that call does not return until
    // the window is closed.
    answers.then([&shown](QWidget *w) {
        auto *b = qobject_cast<services::BrowseWindow *>(w);
        QVERIFY(b);
        shown = look(b);
        b->reject();
    });
    // The returned field list gives W=9 for both columns. Сахар is five characters wide, and 5.50
    // with its extra place is five as well; 5 * 1.7 = 8.5, which becomes 9.
    const Value list = shop::massedit({Value(a), 2, u"Товар,Цена"_s});
    QVERIFY(!answers.timedOut());
    QCOMPARE(shown.title, u" @Массив[3,2]"_s);
    QCOMPARE(shown.headers, (QStringList {u"Товар"_s, u"Цена "_s}));
    QCOMPARE(shown.rows.size(), 3);
    QCOMPARE(shown.rows[1].front(), u"Кофе"_s);
    QVERIFY(!shown.editable);
    // The field list: width 1.7 times the shown width, the centred header.
    QCOMPARE(list, Value(u"CT1:W=9:H=\"Товар\", CT2:W=9:H=\"Цена \""_s));
    // The source is untouched.
    QCOMPARE(a->at(2, 2), Value(5.5));
}

void TestMassedit::viewOneDimension()
{
    // Without a second dimension the title shows just [3], and the single column keeps its field
    // name CT1 as the header because no header list is passed.
    const core::ArrayRef a = core::FwArray::create(3, 0);
    a->set(1, u"a"_s);
    a->set(2, u"bb"_s);
    a->set(3, u"ccc"_s);
    ModalAnswerer answers(5000);
    Shown shown;
    answers.then([&shown](QWidget *w) {
        shown = look(qobject_cast<services::BrowseWindow *>(w));
        w->close();
    });
    shop::massedit({Value(a)});
    QCOMPARE(shown.title, u" @Массив[3]"_s);
    QCOMPARE(shown.headers, QStringList {u"CT1"_s});
    QCOMPARE(shown.rows, (QList<QStringList> {{u"a"_s}, {u"bb"_s}, {u"ccc"_s}}));
}

void TestMassedit::viewObject()
{
    const core::PlainRef o = core::FwObject::create();
    // A text, a number and a null cover the three codes expected below: P followed by C, N or x. A
    // null is shown as .NULL. and not as an empty cell.
    o->set(u"Имя"_s, u"Тест"_s);
    o->set(u"Число"_s, 5);
    o->set(u"Пусто"_s, Value());
    ModalAnswerer answers(5000);
    Shown shown;
    answers.then([&shown](QWidget *w) {
        shown = look(qobject_cast<services::BrowseWindow *>(w));
        w->close();
    });
    shop::massedit({Value(o)});
    QCOMPARE(shown.title, u" Обьект "_s);
    QCOMPARE(shown.rows,
        (QList<QStringList> {{u"Имя"_s, u"PC"_s, u"Тест"_s}, {u"Число"_s, u"PN"_s, u"5"_s},
            {u"Пусто"_s, u"Px"_s, u".NULL."_s}}));
    // A Qt object by its name.
    QObject named;
    // The name turns up twice: in the title and in the first row, because objectName is the first
    // property a QObject declares.
    named.setObjectName(u"Объект1"_s);
    answers.then([&shown](QWidget *w) {
        shown = look(qobject_cast<services::BrowseWindow *>(w));
        w->close();
    });
    shop::massedit({Value(&named)});
    QCOMPARE(shown.title, u" Обьект Объект1 "_s);
    QCOMPARE(shown.rows.front(), (QStringList {u"objectName"_s, u"PC"_s, u"Объект1"_s}));
}

void TestMassedit::wrongSources()
{
    // No ModalAnswerer is set up here, as none of these calls may open a window. A missing
    // argument and an unknown name end in a notice, while an argument of a wrong type raises a
    // script error.
    querytest::Notices notices;
    QCOMPARE(shop::massedit({}), Value(false));
    QCOMPARE(notices.seen(), QStringList {u"Нет параметров"_s});
    notices.clear();
    shop::massedit({u"НетТакого"_s});
    QCOMPARE(notices.seen(), QStringList {u"Нет массива НетТакого"_s});
    testkit::ScriptedErrors errors;
    shop::massedit({5});
    QCOMPARE(errors.messages(), QStringList {u"Ошибочный тип 1го параметра N"_s});
}

void TestMassedit::editDeletesRow()
{
    core::vars().set(u"Список"_s, Value(table(3, 2, {u"a"_s, 1, u"b"_s, 2, u"c"_s, 3})));
    querytest::Notices notices;
    ModalAnswerer answers(5000);
    Shown shown;
    QString question;
    answers.then([&](QWidget *w) {
        auto *b = qobject_cast<services::BrowseWindow *>(w);
        QVERIFY(b);
        // Row 1 of the model is the second array row, "b". look() runs after the deletion, with
        // the window still open.
        key(b, 1, u"D"_s);
        shown = look(b);
        // The answer is queued before reject(), because leaving a changed array is what brings up
        // the question.
        formtest::onNextModal(formtest::answerBox(true, &question));
        b->reject();
    });
    const Value row = shop::massedit({u"Список"_s});
    QVERIFY(!answers.timedOut());
    QCOMPARE(shown.title, u" Массив Список "_s);
    QVERIFY(shown.editable);
    QCOMPARE(notices.seen().front(),
        u"EDIT ARRAY Список\rДобавление Ctrl-N\rВставка    Ctrl-INS\rУдаление   Ctrl-DEL"_s);
    QCOMPARE(question.replace(u'\n', u'\r'), u"Записать изменения в массив Список ?"_s);
    // The array is fetched again by its name, so the check sees what the variable holds after the
    // write-back and not an older reference.
    const core::ArrayRef a = core::vars().array(u"Список"_s);
    QCOMPARE(a->rows(), 2);
    QCOMPARE(a->columns(), 2);
    // "c" moved up from row 3 to row 2, so the deletion left no gap.
    QCOMPARE(a->at(2, 1), Value(u"c"_s));
    QCOMPARE(a->at(2, 2).toDouble(), 3.0);
    QCOMPARE(row.toDouble(), 2.0);
}

void TestMassedit::editAppendsAndInserts()
{
    core::vars().set(u"Список"_s, Value(table(2, 2, {u"a"_s, 1, u"b"_s, 2})));
    ModalAnswerer answers(5000);
    answers.then([&](QWidget *w) {
        auto *b = qobject_cast<services::BrowseWindow *>(w);
        // Ctrl+N: an empty row at the end; Ctrl+INS an empty row before "b".
        b->activateWindow();
        // Qt matches key shortcuts against the active window and the widget with focus, so both
        // are set before the simulated keys.
        b->grid()->setFocus();
        b->grid()->setCurrentIndex(b->model()->index(1, 1));
        QTest::keyClick(b->grid(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(b->model()->rowCount(), 3);
        // The current row is set again after Ctrl+N, so that the insertion point does not depend
        // on where appending left it. Row 1 is still "b", and the result is a, empty, b, empty.
        b->grid()->setCurrentIndex(b->model()->index(1, 1));
        QTest::keyClick(b->grid(), Qt::Key_Insert, Qt::ControlModifier);
        QCOMPARE(b->model()->rowCount(), 4);
        formtest::onNextModal(formtest::answerBox(true));
        b->reject();
    });
    shop::massedit({u"Список"_s});
    const core::ArrayRef a = core::vars().array(u"Список"_s);
    QCOMPARE(a->rows(), 4);
    QCOMPARE(a->at(1, 1), Value(u"a"_s));
    // A new row is written back with an empty text, not with a null.
    QCOMPARE(a->at(2, 1), Value(QString()));
    QCOMPARE(a->at(3, 1), Value(u"b"_s));
    QCOMPARE(a->at(3, 2).toDouble(), 2.0);
    QCOMPARE(a->at(4, 1), Value(QString()));
}

void TestMassedit::editMismatch()
{
    // A number too wide for a number field is shown as text: any write-back
    // with the row count unchanged reports the mismatch.
    core::vars().set(u"Широкий"_s, Value(table(1, 1, {123456789012.12345})));
    ModalAnswerer answers(5000);
    QString box;
    answers.then([&](QWidget *w) {
        // Nothing is edited here, yet a box still comes up on closing, unlike in
        // editUnchangedAsksNothing. The array must keep its number with all decimals afterwards.
        formtest::onNextModal(formtest::answerBox(true, &box));
        w->close();
    });
    shop::massedit({u"Широкий"_s});
    QVERIFY(!answers.timedOut());
    QCOMPARE(box.replace(u'\n', u'\r'),
        u"Изменения в массиве не могут быть записаны\rСтолбцы содержат разнотипную информацию"_s);
    QCOMPARE(core::vars().array(u"Широкий"_s)->at(1).toDouble(), 123456789012.12345);
}

void TestMassedit::editUnchangedAsksNothing()
{
    core::vars().set(u"Список"_s, Value(table(2, 1, {u"a"_s, u"b"_s})));
    ModalAnswerer answers(5000);
    // No answer is queued for a question: closing an array whose columns can be written back
    // unchanged must not ask one.
    answers.then([](QWidget *w) { w->close(); });
    shop::massedit({u"Список"_s, 2});
    QVERIFY(!answers.timedOut());
    QCOMPARE(answers.pending(), 0);
    QCOMPARE(core::vars().array(u"Список"_s)->rows(), 2);
}

void TestMassedit::keysHelpAndWrongMode()
{
    // Without arguments the function just returns the key help, and it does so with no editor
    // open.
    QCOMPARE(shop::WithCurrentMassEditTable({}),
        Value(u"Добавление Ctrl-N\rВставка    Ctrl-INS\rУдаление   Ctrl-DEL"_s));
    core::vars().set(u"Список"_s, Value(table(1, 1, {u"a"_s})));
    testkit::ScriptedErrors errors;
    ModalAnswerer answers(5000);
    answers.then([&](QWidget *w) {
        // Tones recorded earlier are taken out first, so the count of 1 below belongs to the
        // refused call alone.
        m_f.takeSounds();
        // Another window's name: a beep, and the editor is shown again.
        QVERIFY(!shop::WithCurrentMassEditTable({u"другое"_s, u"A"_s}).toBool());
        QCOMPARE(m_f.tones(1000), 1);
        // The name is right but the mode is unknown. This also returns false, but raises the
        // script error compared at the end; the wrong name added no error.
        QVERIFY(!shop::WithCurrentMassEditTable({w->objectName(), u"X"_s}).toBool());
        w->close();
    });
    shop::massedit({u"Список"_s});
    QCOMPARE(errors.messages(), QStringList {u"Неверный вызов"_s});
}

QTEST_MAIN(TestMassedit)
#include "tst_massedit.moc"
