/*
 * Exercises record editing controls against a real database file: entry fields, a memo and a set
 * of buttons that add, save, edit, delete, move and search. Each test starts with an empty table
 * and a button set attached to it; the buttons and the test share one cursor, so what a button
 * does is read from that cursor. Where it matters whether a change has reached the file, a second
 * session opens the same file and looks from outside. Message boxes are answered by a callback
 * queued before the call that raises them.
 */
#include "controls/recordkit.h"

#include "core/notice.h"
#include "engine/cursor.h"
#include "engine/session.h"
#include "platform/fakeos.h"
#include "tests/support/onetable.h"
#include "tests/support/settings.h"
#include "tests/support/testkit.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using core::Value;
using testkit::ModalAnswerer;

namespace {

engine::TableDef goods()
{
    return engine::TableDef(u"Товар"_s,
        {engine::Field::key(u"Код"_s), engine::Field::text(u"Название"_s, 20),
            engine::Field::number(u"Цена"_s, 12, 2), engine::Field::date(u"Дата"_s)});
}

// Types into a widget one character at a time. The key code is left unknown and the character
// travels as the event's text, which lets Cyrillic letters through as well.
void type(QWidget *w, const QString &text)
{
    w->setFocus();
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

} // namespace

// One object serves the whole run, with init and cleanup around each test and around each data row
// of numberField.
class TestRecordKit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fieldShowsAndTrims();
    void numberField_data();
    void numberField();
    void memoTrims();
    void addSaveEditDiscard();
    void deleteRemovesTheRecord();
    void navigation();
    void find();
    void conflictIsRefused();
    void handlersTakeTheClick();

private:
    // Appends one record per name, saves them and goes back to the first. Keys are left to the
    // table.
    engine::Cursor *fill(const QStringList &names);
    std::unique_ptr<platform::FakeOsScope> m_os;
    QTemporaryDir m_dir;
    std::unique_ptr<engine::Session> m_session;
    std::unique_ptr<QWidget> m_form;
    // Owned by m_form as its parent, so it is never deleted here and is gone once the form is
    // reset.
    controls::RecordButtonSet *m_set = nullptr;
    int m_n = 0;
};

void TestRecordKit::init()
{
    m_os = std::make_unique<platform::FakeOsScope>();
    testkit::useProgramSettings();
    core::runSettings().deleted = true; // rows marked deleted are hidden
    m_session = std::make_unique<engine::Session>(u"kit"_s);
    QVERIFY(testkit::openOneTable(*m_session, m_dir.filePath(u"kit%1.db"_s.arg(++m_n)), goods()));
    m_form = std::make_unique<QWidget>();
    m_set = new controls::RecordButtonSet(m_form.get());
    m_set->attach(m_session.get(), u"Товар"_s);
    // Without this, ownDelete would stop at a message box; deleteRemovesTheRecord turns the
    // question back on for its second half.
    m_set->setConfirmDelete(false);
}

void TestRecordKit::cleanup()
{
    // The button set inside the form is attached to the session by plain pointer, so the form must
    // go before the session.
    m_form.reset();
    m_session.reset();
    m_os.reset();
}

engine::Cursor *TestRecordKit::fill(const QStringList &names)
{
    engine::Cursor *c = m_set->cursor();
    for (const QString &n : names) {
        c->appendBlank();
        c->setValue(u"Название"_s, n);
    }
    c->save();
    c->goTop();
    return c;
}

void TestRecordKit::fieldShowsAndTrims()
{
    controls::RecordField f;
    f.bindTo(controls::fieldSource(*m_session, u"Товар"_s, u"Название"_s));
    // Adding comes first because the bound field needs a record to write to; the typed text
    // reaches the cursor without a save.
    QVERIFY(m_set->ownAdd());
    type(&f, u"  Чай  с мятой "_s);
    // The box keeps what is typed; the value and the record lose the blanks.
    QCOMPARE(f.text(), u"  Чай  с мятой "_s);
    QCOMPARE(f.value(), Value(u"Чай  с мятой"_s));
    QCOMPARE(m_set->cursor()->value(u"Название"_s), Value(u"Чай  с мятой"_s));
    // Only the outer blanks go: 3 letters, 2 blanks, 1 letter, 1 blank and 5 letters make 12, so
    // the double blank inside is kept.
    QCOMPARE(f.value().toString().size(), 12);
    controls::RecordField stamp(controls::RecordField::Kind::DateTime);
    QCOMPARE(stamp.text(), QString());
    stamp.setValue(QDateTime(QDate(2026, 12, 21), QTime(10, 30, 5)));
    QCOMPARE(stamp.text(), u"21.12.2026 10:30:05"_s);
    QVERIFY(stamp.isReadOnly());
}

void TestRecordKit::numberField_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("groups");
    QTest::addColumn<QString>("shown");
    // Decimals of -1 leave the fraction as it is, and 0 groups means that setDigitGroups is not
    // called.
    QTest::newRow("zero is blank") << Value(0) << -1 << 0 << QString();
    QTest::newRow("as it is") << Value(12.5) << -1 << 0 << u"12.5"_s;
    QTest::newRow("two decimals") << Value(12.5) << 2 << 0 << u"12.50"_s;
    // Twelve digits in threes take 12 places plus 3 separators, 15 in all. The number 1 234 567
    // fills 9 of them, so 6 blanks stand in front.
    QTest::newRow("groups of three") << Value(1234567.0) << -1 << 12 << u"      1 234 567"_s;
}

void TestRecordKit::numberField()
{
    QFETCH(Value, value);
    QFETCH(int, decimals);
    QFETCH(int, groups);
    QFETCH(QString, shown);
    controls::RecordField f(controls::RecordField::Kind::Number);
    f.setDecimals(decimals);
    if (groups)
        f.setDigitGroups(groups);
    f.setValue(value);
    QCOMPARE(f.text(), shown);
    // Typed digits with a comma read as a number.
    controls::RecordField typed(controls::RecordField::Kind::Number);
    type(&typed, u"12,75"_s);
    QCOMPARE(typed.value(), Value(12.75));
}

void TestRecordKit::memoTrims()
{
    controls::RecordMemo m;
    type(&m, u" первая строка"_s);
    QTest::keyClick(&m, Qt::Key_Return);
    type(&m, u"вторая  "_s);
    // Trimming works on the text as a whole: the leading blank and the two trailing ones go, the
    // line break between the lines stays.
    QCOMPARE(m.value(), Value(u"первая строка\nвторая"_s));
    QCOMPARE(m.toPlainText(), u" первая строка\nвторая  "_s);
    QVERIFY(m.tabChangesFocus());
}

void TestRecordKit::addSaveEditDiscard()
{
    // This second session stands for another user of the file; it shows what has been written, not
    // what the first session still holds in its buffer.
    engine::Session other(u"other"_s);
    QVERIFY(other.open(m_session->path(), engine::OpenMode::Shared));
    engine::Cursor *seen = other.use(u"Товар"_s);
    QSignalSpy changed(m_set, &controls::RecordButtonSet::recordChanged);

    QVERIFY(m_set->ownAdd());
    QVERIFY(m_set->addMode());
    QVERIFY(m_set->editMode());
    engine::Cursor *c = m_set->cursor();
    QVERIFY(c->key() > 0); // the new record has its key already
    c->setValue(u"Название"_s, u"Чай"_s);
    seen->requery();
    QCOMPARE(seen->count(), 0); // buffered, not written
    // The same call that began the new record now saves it, since the set is in edit mode.
    QVERIFY(m_set->ownAdd());
    QVERIFY(!m_set->addMode() && !m_set->editMode());
    seen->requery();
    QCOMPARE(seen->count(), 1);

    QVERIFY(m_set->ownEdit());
    QVERIFY(m_set->editMode() && !m_set->addMode());
    c->setValue(u"Название"_s, u"Кофе"_s);
    QVERIFY(m_set->ownEdit()); // inside edit mode: discard
    QVERIFY(!m_set->editMode());
    QCOMPARE(c->value(u"Название"_s), Value(u"Чай"_s));
    // Four button actions ran above, but recordChanged is expected three times, so not each of
    // them reports a change.
    QCOMPARE(changed.count(), 3);
}

void TestRecordKit::deleteRemovesTheRecord()
{
    engine::Cursor *c = fill({u"Чай"_s, u"Кофе"_s});
    // Moves from Чай to Кофе, so Кофе is the record deleted and Чай the one the other session must
    // still find.
    QVERIFY(c->skip());
    QVERIFY(m_set->ownDelete());
    engine::Session other(u"other"_s);
    QVERIFY(other.open(m_session->path(), engine::OpenMode::Shared));
    engine::Cursor *seen = other.use(u"Товар"_s);
    QCOMPARE(seen->count(), 1);
    QCOMPARE(seen->value(u"Название"_s), Value(u"Чай"_s));
    // With the question on, Cancel keeps the record.
    m_set->setConfirmDelete(true);
    c->goTop();
    ModalAnswerer a;
    QString asked;
    // The answer has to be queued before ownDelete, which does not return until its message box is
    // closed.
    a.then([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        asked = box->text();
        box->button(QMessageBox::Cancel)->click();
    });
    QVERIFY(!m_set->ownDelete());
    QCOMPARE(asked, u"Удалить эту запись?"_s);
    seen->requery();
    QCOMPARE(seen->count(), 1);
}

void TestRecordKit::navigation()
{
    fill({u"А"_s, u"Б"_s, u"В"_s});
    // Gives the state of the four buttons as a string in the order top, previous, next, end. On
    // the first record it reads 0011, on a middle one 1111 and on the last 1100.
    auto enabled = [this] {
        QString s;
        for (const QString &n : {u"cmdTop"_s, u"cmdPrev"_s, u"cmdNext"_s, u"cmdEnd"_s})
            s += m_set->button(n)->isEnabled() ? u'1' : u'0';
        return s;
    };
    QCOMPARE(enabled(), u"0011"_s);
    QVERIFY(m_set->ownNext());
    QCOMPARE(m_set->cursor()->value(u"Название"_s), Value(u"Б"_s));
    QCOMPARE(enabled(), u"1111"_s);
    QVERIFY(m_set->ownEnd());
    QCOMPARE(enabled(), u"1100"_s);
    QVERIFY(m_set->ownPrev());
    QCOMPARE(m_set->cursor()->value(u"Название"_s), Value(u"Б"_s));
    QVERIFY(m_set->ownTop());
    QCOMPARE(m_set->cursor()->value(u"Название"_s), Value(u"А"_s));
    // No moving away from a record being edited.
    QVERIFY(m_set->ownEdit());
    QVERIFY(!m_set->ownNext());
    QCOMPARE(m_set->cursor()->value(u"Название"_s), Value(u"А"_s));
}

void TestRecordKit::find()
{
    fill({u"Чай"_s, u"Яблоки"_s, u"Кофе"_s});
    // Blanks around the text and the case of letters do not matter, so this finds Яблоки.
    QVERIFY(m_set->ownFind(u" ябЛ "_s));
    QCOMPARE(m_set->cursor()->value(u"Название"_s), Value(u"Яблоки"_s));
    // A failed search leaves a notice and keeps the cursor on the record it was on.
    QVERIFY(!m_set->ownFind(u"груши"_s));
    QCOMPARE(core::lastNotice(), u"Не найдено: груши"_s);
    QCOMPARE(m_set->cursor()->value(u"Название"_s), Value(u"Яблоки"_s));
    // The search starts from Яблоки, finds no match in Кофе after it and goes on from the top to
    // Чай.
    QVERIFY(m_set->ownFind(u"ч"_s)); // around past the end
    QCOMPARE(m_set->cursor()->value(u"Название"_s), Value(u"Чай"_s));
    QCOMPARE(m_set->recordText().value(1), u"Название: Чай"_s);
}

void TestRecordKit::conflictIsRefused()
{
    engine::Cursor *c = fill({u"Чай"_s});
    QVERIFY(m_set->ownEdit());
    c->setValue(u"Название"_s, u"Чай зелёный"_s);
    {
        engine::Session other(u"other"_s);
        QVERIFY(other.open(m_session->path(), engine::OpenMode::Shared));
        engine::Cursor *o = other.use(u"Товар"_s);
        // The other session edits the same record and saves first, so the edit begun above rests
        // on a value that is no longer in the file.
        o->setBuffering(engine::Buffering::Table);
        o->setValue(u"Название"_s, u"Чай чёрный"_s);
        QVERIFY(o->save().ok);
    }
    ModalAnswerer a;
    QString told;
    a.then([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        told = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    // Inside edit mode ownAdd means save. It is refused because of the other session's write, and
    // the user is told in a message box.
    QVERIFY(!m_set->ownAdd());
    QVERIFY(m_set->editMode()); // still editing, the edits kept
    QCOMPARE(c->value(u"Название"_s), Value(u"Чай зелёный"_s));
    // The refusal text separates lines with CR while the box shows LF, so CR is replaced before
    // comparing.
    QCOMPARE(told, controls::saveRefusalText({}, true).replace(u'\r', u'\n'));
}

void TestRecordKit::handlersTakeTheClick()
{
    int ran = 0;
    // A handler takes the place of the built-in action: it runs once and add mode stays off.
    // Neither the hidden button nor the different case of the name stops the click.
    m_set->setClickHandler(u"cmdAdd"_s, [&ran] { ++ran; });
    m_set->button(u"cmdAdd"_s)->hide();
    m_set->click(u"CMDADD"_s);
    QCOMPARE(ran, 1);
    QVERIFY(!m_set->addMode());
    QSignalSpy exit(m_set, &controls::RecordButtonSet::exitRequested);
    m_set->button(u"cmdExit"_s)->click();
    QCOMPARE(exit.count(), 1);
    QCOMPARE(controls::RecordButtonSet::buttonNames().size(), 10);
}

QTEST_MAIN(TestRecordKit)
#include "tst_recordkit.moc"
