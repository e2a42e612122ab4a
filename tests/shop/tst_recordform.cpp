/*
 * Checks the logic behind the record forms against a form and controls that record what was done
 * to them. Get_УН_Команда packs a key or a record together with a command word into one value, and
 * unpacks it again. Init_Спр takes that command from the form and prepares it, then Show_СПР
 * applies the mode, so the tests call them in this order. The field walks are checked on their
 * own. Each test gets a new session, screen and main object, while the database file with its
 * single sale is shared.
 */
#include "shop/recordform.h"

#include "core/array.h"
#include "core/notice.h"
#include "core/vars.h"
#include "engine/cursor.h"
#include "engine/session.h"
#include "runtime/main_cls.h"
#include "runtime/screen.h"
#include "shop/database.h"
#include "tests/support/testkit.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using core::Value;

namespace {

// Keeps the properties as plain members, so a test can set up a control directly and read back
// what the form logic did to it.
class FakeControl : public shop::FieldControl
{
public:
    FakeControl(
        QString name, int top, Value v, QString binding, QString cls = {}, QString comment = {})
        : m_name(std::move(name))
        , m_class(std::move(cls))
        , m_value(std::move(v))
        , m_top(top)
        , m_comment(std::move(comment))
        , m_binding(std::move(binding))
    {
    }
    QString name() const override { return m_name; }
    QString className() const override { return m_class; }
    Value value() const override { return m_value; }
    void setValue(const Value &v) override { m_value = v; }
    bool isEnabled() const override { return m_enabled; }
    void setEnabled(bool on) override { m_enabled = on; }
    bool isVisible() const override { return m_visible; }
    void setVisible(bool on) override { m_visible = on; }
    void setReadOnly(bool on) override { m_readOnly = on; }
    int top() const override { return m_top; }
    QString comment() const override { return m_comment; }
    QString tag() const override { return m_tag; }
    void setTag(const QString &t) override { m_tag = t; }
    QString binding() const override { return m_binding; }
    void unbind() override { m_binding.clear(); }
    void keepTextReadable() override { m_readable = true; }

    QString m_name, m_class;
    Value m_value;
    int m_top;
    QString m_comment, m_binding, m_tag;
    bool m_enabled = true, m_visible = true, m_readOnly = false, m_readable = false;
};

// Plays a sales form with three controls, ten buttons and the command given by the test. Calls
// that would act on a real window, such as a click or coming forward, leave a trace in a member
// and do nothing else. The session is held by reference and must outlive the form.
class FakeForm : public QObject, public shop::RecordForm
{
public:
    FakeForm(engine::Session &s, std::optional<Value> command, QString name = u"Prodaga"_s)
        : m_session(s)
        , m_command(std::move(command))
    {
        setObjectName(name);
        // The controls are stored against their order on the form: the tops are 30, 20 and 10. A
        // focus on КодКлиента when editing therefore shows that the choice goes by top, not by
        // list order.
        m_controls.push_back(
            std::make_unique<FakeControl>(u"Дата"_s, 30, Value::emptyDate(), u"Продажа.Дата"_s));
        m_controls.push_back(std::make_unique<FakeControl>(
            u"КодСотрудн"_s, 20, 0, u"Продажа.КодСотрудн"_s, u"КодСотрудн"_s));
        m_controls.push_back(
            std::make_unique<FakeControl>(u"КодКлиента"_s, 10, 5, u"Продажа.КодКлиента"_s));
        for (const QString &b : {u"cmdAdd"_s, u"cmdEdit"_s, u"cmdDelete"_s, u"cmdExit"_s,
                 u"cmdTop"_s, u"cmdPrev"_s, u"cmdNext"_s, u"cmdEnd"_s, u"cmdFind"_s, u"cmdPrint"_s})
            m_visible.insert(b, true);
    }
    QObject *formObject() override { return this; }
    QString formName() const override { return objectName(); }
    QString caption() const override { return m_caption; }
    void setCaption(const QString &c) override { m_caption = c; }
    QString tag() const override { return {}; }
    engine::Session &session() override { return m_session; }
    QStringList writableAliases() const override { return {u"Продажа"_s}; }
    QString loadAlias() const override { return m_alias; }
    std::optional<Value> initCommand() const override { return m_command; }
    QString initLevel() const override { return {}; }
    std::vector<shop::FieldControl *> fieldControls() override
    {
        std::vector<shop::FieldControl *> out;
        for (auto &c : m_controls)
            out.push_back(c.get());
        return out;
    }
    QStringList recordButtons() const override { return m_visible.keys(); }
    void setRecordButtonVisible(const QString &n, bool v) override { m_visible[n] = v; }
    // m_exitEnabled turns off every button, not just the exit; an unknown name counts as hidden.
    bool isRecordButtonUsable(const QString &n) const override
    {
        return m_visible.value(n) && m_exitEnabled;
    }
    void clickRecordButton(const QString &n) override { m_clicked << n; }
    void bringForward() override { m_broughtForward = true; }
    bool hasAuditControls() const override { return true; }
    // Only the first value is kept, so 11 becomes "values 11". bindAudit writes to the same
    // member, which thus tells which of the two ran last.
    void showAuditValues(const Value &o, const Value &) override
    {
        m_audit = u"values "_s + QString::number(o.toDouble());
    }
    void bindAudit(const QString &alias) override { m_audit = u"bound "_s + alias; }
    // Notes which controls are filled at the moment of the call, which shows what was cleared or
    // filled before the hook. The answer is m_hook: with no value the showing goes on, with false
    // Show_СПР fails.
    std::optional<bool> showThis() override
    {
        m_filledAtHook.clear();
        for (auto &c : m_controls) {
            if (!c->m_value.isEmpty())
                m_filledAtHook << c->m_name;
        }
        return m_hook;
    }
    // Stands for a form method called by name for one control. The 9 appears only if the control
    // was tagged КодКлиента before the walk.
    Value callWalker(const QString &method, shop::FieldControl &c) override
    {
        if (method == u"ЗаписьРодитель_Init"_s && c.tag() == u"КодКлиента"_s)
            c.setValue(9);
        return true;
    }
    void queueKeys(const QString &k) override { m_keys += k; }

    FakeControl *control(const QString &n)
    {
        for (auto &c : m_controls) {
            if (c->m_name == n)
                return c.get();
        }
        return nullptr;
    }
    // QMap walks its keys in sorted order, so an expected list has to be sorted as well.
    QStringList visibleButtons() const
    {
        QStringList out;
        for (auto it = m_visible.begin(); it != m_visible.end(); ++it) {
            if (it.value())
                out << it.key();
        }
        return out;
    }

    engine::Session &m_session;
    std::optional<Value> m_command;
    QString m_alias = u"Продажа"_s;
    QString m_caption = u"Продажа"_s; // as the loading set it
    std::vector<std::unique_ptr<FakeControl>> m_controls;
    QMap<QString, bool> m_visible;
    QStringList m_clicked, m_filledAtHook;
    QString m_audit, m_keys;
    bool m_broughtForward = false, m_exitEnabled = true;
    std::optional<bool> m_hook;
};

// КодКлиента is absent, which objectAddLeavesOnlyParentLink relies on. КодСотрудн 3 and ТК_ОПЕР 11
// come back in the expected employee and audit values.
Value record()
{
    core::PlainRef r = core::FwObject::create();
    r->set(u"Дата"_s, QDate(2026, 12, 1));
    r->set(u"КодСотрудн"_s, 3);
    r->set(u"ТК_ОПЕР"_s, 11);
    r->set(u"ТК_ДАТА"_s, QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
    return r;
}

// A value that is not an object gives an empty Value, so a wrong result fails the comparison
// instead of dereferencing null.
Value member(const Value &obj, const QString &name)
{
    return obj.toPlain() ? obj.toPlain()->get(name) : Value();
}

} // namespace

class TestRecordForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void decode_data();
    void decode();
    void encode_data();
    void encode();
    void objectCommand();
    void modes_data();
    void modes();
    void objectAddLeavesOnlyParentLink();
    void unknownWord();
    void hookCloses();
    void setUp();
    void setUpRefusals();
    void singleInstance();
    void walks();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<engine::Session> m_session;
    runtime::Screen *m_screen = nullptr;
    runtime::Main *m_main = nullptr;
};

// Leaves one saved sale with key 1. The commands 1, -1 and 1.1 in the tests below address it, and
// 77 is a key that does not exist. The local session closes on return, so the tests read the row
// from the file.
void TestRecordForm::initTestCase()
{
    const QString path = m_dir.filePath(u"SD.db"_s);
    QVERIFY(shop::createDatabase(path));
    engine::Session s(u"fixture"_s);
    QVERIFY(s.open(path, engine::OpenMode::Shared));
    engine::Cursor *c = s.use(u"Продажа"_s);
    QVERIFY(c);
    QCOMPARE(c->appendBlank(), 1);
    c->setValue(u"Дата"_s, QDate(2026, 12, 20));
    QVERIFY(c->save().ok);
}

// Builds the surroundings in order of dependence: the screen, the main object on it, then a
// session with the sales table open. A new record must receive the cashier number 42; operator
// type 2 is too low for level A.
void TestRecordForm::init()
{
    m_screen = new runtime::Screen;
    m_main = new runtime::Main(m_screen);
    // The main object closes every session when it goes: each test opens its own.
    m_session = std::make_unique<engine::Session>(u"test"_s);
    QVERIFY(m_session->open(m_dir.filePath(u"SD.db"_s), engine::OpenMode::Shared));
    QVERIFY(m_session->use(u"Продажа"_s));
    core::vars().set(u"CASHIER_КОДСОТРУДН"_s, 42);
    core::vars().set(u"CASHIER_ТИПОПЕРА"_s, 2);
}

// Undoes init in reverse: the session goes while the main object still exists, and that object
// before the screen it was given. Clearing the variables keeps one test's operator from reaching
// the next.
void TestRecordForm::cleanup()
{
    m_session.reset();
    delete m_main;
    delete m_screen;
    core::vars().clear();
}

void TestRecordForm::decode_data()
{
    QTest::addColumn<double>("number");
    QTest::addColumn<double>("key");
    QTest::addColumn<QString>("word");
    QTest::newRow("add") << 0.0 << 0.0 << u"Добавить"_s;
    QTest::newRow("edit") << 17.0 << 17.0 << u"Редактировать"_s;
    QTest::newRow("delete") << -17.0 << 17.0 << u"Удалить"_s;
    QTest::newRow("view") << 17.1 << 17.0 << u"Смотреть"_s;
    QTest::newRow("fraction rounds to 0") << 17.04 << 17.0 << u"Редактировать"_s;
    QTest::newRow("fraction rounds to 1") << 17.96 << 17.0 << u"Смотреть"_s;
    QTest::newRow("big key view") << 123456.1 << 123456.0 << u"Смотреть"_s;
    QTest::newRow("negative fraction") << -17.1 << 17.0 << u"Удалить"_s;
}

void TestRecordForm::decode()
{
    QFETCH(double, number);
    QFETCH(double, key);
    QFETCH(QString, word);
    const Value d = shop::Get_УН_Команда({number});
    QCOMPARE(member(d, u"УН"_s), Value(key));
    QCOMPARE(member(d, u"Команда"_s), Value(word));
    // An empty word counts as absent.
    QCOMPARE(member(shop::Get_УН_Команда({number, QString()}), u"Команда"_s), Value(word));
}

// The way back: viewing adds 0.1, deleting negates, editing drops the sign, and adding gives 0
// whatever the key was. An unrecognised word counts as viewing. Words match by their beginning in
// any case, so "удалить запись" with key 5 gives -5.
void TestRecordForm::encode_data()
{
    QTest::addColumn<double>("key");
    QTest::addColumn<QString>("word");
    QTest::addColumn<double>("number");
    QTest::newRow("view") << 17.0 << u"Смотреть"_s << 17.1;
    QTest::newRow("delete") << 17.0 << u"Удалить"_s << -17.0;
    QTest::newRow("add") << 17.0 << u"Добавить"_s << 0.0;
    QTest::newRow("edit of negative") << -17.0 << u"Редактировать"_s << 17.0;
    QTest::newRow("other word views") << 17.0 << u"Печать"_s << 17.1;
    QTest::newRow("by prefix, any case") << 5.0 << u"удалить запись"_s << -5.0;
}

void TestRecordForm::encode()
{
    QFETCH(double, key);
    QFETCH(QString, word);
    QFETCH(double, number);
    const Value n = shop::Get_УН_Команда({key, word});
    QCOMPARE(n.toDouble(), number);
}

// With a record in place of the key, the command travels as an extra member of a copy, and the
// passed record stays as it was. The word gets the prefix O. once, even if it already has it.
// Unpacking gives back a record with the original names only.
void TestRecordForm::objectCommand()
{
    const Value rec = record();
    const Value add = shop::Get_УН_Команда({rec, u"Добавить"_s});
    QCOMPARE(member(add, QString::fromUtf16(shop::kCommandMember)), Value(u"O.Добавить"_s));
    QVERIFY(!rec.toPlain()->has(QString::fromUtf16(shop::kCommandMember)));
    const Value view = shop::Get_УН_Команда({rec, u"O.Смотреть"_s});
    QCOMPARE(member(view, QString::fromUtf16(shop::kCommandMember)), Value(u"O.Смотреть"_s));
    const Value d = shop::Get_УН_Команда({add});
    QCOMPARE(member(d, u"Команда"_s), Value(u"O.Добавить"_s));
    const core::PlainRef copy = member(d, u"УН"_s).toPlain();
    QVERIFY(copy);
    QCOMPARE(copy->names(), rec.toPlain()->names());
    QCOMPARE(copy->get(u"КодСотрудн"_s), Value(3));
}

// In each row clicked lists the buttons Show_СПР presses itself, kept is its result, and employee
// the final КодСотрудн: 42 from the cashier variable on adding, 3 from a passed record, otherwise
// the 0 set by the constructor.
void TestRecordForm::modes_data()
{
    QTest::addColumn<Value>("command");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QStringList>("clicked");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<Value>("employee");
    const QStringList all {u"КодКлиента"_s, u"КодСотрудн"_s, u"Дата"_s};
    const QStringList three {u"cmdAdd"_s, u"cmdEdit"_s, u"cmdExit"_s};
    const QStringList two {u"cmdAdd"_s, u"cmdExit"_s};
    const QStringList exit {u"cmdExit"_s};
    const Value rec = record();
    // КодСотрудн is filled from the cashier and disabled. The focus goes to the empty Дата,
    // although КодКлиента stands higher with its 5.
    QTest::newRow("add") << Value(0) << u"Продажа (новая запись)"_s << three
                         << QStringList {u"cmdAdd"_s} << true
                         << QStringList {u"КодКлиента"_s, u"Дата"_s} << u"Дата"_s << Value(42);
    QTest::newRow("edit") << Value(1) << u"Продажа (редактирование)"_s << three
                          << QStringList {u"cmdEdit"_s} << true << all << u"КодКлиента"_s
                          << Value(0);
    // The delete button is pressed at once and Show_СПР returns false, so the form is not kept and
    // modes skips comparing the buttons.
    QTest::newRow("delete") << Value(-1) << u"Продажа (удаление)"_s << QStringList()
                            << QStringList {u"cmdDelete"_s} << false << all << QString()
                            << Value(0);
    QTest::newRow("view") << Value(1.1) << u"Продажа"_s << exit << QStringList() << true
                          << QStringList() << QString() << Value(0);
    QTest::newRow("object edit") << shop::Get_УН_Команда({rec, u"Редактировать"_s})
                                 << u"Продажа (редактирование)"_s << two << QStringList() << true
                                 << all << u"КодКлиента"_s << Value(3);
    QTest::newRow("object view") << shop::Get_УН_Команда({rec, u"Смотреть"_s}) << u"Продажа"_s
                                 << exit << QStringList() << true << QStringList() << QString()
                                 << Value(3);
}

void TestRecordForm::modes()
{
    QFETCH(Value, command);
    QFETCH(QString, caption);
    QFETCH(QStringList, buttons);
    QFETCH(QStringList, clicked);
    QFETCH(bool, kept);
    QFETCH(QStringList, enabled);
    QFETCH(QString, focus);
    QFETCH(Value, employee);
    FakeForm form(*m_session, command);
    testkit::ScriptedErrors errors;
    QVERIFY(shop::Init_Спр(form));
    QCOMPARE(shop::Show_СПР(form), kept);
    QCOMPARE(errors.messages(), QStringList());
    QCOMPARE(form.caption(), caption);
    if (kept) {
        QStringList expected = buttons;
        expected.sort();
        QCOMPARE(form.visibleButtons(), expected);
    }
    QCOMPARE(form.m_clicked, clicked);
    QStringList on;
    for (const QString &n : {u"КодКлиента"_s, u"КодСотрудн"_s, u"Дата"_s}) {
        if (form.control(n)->m_enabled)
            on << n;
    }
    QCOMPARE(on, enabled);
    QCOMPARE(form.focusMember, focus);
    QCOMPARE(form.control(u"КодСотрудн"_s)->m_value, employee);
}

// Adding from a record carries over nothing but the link to the parent. The audit shows the
// record's own ТК_ОПЕР, 11, instead of being bound to a table.
void TestRecordForm::objectAddLeavesOnlyParentLink()
{
    FakeForm form(*m_session, shop::Get_УН_Команда({record(), u"Добавить"_s}));
    QVERIFY(shop::Init_Спр(form));
    QCOMPARE(form.m_audit, u"values 11"_s);
    QVERIFY(shop::Show_СПР(form));
    QCOMPARE(form.caption(), u"Продажа (новая запись)"_s);
    // The field missing from the record is hidden; the parent link is filled
    // after the clearing, so it is the only filled control at the hook.
    QVERIFY(!form.control(u"КодКлиента"_s)->m_visible);
    QCOMPARE(form.control(u"КодКлиента"_s)->m_tag, u"КодКлиента"_s);
    QVERIFY(form.control(u"КодКлиента"_s)->m_binding.isEmpty());
    QCOMPARE(form.m_filledAtHook, QStringList {u"КодКлиента"_s});
    // With КодКлиента hidden, КодСотрудн at 20 is the next from the top, before Дата at 30.
    QCOMPARE(form.focusMember, u"КодСотрудн"_s);
}

// With a record an unknown word is kept as given, while with a numeric key it turns into viewing.
// The form still opens, with one message over both calls, no buttons, and controls that are
// disabled but readable.
void TestRecordForm::unknownWord()
{
    FakeForm form(*m_session, shop::Get_УН_Команда({record(), u"Прочее"_s}));
    testkit::ScriptedErrors errors;
    QVERIFY(shop::Init_Спр(form));
    QVERIFY(shop::Show_СПР(form));
    QCOMPARE(errors.messages(), QStringList {u"Ошибочная команда O.Прочее"_s});
    QCOMPARE(form.visibleButtons(), QStringList());
    QVERIFY(!form.control(u"Дата"_s)->m_enabled);
    QVERIFY(form.control(u"Дата"_s)->m_readable);
}

// A false from the form's own hook ends the showing, and no focus is recorded.
void TestRecordForm::hookCloses()
{
    FakeForm form(*m_session, Value(1));
    form.m_hook = false;
    QVERIFY(shop::Init_Спр(form));
    QVERIFY(!shop::Show_СПР(form));
    QCOMPARE(form.focusMember, QString());
}

void TestRecordForm::setUp()
{
    FakeForm form(*m_session, Value(1));
    m_session->select(u"Продажа"_s);
    QVERIFY(shop::Init_Спр(form));
    // The first Init_Спр remembers the caption and the second puts it back, so preparing a form
    // again does not build on a changed caption.
    QCOMPARE(form.captionOld, u"Продажа"_s);
    form.setCaption(u"другой"_s);
    QVERIFY(shop::Init_Спр(form));
    QCOMPARE(form.caption(), u"Продажа"_s);
    QCOMPARE(form.m_audit, u"bound Продажа"_s);
    QCOMPARE(runtime::oEXIST({u"prodaga"_s}).toObject().qobject(), &form);
}

// Three refusals, each reported in its own way: a missing key silently, too low an operator type
// by a notice, a form without a table by an error message.
void TestRecordForm::setUpRefusals()
{
    {
        // A key that is gone: refused without a message.
        FakeForm form(*m_session, Value(77));
        testkit::ScriptedErrors errors;
        QVERIFY(!shop::Init_Спр(form));
        QCOMPARE(errors.count(), 0);
    }
    {
        FakeForm form(*m_session, Value(1), u"Sotrud"_s);
        core::vars().set(u"CASHIER_ТИПОПЕРА"_s, 2);
        QVERIFY(!shop::Init_Спр(form, u"A"_s));
        QCOMPARE(core::lastNotice(), u"Недостаточный уровень доступа оператора!"_s);
        core::vars().set(u"CASHIER_ТИПОПЕРА"_s, 3);
        // mid(3) cuts " X, A" down to " A", so a blank before the level is accepted. Type 3
        // satisfies level A.
        QVERIFY(shop::Init_Спр(form, u" X, A"_s.mid(3)));
    }
    {
        FakeForm form(*m_session, Value(1), u"Kateg_t"_s);
        form.m_alias.clear();
        form.m_caption = u"Категории"_s;
        testkit::ScriptedErrors errors;
        QVERIFY(!shop::Init_Спр(form));
        QCOMPARE(
            errors.messages(), QStringList {u"Не найдена рабочая таблица для формы Категории"_s});
    }
}

// Preparing a second form of the same name presses the exit of the first. The fake only notes the
// click, so the older object lives on to be checked. When the registered form cannot exit, it is
// brought forward and the new one is refused.
void TestRecordForm::singleInstance()
{
    FakeForm older(*m_session, Value(1));
    QVERIFY(shop::Init_Спр(older));
    FakeForm newer(*m_session, Value(1));
    QVERIFY(shop::Init_Спр(newer));
    QCOMPARE(older.m_clicked, QStringList {u"cmdExit"_s});
    // Now the newer one is registered; with its exit unusable it comes forward.
    newer.m_exitEnabled = false;
    FakeForm third(*m_session, Value(1));
    QVERIFY(!shop::Init_Спр(third));
    QVERIFY(newer.m_broughtForward);
}

// A walk applies one named operation to the controls and returns its result. A comment of *,
// blanks around it included, lets a control stay empty: Дата gets one here and no longer spoils
// the answer once КодСотрудн holds 4.
void TestRecordForm::walks()
{
    FakeForm form(*m_session, Value(1));
    // Дата is empty: not all filled, not all empty.
    QCOMPARE(shop::ПеребратьПоляСПРпрограммой(form, u"T_если_все_непустые"_s), Value(false));
    QCOMPARE(shop::ПеребратьПоляСПРпрограммой(form, u"T_если_все_пустые"_s), Value(false));
    form.control(u"Дата"_s)->m_comment = u" * "_s;
    form.control(u"КодСотрудн"_s)->m_value = 4;
    QCOMPARE(shop::ПеребратьПоляСПРпрограммой(form, u"T_если_все_непустые"_s), Value(true));
    form.control(u"Дата"_s)->m_tag = u"Дата"_s;
    form.control(u"КодКлиента"_s)->m_tag = u"КодКлиента"_s;
    // Only tagged controls are collected: КодСотрудн holds 4 but has no tag and is left out, while
    // Дата is included although empty.
    const core::PlainRef values =
        shop::ПеребратьПоляСПРпрограммой(form, u"O_From_Value"_s, Value()).toPlain();
    QVERIFY(values);
    QCOMPARE(values->names(), (QStringList {u"Дата"_s, u"КодКлиента"_s}));
    QCOMPARE(values->get(u"КодКлиента"_s), Value(5));
    // With no controls left, the question whether all are filled is answered with true, and the
    // last walk hands back its start value, 7.
    form.m_controls.clear();
    QCOMPARE(shop::ПеребратьПоляСПРпрограммой(form, u"T_если_все_непустые"_s), Value(true));
    QCOMPARE(shop::ПеребратьПоляСПРпрограммой(form, u"O_Top_обьект"_s, Value(7)), Value(7));
}

QTEST_MAIN(TestRecordForm)
#include "tst_recordform.moc"
