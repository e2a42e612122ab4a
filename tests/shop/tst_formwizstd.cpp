/*
 * Drives record forms as a user would and checks both what the form shows and what reaches the
 * database. A test usually queues an action, then calls openRecordForm, which returns once the
 * form is closed; the action types, presses buttons and copies what it sees into locals that are
 * checked afterwards. A numeric command selects the mode: 0 adds, a key edits, a negative key
 * deletes and a key plus 0.1 views. A command built from a record object works on that record in
 * memory and writes no table row.
 */
#include "shop/forms/formwizstd.h"

#include "controls/datebox.h"
#include "core/array.h"
#include "engine/query.h"
#include "runtime/objstore.h"
#include "shop/forms/firma_i.h"
#include "shop/forms/kateg_t.h"
#include "shop/recordform.h"
#include "tests/shop/formfixture.h"

#include <QPlainTextEdit>

using namespace Qt::StringLiterals;
using core::Value;
using formtest::answerBox;
using formtest::member;
using formtest::onNextModal;
using formtest::press;
using formtest::type;
using testkit::ModalAnswerer;

namespace {

// The clock is fixed to this moment in init, so the audit stamp ТК_ДАТА can be compared exactly.
const QDateTime kNow(QDate(2026, 12, 21), QTime(10, 30, 0));

// A line form over Продано for the object mode (the document forms bring
// their own later).
class LineForm : public shop::FormWizStd
{
public:
    LineForm()
        : FormWizStd(u"PRODANO"_s)
    {
        using Kind = controls::RecordField::Kind;
        openData({{u"Продано"_s, true, {}}, {u"Продажа"_s, false, {}}, {u"Товары"_s, false, {}},
            {u"Сотрудники"_s, false, {}}});
        // The key lists take the form's session, and the capitalised object names are the ones the
        // tests pass to member() and field().
        auto *sale = new shop::кодпродажи(this, &session());
        sale->setObjectName(u"КОДПРОДАЖИ"_s);
        addInput(sale, sale, u"кодпродажи"_s, u"КодПродажи"_s, u"Продажа:"_s);
        auto *goods = new shop::кодтовара(this, &session());
        goods->setObjectName(u"КОДТОВАРА"_s);
        addInput(goods, goods, u"кодтовара"_s, u"КодТовара"_s, u"Товар:"_s);
        addField(u"КОЛПАРТИЙ"_s, u"КолПартий"_s, u"Количество:"_s, Kind::Number);
        addField(u"ЦЕНА"_s, u"Цена"_s, u"Цена за шт.:"_s, Kind::Number);
        // The extra true lets this input stay empty: objectModeHandsBackValues never fills the
        // discount and its add still succeeds.
        addField(u"СКИДКАПРОЦ"_s, u"СкидкаПроц"_s, u"Скидка %:"_s, Kind::Number, true);
    }
};

// A sale header over Продажа with its lines written at once.
class SaleForm : public shop::FormWizStd
{
public:
    SaleForm()
        : FormWizStd(u"PRODAGA"_s)
    {
        setTag(u"Продажа"_s);
        // Here both Продано and Продажа are opened with true, where LineForm does so for Продано
        // alone.
        openData({{u"Продано"_s, true, {}}, {u"Продажа"_s, true, {}}, {u"Клиенты"_s, false, {}},
            {u"Товары"_s, false, {}}, {u"Сотрудники"_s, false, {}}});
        auto *employee = new shop::кодсотрудн(this, &session());
        employee->setObjectName(u"КОДСОТРУДН"_s);
        addInput(employee, employee, u"кодсотрудн"_s, u"КодСотрудн"_s, u"Сотрудник"_s);
        addDate(u"ДАТА"_s, u"Дата"_s, u"Дата документа продажи (накладной)"_s);
    }
};

// Stands in for the lines grid without any widget. It names Продано as its source and gives the
// same binding for whichever column is asked.
class FakeGrid : public shop::LinesGrid
{
public:
    QString recordSource() const override { return u"Продано"_s; }
    QString columnBinding(const QString &) const override { return u"Продано_Наименование()"_s; }
    void refreshRows() override { ++refreshed; }
    void takeFocus() override { }
    // Counts the refreshes the header form asks for, so a test can tell a completed line action
    // from a refused one.
    int refreshed = 0;
};

// Replaces the content through key events, so the form sees the same input as from a user. The
// Delete key does the emptying, which matters when the new text is empty and nothing is typed
// after it. A widget that is neither kind of editor is typed into without being cleared.
void setText(QWidget *w, const QString &text)
{
    if (auto *memo = qobject_cast<QPlainTextEdit *>(w)) {
        memo->selectAll();
        memo->setFocus();
        QTest::keyClick(memo, Qt::Key_Delete);
    } else if (auto *line = qobject_cast<QLineEdit *>(w)) {
        line->selectAll();
        line->setFocus();
        QTest::keyClick(line, Qt::Key_Delete);
    }
    type(w, text);
}

} // namespace

// Each test starts from a newly set up fixture and a fixed clock, so row counts and keys can be
// given as plain numbers.
class TestFormWizStd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void addSavesWithAuditStamp();
    void completeness_data();
    void completeness();
    void editSavesAndEscDiscards();
    void addCancelDiscards();
    void opensTheRowAsked();
    void viewShowsOnlyExit();
    void deleteAsksAndDeletes();
    void refusedFormIsNeverShown();
    void withoutCommand();
    void parentLink_data();
    void parentLink();
    void parentThatHasNoSuchChild();
    void conflictKeepsEdits();
    void databaseRefusalKeepsEdits();
    void objectModeHandsBackValues();
    void objectViewAndEdit();
    void linesThroughLineForm();
    void linesNeedWriteRight();
    void editWithoutCurrentLineWritesNothing();

private:
    formtest::Fixture m_f;
};

void TestFormWizStd::init()
{
    // The 7 is the operator number that the saved rows must show in ТК_ОПЕР. Tests that need fewer
    // rights call setOperator afterwards.
    m_f.setUp(3, 7);
    core::setFixedNow(kNow);
    // openRecordForm finds forms by name, so the line form has to be registered before a test can
    // open Prodano. The factory makes a new form for each call.
    shop::registerRecordForm(u"Prodano"_s, [] { return new LineForm; });
}

void TestFormWizStd::cleanup() { m_f.tearDown(); }

// Adds a row and checks the form's opening state as well as the stored values, including the
// operator and time that the form fills in itself.
void TestFormWizStd::addSavesWithAuditStamp()
{
    ModalAnswerer a;
    QString caption;
    QStringList buttons;
    QString focused;
    a.then([&](QWidget *w) {
        caption = w->windowTitle();
        buttons = formtest::visibleButtons(w);
        // Focus arrives through the event loop after the window is shown, so it is polled rather
        // than read at once.
        QTRY_VERIFY(w->focusWidget());
        focused = w->focusWidget()->objectName();
        // The spaces around the name are typed on purpose: the stored value is expected without
        // them.
        type(member(w, u"НАЗВАНИЕ"_s), u"  Овощи "_s);
        press(w, u"cmdAdd"_s);
    });
    QCOMPARE(shop::openRecordForm(u"Kateg_t"_s, {0}), Value());
    QCOMPARE(a.pending(), 0);
    QCOMPARE(caption, u"Категория товара (новая запись)"_s);
    // In add mode cmdAdd saves and cmdEdit serves as the cancel button, as addCancelDiscards
    // shows.
    QCOMPARE(buttons, (QStringList {u"cmdAdd"_s, u"cmdEdit"_s, u"cmdExit"_s}));
    QCOMPARE(focused, u"НАЗВАНИЕ"_s);
    QCOMPARE(m_f.count(u"Категория"_s), 1);
    QCOMPARE(m_f.field(u"Категория"_s, 1, u"Название"_s), Value(u"Овощи"_s));
    QCOMPARE(m_f.field(u"Категория"_s, 1, u"ТК_ОПЕР"_s), Value(7));
    QCOMPARE(m_f.field(u"Категория"_s, 1, u"ТК_ДАТА"_s), Value(kNow));
}

// A form with nothing filled in and a form with only some inputs filled in get different first
// lines, and the second line names the action refused, adding or changing.
void TestFormWizStd::completeness_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("box");
    QTest::newRow("add, nothing") << u"Kateg_t"_s << false << u"НАЗВАНИЕ"_s << QString()
                                  << u"Данные вообще не заполнены.\nДобавление невозможно"_s;
    QTest::newRow("add, fax missing") << u"Firma_i"_s << false << u"НАЗВАНИЕ"_s << u"Рога"_s
                                      << u"Не все данные заполнены.\nДобавление невозможно"_s;
    QTest::newRow("edit, emptied") << u"Kateg_t"_s << true << u"НАЗВАНИЕ"_s << QString()
                                   << u"Данные вообще не заполнены.\nИзменение невозможно"_s;
}

void TestFormWizStd::completeness()
{
    QFETCH(QString, form);
    QFETCH(bool, edit);
    QFETCH(QString, member);
    QFETCH(QString, typed);
    QFETCH(QString, box);
    // Key 0 opens the form for a new row, so only the edit case needs a stored one.
    const qint64 key = edit ? m_f.add(u"Категория"_s, {{u"Название"_s, u"Фрукты"_s}}) : 0;
    ModalAnswerer a;
    bool open = false;
    QString kept;
    QString seen;
    a.then([&](QWidget *w) {
        // The fetched column named member hides the helper of that name, hence the qualified call.
        setText(formtest::member(w, member), typed);
        // Drops the tones recorded so far, so that the count of three below belongs to the refusal
        // alone.
        m_f.takeSounds();
        // Pressing the button blocks until the message box is closed, so the answer to the box
        // must be queued first, from inside the running action.
        onNextModal(answerBox(true, &seen));
        press(w, u"cmdAdd"_s); // refused: the form stays
        open = w->isVisible();
        auto *f = qobject_cast<shop::FormWizStd *>(w);
        // Read while the form is still open; after cmdExit and the return of openRecordForm the
        // widget may be gone.
        kept = f->field(member)->value().toString();
        press(w, u"cmdExit"_s);
    });
    shop::openRecordForm(form, {double(key)});
    QCOMPARE(a.pending(), 0);
    QCOMPARE(seen, box);
    QVERIFY(open);
    QCOMPARE(kept, typed);
    QCOMPARE(m_f.tones(707), 3); // three beeps before the box
    // A refused save must leave the table alone: the edited row still says Фрукты, and an add
    // leaves no row.
    if (edit)
        QCOMPARE(m_f.field(u"Категория"_s, key, u"Название"_s), Value(u"Фрукты"_s));
    else
        QCOMPARE(m_f.count(u"Категория"_s), 0);
}

// Opens the same row twice: the first visit saves, the second one leaves with Esc.
void TestFormWizStd::editSavesAndEscDiscards()
{
    const qint64 key = m_f.add(u"Категория"_s, {{u"Название"_s, u"Фрукты"_s}});
    ModalAnswerer a;
    QString caption;
    a.then([&](QWidget *w) {
        caption = w->windowTitle();
        setText(member(w, u"НАЗВАНИЕ"_s), u"Ягоды"_s);
        press(w, u"cmdAdd"_s);
    });
    shop::openRecordForm(u"Kateg_t"_s, {double(key)});
    QCOMPARE(caption, u"Категория товара (редактирование)"_s);
    QCOMPARE(m_f.field(u"Категория"_s, key, u"Название"_s), Value(u"Ягоды"_s));
    QCOMPARE(m_f.field(u"Категория"_s, key, u"ТК_ОПЕР"_s), Value(7));

    // Esc in edit mode discards the changes and closes the form.
    a.then([&](QWidget *w) {
        setText(member(w, u"НАЗВАНИЕ"_s), u"Орехи"_s);
        // The key goes to the focused input, not to the form, so this also shows that Esc reaches
        // the form from inside an editor.
        QTest::keyClick(w->focusWidget(), Qt::Key_Escape);
    });
    shop::openRecordForm(u"Kateg_t"_s, {double(key)});
    QCOMPARE(a.pending(), 0);
    // Still Ягоды from the first visit; the typed Орехи is lost.
    QCOMPARE(m_f.field(u"Категория"_s, key, u"Название"_s), Value(u"Ягоды"_s));
}

void TestFormWizStd::addCancelDiscards()
{
    ModalAnswerer a;
    a.then([&](QWidget *w) {
        type(member(w, u"НАЗВАНИЕ"_s), u"Овощи"_s);
        press(w, u"cmdEdit"_s);
    });
    // Both answers are queued up front, and the two calls below consume them in order: the first
    // leaves with the cancel button, the second with Esc.
    a.then([&](QWidget *w) {
        type(member(w, u"НАЗВАНИЕ"_s), u"Овощи"_s);
        QTest::keyClick(w->focusWidget(), Qt::Key_Escape);
    });
    shop::openRecordForm(u"Kateg_t"_s, {0});
    shop::openRecordForm(u"Kateg_t"_s, {0});
    QCOMPARE(a.pending(), 0);
    QCOMPARE(m_f.count(u"Категория"_s), 0);
}

void TestFormWizStd::opensTheRowAsked()
{
    // The set-up puts back the work area, not the record it found.
    m_f.add(u"Категория"_s, {{u"Название"_s, u"Фрукты"_s}});
    // The row asked for is the middle one of three, so a form that stayed on the first or the last
    // row would show the wrong name.
    const qint64 second = m_f.add(u"Категория"_s, {{u"Название"_s, u"Овощи"_s}});
    m_f.add(u"Категория"_s, {{u"Название"_s, u"Напитки"_s}});
    ModalAnswerer a;
    QString shown;
    a.then([&](QWidget *w) {
        shown = qobject_cast<shop::FormWizStd *>(w)->field(u"НАЗВАНИЕ"_s)->value().toString();
        setText(member(w, u"НАЗВАНИЕ"_s), u"Корнеплоды"_s);
        press(w, u"cmdAdd"_s);
    });
    shop::openRecordForm(u"Kateg_t"_s, {double(second)});
    QCOMPARE(shown, u"Овощи"_s);
    QCOMPARE(m_f.field(u"Категория"_s, second, u"Название"_s), Value(u"Корнеплоды"_s));
    // Keys are handed out in sequence, so second - 1 is the row added first; it must not have
    // taken the edit.
    QCOMPARE(m_f.field(u"Категория"_s, second - 1, u"Название"_s), Value(u"Фрукты"_s));
    a.then(answerBox(true));
    // The negative key deletes that same row after the question. Reading a field of the missing
    // row then gives an empty value, and two of the three rows remain.
    shop::openRecordForm(u"Kateg_t"_s, {double(-second)});
    QCOMPARE(a.pending(), 0);
    QCOMPARE(m_f.field(u"Категория"_s, second, u"Название"_s), Value());
    QCOMPARE(m_f.count(u"Категория"_s), 2);
}

void TestFormWizStd::viewShowsOnlyExit()
{
    const qint64 key = m_f.add(u"Категория"_s, {{u"Название"_s, u"Фрукты"_s}});
    ModalAnswerer a;
    QStringList buttons;
    bool enabled = true;
    QString caption;
    a.then([&](QWidget *w) {
        buttons = formtest::visibleButtons(w);
        enabled = member(w, u"НАЗВАНИЕ"_s)->isEnabled();
        caption = w->windowTitle();
        // The inputs are disabled in view mode, so Esc is sent to the window itself.
        QTest::keyClick(w, Qt::Key_Escape);
    });
    // The fraction selects viewing: key 1 is passed as 1.1.
    shop::openRecordForm(u"Kateg_t"_s, {key + 0.1});
    QCOMPARE(a.pending(), 0);
    QCOMPARE(buttons, QStringList {u"cmdExit"_s});
    QVERIFY(!enabled);
    QCOMPARE(caption, u"Категория товара"_s);
}

// Goes through the question twice, first declined and then confirmed, with the row count checked
// after each answer.
void TestFormWizStd::deleteAsksAndDeletes()
{
    const qint64 key = m_f.add(u"Категория"_s, {{u"Название"_s, u"Фрукты"_s}});
    ModalAnswerer a;
    a.then(answerBox(false));
    shop::openRecordForm(u"Kateg_t"_s, {double(-key)});
    QCOMPARE(a.seenTexts().value(0), u"Удалить эту запись?"_s);
    QCOMPARE(m_f.count(u"Категория"_s), 1);
    a.then(answerBox(true));
    shop::openRecordForm(u"Kateg_t"_s, {double(-key)});
    QCOMPARE(a.pending(), 0);
    QCOMPARE(m_f.count(u"Категория"_s), 0);
    // Deleting must not leave a form object behind under its name.
    QVERIFY(!runtime::oEXIST({u"Kategor"_s}).toQObject());
}

// A form that refuses to open must give an empty result without ever becoming visible.
void TestFormWizStd::refusedFormIsNeverShown()
{
    ModalAnswerer a;
    bool shown = false;
    // This action is expected never to run. If a form does appear, closing it lets the blocked
    // call return, and the flag fails the test at the end.
    a.then([&](QWidget *w) {
        shown = true;
        w->close();
    });
    testkit::ScriptedErrors errors;
    // A key that is gone: no form, no message.
    QCOMPARE(shop::openRecordForm(u"Kateg_t"_s, {99}), Value());
    QCOMPARE(errors.count(), 0);
    // The employees' form for a writer who is no administrator.
    m_f.setOperator(2);
    QCOMPARE(shop::openRecordForm(u"Sotrud"_s, {0}), Value());
    QCOMPARE(core::lastNotice(), u"Недостаточный уровень доступа оператора!"_s);
    QCOMPARE(m_f.tones(707), 3);
    // Lets pending events run once, so a form whose showing was merely delayed would still be
    // noticed.
    QTest::qWait(0);
    QVERIFY(!shown);
}

void TestFormWizStd::withoutCommand()
{
    testkit::ScriptedErrors errors;
    // Calls create directly, after load, to see its return value; a missing command and a text
    // that is no command are both refused with an error.
    shop::KategT form;
    form.load();
    QVERIFY(!form.create({}));
    QCOMPARE(errors.messages(), QStringList {u"Неверный вызов с без параметра 1"_s});
    QVERIFY(!form.create({u"пять"_s}));
    // The messages accumulate, so the second refusal is at index 1.
    QCOMPARE(errors.messages().value(1), u"Неверный вызов с пять"_s);
}

// The parent can be given by its number in the catalogue or by its table name; both rows must
// resolve to Категория.
void TestFormWizStd::parentLink_data()
{
    QTest::addColumn<Value>("parent");
    QTest::newRow("catalogue row") << Value(1);
    QTest::newRow("table name") << Value(u"Категория"_s);
}

void TestFormWizStd::parentLink()
{
    QFETCH(Value, parent);
    m_f.add(u"Категория"_s, {{u"Название"_s, u"Фрукты"_s}});
    // The second category is used so that its key, 2, differs from the parent number 1 in the
    // first data row; mixing the two up would show.
    const qint64 cat = m_f.add(u"Категория"_s, {{u"Название"_s, u"Овощи"_s}});
    ModalAnswerer a;
    Value preset;
    a.then([&](QWidget *w) {
        auto *f = qobject_cast<shop::FormWizStd *>(w);
        // The new goods row already carries the category passed as the third parameter, before
        // anything is typed.
        preset = f->field(u"КОДКАТЕГОР"_s)->value();
        // Element 0 holds the parent's table and element 2 the field that links to it.
        QCOMPARE(f->ЗаписьРодитель[0], Value(u"Категория"_s));
        QCOMPARE(f->ЗаписьРодитель[2], Value(u"КодКатегор"_s));
        press(w, u"cmdExit"_s);
    });
    shop::openRecordForm(u"Tovary"_s, {0, parent, double(cat)});
    QCOMPARE(a.pending(), 0);
    QCOMPARE(preset, Value(double(cat)));
}

// Категория is no child of Товары, so the link cannot be made. The error is reported, yet the form
// opens and waits for cmdExit.
void TestFormWizStd::parentThatHasNoSuchChild()
{
    const qint64 key = m_f.add(u"Категория"_s, {{u"Название"_s, u"Фрукты"_s}});
    testkit::ScriptedErrors errors;
    ModalAnswerer a;
    a.then([](QWidget *w) { press(w, u"cmdExit"_s); });
    shop::openRecordForm(u"Kateg_t"_s, {double(key), u"Товары"_s, 5});
    QVERIFY(!errors.messages().isEmpty());
    QVERIFY(errors.messages().first().startsWith(u"Неверные параметры: "_s));
}

void TestFormWizStd::conflictKeepsEdits()
{
    // Another program changes the row while the form edits it: the save is
    // refused with the reason, and the form keeps what the user typed.
    const qint64 key = m_f.add(u"Категория"_s, {{u"Название"_s, u"Фрукты"_s}});
    ModalAnswerer a;
    bool open = false;
    QString kept;
    QString seen;
    a.then([&](QWidget *w) {
        setText(member(w, u"НАЗВАНИЕ"_s), u"Ягоды"_s);
        // A second session plays the other program. It saves between the moment the form read the
        // row and the moment the form writes it.
        engine::Session other(u"other program"_s);
        QVERIFY(other.open(m_f.path(), engine::OpenMode::Shared));
        engine::Cursor *c = other.use(u"Категория"_s);
        // With table buffering the new value is held until save() writes it.
        c->setBuffering(engine::Buffering::Table);
        QVERIFY(c->seekKey(key));
        c->setValue(u"Название"_s, u"Цитрусы"_s);
        QVERIFY(c->save().ok);
        onNextModal(answerBox(true, &seen));
        press(w, u"cmdAdd"_s);
        open = w->isVisible();
        kept = qobject_cast<shop::FormWizStd *>(w)->field(u"НАЗВАНИЕ"_s)->value().toString();
        press(w, u"cmdExit"_s);
    });
    shop::openRecordForm(u"Kateg_t"_s, {double(key)});
    QCOMPARE(a.pending(), 0);
    QVERIFY(open);
    QCOMPARE(kept, u"Ягоды"_s);
    QVERIFY(seen.startsWith(u"Запись изменена или удалена другим пользователем"_s));
    // The other program's value stays in the table, while the form went on showing Ягоды until it
    // was closed.
    QCOMPARE(m_f.field(u"Категория"_s, key, u"Название"_s), Value(u"Цитрусы"_s));
}

void TestFormWizStd::databaseRefusalKeepsEdits()
{
    // A unique index on the name: the database refuses a second "Фрукты".
    m_f.add(u"Категория"_s, {{u"Название"_s, u"Фрукты"_s}});
    // Adding an index needs exclusive access, so the fixture's sessions have to be closed first.
    // The inner block ends the admin session before open_db opens the database again.
    engine::closeAllSessions();
    {
        engine::Session admin(u"admin"_s);
        QVERIFY(admin.open(m_f.path(), engine::OpenMode::Exclusive));
        // The last argument makes the tag unique.
        QVERIFY(
            admin.addTag(u"Категория"_s, engine::IndexTag(u"Уник"_s, u"Название"_s, false, true)));
    }
    QVERIFY(shop::open_db({1}).toBool());
    testkit::ScriptedErrors errors;
    ModalAnswerer a;
    bool open = false;
    a.then([&](QWidget *w) {
        type(member(w, u"НАЗВАНИЕ"_s), u"Фрукты"_s);
        // This refusal goes to the error collector rather than to a message box, so no nested
        // answer is queued.
        press(w, u"cmdAdd"_s);
        open = w->isVisible();
        setText(member(w, u"НАЗВАНИЕ"_s), u"Овощи"_s);
        // The same form can be corrected and saved after the refusal: Фрукты and Овощи make two
        // rows, with one error in between.
        press(w, u"cmdAdd"_s);
    });
    shop::openRecordForm(u"Kateg_t"_s, {0});
    QCOMPARE(a.pending(), 0);
    QVERIFY(open);
    QCOMPARE(errors.count(), 1);
    QVERIFY(errors.messages().first().startsWith(u"Запись не сохранена: "_s));
    QCOMPARE(m_f.count(u"Категория"_s), 2);
}

// Adds a line to a record in memory: the form returns the filled record to the caller and leaves
// the table alone.
void TestFormWizStd::objectModeHandsBackValues()
{
    const qint64 goods = m_f.add(u"Товары"_s, {{u"Название"_s, u"Чай"_s}});
    const qint64 sale = m_f.add(u"Продажа"_s, {{u"Дата"_s, QDate(2026, 12, 20)}});
    // The record's members decide which inputs the form shows; an input without a matching member
    // is hidden, as objectViewAndEdit checks.
    core::PlainRef record = core::FwObject::create();
    for (const QString &f : {u"КодПродано"_s, u"КодПродажи"_s, u"КодТовара"_s, u"КолПартий"_s,
             u"Цена"_s, u"СкидкаПроц"_s, u"ТК_ОПЕР"_s})
        record->set(f, 0);
    record->set(u"ТК_ДАТА"_s, Value::emptyDateTime());
    // Pairs the record with the name of the action; the result takes the place of the numeric key
    // as the command.
    const Value command = shop::Get_УН_Команда({Value(record), u"Добавить"_s});
    ModalAnswerer a;
    QString caption;
    QStringList filled;
    a.then([&](QWidget *w) {
        auto *f = qobject_cast<shop::FormWizStd *>(w);
        caption = w->windowTitle();
        // Collects the inputs that hold a value before the user acts. The zeros in the record
        // count as empty, so only the sale taken from the parent link is found.
        for (shop::FieldControl *c : f->fieldControls()) {
            if (!c->value().isEmpty())
                filled << c->name();
        }
        f->field(u"КОДТОВАРА"_s)->setValue(double(goods));
        type(member(w, u"КОЛПАРТИЙ"_s), u"3"_s);
        // Typed with a decimal comma and handed back as the number 12.5.
        type(member(w, u"ЦЕНА"_s), u"12,5"_s);
        press(w, u"cmdAdd"_s);
    });
    const Value result = shop::openRecordForm(u"Prodano"_s, {command, u"Продажа"_s, double(sale)});
    QCOMPARE(a.pending(), 0);
    QCOMPARE(caption, u"Продано товара (новая запись)"_s);
    QCOMPARE(filled, QStringList {u"КОДПРОДАЖИ"_s});
    const core::PlainRef values = result.toPlain();
    QVERIFY(values);
    QCOMPARE(values->get(u"КодПродажи"_s), Value(double(sale)));
    QCOMPARE(values->get(u"КодТовара"_s), Value(double(goods)));
    QCOMPARE(values->get(u"КолПартий"_s), Value(3.0));
    QCOMPARE(values->get(u"Цена"_s), Value(12.5));
    QCOMPARE(values->get(u"ТК_ОПЕР"_s), Value(7));
    QCOMPARE(values->get(u"ТК_ДАТА"_s), Value(kNow));
    // The audit values are in the returned record, yet no row was written.
    QCOMPARE(m_f.count(u"Продано"_s), 0);
}

// Views and then edits one record without СкидкаПроц. Both calls end through cmdExit and therefore
// return an empty value.
void TestFormWizStd::objectViewAndEdit()
{
    core::PlainRef record = core::FwObject::create();
    record->set(u"КодПродажи"_s, 0);
    record->set(u"КодТовара"_s, 0);
    record->set(u"КолПартий"_s, 2);
    record->set(u"Цена"_s, 10);
    ModalAnswerer a;
    bool enabled = true;
    bool hiddenMissing = false;
    a.then([&](QWidget *w) {
        enabled = member(w, u"КОЛПАРТИЙ"_s)->isEnabled();
        // The discount is no member of the record: its input is hidden.
        hiddenMissing = member(w, u"СКИДКАПРОЦ"_s)->isHidden();
        press(w, u"cmdExit"_s);
    });
    QCOMPARE(
        shop::openRecordForm(u"Prodano"_s, {shop::Get_УН_Команда({Value(record), u"Смотреть"_s})}),
        Value());
    QVERIFY(!enabled);
    QVERIFY(hiddenMissing);

    // Editing with an empty required value is refused as "Запись".
    QString seen;
    a.then([&](QWidget *w) {
        onNextModal(answerBox(true, &seen));
        // КодПродажи and КодТовара are 0 and count as not filled, while quantity 2 and price 10
        // are, so the message speaks of some missing data and not of all.
        press(w, u"cmdAdd"_s);
        press(w, u"cmdExit"_s);
    });
    QCOMPARE(shop::openRecordForm(
                 u"Prodano"_s, {shop::Get_УН_Команда({Value(record), u"Редактировать"_s})}),
        Value());
    QCOMPARE(seen, u"Не все данные заполнены.\nЗапись невозможно"_s);
    QCOMPARE(a.pending(), 0);
}

// Takes one line of a sale through all four choices the header form offers for its grid: 2 adds, 1
// edits, 0 views and 3 deletes. Each opens a modal of its own, so its answer is queued just before
// the call.
void TestFormWizStd::linesThroughLineForm()
{
    const qint64 goods = m_f.add(u"Товары"_s, {{u"Название"_s, u"Чай"_s}});
    const qint64 sale =
        m_f.add(u"Продажа"_s, {{u"Дата"_s, QDate(2026, 12, 20)}, {u"КодСотрудн"_s, 7}});
    FakeGrid grid;
    ModalAnswerer a;
    // Starts at -1, so an action that never ran cannot pass for a real count.
    qint64 countBeforeDelete = -1;
    Value countField;
    Value linked;
    QString question;
    a.then([&](QWidget *w) {
        auto *header = qobject_cast<shop::FormWizStd *>(w);
        // Add: the line form opens on an empty line of this sale.
        onNextModal([&](QWidget *line) {
            auto *f = qobject_cast<shop::FormWizStd *>(line);
            linked = f->field(u"КОДПРОДАЖИ"_s)->value();
            f->field(u"КОДТОВАРА"_s)->setValue(double(goods));
            type(member(line, u"КОЛПАРТИЙ"_s), u"2"_s);
            type(member(line, u"ЦЕНА"_s), u"5"_s);
            press(line, u"cmdAdd"_s);
        });
        header->ВыборСтрокиСделан(2, grid);
        // Edit the line just added.
        onNextModal([&](QWidget *line) {
            setText(member(line, u"КОЛПАРТИЙ"_s), u"4"_s);
            press(line, u"cmdAdd"_s);
        });
        // Editing works on the current line, so the header's cursor is first moved to the line
        // just added.
        header->session().cursor(u"Продано"_s)->goTop();
        header->ВыборСтрокиСделан(1, grid);
        // View writes nothing.
        onNextModal([&](QWidget *line) { press(line, u"cmdExit"_s); });
        header->ВыборСтрокиСделан(0, grid);
        // Delete after the question.
        onNextModal([&](QWidget *box) {
            countBeforeDelete = m_f.count(u"Продано"_s);
            countField = m_f.field(u"Продано"_s, m_f.firstKey(u"Продано"_s), u"КолПартий"_s);
            // answerBox returns an action, which is called here at once with the box in hand.
            answerBox(true, &question)(box);
        });
        header->ВыборСтрокиСделан(3, grid);
        press(w, u"cmdExit"_s);
    });
    // The sale form is opened directly: it is no catalogue form here.
    SaleForm *form = new SaleForm;
    form->load();
    // The steps must come in this order: load the form, create it with the key, then run it. run()
    // returns after the action has pressed cmdExit.
    QVERIFY(form->create({double(sale)}));
    form->run();
    delete form;
    QCOMPARE(a.pending(), 0);
    QCOMPARE(linked, Value(double(sale)));
    QCOMPARE(countBeforeDelete, 1);
    QCOMPARE(countField, Value(4.0));
    QCOMPARE(m_f.count(u"Продано"_s), 0);
    // One refresh for each of the four choices, viewing included.
    QCOMPARE(grid.refreshed, 4);
    // The question names the line by its goods before asking.
    QVERIFY(question.startsWith(u"Чай"_s));
    QVERIFY(question.endsWith(u"\n\nУдалить запись ?"_s));
}

// With setOperator(1) the add is refused before a line form opens, so no modal answer is queued;
// the refusal is a notice and the grid is not refreshed.
void TestFormWizStd::linesNeedWriteRight()
{
    m_f.setOperator(1);
    SaleForm form;
    form.load();
    FakeGrid grid;
    form.ВыборСтрокиСделан(2, grid);
    QCOMPARE(core::lastNotice(), u"Операция запрещена"_s);
    QCOMPARE(grid.refreshed, 0);
}

// The sale has no lines, so an edit finds no current line to write to.
void TestFormWizStd::editWithoutCurrentLineWritesNothing()
{
    const qint64 goods = m_f.add(u"Товары"_s, {{u"Название"_s, u"Чай"_s}});
    const qint64 sale = m_f.add(u"Продажа"_s, {{u"Дата"_s, QDate(2026, 12, 20)}});
    SaleForm form;
    form.load();
    QVERIFY(form.create({double(sale)}));
    FakeGrid grid;
    testkit::ScriptedErrors errors;
    ModalAnswerer a;
    bool shown = false;
    a.then([&](QWidget *w) {
        // The line form still opens, on an empty line.
        shown = true;
        auto *f = qobject_cast<shop::FormWizStd *>(w);
        // Each required input is filled, so the save is not stopped by the completeness check and
        // the test reaches the write itself.
        f->field(u"КОДПРОДАЖИ"_s)->setValue(double(sale));
        f->field(u"КОДТОВАРА"_s)->setValue(double(goods));
        type(member(w, u"КОЛПАРТИЙ"_s), u"1"_s);
        type(member(w, u"ЦЕНА"_s), u"2"_s);
        press(w, u"cmdAdd"_s);
    });
    form.ВыборСтрокиСделан(1, grid);
    QVERIFY(shown);
    QCOMPARE(a.pending(), 0);
    QCOMPARE(errors.count(), 0);
    // The values are dropped without an error, and no new row appears in place of the missing one.
    QCOMPARE(m_f.count(u"Продано"_s), 0);
}

QTEST_MAIN(TestFormWizStd)
#include "tst_formwizstd.moc"
