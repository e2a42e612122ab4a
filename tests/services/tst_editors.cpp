/*
 * Checks the windows of W_W, the password field PWRD and ChangeInEditBox, which edits one field of
 * a record or table. W_W picks its window by the arguments: a text or a percentage gives a note or
 * progress window that stays open without blocking, a value gives a modal editor, an array a popup
 * menu and a table name a list. The blocking forms need their answer queued first, in a
 * ModalAnswerer or, for the menu, a PopupAnswerer. The lasting window is shared state, found
 * through window() and released by cleanup().
 */
#include "services/editors.h"

#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/session.h"
#include "services/changeinedit.h"
#include "services/notice.h"

#include "core/array.h"
#include "platform/fakeos.h"
#include "runtime/main_cls.h"
#include "runtime/screen.h"
#include "services/autoform.h"
#include "services/popupmenu.h"
#include "tests/support/onetable.h"
#include "tests/support/testkit.h"

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;
using services::AutoForm;
using testkit::ModalAnswerer;

namespace {

// Gives the note or progress window that W_W keeps under this name, or null once it has been
// released.
AutoForm *window() { return qobject_cast<AutoForm *>(services::storedObject(u"W_W_WINDOW"_s)); }

// Types into the member with the focus, then presses a key.
ModalAnswerer::Action typeThen(const QString &text, int key, QString *title = nullptr)
{
    // Everything is copied, but title is a pointer: its string has to live until the action has
    // run.
    return [=](QWidget *w) {
        if (title)
            *title = w->windowTitle();
        QWidget *f = w->focusWidget();
        // An empty text sends no keys and so leaves the starting value untouched, which the tests
        // of Esc and of preset values rely on.
        if (!text.isEmpty())
            QTest::keyClicks(f, text);
        QTest::keyClick(f, Qt::Key(key));
    };
}

// Answers the next popup menu of DDD.
class PopupAnswerer : public QObject
{
public:
    // Polls for the menu, because W_W does not return while the menu is open; the timer fires
    // within the menu's own event loop. One object answers one menu, since the action is used up.
    explicit PopupAnswerer(std::function<void(QMenu *)> action)
        : m_action(std::move(action))
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            if (QMenu *m = services::activeDDDMenu(); m && m->isVisible() && m_action) {
                // The action is taken out before it runs: events may be handled while it works, so
                // the timer can fire again and must not find it a second time.
                auto a = std::move(m_action);
                // A moved-from std::function is left in an unspecified state, so it is emptied
                // explicitly.
                m_action = nullptr;
                a(m);
            }
        });
        m_poll.start(0);
        // Closes a menu still open after 5 seconds, so that the test goes on instead of hanging;
        // with this as context the call lapses once the object is destroyed.
        QTimer::singleShot(5000, this, [] {
            if (QMenu *m = services::activeDDDMenu())
                m->close();
        });
    }

private:
    std::function<void(QMenu *)> m_action;
    QTimer m_poll;
};

} // namespace

class TestEditors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void note();
    void progressBar();
    void releaseWithoutWindow();
    void editors_data();
    void editors();
    void viewOnly();
    void memo_data();
    void memo();
    void editorReplacesProgress();
    void noCallForm_data();
    void noCallForm();
    void rowChoice_data();
    void rowChoice();
    void password_data();
    void password();
    void changeObject_data();
    void changeObject();
    void changeNothingWhenEmpty();
    void changeWrongCalls();
    void changeTableField();
    void listEditor();

private:
    platform::FakeOsScope m_os;
    runtime::Screen *m_screen = nullptr;
    QList<double> m_beeps;
    // Each table test uses a file name of its own in here, so their tables do not meet.
    QTemporaryDir m_dir;
};

void TestEditors::initTestCase()
{
    m_screen = new runtime::Screen;
    m_screen->resize(800, 600);
    m_screen->show();
    new runtime::Main(m_screen);
    services::setBeepWatcher([this](double k) { m_beeps << k; });
}

void TestEditors::cleanupTestCase()
{
    services::setBeepWatcher({});
    delete m_screen;
}

// Runs after each test function and data row, so that a window left over from a failed test does
// not reach the next one. The call is allowed with no window open, as releaseWithoutWindow()
// checks.
void TestEditors::cleanup() { services::W_W({}); }

void TestEditors::note()
{
    QCOMPARE(services::W_W({19, -1, u"Первая"_s, u"Заголовок"_s}), Value(true));
    // Becomes null if the release deletes the window; the last check accepts that as well as a
    // window that is only hidden.
    QPointer<AutoForm> f = window();
    QVERIFY(f && f->isVisible());
    QCOMPARE(f->message(), u"Первая"_s);
    QCOMPARE(f->windowTitle(), u"Заголовок"_s);
    QVERIFY(!f->isModal());
    services::W_W({19, -1, u"Вторая"_s}); // ignored while one is up
    QCOMPARE(window(), f.data());
    QCOMPARE(f->message(), u"Первая"_s);
    // A call with the position alone, without a text, releases the window.
    QCOMPARE(services::W_W({19, -1}), Value(true));
    QVERIFY(!window());
    QVERIFY(!f || !f->isVisible());
}

void TestEditors::progressBar()
{
    // A number in third place makes this a progress window; it is the percentage done.
    services::W_W({19, -1, 0, u"Идёт расчёт"_s});
    QPointer<AutoForm> f = window();
    QVERIFY(f);
    QCOMPARE(f->message(), u"Идёт расчёт"_s);
    QCOMPARE(f->windowTitle(), QString());
    // Row 19 of 25, centred horizontally.
    const QRect client(m_screen->mapToGlobal(QPoint(0, 0)), m_screen->size());
    // With a height of 600 this is 600 * 19 / 25 = 456 pixels below the top of the screen window.
    // The column -1 asks for centring.
    QCOMPARE(f->y(), client.top() + 600 * 19 / 25);
    QCOMPARE(f->x(), client.left() + (client.width() - f->width()) / 2);
    // Kept for the comparison after the next call, which must update the window in place without
    // resizing it.
    const QSize size = f->size();
    auto *wait = f->findChild<QFrame *>(u"BOXWait"_s);
    auto *blue = f->findChild<QFrame *>(u"BOXBlue"_s);

    // The null in the text's place keeps the old message, while the percentage and the caption are
    // taken.
    services::W_W({19, -1, 40, Value(), u"Ждать 5с"_s});
    QCOMPARE(window(), f.data());
    QCOMPARE(f->windowTitle(), u"Ждать 5с"_s);
    QCOMPARE(f->message(), u"Идёт расчёт"_s);
    QCOMPARE(blue->width(), wait->width() * 40 / 100);
    QCOMPARE(f->findChild<QLineEdit *>(u"PBOX"_s)->text(), u"40%"_s);
    QCOMPARE(f->size(), size);

    services::W_W({19, -1, 0, Value(), u"Ждать 5с"_s}); // 0 does not take the caption
    QCOMPARE(f->windowTitle(), QString());
    services::W_W({19, -1, 50, u"Новое"_s});
    QCOMPARE(f->message(), u"Новое"_s);
    QCOMPARE(services::W_W({19, -1}), Value(true));
    QVERIFY(!window());
}

void TestEditors::releaseWithoutWindow()
{
    QVERIFY(!window());
    QCOMPARE(services::W_W({}), Value(true));
    QCOMPARE(services::W_W({19, -1}), Value(true));
}

// The type of the value chooses the field: a whole number goes to the spinner SINT, a date, a
// fraction or a text to POLE. Esc gives a null value, not the old one.
void TestEditors::editors_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<Value>("result");
    // The digits fill day, month and year in turn, so 01022026 is 1 February 2026.
    QTest::newRow("date") << Value(QDate(2026, 12, 21)) << u"POLE"_s << u"01022026"_s
                          << int(Qt::Key_Return) << Value(QDate(2026, 2, 1));
    QTest::newRow("date, Esc") << Value(QDate(2026, 12, 21)) << u"POLE"_s << u"01"_s
                               << int(Qt::Key_Escape) << Value();
    QTest::newRow("integer in the spinner")
        << Value(5) << u"SINT"_s << u"42"_s << int(Qt::Key_Return) << Value(42);
    QTest::newRow("zero is an integer")
        << Value(0) << u"SINT"_s << QString() << int(Qt::Key_Return) << Value(0);
    QTest::newRow("a fraction is an amount")
        << Value(0.5) << u"POLE"_s << u"12.75"_s << int(Qt::Key_Return) << Value(12.75);
    // The typed text replaces abcdef as a whole, though the action sends no key to clear it.
    QTest::newRow("text") << Value(u"abcdef"_s) << u"POLE"_s << u"xyz"_s << int(Qt::Key_Return)
                          << Value(u"xyz"_s);
    QTest::newRow("text, Esc") << Value(u"abcdef"_s) << u"POLE"_s << u"xyz"_s << int(Qt::Key_Escape)
                               << Value();
}

void TestEditors::editors()
{
    QFETCH(Value, value);
    QFETCH(QString, member);
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(Value, result);
    QString title;
    QString focused;
    ModalAnswerer a(5000);
    a.then([&](QWidget *w) {
        QWidget *f = w->focusWidget();
        // In a compound field such as a spin box the focus may sit on an inner line edit, so this
        // climbs to the direct child of the window, which bears the name SINT or POLE.
        while (f && f->parentWidget() != w)
            f = f->parentWidget();
        focused = f ? f->objectName() : QString();
        typeThen(typed, key, &title)(w);
    });
    const Value r = services::W_W({-1, -1, u"Сообщение"_s, u"Правка"_s, value, u"Метка"_s});
    QVERIFY(!a.timedOut());
    QCOMPARE(focused, member);
    QCOMPARE(title, u"Правка"_s);
    QCOMPARE(r, result);
}

void TestEditors::viewOnly()
{
    QString title;
    bool enabled = true;
    ModalAnswerer a(5000);
    a.then([&](QWidget *w) {
        title = w->windowTitle();
        enabled = w->findChild<QLineEdit *>(u"POLE"_s)->isEnabled();
        // Sent to the window, since a disabled field does not take the focus.
        QTest::keyClick(w, Qt::Key_Return);
    });
    // The caption begins with a single backslash once the literal is read; it disables the field
    // and is not shown in the title. Enter then returns the value as it came.
    const Value r = services::W_W({-1, -1, u"Сообщение"_s, u"\\Только смотреть"_s, u"abc"_s});
    QCOMPARE(title, u"Только смотреть"_s);
    QVERIFY(!enabled);
    QCOMPARE(r, Value(u"abc"_s));
}

// A text with a line break opens the editor of several lines. O'K returns it with CR LF breaks, as
// it came, although QPlainTextEdit itself hands out plain line feeds.
void TestEditors::memo_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("press");
    QTest::addColumn<Value>("result");
    QTest::newRow("O'K") << u"Текст"_s << u"O'K"_s << Value(u"строка 1\r\nстрока 2!"_s);
    QTest::newRow("Выход") << u"Текст"_s << u"Выход"_s << Value();
    QTest::newRow("Esc") << u"Текст"_s << u"esc"_s << Value();
    QTest::newRow("view only") << u"\\Текст"_s << u"Выход"_s << Value();
}

void TestEditors::memo()
{
    QFETCH(QString, caption);
    QFETCH(QString, press);
    QFETCH(Value, result);
    QStringList buttons;
    bool readOnly = false;
    ModalAnswerer a(5000);
    a.then([&](QWidget *w) {
        auto *edit = w->findChild<QPlainTextEdit *>(u"EDIB"_s);
        readOnly = edit->isReadOnly();
        for (auto *b : w->findChildren<QPushButton *>())
            if (b->isVisible())
                buttons << b->text();
        // Moves to the very end, so that the ! lands after the last line; a read-only editor
        // ignores the typing.
        QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(edit, u"!"_s);
        if (press == u"esc"_s)
            QTest::keyClick(edit, Qt::Key_Escape);
        else
            ModalAnswerer::clickButton(press)(w);
    });
    const Value r = services::W_W({-1, -1, u"Сообщение"_s, caption, u"строка 1\r\nстрока 2"_s});
    QCOMPARE(r, result);
    QCOMPARE(readOnly, caption.startsWith(u'\\'));
    QCOMPARE(buttons,
        (caption.startsWith(u"\\"_s) ? QStringList {u"Выход"_s}
                                     : QStringList {u"O'K"_s, u"Выход"_s}));
}

// A modal editor must take the place of the progress window that is up when it opens.
void TestEditors::editorReplacesProgress()
{
    services::W_W({19, -1, 10, u"Процесс"_s});
    QPointer<AutoForm> progress = window();
    QVERIFY(progress);
    ModalAnswerer a(5000);
    a.then(typeThen(QString(), Qt::Key_Escape));
    services::W_W({-1, -1, u"Сообщение"_s, u"Правка"_s, 5});
    QVERIFY(!progress || !progress->isVisible());
}

void TestEditors::noCallForm_data()
{
    QTest::addColumn<Args>("args");
    QTest::newRow("a fifth argument") << Args {-1, -1, u"а"_s, u"б"_s, u"в"_s, u"г"_s, u"д"_s};
    QTest::newRow("date and time")
        << Args {-1, -1, u"а"_s, u"б"_s, QDateTime(QDate(2026, 1, 1), QTime(1, 0))};
    QTest::newRow("logical") << Args {-1, -1, true};
}

// These argument lists fit none of the forms, so W_W must return true at once and open nothing. No
// answer is queued, so a modal window opened here would block the test.
void TestEditors::noCallForm()
{
    QFETCH(Args, args);
    QCOMPARE(services::W_W(args), Value(true));
    QVERIFY(!window());
    QVERIFY(!QApplication::activeModalWidget());
}

// k is the column whose value comes back for the chosen row, and 0 asks for the row number itself.
// Esc gives the empty value of that column's type: 0.0 for column 2, an empty text for column 1.
void TestEditors::rowChoice_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<Value>("sought");
    QTest::addColumn<int>("choose"); // 0: Esc
    QTest::addColumn<Value>("result");
    QTest::addColumn<QString>("highlighted");
    QTest::newRow("second column of the second row") << 2 << Value() << 2 << Value(20) << QString();
    QTest::newRow("left without a choice: empty number")
        << 2 << Value() << 0 << Value(0.0) << QString();
    QTest::newRow("row number") << 0 << Value() << 3 << Value(3) << QString();
    QTest::newRow("row number, Esc") << 0 << Value() << 0 << Value(0) << QString();
    // 30 stands in column 2 of row 3, so bar3 is highlighted; the action picks the first row all
    // the same and gets its 10.
    QTest::newRow("sought number presets its row") << 2 << Value(30) << 1 << Value(10) << u"bar3"_s;
    QTest::newRow("first column, Esc: empty text")
        << 1 << Value() << 0 << Value(QString()) << QString();
}

void TestEditors::rowChoice()
{
    QFETCH(int, k);
    QFETCH(Value, sought);
    QFETCH(int, choose);
    QFETCH(Value, result);
    QFETCH(QString, highlighted);
    auto a = core::FwArray::create(3, 2);
    a->set(1, 1, u"один"_s);
    a->set(1, 2, 10);
    a->set(2, 1, u"два"_s);
    a->set(2, 2, 20);
    a->set(3, 1, u"три"_s);
    a->set(3, 2, 30);
    QString active;
    QString title;
    PopupAnswerer answer([&](QMenu *m) {
        active = m->activeAction() ? m->activeAction()->objectName() : QString();
        title = m->title();
        if (choose == 0) {
            QTest::keyClick(m, Qt::Key_Escape);
            return;
        }
        for (QAction *act : m->actions())
            if (act->objectName() == u"bar%1"_s.arg(choose))
                act->trigger();
        // trigger() does not close the menu, so the action does, to let W_W return.
        m->close();
    });
    // The column goes in as a negative number, -2 for column 2; the list in listEditor() takes a
    // positive one.
    Args args {-1, -1, u"Сообщение"_s, u"Выбор"_s, Value(a), -k};
    if (!sought.isNull())
        args.append(sought);
    const Value r = services::W_W(args);
    QCOMPARE(r, result);
    QCOMPARE(title, u"Выбор"_s);
    QCOMPARE(active, highlighted);
}

// room is the expected length limit: 14 by default, the third number if given, or the length of
// the start text, here 20. Blanks around the result are cut off, and typing beyond the limit is
// dropped: with 6, 12345678 gives 123456.
void TestEditors::password_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<int>("room");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("result");
    QTest::newRow("centred, 14 characters")
        << Args {-1, -1} << 14 << u"  tajna "_s << int(Qt::Key_Return) << u"tajna"_s;
    QTest::newRow("Esc") << Args {-1, -1} << 14 << u"tajna"_s << int(Qt::Key_Escape) << QString();
    QTest::newRow("6 characters") << Args {5, -1, 6} << 6 << u"12345678"_s << int(Qt::Key_Return)
                                  << u"123456"_s;
    QTest::newRow("a start text of 20") << Args {-1, -1, QString(20, u'x')} << 20 << QString()
                                        << int(Qt::Key_Return) << QString(20, u'x');
}

void TestEditors::password()
{
    QFETCH(Args, args);
    QFETCH(int, room);
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QString, result);
    int maxLength = 0;
    bool hidden = false;
    QString shown;
    ModalAnswerer a(5000);
    a.then([&](QWidget *w) {
        auto *pole = w->findChild<QLineEdit *>(u"POLE"_s);
        maxLength = pole->maxLength();
        hidden = pole->echoMode() == QLineEdit::Password;
        // every character as "*", whatever the style
        shown =
            QChar(pole->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, pole));
        typeThen(typed, key)(w);
    });
    QCOMPARE(services::PWRD(args), result);
    QCOMPARE(maxLength, room);
    QVERIFY(hidden);
    QCOMPARE(shown, u"*"_s);
}

void TestEditors::changeObject_data()
{
    QTest::addColumn<Value>("old");
    QTest::addColumn<QString>("how"); // typed text, then "ok", "enter" or "esc"
    QTest::addColumn<bool>("written");
    QTest::addColumn<Value>("now");
    QTest::newRow("one line edited in the memo editor")
        << Value(u"Иван"_s) << u"ов ok"_s << true << Value(u"Иванов"_s);
    // The typed part is a lone line break, sent as Return. A text that differs only by a break at
    // its end counts as unchanged.
    QTest::newRow("only a trailing break added")
        << Value(u"Иван"_s) << u"\n ok"_s << false << Value(u"Иван"_s);
    QTest::newRow("unchanged") << Value(u"Иван"_s) << u" ok"_s << false << Value(u"Иван"_s);
    QTest::newRow("cancelled") << Value(u"Иван"_s) << u"ов esc"_s << false << Value(u"Иван"_s);
    QTest::newRow("amount") << Value(5.5) << u"7.25 enter"_s << true << Value(7.25);
    // 5.50 is another spelling of the same number, so nothing is written.
    QTest::newRow("same amount") << Value(5.5) << u"5.50 enter"_s << false << Value(5.5);
    QTest::newRow("date") << Value(QDate(2026, 1, 2)) << u"03042026 enter"_s << true
                          << Value(QDate(2026, 4, 3));
}

void TestEditors::changeObject()
{
    QFETCH(Value, old);
    QFETCH(QString, how);
    QFETCH(bool, written);
    QFETCH(Value, now);
    auto record = core::FwObject::create();
    record->set(u"Поле"_s, old);
    QString title;
    ModalAnswerer a(5000);
    a.then([&](QWidget *w) {
        title = w->windowTitle();
        const QString typed = how.section(u' ', 0, 0);
        const QString end = how.section(u' ', 1, 1);
        QWidget *f = w->focusWidget();
        // Goes to the end of the first line, so that the typing is added to the old text: Иван and
        // ов make Иванов. In the one-line fields the typing replaces the value.
        if (auto *edit = qobject_cast<QPlainTextEdit *>(f)) {
            QTest::keyClick(edit, Qt::Key_Home, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_End);
        }
        // QTest::keyClicks passes characters through Latin-1 and would lose the Cyrillic ones, so
        // each is sent with its own text.
        for (const QChar c : typed) {
            if (c == u'\n')
                QTest::keyClick(f, Qt::Key_Return);
            else
                QTest::sendKeyEvent(
                    QTest::Click, f, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
        }
        // Return makes a new line in the memo editor, so saving there takes the button; the
        // one-line fields accept Return.
        if (end == u"ok"_s)
            ModalAnswerer::clickButton(u"O'K"_s)(w);
        else
            QTest::keyClick(f, end == u"esc"_s ? Qt::Key_Escape : Qt::Key_Return);
    });
    QCOMPARE(services::ChangeInEditBox({Value(record), u"Поле"_s, u"Правка поля"_s, u"Введите"_s}),
        written);
    QVERIFY(!a.timedOut());
    QCOMPARE(title, u"Правка поля"_s);
    QCOMPARE(record->get(u"Поле"_s), now);
}

void TestEditors::changeNothingWhenEmpty()
{
    auto record = core::FwObject::create();
    record->set(u"Поле"_s, QString());
    m_beeps.clear();
    // An empty field leaves nothing to view: with the logical false the call gives one signal and
    // a notice, and opens no window.
    QCOMPARE(services::ChangeInEditBox({Value(record), u"Поле"_s, false}), false);
    QCOMPARE(services::currentNotice(), u"Здесь пусто"_s);
    QCOMPARE(m_beeps, QList<double> {1});
    QVERIFY(!QApplication::activeModalWidget());
    // The notice outlives the call that set it, so it is removed before the next case.
    services::clearNotice();

    // View only: the one-line editor, disabled, and nothing written.
    record->set(u"Поле"_s, u"abc"_s);
    bool enabled = true;
    QString title;
    ModalAnswerer a(5000);
    a.then([&](QWidget *w) {
        title = w->windowTitle();
        enabled = w->findChild<QLineEdit *>(u"POLE"_s)->isEnabled();
        QTest::keyClick(w, Qt::Key_Return);
    });
    // Here false comes before the record, in the call above after the field name; both places mean
    // view only. Enter closes the window without a change, hence the result false.
    QCOMPARE(services::ChangeInEditBox({false, Value(record), u"Поле"_s, u"Смотреть"_s}), false);
    QCOMPARE(title, u"Смотреть"_s);
    QVERIFY(!enabled);
}

void TestEditors::changeWrongCalls()
{
    testkit::ScriptedErrors errors;
    auto record = core::FwObject::create();
    record->set(u"Флаг"_s, true);
    m_beeps.clear();
    // A logical value is refused by its type, with one signal. The two calls after it are refused
    // for their arguments: four texts after the record, and a date where the field name belongs.
    QCOMPARE(services::ChangeInEditBox({Value(record), u"Флаг"_s}), false);
    QCOMPARE(m_beeps, QList<double> {1});
    QCOMPARE(services::ChangeInEditBox({Value(record), u"а"_s, u"б"_s, u"в"_s, u"г"_s}), false);
    QCOMPARE(services::ChangeInEditBox({Value(record), QDate(2026, 1, 1)}), false);
    QCOMPARE(errors.messages(),
        (QStringList {u"Тип L не поддерживается"_s, u"Неверный вызов"_s, u"Неверный вызов"_s}));
}

void TestEditors::changeTableField()
{
    using namespace engine;
    Session s;
    Cursor *c = testkit::openOneTable(s, m_dir.filePath(u"sd"_s),
        TableDef(u"Склад"_s, {Field::key(u"УН"_s), Field::number(u"Кол"_s, 10, 0)}, {}));
    QVERIFY(c);
    // Declared after the session and therefore destroyed before it.
    SessionScope scope(s);
    c->appendBlank();
    c->setValue(u"Кол"_s, 5);
    // Leaves the table's own area, so that the check after the edit shows the caller's area being
    // put back.
    s.select(3);
    ModalAnswerer a(5000);
    a.then(typeThen(u"42"_s, Qt::Key_Return));
    QCOMPARE(services::ChangeInEditBox({u"Склад"_s, u"Кол"_s, u"Количество"_s}), true);
    QCOMPARE(c->value(u"Кол"_s).toDouble(), 42.0);
    QCOMPARE(s.selected(), 3);

    // An expression over the row is shown, never written.
    int shown = 0;
    bool enabled = true;
    a.then([&](QWidget *w) {
        auto *spin = w->findChild<QSpinBox *>(u"SINT"_s);
        shown = spin->value();
        enabled = spin->isEnabled();
        QTest::keyClick(w, Qt::Key_Return);
    });
    // The row holds 42 from the edit above, so the expression gives 84. It is no field that could
    // take a value, so the spinner is disabled and the call returns false.
    QCOMPARE(services::ChangeInEditBox({u"Склад"_s, u"Кол*2"_s, u"Двойное"_s}), false);
    QCOMPARE(shown, 84);
    QVERIFY(!enabled);
}

void TestEditors::listEditor()
{
    using namespace engine;
    Session s;
    Cursor *c = testkit::openOneTable(s, m_dir.filePath(u"sd2"_s),
        TableDef(u"Сорт"_s, {Field::key(u"УН"_s), Field::text(u"Имя"_s, 10)}, {}));
    QVERIFY(c);
    SessionScope scope(s);
    testkit::appendTexts(c, u"Имя"_s, {u"первый"_s, u"второй"_s, u"третий"_s});
    c->save();
    c->goTop();
    c->skip(1); // on the second row
    QStringList shown;
    int current = -1;
    ModalAnswerer a(5000);
    a.then([&](QWidget *w) {
        auto *list = w->findChild<QListWidget *>(u"SPIS"_s);
        for (int i = 0; i < list->count(); ++i)
            shown << list->item(i)->text();
        current = list->currentRow();
        // The item's rectangle is in viewport coordinates, so the viewport has to get the click.
        // Index 2 is the third row, and one click is enough to choose it.
        QTest::mouseClick(
            list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    });
    // The list shows the first column, the keys 1 to 3, and returns column 2 of the chosen row.
    QCOMPARE(services::W_W({-1, -1, u"Выберите"_s, u"Сорт"_s, u"Сорт"_s, 2}), Value(u"третий"_s));
    QCOMPARE(shown, (QStringList {u"1"_s, u"2"_s, u"3"_s}));
    QCOMPARE(current, 1); // the current record's value
    QCOMPARE(c->value(u"Имя"_s), Value(u"второй"_s)); // the table stays where it was

    a.then(typeThen(QString(), Qt::Key_Escape));
    QVERIFY(services::W_W({-1, -1, u"Выберите"_s, u"Сорт"_s, u"Сорт"_s, 2}).isNull());
    a.then(typeThen(QString(), Qt::Key_Return)); // Enter takes the preset row
    // The last argument is the value to start on; it goes before the current record, which is
    // still the second.
    QCOMPARE(services::W_W({-1, -1, u"Выберите"_s, u"Сорт"_s, u"Сорт"_s, 2, u"первый"_s}),
        Value(u"первый"_s));
}

QTEST_MAIN(TestEditors)
#include "tst_editors.moc"
