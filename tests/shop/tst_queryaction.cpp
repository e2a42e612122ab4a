/*
 * Puts WHERE texts through the query tool's actions on a freshly filled database and checks what
 * is asked, what is said and which rows change. The action tests open the tool, keep a dump of the
 * data, set up a Responder and start the action by a button or a direct call. The action blocks in
 * its modal dialogs while the Responder's timer answers them from the same thread, so the
 * Responder has to exist before the start and its records are read afterwards. Comparing the dumps
 * shows that the wanted rows, and no others, were touched. The last tests take the parts singly:
 * the literals, the field dialog and BROWALIAS.
 */
#include "shop/queryaction.h"

#include "controls/comboboxall.h"
#include "core/array.h"
#include "core/vars.h"
#include "engine/expr/expr.h"
#include "office/externaldoc.h"
#include "office/report.h"
#include "office/reportlayouts.h"
#include "office/reportpreview.h"
#include "office/reportrender.h"
#include "platform/fakeos.h"
#include "services/browsewindow.h"
#include "shop/browalias.h"
#include "shop/filters.h"
#include "shop/forms/updatefields.h"
#include "shop/forms/zaprosy.h"
#include "tests/shop/queryfixture.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;
using core::Value;
using querytest::chain;

namespace {

// Answers every modal widget while it lives: message boxes with OK (or
// Cancel), the field-update dialog by its script, browse windows by
// closing them; what each showed is recorded.
class Responder
{
public:
    Responder()
    {
        // An interval of 0 fires whenever the event loop is idle, and that includes the inner loop
        // a modal dialog runs. This is how a dialog gets answered while the test itself is still
        // waiting inside the call.
        m_timer.setInterval(0);
        // No context object is needed for the captured this: the sender is a member timer, so the
        // connection ends together with the Responder.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    bool ok = true; // the answer to questions
    std::function<void(shop::UpdateFieldsForm *)> update; // null: leave with Выход
    // Called after the text is recorded and before a button is pressed, so a test can change
    // conditions exactly between the question and the work that follows it.
    std::function<void(QMessageBox *)> beforeAnswer;
    QStringList boxes; // title + "|" + text
    QStringList browseTitles;
    std::vector<std::vector<qint64>> browsed; // the key fields each browse showed
    // True when all columns of the window are locked; a single unlocked column makes it false.
    std::vector<bool> browseReadOnly;
    // True when the window has a mapper, which browalias() takes as the sign of a one-record view.
    std::vector<bool> browseOneRecord;
    int updateForms = 0;

private:
    void poll()
    {
        // Only modal widgets are seen here. The report preview is looked for among the top-level
        // windows by its own test instead.
        QWidget *w = QApplication::activeModalWidget();
        // The timer keeps firing while a window is being handled or is on its way out. The
        // comparison with m_last keeps one window from being recorded and answered twice.
        if (!w || !w->isVisible() || w == m_last)
            return;
        // Set before the handling, not after it: a click below can open the next dialog, whose
        // event loop runs this function again from inside. That inner call must already find the
        // outer window marked as done.
        m_last = w;
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            boxes << box->windowTitle() + u'|' + box->text();
            if (beforeAnswer)
                beforeAnswer(box);
            // A box that lacks the wanted button, such as one with no Cancel, is closed with its
            // first button, so that the test does not hang.
            QAbstractButton *b = box->button(ok ? QMessageBox::Ok : QMessageBox::Cancel);
            (b ? b : box->buttons().value(0))->click();
        } else if (auto *u = qobject_cast<shop::UpdateFieldsForm *>(w)) {
            ++updateForms;
            // The script may press OK itself and so close the dialog, which is why its visibility
            // is checked afterwards.
            if (update)
                update(u);
            // Still open means that there was no script, that it stopped early, or that the dialog
            // refused a value. Выход then ends it so that the action can return.
            if (u->isVisible())
                u->выход()->click();
        } else if (auto *b = qobject_cast<services::BrowseWindow *>(w)) {
            browseTitles << b->windowTitle();
            std::vector<qint64> keys;
            // All rows are fetched first, or the list of keys would hold just the first portion of
            // a long selection.
            while (b->model()->canFetchMore({}))
                b->model()->fetchMore({});
            // The key field, first: a copy numbers its rows anew.
            for (int r = 0; r < b->model()->rowCount(); ++r)
                keys.push_back(b->model()->data(b->model()->index(r, 0)).toLongLong());
            browsed.push_back(keys);
            bool editable = false;
            for (int c = 0; c < b->model()->columnCount(); ++c)
                editable = editable || !b->model()->isLocked(c);
            browseReadOnly.push_back(!editable);
            browseOneRecord.push_back(b->mapper() != nullptr);
            b->reject();
        } else {
            // A window of any other kind is recorded under "?|", so a test that expects no boxes
            // fails with the class name in view, and it is closed to let the call return.
            boxes << u"?|"_s + QString::fromLatin1(w->metaObject()->className());
            w->close();
        }
    }

    QTimer m_timer;
    // A QPointer becomes null when its widget is destroyed, so a later dialog created at the same
    // address is not taken for the one already answered.
    QPointer<QWidget> m_last;
};

// Fills the field-update dialog: (field as the dialog names it, text).
std::function<void(shop::UpdateFieldsForm *)> fillUpdate(
    QList<QPair<QString, QString>> items, bool press = true)
{
    // The list is captured by value, because the function runs later, when the dialog is open and
    // the caller's temporary list is gone. Item number i uses the dialog's combo and box number i.
    return [items, press](shop::UpdateFieldsForm *form) {
        int i = 0;
        for (const auto &[name, text] : items) {
            const core::ArrayRef fields = form->МассивПолей();
            // Positions in the array start at 1, so 0 is left to mean that the name was not found.
            int pos = 0;
            for (int k = 1; k <= fields->count(); ++k)
                if (fields->at(k).toString() == name)
                    pos = k;
            // On failure only this function returns. The dialog stays open, and the Responder
            // leaves it through Выход.
            QVERIFY2(pos > 0, qPrintable(name));
            // The field is chosen before the text is set, since a box is disabled until its list
            // has a field. setValueByUser goes the way of a user's choice, and the next line
            // checks that it enabled the box.
            form->combo(i)->setValueByUser(pos);
            QVERIFY(form->box(i)->isEnabled());
            form->box(i)->setText(text);
            ++i;
        }
        // With press false the dialog stays as filled, so updateDialog can look at it and change
        // it before it presses OK.
        if (press)
            form->ok()->click();
    };
}

// Brings line feeds to the carriage returns the expected texts are written with. It works on a
// copy, so the recorded box keeps its text.
QString flat(const QString &box) { return QString(box).replace(u'\n', u'\r'); }

} // namespace

// The query actions on the rows the WHERE text selects: browse, delete,
// update, report and chart; their questions and notices; and what no typed
// text can do.
class TestQueryAction : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void browseShowsTheSelection_data();
    void browseShowsTheSelection();
    void deleteAfterItsQuestion();
    void updateAfterItsQuestion();
    void updateOfPurchaseLines_data();
    void updateOfPurchaseLines();
    void refusedValues_data();
    void refusedValues();
    void stops_data();
    void stops();
    void injectedWhere_data();
    void injectedWhere();
    void filterTextValues_data();
    void filterTextValues();
    void failureHalfWayChangesNothing();
    void rowHeldByAnotherSession();
    void report();
    void reportWithoutRenderer();
    void reportPrintsThePreviewToPdf();
    void charts();
    void wrongCommand();
    void updateLiteral_data();
    void updateLiteral();
    void updateDialog();
    void browalias_data();
    void browalias();

private:
    shop::ZaprosyForm *open(const QString &set = {});
    void run(shop::ZaprosyForm *z, const QString &text, const QString &button);
    formtest::Fixture m_f;
    // Keys of the rows fill() created, named by their role; the tests find their rows by these and
    // not by position.
    querytest::Data m_d;
};

void TestQueryAction::init()
{
    m_f.setUp();
    // The data is filled anew before each test and each data row, so a deletion in one cannot
    // affect the next. It needs the database that setUp has just made.
    m_d = querytest::fill(m_f);
    shop::registerQueryForms();
}

void TestQueryAction::cleanup()
{
    // Functions are registered for the whole process. Removing RPT here covers the tests that add
    // it even when a failed comparison makes them return early.
    engine::expr::functions().remove(u"RPT"_s);
    m_f.tearDown();
}

shop::ZaprosyForm *TestQueryAction::open(const QString &set)
{
    // With an empty set the actions work on Продано. Naming the purchase and supply filters, as
    // some tests do, makes Поставка the table they work on.
    shop::ZaprosyForm *z = shop::Zaprosy(set);
    if (!z)
        qCritical("no query tool");
    return z;
}

void TestQueryAction::run(shop::ZaprosyForm *z, const QString &text, const QString &button)
{
    z->setSqlText(text);
    // click() runs the action to its end, dialogs included, so the caller can check the results on
    // its next line.
    formtest::member<QPushButton>(z, button)->click();
}

void TestQueryAction::browseShowsTheSelection_data()
{
    // Qt Test runs this function before init(), when no keys exist yet. EMP and TEA are therefore
    // placeholders, and the expected lines are given by name; the test puts in the real keys.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // names of the lines
    QTest::newRow("one employee, one month")
        << u"WHERE КодПродажи IN (SELECT КодПродажи FROM Продажа WHERE КОДСОТРУДН=EMP AND Дата>=CTOD('01.12.2026') AND Дата<=CTOD('31.12.2026'))"_s
        << u"lineTea,lineCoffee"_s;
    QTest::newRow("goods only: no line without a live header")
        << u"WHERE Кодтовара=TEA"_s << u"lineTea,lineNov"_s;
    QTest::newRow("everything") << u"WHERE .T."_s << u"lineTea,lineCoffee,lineNov,linePetrov"_s;
    // The break falls inside the word Кодтовара. As it is removed and not turned into a space, the
    // selection equals that of the plain condition on TEA.
    QTest::newRow("a typed line break joins the words")
        << u"WHERE Кодто\r\nвара=TEA"_s << u"lineTea,lineNov"_s;
}

void TestQueryAction::browseShowsTheSelection()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QHash<QString, qint64> keys = {{u"lineTea"_s, m_d.lineTea},
        {u"lineCoffee"_s, m_d.lineCoffee}, {u"lineNov"_s, m_d.lineNov},
        {u"linePetrov"_s, m_d.linePetrov}};
    std::vector<qint64> want;
    for (const QString &n : expected.split(u','))
        want.push_back(keys.value(n));
    // Both lists are sorted before the comparison, so the test fixes which lines are shown and
    // leaves their order open.
    std::sort(want.begin(), want.end());
    shop::ZaprosyForm *z = open();
    const QStringList before = querytest::dump(m_f);
    // Compared with the state after the action, this shows that browsing does not even rewrite the
    // file with equal contents, which the dump alone could not tell.
    const QByteArray file = querytest::fileState(m_f.path());
    Responder r;
    text.replace(u"EMP"_s, QString::number(m_d.ivanov)).replace(u"TEA"_s, QString::number(m_d.tea));
    run(z, chain(text), u"Command_Browse"_s);
    QCOMPARE(r.browsed.size(), std::size_t(1));
    std::vector<qint64> shown = r.browsed.front();
    std::sort(shown.begin(), shown.end());
    QCOMPARE(shown, want);
    QCOMPARE(r.browseTitles, QStringList {u"Продано товара (ReadOnly)"_s});
    // The rows come from a selection, and no column of it may be edited. The windows of BROWALIAS,
    // by contrast, are expected to be editable.
    QVERIFY(r.browseReadOnly.front());
    QVERIFY(r.boxes.isEmpty());
    QCOMPARE(querytest::dump(m_f), before);
    QCOMPARE(querytest::fileState(m_f.path()), file);
    // The selection is gone afterwards; the tool's table is current again.
    QCOMPARE(z->session().current()->tableName(), u"Продано"_s);
    // A selection is opened in a work area whose alias begins with Выборка, as report() sees while
    // one is open. None may be left behind, or each action would use up another area.
    for (int n : z->session().areaNumbers())
        QVERIFY(!z->session().area(n)->alias.startsWith(u"Выборка"_s));
}

void TestQueryAction::deleteAfterItsQuestion()
{
    shop::ZaprosyForm *z = open();
    const QString text = chain(u"WHERE Кодтовара=%1"_s.arg(m_d.tea));
    const QStringList before = querytest::dump(m_f);
    const QByteArray file = querytest::fileState(m_f.path());
    querytest::Notices notices;
    {
        // Cancel: nothing changes, nothing is said.
        Responder r;
        // This Responder lives in the inner block alone. Its timer has to be gone before the
        // second one starts, or both would reach for the next box, one with Cancel and one with
        // OK.
        r.ok = false;
        run(z, text, u"Command_Удалить"_s);
        QCOMPARE(r.boxes,
            QStringList {u"Ваше решение|Подтвердите удаление 2 записей из таблицы Продано"_s});
        QCOMPARE(querytest::dump(m_f), before);
        QCOMPARE(querytest::fileState(m_f.path()), file);
        QVERIFY(notices.seen().isEmpty());
    }
    // Sounds of the cancelled pass are dropped, so that the single tone counted below belongs to
    // the deletion.
    m_f.takeSounds();
    Responder r;
    run(z, text, u"Command_Удалить"_s);
    QCOMPARE(
        r.boxes, QStringList {u"Ваше решение|Подтвердите удаление 2 записей из таблицы Продано"_s});
    QCOMPARE(notices.seen(), (QStringList {u"Удаление..."_s, u"Удаление произведено"_s}));
    QCOMPARE(m_f.tones(3482), 1);
    // Exactly the two lines are marked deleted; the lines without a live
    // header and every other row are as they were.
    QCOMPARE(m_f.field(u"Продано"_s, m_d.lineTea, u"КодТовара"_s), Value());
    // A null from field() means that the row can no longer be read as a live one; the orphan lines
    // further down still give a number.
    QCOMPARE(m_f.field(u"Продано"_s, m_d.lineNov, u"КодТовара"_s), Value());
    const QStringList changes = querytest::differences(before, querytest::dump(m_f));
    // A changed row counts twice among the differences, once as it was and once as it is now: two
    // deleted rows give 4.
    QCOMPARE(changes.size(), 4);
    // The dump writes a key as the debug text of a number between bars, so the search text is
    // built through Value(double) to match it exactly.
    for (const QString &c : changes)
        QVERIFY2(c.contains(u"|%1|"_s.arg(Value(double(m_d.lineTea)).debugText()))
                || c.contains(u"|%1|"_s.arg(Value(double(m_d.lineNov)).debugText())),
            qPrintable(c));
    QVERIFY(m_f.field(u"Продано"_s, m_d.orphanDeleted, u"КодТовара"_s).isNumeric());
    QVERIFY(m_f.field(u"Продано"_s, m_d.orphanMissing, u"КодТовара"_s).isNumeric());
}

void TestQueryAction::updateAfterItsQuestion()
{
    shop::ZaprosyForm *z = open();
    const QString text = chain(
        u"WHERE КодПродажи IN (SELECT КодПродажи FROM Продажа WHERE КОДСОТРУДН=%1 AND Дата>=CTOD('01.12.2026') AND Дата<=CTOD('31.12.2026'))"_s
            .arg(m_d.ivanov));
    const QStringList before = querytest::dump(m_f);
    querytest::Notices notices;
    Responder r;
    // The price is typed with a decimal comma. The question shows it as 12.50 and the row receives
    // 12.5.
    r.update = fillUpdate({{u"Цена"_s, u"12,5"_s}, {u"Скидкапроц"_s, u"5"_s}});
    run(z, text, u"Command_UPDATE"_s);
    QCOMPARE(r.updateForms, 1);
    QCOMPARE(r.boxes.size(), 1);
    // The dialog joins its items with a comma and a space. In the question the comma has become a
    // line break and the space stays, hence the blank before Скидкапроц.
    QCOMPARE(flat(r.boxes.front()),
        u"Ваше решение|Подтвердите обновление 2 записей в таблице Продано:\r\rЦена=12.50\r Скидкапроц=5"_s);
    QCOMPARE(notices.seen(), (QStringList {u"Обновление..."_s, u"Изменения произведены"_s}));
    for (qint64 k : {m_d.lineTea, m_d.lineCoffee}) {
        QCOMPARE(m_f.field(u"Продано"_s, k, u"Цена"_s).toDouble(), 12.5);
        QCOMPARE(m_f.field(u"Продано"_s, k, u"СкидкаПроц"_s).toDouble(), 5.0);
    }
    // Nothing else: two rows, two fields each.
    const QStringList changes = querytest::differences(before, querytest::dump(m_f));
    // Two changed rows give four differences, an old and a new text for each. A third row touched
    // by mistake would raise the count to 6.
    QCOMPARE(changes.size(), 4);
    // This line is for the same goods as lineTea but belongs to another month, so the date
    // condition has to keep it out.
    QCOMPARE(m_f.field(u"Продано"_s, m_d.lineNov, u"Цена"_s).toDouble(), 10.0);
    QCOMPARE(m_f.field(u"Продано"_s, m_d.lineTea, u"КолПартий"_s).toDouble(), 2.0);

    // Leaving the dialog without OK ends the action silently.
    r.update = {};
    // The same Responder goes on with an empty script, which makes it leave through Выход. Only
    // its boxes are cleared; the form counter runs on, so 2 below means one more dialog.
    r.boxes.clear();
    notices.clear();
    const QStringList now = querytest::dump(m_f);
    run(z, text, u"Command_UPDATE"_s);
    QCOMPARE(r.updateForms, 2);
    QVERIFY(r.boxes.isEmpty());
    QVERIFY(notices.seen().isEmpty());
    QCOMPARE(querytest::dump(m_f), now);
}

void TestQueryAction::updateOfPurchaseLines_data()
{
    // Values that would end or alter a statement if they were pasted into it as they are. Each has
    // to arrive in the field as plain text.
    QTest::addColumn<QString>("value");
    QTest::newRow("quote") << u"'; DELETE FROM Поставка; --"_s;
    // An apostrophe, both square brackets and a double quote stand in one value, so none of these
    // delimiters can enclose it without meeting itself inside.
    QTest::newRow("all delimiters") << u"a'b[c]d\"e"_s;
    QTest::newRow("bracket") << u"]"_s;
    QTest::newRow("backquote and dashes") << u"`Описание` -- x"_s;
    QTest::newRow("comment and statement") << u"x /* y */; ATTACH DATABASE 'z' AS w; PRAGMA q"_s;
    QTest::newRow("field name") << u"КолШтукВпартии"_s;
    QTest::newRow("tab") << u"a\tb"_s;
    // fromUtf8 turns the bad bytes into replacement characters, so the value typed is already
    // valid text. The lone surrogate on the next line is still broken when it reaches the field.
    QTest::newRow("invalid UTF-8") << QString::fromUtf8("\xff\xfe\xc3\x28 конец");
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + u"x"_s;
    // An empty box is a value too: the question comes up as usual and the description is emptied.
    QTest::newRow("empty") << QString();
}

void TestQueryAction::updateOfPurchaseLines()
{
    QFETCH(QString, value);
    shop::ZaprosyForm *z = open(u"Фильтр_Закупка, Фильтр_Поставка"_s);
    const QStringList before = querytest::dump(m_f);
    // The names of the files beside the database are kept because an ATTACH that ran would create
    // a new one, which no comparison of the rows would show.
    const QStringList files = querytest::neighbours(m_f.path());
    Responder r;
    r.update = fillUpdate({{u"Описание"_s, value}});
    // One record is selected although the supplies include a line without a purchase; that line
    // has to keep its text, as checked below.
    run(z, u"WHERE Кодтовара=%1"_s.arg(m_d.tea), u"Command_UPDATE"_s);
    QCOMPARE(r.boxes.size(), 1);
    QVERIFY(r.boxes.front().startsWith(
        u"Ваше решение|Подтвердите обновление 1 записей в таблице Поставка:"_s));
    // The value reaches the one selected row of the one named field as it
    // was typed (trimmed); nothing else changes.
    const QString stored = m_f.field(u"Поставка"_s, m_d.supply1, u"Описание"_s).toString();
    // A half of a surrogate pair stands for a character that cannot be
    // stored: it becomes the replacement character, and the text after it stays.
    QString expected = value.trimmed();
    for (QChar &ch : expected)
        if (ch.isSurrogate())
            ch = QChar::ReplacementCharacter;
    QCOMPARE(stored, expected);
    const QStringList changes = querytest::differences(before, querytest::dump(m_f));
    // Two differences are the old and the new text of the one row. Typing the text the row already
    // holds would give none.
    QCOMPARE(changes.size(), value.trimmed() == u"первая"_s ? 0 : 2);
    for (const QString &c : changes)
        QVERIFY2(c.contains(u"|%1|"_s.arg(Value(double(m_d.supply1)).debugText())), qPrintable(c));
    QCOMPARE(m_f.field(u"Поставка"_s, m_d.supply2, u"Описание"_s), Value(u"вторая"_s));
    QCOMPARE(m_f.field(u"Поставка"_s, m_d.orphanSupply, u"Описание"_s), Value(u"без закупки"_s));
    QCOMPARE(querytest::neighbours(m_f.path()), files);
}

void TestQueryAction::refusedValues_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("notice");
    // The text has 1,048,576 characters. The notice speaks of 250, so the box has to let in more
    // than that, or the value would be cut to fit and never be refused.
    QTest::newRow("1 MB of text") << u"Описание"_s << QString(1 << 20, u'я')
                                  << u"Поле Описание: не больше 250 знаков"_s;
    // The dialog lists the field with just its first letter large, while the notice uses the
    // spelling of the table, so the two columns differ in case.
    QTest::newRow("a statement for a number") << u"Колштуквпартии"_s << u"1; DROP TABLE Поставка"_s
                                              << u"Поле КолШтукВпартии: нужно число"_s;
    QTest::newRow("a field for a number")
        << u"Ценазакупки"_s << u"ЦенаРеализации"_s << u"Поле ЦенаЗакупки: нужно число"_s;
}

void TestQueryAction::refusedValues()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, notice);
    shop::ZaprosyForm *z = open(u"Фильтр_Закупка, Фильтр_Поставка"_s);
    const QStringList before = querytest::dump(m_f);
    const QByteArray file = querytest::fileState(m_f.path());
    querytest::Notices notices;
    Responder r;
    QString kept;
    int room = 0;
    // Wraps the usual script so that the dialog can be examined after OK was refused and before
    // the Responder closes it. What is read has to be copied out now, as the form is not available
    // later.
    r.update = [&](shop::UpdateFieldsForm *form) {
        fillUpdate({{field, value}})(form);
        // The dialog stays open with what was typed.
        QVERIFY(form->isVisible());
        kept = form->box(0)->text();
        room = form->box(0)->maxLength();
    };
    run(z, u"WHERE .T."_s, u"Command_UPDATE"_s);
    QCOMPARE(notices.seen(), QStringList {notice});
    // The box cuts a text to its own maximum length, so the typed value is compared up to that
    // length.
    QCOMPARE(kept, value.left(room));
    // The refusal comes before the question, so no box may appear at all.
    QVERIFY(r.boxes.isEmpty());
    QCOMPARE(querytest::dump(m_f), before);
    QCOMPARE(querytest::fileState(m_f.path()), file);
}

void TestQueryAction::stops_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("box"); // an information box
    QTest::addColumn<QString>("notice");
    QTest::addColumn<int>("hz"); // the signal's first pitch
    // Nothing remains once the line breaks are taken out, so this is treated as no query at all.
    QTest::newRow("only line breaks")
        << u"\r\n\r\n"_s << u"Информация|Запрос не задан"_s << QString() << 707;
    // A correct condition that selects nothing ends in a notice and another pitch, while a faulty
    // text gets an information box.
    QTest::newRow("no rows") << u"WHERE Кодтовара=123456"_s << QString()
                             << u"Нет записей для этого выражения WHERE"_s << 1148;
    QTest::newRow("unknown field")
        << u"WHERE Нетполя=1"_s << u"Информация|Ошибка в выражении: неизвестное имя Нетполя"_s
        << QString() << 707;
    QTest::newRow("no WHERE") << u"Кодтовара=1"_s
                              << u"Информация|Выражение запроса должно начинаться со слова WHERE"_s
                              << QString() << 707;
}

void TestQueryAction::stops()
{
    QFETCH(QString, text);
    QFETCH(QString, box);
    QFETCH(QString, notice);
    QFETCH(int, hz);
    shop::ZaprosyForm *z = open();
    for (const QString &command :
        {u"Browse"_s, u"Delete"_s, u"Update"_s, u"Report"_s, u"Charts"_s}) {
        // The collectors are created anew for each command, so the counts below always speak of a
        // single call.
        querytest::Notices notices;
        Responder r;
        m_f.takeSounds();
        z->setSqlText(text);
        // The action is called directly, which lets one loop go through all five commands by name.
        // The text still passes through the form, and false means that the action stopped.
        QVERIFY(
            !shop::Запросы_Собственно_Действие(z->session(), command, u"Продано"_s, z->sqlText()));
        if (box.isEmpty()) {
            QVERIFY(r.boxes.isEmpty());
        } else {
            QCOMPARE(r.boxes.size(), 1);
            // Just the beginning is compared, as the message may go on after the part given in the
            // table.
            QVERIFY2(r.boxes.front().startsWith(box), qPrintable(r.boxes.front()));
        }
        QCOMPARE(notices.seen(), notice.isEmpty() ? QStringList() : QStringList {notice});
        QVERIFY(m_f.tones(hz) >= 1);
        // Even Update stops before its dialog opens: the selection is checked first, so nobody
        // fills in values for rows that do not exist.
        QCOMPARE(r.updateForms, 0);
    }
}

void TestQueryAction::injectedWhere_data()
{
    // Each text tries to be more than one condition. They have to be refused as a whole; running
    // the valid beginning and dropping the rest would fail the test.
    QTest::addColumn<QString>("text");
    QTest::newRow("second statement") << u"WHERE 1=1; DELETE FROM Продажа"_s;
    // The brackets balance only if the text is pasted between a pair of them, which would turn the
    // condition into one that holds for all rows.
    QTest::newRow("closing the condition") << u"WHERE Кодтовара=0) OR (1=1"_s;
    QTest::newRow("comment dashes") << u"WHERE Кодтовара=0 -- OR 1=1"_s;
    QTest::newRow("comment block") << u"WHERE Кодтовара=0 /* */ OR 1=1"_s;
    QTest::newRow("union") << u"WHERE Кодтовара=0 UNION SELECT * FROM Продажа"_s;
    QTest::newRow("more assignments") << u"WHERE Кодтовара=0, КодТовара=5"_s;
    // The text begins with a comma and not with WHERE, in the shape of one more assignment of an
    // UPDATE.
    QTest::newRow("assignments first") << u", КодТовара=5 WHERE .T."_s;
    QTest::newRow("attach") << u"WHERE ATTACH DATABASE 'x.db' AS y"_s;
    QTest::newRow("pragma") << u"WHERE PRAGMA writable_schema=1"_s;
    QTest::newRow("order by") << u"WHERE .T. ORDER BY 1"_s;
    QTest::newRow("into cursor") << u"WHERE .T. INTO CURSOR Продажа"_s;
    QTest::newRow("quotes of every kind") << u"WHERE Кодтовара='\"]'[\"' OR .T."_s;
    QTest::newRow("bracket") << u"WHERE Кодтовара=] OR .T."_s;
    QTest::newRow("sub-query and a drop")
        << u"WHERE КодТовара IN (SELECT КодТовара FROM Товары); DROP TABLE Товары"_s;
    QTest::newRow("invalid UTF-8") << u"WHERE Кодтовара="_s + QString::fromUtf8("\xc3\x28\xff");
    // One very long literal loads the reading of a single word; the next row has short words but
    // 60,000 conditions. At 15 characters each with the joining OR, that makes about 900,000
    // characters.
    QTest::newRow("1 MB literal") << u"WHERE Кодтовара='"_s + QString(1 << 20, u'x') + u"'"_s;
    QTest::newRow("1 MB of conditions")
        << u"WHERE "_s + QStringList(60000, u"Кодтовара=0"_s).join(u" OR "_s) + u" OR .T."_s;
}

void TestQueryAction::injectedWhere()
{
    QFETCH(QString, text);
    shop::ZaprosyForm *z = open();
    const QStringList before = querytest::dump(m_f);
    const QByteArray file = querytest::fileState(m_f.path());
    querytest::Notices notices;
    Responder r;
    // The script is ready in case the dialog opens after all; the count of 0 forms below shows
    // that it does not.
    r.update = fillUpdate({{u"Цена"_s, u"1"_s}});
    for (const QString &command : {u"Delete"_s, u"Update"_s, u"Browse"_s}) {
        r.boxes.clear();
        // The text goes straight to the action and not through the form's field, so it arrives
        // exactly as the table gives it.
        QVERIFY(!shop::Запросы_Собственно_Действие(z->session(), command, u"Продано"_s, text));
        // A clear message, and nothing runs.
        QCOMPARE(r.boxes.size(), 1);
        QVERIFY2(r.boxes.front().startsWith(u"Информация|"_s), qPrintable(r.boxes.front()));
        // The title and its bar take 11 characters, so more than 12 means that the box has a
        // message and not just a title.
        QVERIFY(r.boxes.front().size() > 12);
    }
    QCOMPARE(r.updateForms, 0);
    QVERIFY(r.browsed.empty());
    QVERIFY(!notices.seen().contains(u"Удаление произведено"_s));
    QVERIFY(!notices.seen().contains(u"Изменения произведены"_s));
    // One dump, taken before the loop, serves all three commands: a change made by any of them
    // would still show here.
    QCOMPARE(querytest::dump(m_f), before);
    QCOMPARE(querytest::fileState(m_f.path()), file);
}

void TestQueryAction::filterTextValues_data()
{
    QTest::addColumn<QString>("value");
    // True means that the test first writes the value into the line supply2, so exactly one row
    // can match it.
    QTest::addColumn<bool>("stored"); // the value is that of one line
    QTest::newRow("quote and a statement") << u"'; DELETE FROM Поставка; --"_s << true;
    QTest::newRow("quotes of every kind") << u"a'b[c]d\"e`f"_s << true;
    QTest::newRow("bracket") << u"]"_s << true;
    QTest::newRow("comment block") << u"x /* ' */ OR .T."_s << true;
    QTest::newRow("attach and pragma")
        << u"'; ATTACH DATABASE 'z.db' AS w; PRAGMA writable_schema=1; --"_s << true;
    QTest::newRow("a field name") << u"Описание"_s << true;
    // Line breaks typed into a WHERE text are removed, but those inside a value belong to it. If
    // they were lost on the way, the condition would no longer match the stored text.
    QTest::newRow("line breaks and tab") << u"a\r\nb\rc\td"_s << true;
    QTest::newRow("invalid UTF-8") << QString::fromUtf8("\xff\xfe\xc3\x28 конец") << true;
    // This value is not written to a row. It tests that a very long literal is still compared as a
    // value and simply finds nothing.
    QTest::newRow("1 MB of text") << QString(1 << 20, u'я') + u"'"_s << false;
}

void TestQueryAction::filterTextValues()
{
    // A text member of a panel over the purchase lines: its value reaches
    // the chain as one literal, so the actions select exactly the line that
    // holds that text, and delete exactly that one.
    QFETCH(QString, value);
    QFETCH(bool, stored);
    if (stored) {
        // setValue writes to the row the cursor stands on, so the key is looked up first. This
        // happens before the dump, which therefore already holds the new text.
        engine::Cursor *c = m_f.data().cursor(u"Поставка"_s);
        QVERIFY(c && c->seekKey(m_d.supply2));
        QVERIFY2(c->setValue(u"Описание"_s, value), qPrintable(c->errorText()));
    }
    shop::ZaprosyForm *z = open(u"Фильтр_Закупка, Фильтр_Поставка"_s);
    shop::FilterPanel panel(u"фильтр_поставка"_s, u"Поставка"_s);
    // The panel asks for the value through the function when it needs it. The function refers to
    // the local value, which outlives the panel.
    panel.addValueMember(u"Описание"_s, u"*"_s, [&value] { return Value(value); }, {});
    // The panel is told of the change before its WHERE text is read below.
    panel.Изменено_IC();
    // A chain of one panel, put together by hand from what the panel says about itself, in place
    // of the chain a form would build.
    std::vector<shop::ChainPanel> panels(1);
    panels.front().where = panel.Значение_WHERE();
    panels.front().keyField = panel.Уникальное_поле();
    panels.front().alias = panel.Алиас();
    panels.front().table = panel.Таблица();
    const QString text = shop::whereChain(panels);
    QVERIFY(text.startsWith(u"WHERE Описание="_s));

    const QStringList before = querytest::dump(m_f);
    const QByteArray file = querytest::fileState(m_f.path());
    querytest::Notices notices;
    Responder r;
    run(z, text, u"Command_Browse"_s);
    // Browsing must leave the file as it was. It is checked here because the deletion that follows
    // does change it.
    QCOMPARE(querytest::fileState(m_f.path()), file);
    if (!stored) {
        QVERIFY(r.browsed.empty());
        QCOMPARE(notices.seen(), QStringList {u"Нет записей для этого выражения WHERE"_s});
        QCOMPARE(querytest::dump(m_f), before);
        return;
    }
    // The comparison covers two things at once: a single window was opened, and it showed the key
    // of supply2 and no other.
    QCOMPARE(r.browsed, (std::vector<std::vector<qint64>> {{m_d.supply2}}));
    // The same text is used again, so the deletion has to select exactly the row that was just
    // shown.
    run(z, text, u"Command_Удалить"_s);
    QCOMPARE(r.boxes.size(), 1);
    QCOMPARE(r.boxes.front(), u"Ваше решение|Подтвердите удаление 1 записей из таблицы Поставка"_s);
    const QStringList changes = querytest::differences(before, querytest::dump(m_f));
    QCOMPARE(changes.size(), 2);
    for (const QString &c : changes)
        QVERIFY2(c.contains(u"|%1|"_s.arg(Value(double(m_d.supply2)).debugText())), qPrintable(c));
    QVERIFY(!m_f.field(u"Поставка"_s, m_d.supply1, u"Описание"_s).isNull());
}

void TestQueryAction::failureHalfWayChangesNothing()
{
    // A condition that fails on its second row once armed.
    static int calls = 0;
    // Both flags are static, so the functions below can use them without capturing anything, and
    // the registered one holds no reference into a finished test.
    static bool armed = false;
    engine::expr::Function f;
    f.name = u"ОтказНаВторой"_s;
    // The one argument is the row's key, so the condition depends on the row and has to be worked
    // out for each of them.
    f.minArgs = f.maxArgs = 1;
    f.result = engine::expr::Type::Logical;
    f.call = [](const core::Args &) -> Value {
        // Calls are counted only while armed: the first passes, the second throws and later ones
        // pass again. The calls that make the selection are not counted.
        if (armed && ++calls == 2)
            throw std::runtime_error("Отказ записи на второй строке");
        return true;
    };
    engine::expr::functions().add(f);
    shop::ZaprosyForm *z = open();
    const QStringList before = querytest::dump(m_f);
    const QByteArray file = querytest::fileState(m_f.path());
    querytest::Notices notices;
    testkit::ScriptedErrors errors;
    for (const QString &button : {u"Command_UPDATE"_s, u"Command_Удалить"_s}) {
        // Reset for each command, or the second one would start armed and fail while selecting,
        // before its question.
        calls = 0;
        armed = false;
        Responder r;
        r.update = [](shop::UpdateFieldsForm *form) {
            fillUpdate({{u"Колпартий"_s, u"99"_s}})(form);
        };
        // Armed once the selection is made: at the question.
        r.beforeAnswer = [](QMessageBox *) { armed = true; };
        run(z, u"WHERE ОтказНаВторой(КодПродано)"_s, button);
        QVERIFY(armed);
        // Shows that the condition was evaluated again after the question for at least two rows,
        // so the failure did come in the middle of the work.
        QVERIFY(calls >= 2);
        // The first box is the question and the second the message that carries the text of the
        // exception.
        QCOMPARE(r.boxes.size(), 2);
        QVERIFY(r.boxes.front().startsWith(u"Ваше решение|Подтвердите "_s));
        QVERIFY2(r.boxes.back().startsWith(u"Информация|"_s), qPrintable(r.boxes.back()));
        QVERIFY2(r.boxes.back().contains(u"Отказ записи на второй строке"_s),
            qPrintable(r.boxes.back()));
        // The first row had passed when the second failed, so an equal dump means that whatever
        // was done to it was undone.
        QCOMPARE(querytest::dump(m_f), before);
        QCOMPARE(querytest::fileState(m_f.path()), file);
    }
    QVERIFY(!notices.seen().contains(u"Удаление произведено"_s));
    QVERIFY(!notices.seen().contains(u"Изменения произведены"_s));
    // The name is taken out again, because the table of functions outlives this test.
    engine::expr::functions().remove(u"ОтказНаВторой"_s);
}

void TestQueryAction::rowHeldByAnotherSession()
{
    shop::ZaprosyForm *z = open();
    const QStringList before = querytest::dump(m_f);
    const QByteArray file = querytest::fileState(m_f.path());
    // Another program holds the lines it is writing, uncommitted.
    sqlite3 *other = nullptr;
    // A second, plain SQLite connection to the same file acts as the other program, so it meets
    // the real locks and not a simulation.
    QCOMPARE(sqlite3_open_v2(
                 QFile::encodeName(m_f.path()).constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
        SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once but still lets others read. The selection and
    // its question therefore work, and the action fails only when it starts to write.
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The 77 is never committed; after the rollback no trace of it may be found in the dump.
    const QByteArray hold =
        u"UPDATE \"Продано\" SET \"Цена\" = 77 WHERE \"КодПродано\" = %1"_s.arg(m_d.linePetrov)
            .toUtf8();
    QCOMPARE(sqlite3_exec(other, hold.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    querytest::Notices notices;
    for (const QString &button : {u"Command_UPDATE"_s, u"Command_Удалить"_s}) {
        Responder r;
        r.update = fillUpdate({{u"Колпартий"_s, u"99"_s}});
        run(z, u"WHERE .T."_s, button);
        // First the question, answered with OK, then the message that the data is in use. The lock
        // stays held through both commands.
        QCOMPARE(r.boxes.size(), 2);
        QVERIFY2(r.boxes.back().startsWith(u"Информация|"_s), qPrintable(r.boxes.back()));
        QVERIFY(r.boxes.back().contains(u"занята другим пользователем"_s));
    }
    QVERIFY(!notices.seen().contains(u"Удаление произведено"_s));
    QVERIFY(!notices.seen().contains(u"Изменения произведены"_s));
    // The other connection lets go before the data is compared, so an equal dump shows that
    // neither side left a change.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(other);
    QCOMPARE(querytest::dump(m_f), before);
    QCOMPARE(querytest::fileState(m_f.path()), file);
}

void TestQueryAction::report()
{
    struct Seen {
        QStringList args;
        QString alias;
        qint64 rows = -1;
        Value title;
    };
    // Static, so that the function registered below can fill it without a capture. It is cleared
    // on the next line because a static keeps its contents between runs.
    static Seen seen;
    seen = {};
    engine::expr::Function f;
    f.name = u"RPT"_s;
    f.minArgs = 0;
    f.maxArgs = 4;
    // The function records what it sees when it is called, so a result worked out in advance or
    // reused would miss the moment that matters.
    f.pure = false;
    f.foldable = false;
    f.call = [](const core::Args &a) -> Value {
        // The debug text keeps the type along with the value, so a text argument cannot pass for
        // something that merely prints alike.
        for (const Value &v : a)
            seen.args << v.debugText();
        // The session is examined during the call, because the selection is open only then. Its
        // alias and row count show what a report would print from.
        engine::Session &s = engine::currentSession();
        if (engine::Cursor *c = s.current()) {
            seen.alias = s.area(s.selected())->alias;
            seen.rows = c->count();
        }
        seen.title = core::vars().get(u"ЗаголовокРепорта"_s);
        return Value();
    };
    engine::expr::functions().add(f);
    shop::ZaprosyForm *z = open();
    // Two conditions on different levels: the goods on the line itself and the employee through
    // the sale it belongs to. lineTea and lineNov meet both.
    const QString text = chain(
        u"WHERE Кодтовара=%1 AND КодПродажи IN (SELECT КодПродажи FROM Продажа WHERE КОДСОТРУДН=%2)"_s
            .arg(m_d.tea)
            .arg(m_d.ivanov));
    m_f.setOperator(1); // everyone may report
    run(z, text, u"Command_Отчет"_s);
    QCOMPARE(seen.args, QStringList {Value(u"Prodano"_s).debugText()});
    QCOMPARE(seen.rows, 2); // lineTea and lineNov
    QVERIFY2(seen.alias.startsWith(u"Выборка_"_s), qPrintable(seen.alias));
    // The title is the whole query text with its line breaks taken out, so the report carries the
    // condition it was made with.
    QCOMPARE(seen.title, Value(QString(text).remove(u"\r\n"_s)));
    // Afterwards the variable is gone and the selection closed.
    QVERIFY(!core::vars().exists(u"ЗаголовокРепорта"_s));
    QCOMPARE(z->session().current()->tableName(), u"Продано"_s);
}

void TestQueryAction::reportWithoutRenderer()
{
    // Without this function the action has nothing to call. It must end in a single script error
    // that names the report, not in silence.
    engine::expr::functions().remove(u"RPT"_s);
    shop::ZaprosyForm *z = open();
    testkit::ScriptedErrors errors;
    run(z, u"WHERE .T."_s, u"Command_Отчет"_s);
    QCOMPARE(errors.count(), 1);
    QVERIFY2(errors.messages().front().startsWith(u"Отчет Prodano не может быть построен"_s),
        qPrintable(errors.messages().front()));
}

void TestQueryAction::reportPrintsThePreviewToPdf()
{
    // The report renderer, its layouts in the program folder, and the
    // program's printer a PDF file.
    office::registerReport();
    // The layouts are written to the current folder before the action runs, as the renderer looks
    // for them there.
    QVERIFY(office::writeStandardReportLayouts(QDir::currentPath()));
    auto *fake = dynamic_cast<platform::FakeOs *>(&platform::os());
    // The printer is chosen through the fake system, so the test stops here if another one is in
    // use.
    QVERIFY(fake);
    const QString pdf = QDir::current().filePath(u"Отчет.pdf"_s);
    fake->chosenPrinter = pdf;
    // The print dialog is replaced by a function that agrees at once, as no one could answer it.
    // The earlier one is kept to be put back.
    const office::ReportPrintDialog previous =
        office::setReportPrintDialog([](QPrinter &) { return true; });
    shop::ZaprosyForm *z = open();
    const QString text = chain(
        u"WHERE КодПродажи IN (SELECT КодПродажи FROM Продажа WHERE КОДСОТРУДН=%1 AND Дата>=CTOD('01.12.2026') AND Дата<=CTOD('31.12.2026'))"_s
            .arg(m_d.ivanov));
    QString caption, subtitle;
    QList<QStringList> rows;
    QStringList totals;
    // The Responder would not find the preview, as it looks at modal widgets alone. This timer
    // searches the visible top-level windows for one that contains a preview.
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *preview = w->isVisible() ? w->findChild<office::ReportPreview *>() : nullptr;
            if (!preview)
                continue;
            // Stopped before anything else, because printing below may process events and would
            // otherwise enter this function again for the same window.
            poll.stop();
            caption = w->windowTitle();
            // The document belongs to the preview, so all of it is copied as text before the
            // window is closed.
            const office::ReportDocument &doc = preview->document();
            subtitle = doc.subtitle();
            for (int r = 0; r < doc.rowCount(); ++r) {
                QStringList row;
                for (int c = 0; c < doc.columnCount(); ++c)
                    row << doc.cellText(r, c);
                rows << row;
            }
            totals = doc.totals();
            // The picture is saved only when the variable names a folder; an ordinary run leaves
            // nothing behind.
            if (const QString keep = qEnvironmentVariable("QUERYTEST_ARTIFACTS"); !keep.isEmpty())
                w->grab().save(QDir(keep).filePath(u"report-preview.png"_s));
            preview->findChild<QAction *>(u"print"_s)->trigger();
            w->close();
            return;
        }
    });
    poll.start();
    run(z, text, u"Command_Отчет"_s);
    // Put back before the first comparison, because a failing one returns from the test at once.
    office::setReportPrintDialog(previous);
    QCOMPARE(caption, u"Отчет Prodano (принтер "_s + pdf + u')');
    QCOMPARE(subtitle, QString(text).remove(u"\r\n"_s));
    QCOMPARE(rows.size(), 2);
    // The first two columns are skipped here and the name is checked apart. The rest agrees with
    // itself: 2 at 10.00 without discount makes 20.00.
    QCOMPARE(rows[0].mid(2), (QStringList {u"2"_s, u"10.00"_s, u"0.00"_s, u"20.00"_s}));
    QVERIFY2(rows[0][1].startsWith(u"Чай"_s), qPrintable(rows[0][1]));
    QCOMPARE(rows[1].mid(2), (QStringList {u"1"_s, u"5.50"_s, u"0.00"_s, u"5.50"_s}));
    QVERIFY2(rows[1][1].startsWith(u"Кофе"_s), qPrintable(rows[1][1]));
    // The totals use the same column numbers as the rows: 2 + 1 = 3 in column 2, and 20.00 + 5.50
    // = 25.50 in column 5.
    QCOMPARE(totals.value(2), u"3"_s);
    QCOMPARE(totals.value(5), u"25.50"_s);
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A PDF file starts with these five characters, so this shows that a real document was printed
    // and not just an empty file created.
    QVERIFY(file.read(5) == "%PDF-");
    if (const QString keep = qEnvironmentVariable("QUERYTEST_ARTIFACTS"); !keep.isEmpty()) {
        // QFile::copy does not overwrite an existing file, so the result of an earlier run is
        // removed first.
        QFile::remove(QDir(keep).filePath(u"report.pdf"_s));
        QVERIFY(QFile::copy(pdf, QDir(keep).filePath(u"report.pdf"_s)));
    }
}

void TestQueryAction::charts()
{
    QString shown;
    // Takes the place of opening the finished file in a program. It notes the path and reports
    // success, so the action carries on as usual.
    const office::DocumentOpener previous = office::setDocumentOpener([&shown](const QString &p) {
        shown = p;
        return true;
    });
    shop::ZaprosyForm *z = open();
    querytest::Notices notices;
    run(z, u"WHERE .T."_s, u"Command_Charts"_s);
    // Put back before the comparisons, and before the text the function refers to goes out of
    // scope.
    office::setDocumentOpener(previous);
    QVERIFY(notices.seen().contains(u"Построение диаграммы..."_s));
    QVERIFY2(!shown.isEmpty() && QFile::exists(shown), qPrintable(shown));
}

void TestQueryAction::wrongCommand()
{
    shop::ZaprosyForm *z = open();
    testkit::ScriptedErrors errors;
    // The condition itself is valid, so the command name is what gets reported. The result is true
    // all the same, unlike the false that stops() expects for a faulty query.
    QVERIFY(
        shop::Запросы_Собственно_Действие(z->session(), u"Печать"_s, u"Продано"_s, u"WHERE .T."_s));
    QCOMPARE(errors.messages(), QStringList {u"Неверный параметр: Печать"_s});
    // The commands are told by their beginning, in any case.
    Responder r;
    // BROWSEALL still browses: the longer word begins with the command, and its capitals make no
    // difference. The opened window proves that the action really ran.
    QVERIFY(shop::Запросы_Собственно_Действие(
        z->session(), u"BROWSEALL"_s, u"Продано"_s, u"WHERE .T."_s));
    QCOMPARE(r.browsed.size(), std::size_t(1));
}

void TestQueryAction::updateLiteral_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("literal");
    // A number with a fraction gets at least two decimals, while the whole 5.0 on the next line is
    // written without a point.
    QTest::newRow("price") << Value(12.5) << u"12.50"_s;
    QTest::newRow("whole") << Value(5.0) << u"5"_s;
    // At most five decimals are kept, and the last one is rounded: 1.1234567 becomes 1.12346.
    QTest::newRow("five decimals") << Value(1.1234567) << u"1.12346"_s;
    QTest::newRow("zero") << Value(0.0) << u"0"_s;
    QTest::newRow("negative") << Value(-3.25) << u"-3.25"_s;
    QTest::newRow("text") << Value(u"  Чай  "_s) << u"'Чай'"_s;
    // A text that contains an apostrophe is put in square brackets, since the apostrophe would end
    // the usual quotes too early.
    QTest::newRow("apostrophe") << Value(u"О'Брайен"_s) << u"[О'Брайен]"_s;
    QTest::newRow("date") << Value(QDate(2026, 12, 31)) << u"CTOD('31.12.2026')"_s;
    // An empty date is written with its points and with blanks for the digits, so it keeps its
    // type and does not become a text or a null.
    QTest::newRow("empty date") << Value::emptyDate() << u"CTOD('  .  .    ')"_s;
    QTest::newRow("date and time") << Value(QDateTime(QDate(2026, 12, 31), QTime(23, 5, 9)))
                                   << u"CTOT('31.12.2026 23:05:09')"_s;
    QTest::newRow("true") << Value(true) << u".T."_s;
    QTest::newRow("false") << Value(false) << u".F."_s;
}

void TestQueryAction::updateLiteral()
{
    QFETCH(Value, value);
    QFETCH(QString, literal);
    QCOMPARE(shop::updateLiteral(value), literal);
    // Every literal reads back as its value.
    const Value back = engine::expr::evaluate(literal);
    // Two kinds lose something on the way: texts are trimmed, and numbers are rounded to five
    // decimals, here 112345.67 to 112346 and so to 1.12346. The others must come back exactly.
    if (value.isText())
        QCOMPARE(back, Value(value.toString().trimmed()));
    else if (value.isNumeric())
        QCOMPARE(back.toDouble(), std::round(value.toDouble() * 1e5) / 1e5);
    else
        QCOMPARE(back, value);
}

void TestQueryAction::updateDialog()
{
    // The form is used directly and is never run as a modal dialog, so no Responder is needed
    // here.
    shop::UpdateFieldsForm form;
    QCOMPARE(form.windowTitle(), u"Выбор полей и значений для обновления"_s);
    QCOMPARE(form.Таблица(), 0);
    QVERIFY(form.open(u"Продано"_s));
    QCOMPARE(form.Алиас(), u"Продано"_s);
    QVERIFY(form.Таблица() > 0);
    // Neither the key nor the audit stamp is offered.
    QStringList names;
    for (const Value &v : form.МассивПолей()->elements())
        names << v.toString();
    QCOMPARE(names,
        (QStringList {
            u"Кодпродажи"_s, u"Кодтовара"_s, u"Колпартий"_s, u"Цена"_s, u"Скидкапроц"_s}));
    // The record behind the form still contains the key, although the list does not offer it. Its
    // values start out empty and are not taken from a row, as the zero price shows.
    QVERIFY(form.ScatterПолей()->has(u"КодПродано"_s));
    QCOMPARE(form.ScatterПолей()->get(u"Цена"_s).toDouble(), 0.0);
    QCOMPARE(form.combo(0)->tag(), u"Text1"_s);
    QVERIFY(form.ok()->isDefault());
    // The lists show the fields by name.
    QStringList shown;
    for (int i = 0; i < form.combo(0)->count(); ++i)
        shown << form.combo(0)->itemText(i);
    QVERIFY(shown.contains(u"Цена"_s));
    QVERIFY(!shown.contains(u"Кодпродано"_s));
    // Each entry is compared with the one before it in the order of the user's language. An empty
    // entry is left out of the comparison, since it is the choice of no field.
    for (int i = 1; i < shown.size(); ++i)
        QVERIFY2(shown[i - 1].isEmpty() || shown[i - 1].localeAwareCompare(shown[i]) <= 0,
            qPrintable(shown.join(u',')));
    // A box can be used only after its list has a field; fillUpdate depends on this order.
    for (int i = 0; i < 3; ++i)
        QVERIFY(!form.box(i)->isEnabled());
    // The same field twice gives two items; an empty box its empty value.
    fillUpdate({{u"Цена"_s, u"3"_s}, {u"Цена"_s, QString()}, {u"Колпартий"_s, u"  "_s}}, false)(
        &form);
    QCOMPARE(form.box(1)->text(), QString()); // zero shows blank
    // A list cleared again disables its box.
    form.combo(2)->setValueByUser(0);
    QVERIFY(!form.box(2)->isEnabled());
    QCOMPARE(form.box(2)->text(), QString());
    form.ok()->click();
    // The third item is gone because its list was cleared. The emptied price is written as 0, and
    // both items for the same field stay, in the order of the lines.
    QCOMPARE(form.tag(), u"Цена=3, Цена=0"_s);
    // An alias the dialog does not open.
    testkit::ScriptedErrors errors;
    shop::UpdateFieldsForm other;
    QVERIFY(!other.open(u"Товары"_s));
    QCOMPARE(errors.count(), 1);
    // An alias that does not exist gives an empty text, the same as a dialog that brought no
    // items.
    QCOMPARE(shop::UpdateFields(u"Нет такой"_s), QString());
}

void TestQueryAction::browalias_data()
{
    // SALE and LINE in the titles are placeholders for keys that exist only after init(); the test
    // replaces them.
    QTest::addColumn<QList<Value>>("args");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("oneRecord");
    QTest::addColumn<int>("rows");
    // The current row of Продано is lineCoffee (second).
    QTest::newRow("alias only: its key field")
        << QList<Value> {u"Продано"_s} << u"КодПродано=LINE"_s << true << 1;
    // Six rows are the four lines with a live header and the two without one. BROWALIAS shows the
    // table as it is and does not apply the query tool's chain.
    QTest::newRow("all rows") << QList<Value> {u"Продано"_s, Value(), Value()} << u"все записи"_s
                              << false << 6;
    QTest::newRow("record number")
        << QList<Value> {u"Продано"_s, 3, Value()} << u"RECNO()=3"_s << true << 1;
    // Empty texts are not the same as nulls here: they ask for the current record by its number,
    // while nulls ask for all rows.
    QTest::newRow("current record number")
        << QList<Value> {u"Продано"_s, QString(), QString()} << u"RECNO()=2"_s << true << 1;
    // A key of 0 stands for the value in the current row, here the sale lineCoffee belongs to.
    // That sale has two lines, so a list is shown and not a single record.
    QTest::newRow("a tag and its key") << QList<Value> {u"Продано"_s, double(0), u"кодпродажи"_s}
                                       << u"кодпродажи=SALE"_s << false << 2;
    // The price 10 is found on lineTea and also on lineNov, yet a single record is shown.
    QTest::newRow("an expression")
        << QList<Value> {u"Продано"_s, 10, u"Цена"_s} << u"Цена=10"_s << true << 1;
    // A search that finds nothing falls back to all six rows, while the title still names what was
    // looked for.
    QTest::newRow("no such value: all rows")
        << QList<Value> {u"Продано"_s, 1234, u"Цена"_s} << u"Цена=1234"_s << false << 6;
    QTest::newRow("title given") << QList<Value> {u"Продано"_s, Value(), Value(), u"Строки"_s}
                                 << u"Строки"_s << false << 6;
}

void TestQueryAction::browalias()
{
    QFETCH(QList<Value>, args);
    QFETCH(QString, title);
    QFETCH(bool, oneRecord);
    QFETCH(int, rows);
    shop::ZaprosyForm *z = open();
    engine::Session &s = z->session();
    // BROWALIAS takes no session as an argument, so the tool's session is made the current one for
    // the rest of the test.
    const engine::SessionScope scope(s);
    engine::Cursor *c = s.cursor(u"Продано"_s);
    // The order is cleared and the row fixed before the call, so the final comparisons have a
    // known state to return to.
    c->setOrder(QString());
    QVERIFY(c->seekKey(m_d.lineCoffee));
    // Another table is selected on purpose: the alias in the arguments has to decide what is
    // shown, and this selection has to survive.
    s.select(u"Товары"_s);
    core::Args a;
    for (const Value &v : args)
        a.append(v);
    // The plan is worked out without opening a window. Its title is compared here and then again
    // with the title the real window showed.
    const shop::BrowaliasPlan plan = shop::browaliasPlan(a);
    QCOMPARE(plan.title,
        QString(title)
            .replace(u"SALE"_s, QString::number(m_d.saleDec))
            .replace(u"LINE"_s, QString::number(m_d.lineCoffee)));
    Responder r;
    QVERIFY(shop::BROWALIAS(a));
    QCOMPARE(bool(r.browseOneRecord.front()), oneRecord);
    QCOMPARE(r.browsed.size(), std::size_t(1));
    QCOMPARE(int(r.browsed.front().size()), rows);
    QCOMPARE(r.browseTitles.front(), plan.title);
    // These windows can be edited, unlike the read-only selection the query tool browses.
    QCOMPARE(r.browseReadOnly.front(), false);
    // The table's row and the selected area are as they were.
    QCOMPARE(c->key(), m_d.lineCoffee);
    QCOMPARE(s.current()->tableName(), u"Товары"_s);
    // Showing the rows by a tag may need an order on the table; none may remain set afterwards.
    QVERIFY(c->order().isEmpty());
}

QTEST_MAIN(TestQueryAction)
#include "tst_queryaction.moc"
