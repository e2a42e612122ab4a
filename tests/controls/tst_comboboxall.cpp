/*
 * Checks a drop-down list that fills its rows from a database table or from a named array, and
 * maps a key to the text shown. Before each test a new database is made with five categories, and
 * the session is left open with Категория selected. A test sets the list's options and session
 * first and its row source last, because setting the source fills the rows. It then compares the
 * row array, where column 1 is the text, column 2 the key and column 5 the text behind a 0 or 1
 * mark. Several tests also use the session's own cursor, which the list must leave where it was.
 */
#include "controls/comboboxall.h"

#include "core/array.h"
#include "core/runsettings.h"
#include "core/vars.h"
#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/query.h"
#include "engine/session.h"
#include "platform/fakeos.h"
#include "runtime/main_cls.h"
#include "runtime/screen.h"
#include "tests/support/testkit.h"

#include <QApplication>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using core::Value;

class TestComboboxAll : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void tableSortedByName();
    void tableOrderAndPlaceholder();
    void availability_data();
    void availability();
    void listNeverMovesFormCursor();
    void listShowsWhatTheTableFilters();
    void recordAddedAfterFill();
    void oneDimensionalArray();
    void repeatedKey();
    void hookVerdicts();
    void firstAndLastChoosable();
    void spaceAndDelete_data();
    void spaceAndDelete();
    void wheelTakesFocus();
    void cachedCopy();
    void emptyDescriptorGetsPlaceholder();
    void boundToField();

private:
    QStringList shown(const controls::comboboxall &list) const;
    QTemporaryDir m_dir;
    std::unique_ptr<engine::Session> m_s;
    QList<double> m_beeps;
    platform::FakeOsScope m_os;
    // Numbers the databases within the one temporary directory, so that each init() creates its
    // own: sd1, sd2 and so on.
    int m_n = 0;
};

void TestComboboxAll::init()
{
    core::runSettings().deleted = true;
    core::runSettings().collation = u"RUSSIAN"_s;
    engine::Schema schema;
    schema.add(engine::TableDef(
        u"Категория"_s, {engine::Field::key(u"УН"_s), engine::Field::text(u"название"_s, 40)}));
    schema.add(engine::TableDef(u"Товары"_s,
        {engine::Field::key(u"УН"_s), engine::Field::text(u"Имя"_s, 40),
            engine::Field::integer(u"КодКатегор"_s)}));
    const QString path = m_dir.filePath(u"sd%1"_s.arg(++m_n));
    QString err;
    QVERIFY2(engine::database::create(path, schema, &err), qPrintable(err));
    m_s = std::make_unique<engine::Session>();
    QVERIFY(m_s->open(path, engine::OpenMode::Shared));
    engine::Cursor *c = m_s->use(u"Категория"_s);
    // The records get keys 1 to 5 in this order. A leading backslash marks a greyed row, the name
    // made of spaces (key 4) never reaches a list, and the line break in the last name is shown as
    // a space.
    for (const QString &name :
        {u"Напитки"_s, u"  \\Устаревшее"_s, u"Бакалея"_s, u"  "_s, u"Молоко\r\nсвежее"_s}) {
        c->appendBlank();
        c->setValue(u"название"_s, name);
    }
    m_s->use(u"Товары"_s);
    // Tests start with Категория as the current area, whichever one the use() calls left selected.
    m_s->select(u"Категория"_s);
    m_beeps.clear();
    controls::setSignalSink([this](double n) { m_beeps << n; });
}

void TestComboboxAll::cleanup()
{
    // The sink captures this test object, so it must not stay installed after the test.
    controls::setSignalSink({});
    m_s.reset();
}

// Writes each row as text=key, for example "Бакалея=3". The row array counts from 1, while the
// widget's own items count from 0.
QStringList TestComboboxAll::shown(const controls::comboboxall &list) const
{
    QStringList out;
    const core::ArrayRef rows = list.CopyRowMASS();
    for (int r = 1; r <= list.rowCount(); ++r)
        out << rows->at(r, 1).toString() + u'=' + QString::number(rows->at(r, 2).toDouble());
    return out;
}

void TestComboboxAll::tableSortedByName()
{
    controls::comboboxall list;
    list.setSession(m_s.get());
    // Must be set before the row source, which does the filling; without it the rows keep record
    // order, as the next test shows.
    list.упорядочить = true;
    list.setRowsource_имя_массива(u"Категория., название"_s);
    QCOMPARE(shown(list),
        (QStringList {u"Бакалея=3"_s, u"Молоко свежее=5"_s, u"Напитки=1"_s, u"\\Устаревшее=2"_s}));
    QCOMPARE(list.CopyRowMASS()->at(1, 5), Value(u"0Бакалея"_s));
    // Column 5 starts with 0 for a choosable row and with "1." for a greyed one, so in sorted
    // order the greyed rows come after all choosable ones.
    QCOMPARE(list.CopyRowMASS()->at(4, 5), Value(u"1.Устаревшее"_s));
    // The greyed row cannot be chosen.
    auto *model = qobject_cast<QStandardItemModel *>(list.model());
    QVERIFY(!(model->item(3)->flags() & Qt::ItemIsEnabled));
    // Item 3 is array row 4. The backslash is a mark in the array only and is not part of the text
    // the user sees.
    QCOMPARE(list.itemText(3), u"Устаревшее"_s);
    QCOMPARE(list.itemData(3).value<Value>(), Value(2));
    QCOMPARE(list.itemData(0).value<Value>(), Value(3));
    QCOMPARE(list._иид_()->имя, u"Категория"_s);
    QCOMPARE(list._иид_()->УНколонка, Value(u"УН"_s));
}

void TestComboboxAll::tableOrderAndPlaceholder()
{
    controls::comboboxall list;
    list.setSession(m_s.get());
    // The column may be given by number: field 2 of the table is название, so the rows match those
    // of the name form.
    list.setRowsource_имя_массива(u"Категория., 2"_s);
    QCOMPARE(shown(list),
        (QStringList {u"Напитки=1"_s, u"\\Устаревшее=2"_s, u"Бакалея=3"_s, u"Молоко свежее=5"_s}));
    // No record has key 7, so a greyed row "?7?" is added at the end. The value is kept instead of
    // being lost, and the list still has a text to show for it.
    list.setValue(7);
    QCOMPARE(list.value(), Value(7));
    QCOMPARE(shown(list).last(), u"\\?7?=7"_s);
    QCOMPARE(list.CopyRowMASS()->at(5, 5), Value(u"1.?7?"_s));
    QCOMPARE(list.currentText(), u"?7?"_s);
    // A key already there adds nothing.
    list.setValue(3);
    QCOMPARE(list.rowCount(), 5);
    QCOMPARE(list.currentText(), u"Бакалея"_s);
    // Null, 0 and empty text written by code change nothing in the rows.
    list.setValue(0);
    QCOMPARE(list.rowCount(), 5);
}

// Covers the forms of the availability setting. Numbers choose how greyed rows are treated, text
// lists keys to keep or, after a minus, to drop, and a leading dot names a method. Null, 5 and
// unrecognised text give the same rows as 0.
void TestComboboxAll::availability_data()
{
    QTest::addColumn<Value>("mode");
    QTest::addColumn<QStringList>("rows");
    const QStringList all {
        u"Напитки=1"_s, u"\\Устаревшее=2"_s, u"Бакалея=3"_s, u"Молоко свежее=5"_s};
    QTest::newRow("0") << Value(0) << all;
    QTest::newRow("null") << Value() << all;
    QTest::newRow("5") << Value(5) << all;
    QTest::newRow("1 drops greyed")
        << Value(1) << QStringList {u"Напитки=1"_s, u"Бакалея=3"_s, u"Молоко свежее=5"_s};
    QTest::newRow("2 all choosable") << Value(
        2) << QStringList {u"Напитки=1"_s, u"Устаревшее=2"_s, u"Бакалея=3"_s, u"Молоко свежее=5"_s};
    QTest::newRow("list 1,3") << Value(u"1,3"_s) << QStringList {u"Напитки=1"_s, u"Бакалея=3"_s};
    // Key 2 is named in the list but its row is greyed, so only row 1 is left.
    QTest::newRow("list 1,2 keeps no greyed") << Value(u"1,2"_s) << QStringList {u"Напитки=1"_s};
    // Dropping key 3 also drops the greyed row 2, which leaves keys 1 and 5.
    QTest::newRow("minus 3") << Value(u"-3"_s)
                             << QStringList {u"Напитки=1"_s, u"Молоко свежее=5"_s};
    QTest::newRow("empty text") << Value(u""_s) << QStringList {};
    QTest::newRow("other text") << Value(u"abc"_s) << all;
    // The part after the dot is the name under which availability() registers its function in
    // list.methods.
    QTest::newRow("method") << Value(u".нечётные"_s)
                            << QStringList {u"Напитки=1"_s, u"\\Устаревшее=2"_s, u"Бакалея=3"_s};
}

void TestComboboxAll::availability()
{
    QFETCH(Value, mode);
    QFETCH(QStringList, rows);
    controls::comboboxall list;
    list.setSession(m_s.get());
    // Odd row numbers choosable, row 2 greyed, the others left out.
    list.methods[u"нечётные"_s] = [](const QString &name, int row) -> Value {
        if (name != u"Категория"_s)
            return Value();
        if (row == 2)
            return false;
        return row % 2 == 1 && row < 4 ? Value(true) : Value();
    };
    // The mode is set before the source so that the first fill already applies it.
    list.setДоступны(mode);
    list.setRowsource_имя_массива(u"Категория., название"_s);
    QCOMPARE(shown(list), rows);
}

// The form and the list share a session, so a fill or a key search could move the form's record or
// change the current area. The test parks the cursor on record 2, makes Товары current and checks
// that both survive, then repeats the check at end of file.
void TestComboboxAll::listNeverMovesFormCursor()
{
    engine::Cursor *form = m_s->cursor(u"Категория"_s);
    form->goRecord(2);
    const int selected = m_s->selected();
    m_s->select(u"Товары"_s);
    controls::comboboxall list;
    list.setSession(m_s.get());
    list.setRowsource_имя_массива(u"Категория., название"_s);
    list.setValue(9); // a search for a missing key
    list.setValue(3);
    QCOMPARE(form->recNo(), 2);
    QCOMPARE(m_s->selected(), m_s->area(u"Товары"_s)->number);
    form->goBottom();
    form->skip(1);
    QVERIFY(form->eof());
    // Init() works on the list again while the form's cursor stands past the last record, a
    // position that must not change either.
    list.Init();
    QVERIFY(form->eof());
    Q_UNUSED(selected);
}

void TestComboboxAll::listShowsWhatTheTableFilters()
{
    // The list reads with a cursor of its own, but keeps the table's filter.
    engine::Cursor *form = m_s->cursor(u"Категория"_s);
    // The filter is set on the form's cursor, not on the list. It passes keys 1 to 3, so Молоко
    // with key 5 disappears.
    QVERIFY(engine::setFilter(*form, u"УН <= 3"_s));
    controls::comboboxall list;
    list.setSession(m_s.get());
    list.упорядочить = true;
    list.setRowsource_имя_массива(u"Категория., название"_s);
    QCOMPARE(shown(list), (QStringList {u"Бакалея=3"_s, u"Напитки=1"_s, u"\\Устаревшее=2"_s}));
    QVERIFY(engine::setFilter(*form, QString()));
}

void TestComboboxAll::recordAddedAfterFill()
{
    controls::comboboxall list;
    list.setSession(m_s.get());
    list.setRowsource_имя_массива(u"Категория., название"_s);
    engine::Cursor *c = m_s->cursor(u"Категория"_s);
    c->appendBlank();
    c->setValue(u"название"_s, u"Соки"_s);
    const qint64 key = c->key();
    // The list was filled before this record existed. Setting its key must fetch the real name
    // from the table, not add a "?key?" placeholder.
    list.setValue(double(key));
    QCOMPARE(shown(list).last(), u"Соки="_s + QString::number(key));
}

void TestComboboxAll::oneDimensionalArray()
{
    // Zero columns make a one-dimensional array. Its elements supply only texts, so the element
    // number serves as the key: "два" gets 2.
    auto a = core::FwArray::create(3, 0);
    a->set(1, u"один"_s);
    a->set(2, u"два"_s);
    a->set(3, u"три"_s);
    // Array sources are looked up by name among the shared variables, which is why this list needs
    // no session.
    core::vars().set(u"СписокИмён"_s, a);
    controls::comboboxall list;
    list.setRowsource_имя_массива(u"СписокИмён"_s);
    QCOMPARE(shown(list), (QStringList {u"один=1"_s, u"два=2"_s, u"три=3"_s}));
    QCOMPARE(list._иид_()->тип, 1);
}

void TestComboboxAll::repeatedKey()
{
    auto a = core::FwArray::create(3, 2);
    a->set(1, 1, u"А"_s);
    a->set(1, 2, 2);
    a->set(2, 1, u"Б"_s);
    a->set(2, 2, 2);
    a->set(3, 1, u"В"_s);
    a->set(3, 2, 4);
    core::vars().set(u"Пары"_s, a);
    // Must exist before the row source is set, because the repeated key is reported during the
    // fill.
    testkit::ScriptedErrors errors;
    controls::comboboxall list;
    list.setRowsource_имя_массива(u"Пары"_s);
    QCOMPARE(errors.messages(), QStringList {u"Повторный УН 2 в Пары"_s});
    // The first row with key 2 wins: А stays and Б is dropped, while the rows after it are still
    // read.
    QCOMPARE(shown(list), (QStringList {u"А=2"_s, u"В=4"_s}));
}

void TestComboboxAll::hookVerdicts()
{
    controls::comboboxall list;
    list.setSession(m_s.get());
    // A text verdict greys the row and adds the text as a reason in brackets, and null leaves the
    // row out. True does not lift a greying that comes from the data, so row 2 keeps its
    // backslash.
    list.доступны_подпрограмма = [](const QString &, int row) -> Value {
        switch (row) {
        case 1:
            return u"закрыта"_s;
        case 3:
            return Value();
        default:
            return true;
        }
    };
    list.setRowsource_имя_массива(u"Категория., название"_s);
    QCOMPARE(shown(list),
        (QStringList {u"\\Напитки (закрыта)=1"_s, u"\\Устаревшее=2"_s, u"Молоко свежее=5"_s}));
    // The reason appears only in the shown text; column 5 keeps the bare name behind its mark.
    QCOMPARE(list.CopyRowMASS()->at(1, 5), Value(u"1.Напитки"_s));
}

void TestComboboxAll::firstAndLastChoosable()
{
    controls::comboboxall list;
    list.setSession(m_s.get());
    list.упорядочить = true;
    list.setRowsource_имя_массива(u"Категория., название"_s);
    // 0.9 asks for the last choosable row and 0.1 for the first. The sorted keys are 3, 5, 1 and
    // the greyed 2, so Init() turns 0.9 into 1, and setValue(0.1) gives 3.
    list.storeValue(0.9);
    list.Init();
    QCOMPARE(list.value(), Value(1)); // Напитки: the greyed row after it is passed over
    list.setValue(0.1);
    QCOMPARE(list.value(), Value(3));
}

// Shift makes no difference to either key, while Ctrl+Del and Alt+Space must leave the value
// alone.
void TestComboboxAll::spaceAndDelete_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << true;
    QTest::newRow("Shift+Space") << int(Qt::Key_Space) << int(Qt::ShiftModifier) << true;
    QTest::newRow("Del") << int(Qt::Key_Delete) << int(Qt::NoModifier) << true;
    QTest::newRow("Shift+Del") << int(Qt::Key_Delete) << int(Qt::ShiftModifier) << true;
    QTest::newRow("Ctrl+Del") << int(Qt::Key_Delete) << int(Qt::ControlModifier) << false;
    QTest::newRow("Alt+Space") << int(Qt::Key_Space) << int(Qt::AltModifier) << false;
}

void TestComboboxAll::spaceAndDelete()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, cleared);
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *list = new controls::comboboxall;
    auto *next = new QLineEdit;
    layout->addWidget(list);
    layout->addWidget(next);
    list->setSession(m_s.get());
    list->setRowsource_имя_массива(u"Категория., название"_s);
    // Set before the handlers are attached, so that the recorded order holds only what the key
    // press causes.
    list->setValue(3);
    form.show();
    QApplication::setActiveWindow(&form);
    list->setFocus();
    // The key press is meant for a list that really has the focus, and a window may become active
    // only after some events have run.
    QVERIFY(QTest::qWaitFor([&] { return list->hasFocus(); }));
    QStringList order;
    list->setHandler(controls::Role::UserChange, [&] { order << u"change"_s; });
    list->setValidationHandler([&] {
        order << u"valid"_s;
        return true;
    });
    QTest::keyClick(list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCoreApplication::processEvents();
    if (cleared) {
        QCOMPARE(list->value(), Value(0));
        // The change handler runs before validation, and only then does the focus move to the next
        // control.
        QCOMPARE(order, (QStringList {u"change"_s, u"valid"_s}));
        // focusWidget() gives the form's own focus child, so the check does not depend on the
        // window still being active.
        QCOMPARE(form.focusWidget(), next);
    } else {
        QCOMPARE(list->value(), Value(3));
        QVERIFY(order.isEmpty());
    }
    // On 0 nothing special happens and the focus stays.
    list->setFocus();
    list->setValue(0);
    order.clear();
    QTest::keyClick(list, Qt::Key_Space);
    QCoreApplication::processEvents();
    QVERIFY(order.isEmpty());
    QCOMPARE(form.focusWidget(), list);
}

void TestComboboxAll::wheelTakesFocus()
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *next = new QLineEdit;
    auto *list = new controls::comboboxall;
    layout->addWidget(next);
    layout->addWidget(list);
    list->setSession(m_s.get());
    list->setRowsource_имя_массива(u"Категория., название"_s);
    form.show();
    QApplication::setActiveWindow(&form);
    next->setFocus();
    // An angle delta of -120 is one notch towards the user. The event is sent straight to the
    // list, although the focus is on the line edit.
    QWheelEvent e(QPointF(5, 5), list->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list, &e);
    QCOMPARE(form.focusWidget(), list);
    QCOMPARE(m_beeps, QList<double> {0.2});
    list->hide();
    // The same event sent to a hidden list must do nothing: the signal count stays at 1.
    QApplication::sendEvent(list, &e);
    QCOMPARE(m_beeps.size(), 1);
}

void TestComboboxAll::cachedCopy()
{
    runtime::Screen screen;
    // Kept alive for the whole test. The lists live in an inner block so that they are destroyed
    // before the final delete.
    auto *main = new runtime::Main(&screen);
    testkit::ScriptedErrors errors;
    {
        controls::comboboxall first;
        first.setSession(m_s.get());
        first.держать_копию_в_oexist = true;
        first.setRowsource_имя_массива(u"Категория., название"_s);
        QCOMPARE(first.lastSteps(), u"EX*SOAS:"_s);
        // The name is built from the availability setting and the source, so a list that uses
        // another source does not pick up this copy.
        QCOMPARE(first.cacheName(first.доступны(), u"Категория.название"_s),
            u"Класс.comboboxall.N0Категория.название"_s);
        controls::comboboxall second;
        second.setSession(m_s.get());
        second.держать_копию_в_oexist = true;
        // Stored before the fill, so the list has to show key 8, which no record has. It takes the
        // four copied rows and adds a placeholder, making five.
        second.storeValue(8);
        second.setRowsource_имя_массива(u"Категория., название"_s);
        QCOMPARE(second.lastSteps(), u"oAS:"_s);
        QCOMPARE(second.rowCount(), 5); // the copy's four rows and a placeholder for 8
        // A third list proves that the second one's placeholder went into its own rows and not
        // into the shared copy.
        controls::comboboxall third;
        third.setSession(m_s.get());
        third.держать_копию_в_oexist = true;
        third.setRowsource_имя_массива(u"Категория., название"_s);
        QCOMPARE(third.rowCount(), 4); // the copy did not grow
    }
    QVERIFY(errors.messages().isEmpty());
    delete main;
}

void TestComboboxAll::emptyDescriptorGetsPlaceholder()
{
    controls::comboboxall list;
    testkit::ScriptedErrors errors;
    list.setValue(u"x"_s); // "AS" on an empty descriptor: a placeholder, no error
    QVERIFY(errors.messages().isEmpty());
    QCOMPARE(list.currentText(), u"?x?"_s);
}

void TestComboboxAll::boundToField()
{
    // A list bound to a link field: a refresh shows the field's key, the
    // user's choice writes the field, and the list's reads leave the row alone.
    engine::Cursor *goods = m_s->cursor(u"Товары"_s);
    goods->appendBlank();
    // The link field holds 3 before binding, so bindTo() alone has to bring the list to Бакалея.
    goods->setValue(u"КодКатегор"_s, 3);
    controls::comboboxall list;
    list.setSession(m_s.get());
    list.setRowsource_имя_массива(u"Категория., название"_s);
    list.bindTo(controls::fieldSource(*m_s, u"Товары"_s, u"КодКатегор"_s));
    QCOMPARE(list.value(), Value(3));
    QCOMPARE(list.currentText(), u"Бакалея"_s);
    const int row = list.findText(u"Напитки"_s);
    list.setCurrentIndex(row);
    // Qt emits activated() only for a choice made by the user, and setCurrentIndex() does not
    // count as one. Emitting it by hand plays the user's part, and key 1 reaches the field.
    emit list.activated(row);
    QCOMPARE(goods->value(u"КодКатегор"_s), Value(1));
}

QTEST_MAIN(TestComboboxAll)
#include "tst_comboboxall.moc"
