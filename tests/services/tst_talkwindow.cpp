/*
 * Checks the window services and the small helpers beside them: service and text windows, running
 * forms by name, reading properties, testing conditions and quick search in a table. The window
 * tests compute the expected sizes from the real screen and its cell size, so they hold on
 * different displays. The window tests share the Screen and Main made in initTestCase, while
 * quickSearch opens its own session and drives time through the fixed clock. Forms and variables
 * live in shared registries, so what a test puts there is visible to later ones.
 */
#include "services/talkwindow.h"

#include "core/array.h"
#include "core/clock.h"
#include "core/vars.h"
#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/session.h"
#include "platform/fakeos.h"
#include "runtime/main_cls.h"
#include "runtime/screen.h"
#include "services/screenpos.h"
#include "tests/support/onetable.h"
#include "tests/support/testkit.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;

class TestTalkWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void serviceWindowSized();
    void serviceWindowBounded();
    void serviceWindowWithPositionMaximized();
    void textWindow();
    void formRunners();
    void properties();
    void scopeForms();
    void conditions();
    void quickSearch();

private:
    platform::FakeOsScope m_os;
    runtime::Screen *m_screen = nullptr;
    QTemporaryDir m_dir;
};

void TestTalkWindow::initTestCase()
{
    m_screen = new runtime::Screen;
    m_screen->resize(800, 600);
    m_screen->show();
    new runtime::Main(m_screen);
}

void TestTalkWindow::cleanupTestCase() { delete m_screen; }

void TestTalkWindow::serviceWindowSized()
{
    QPointer<services::TalkWindow> w =
        services::CreateTalkWindow({QString(), u"Пример кода программы"_s, 20, 79});
    QVERIFY(w);
    const QRect full = QGuiApplication::primaryScreen()->availableGeometry();
    const int title = w->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    QCOMPARE(w->windowTitle(), u"Пример кода программы"_s);
    QVERIFY(!w->isMaximized());
    // 20 of 25 rows is 0.8, taken from the height without the title bar; 79 of 80 columns is
    // 0.9875 of the full width.
    QCOMPARE(w->height(), int(std::lround((full.height() - title) * 0.8)));
    QCOMPARE(w->width(), int(std::lround(full.width() * 0.9875)));
    QCOMPARE(w->x(), full.left() + (full.width() - w->width()) / 2);
    // No name was given, so the window must have made one.
    QVERIFY(!w->objectName().isEmpty());
    QVERIFY(!(w->windowFlags() & Qt::FramelessWindowHint));
    delete w;
}

void TestTalkWindow::serviceWindowBounded()
{
    QPointer<services::TalkWindow> w = services::CreateTalkWindow({u"Окно"_s, QString(), 40, 2});
    const QRect full = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(w->objectName(), u"Окно"_s);
    // Without a title the window gets this default text and no frame, so the height below is taken
    // from the full screen.
    QCOMPARE(w->windowTitle(), u"Служебное окно"_s);
    QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
    // 40 rows would be 1.6 of the height and is held at 0.99; 2 columns would be 0.025 of the
    // width and is raised to 0.1.
    QCOMPARE(w->height(), int(std::lround(full.height() * 0.99)));
    QCOMPARE(w->width(), int(std::lround(full.width() * 0.1)));
    delete w;
}

void TestTalkWindow::serviceWindowWithPositionMaximized()
{
    QPointer<services::TalkWindow> w =
        services::CreateTalkWindow({QString(), QString(), 10, 40, 5, 10});
    // A given position wins over the size: 10 rows by 40 columns is not applied.
    QVERIFY(w->isMaximized());
    delete w;
    w = services::CreateTalkWindow({});
    QVERIFY(w->isMaximized());
    delete w;
}

void TestTalkWindow::textWindow()
{
    const QString name = services::DefineTalkWindow({QString(), QString(), 1, 1});
    QVERIFY(!name.isEmpty());
    QPlainTextEdit *w = services::talkTextWindow(name);
    QVERIFY(w);
    const services::ScreenMetrics m = services::currentScreenMetrics();
    const double cols = m.width / m.cellWidth;
    const double rows = m.height / m.cellHeight;
    // One column centred: with 100 columns of 8 pixels this is 99 / 2 * 8 = 396.
    QCOMPARE(w->x(), int(std::lround((cols - 1) / 2 * m.cellWidth)));
    QCOMPARE(w->y(), int(std::lround((rows - 1) / 2 * m.cellHeight)));
    QCOMPARE(w->width(), int(std::lround(m.cellWidth)));
    QCOMPARE(services::activeTalkWindow(), name);

    QCOMPARE(services::DefineTalkWindow({u"Печать"_s, u"Идёт печать"_s}), u"Печать"_s);
    // The window is found by its name in another case.
    QPlainTextEdit *p = services::talkTextWindow(u"печать"_s);
    QCOMPARE(p->toPlainText(), u"Идёт печать"_s);
    // Rows defaulted: 4 rows, 6 rows higher.
    QCOMPARE(p->y(), int(std::lround(std::max(1.0, (rows - 4) / 2 - 6) * m.cellHeight)));
    QCOMPARE(p->width(), int(std::lround(49 * m.cellWidth)));
    // A service window made now returns there when it goes.
    QPointer<services::TalkWindow> t = services::CreateTalkWindow({});
    QCOMPARE(t->launcher(), u"Печать"_s);
    // This call comes between on purpose: the last check shows that the deleted window goes back
    // to its launcher, not to the window defined latest.
    services::DefineTalkWindow({name});
    delete t;
    QCOMPARE(services::activeTalkWindow(), u"Печать"_s);
}

void TestTalkWindow::formRunners()
{
    Args seen;
    services::registerForm(u"printfil"_s, [&seen](const Args &a) -> std::optional<Value> {
        seen = a;
        // Writes into the caller's array, which shows whether the form received the array itself
        // or a copy.
        if (a.has(0) && a[0].isArray())
            a[0].toArray()->set(1, u"изменено"_s);
        // No value means that the form gave no result, which RUNFORMto turns into false.
        return std::nullopt;
    });
    services::registerForm(u"inpdata"_s,
        [](const Args &a) -> std::optional<Value> { return a.has(0) ? a[0] : Value(); });
    auto arr = core::FwArray::create(2, 0);
    services::RUNFORM({u"PRINTFIL"_s, Value(arr), 5});
    // The form name is taken off, so the form sees just the array and the 5.
    QCOMPARE(seen.size(), 2);
    QCOMPARE(arr->at(1), Value(u"изменено"_s)); // the form got the array itself
    QCOMPARE(services::RUNFORMto({u"printfil"_s}), Value(false));
    QCOMPARE(services::RUNFORMto({u"inpdata"_s, QDate(2026, 12, 21)}), Value(QDate(2026, 12, 21)));

    testkit::ScriptedErrors errors;
    QCOMPARE(services::RUNFORMto({}), Value(false));
    QCOMPARE(services::RUNFORMto({QString()}), Value(false));
    // A number is no form name; like the missing and the empty name it reports one error.
    services::RUNFORM({5});
    QCOMPARE(errors.messages(),
        (QStringList {u"Неверный вызов"_s, u"Неверный вызов"_s, u"Неверный вызов"_s}));
}

void TestTalkWindow::properties()
{
    QPushButton b(u"Да"_s);
    b.setObjectName(u"кнопка"_s);
    // A name ending in brackets asks whether the object has such a member and gives true or false,
    // not the member's value.
    QCOMPARE(services::GETPEMx({Value(&b), u"click()"_s}), Value(true));
    QCOMPARE(services::GETPEMx({Value(&b), u"nosuch()"_s}), Value(false));
    QCOMPARE(services::GETPEMx({Value(&b), u"text"_s}), Value(u"Да"_s));
    // The third argument is returned when the property is missing; without it the result is null.
    QCOMPARE(services::GETPEMx({Value(&b), u"NoSuch"_s, 5}), Value(5));
    QVERIFY(services::GETPEMx({Value(&b), u"NoSuch"_s}).isNull());
    auto plain = core::FwObject::create();
    plain->set(u"Цена"_s, 12.5);
    QCOMPARE(services::GETPEMx({Value(plain), u"цена"_s}), Value(12.5));
    // On a plain object a stored property is enough for a true answer.
    QCOMPARE(services::GETPEMx({Value(plain), u"цена()"_s}), Value(true));

    testkit::ScriptedErrors errors;
    QVERIFY(services::GETPEMx({5, u"x"_s}).isNull());
    QCOMPARE(errors.messages(), QStringList {u"Неверный вызов"_s});
}

void TestTalkWindow::scopeForms()
{
    auto inner = core::FwObject::create();
    inner->set(u"Имя"_s, u"Иван"_s);
    auto outer = core::FwObject::create();
    outer->set(u"Клиент"_s, Value(inner));
    // While this scope lives, names that begin with a dot are looked up from outer.
    services::ObjectScope scope {Value(outer)};
    QCOMPARE(services::GETPEMx({u"."_s, u"Клиент"_s}), Value(inner));
    // Each part of the path is read from the object found before it: first the client, then its
    // name.
    QCOMPARE(services::GETPEMx({u".Клиент.Имя"_s}), Value(u"Иван"_s));
    QCOMPARE(services::GETPEMx({u".Клиент.Отчество"_s, u"нет"_s}), Value(u"нет"_s));
    QCOMPARE(services::GETPEMx({u"."_s, u"Нет"_s, 7}), Value(7));
    testkit::ScriptedErrors errors;
    services::GETPEMx({u"."_s, u"Show()"_s});
    services::GETPEMx({u".Клиент.Show()"_s});
    // Methods are refused in the dot forms, and the message repeats the name exactly as it was
    // passed.
    QCOMPARE(errors.messages(),
        (QStringList {u"Так нельзя: Show()"_s, u"Так нельзя: .Клиент.Show()"_s}));
}

void TestTalkWindow::conditions()
{
    core::vars().set(u"nSum"_s, 10);
    // The arguments are pairs of a condition and its text. With nSum 10 the first condition holds
    // and the second fails, so the second text is returned.
    QCOMPARE(services::AEVALUATE({u"nSum > 5"_s, u"мало"_s, u"nSum > 50"_s, u"нужно больше 50"_s}),
        Value(u"нужно больше 50"_s));
    // An empty string means that all conditions hold.
    QCOMPARE(services::AEVALUATE({u"nSum > 5"_s, u"мало"_s}), Value(QString()));
    // A failed condition without a text gives false.
    QCOMPARE(services::AEVALUATE({u"nSum > 5"_s, u"мало"_s, u"nSum < 0"_s}), Value(false));
    core::vars().remove(u"nSum"_s);
}

void TestTalkWindow::quickSearch()
{
    using namespace engine;
    Session s;
    Cursor *c = testkit::openOneTable(s, m_dir.filePath(u"sd"_s),
        TableDef(u"Тара"_s, {Field::key(u"УН"_s), Field::text(u"Имя"_s, 20)}, {}));
    QVERIFY(c);
    // Makes s the session in which the search looks for the table.
    SessionScope scope(s);
    testkit::appendTexts(c, u"Имя"_s, {u"Банка"_s, u"Бочка"_s, u"Ведро"_s});
    c->save();
    // Moves the clock to the given second after noon, so the pauses between keys are exact and the
    // test need not wait.
    const auto at = [](double sec) {
        core::setFixedNow(
            QDateTime(QDate(2026, 12, 21), QTime(12, 0)).addMSecs(qint64(sec * 1000)));
    };
    const auto name = [c] { return c->value(u"Имя"_s).toString(); };
    // Any area but the table's own would do; the check at the end shows that the search gives it
    // back.
    s.select(5); // the current area is given back
    c->goTop();
    at(0);
    // Field number 2 is the name. The search starts after the current record, so it passes over
    // the first match and stops at the second.
    QCOMPARE(services::СтрокаБыстрогоПоиска({u"б"_s, 0, u"Тара"_s, 2}), u"б"_s);
    QCOMPARE(name(), u"Бочка"_s);
    at(2);
    services::СтрокаБыстрогоПоиска({u"б"_s, 0, u"тара"_s, 2});
    // Two seconds on, the letter starts a new text, and from the second record the search wraps
    // round to the first.
    QCOMPARE(name(), u"Банка"_s);
    at(4);
    services::СтрокаБыстрогоПоиска({u"б"_s, 0, u"Тара"_s, u"Имя"_s});
    at(4.5);
    // Half a second is short enough to go on with the same text, so the letter is added to it.
    QCOMPARE(services::СтрокаБыстрогоПоиска({u"о"_s, 0, u"Тара"_s, u"Имя"_s}), u"бо"_s);
    QCOMPARE(name(), u"Бочка"_s);
    at(5);
    QCOMPARE(services::СтрокаБыстрогоПоиска({u"я"_s, 0, u"Тара"_s, u"Имя"_s}), u"боя"_s);
    QCOMPARE(name(), u"Бочка"_s); // not found: back where it stood
    // Without arguments the text typed so far is returned unchanged.
    QCOMPARE(services::СтрокаБыстрогоПоиска({}), u"боя"_s);
    at(9);
    QCOMPARE(
        services::СтрокаБыстрогоПоиска({u"в"_s, 0, u"Нет"_s}), u"в"_s); // not open: only the text
    QCOMPARE(s.selected(), 5);
    // An empty time releases the fixed clock for whatever runs next.
    core::setFixedNow({});
}

QTEST_MAIN(TestTalkWindow)
#include "tst_talkwindow.moc"
