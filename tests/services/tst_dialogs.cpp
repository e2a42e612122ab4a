/*
 * Checks services::D_D, the message and choice dialogs, and classifyDialog, which turns an
 * argument list into a plan with the kind, title, texts, options and signal. The classification
 * tests look at the plan alone and open no window. The dialog tests go through run(), which queues
 * an action for the coming modal window, calls D_D and hands back its result; the actions find
 * buttons and boxes by object names such as Command1, Option2 or Check3 and work them with keys or
 * the mouse. Signals reach m_beeps through a watcher set for the whole run.
 */
#include "services/dialogs.h"

#include "core/array.h"
#include "platform/fakeos.h"
#include "runtime/screen.h"
#include "services/autoform.h"
#include "services/keybuffer.h"
#include "services/notice.h"
#include "tests/support/testkit.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;
using services::DialogKind;
using testkit::ModalAnswerer;

// Without this, addColumn and QFETCH would not accept DialogKind as a column type.
Q_DECLARE_METATYPE(services::DialogKind)

namespace {

// Builds a one-dimensional array; its cells count from 1, so text i goes into cell i + 1.
core::ArrayRef column(const QStringList &texts)
{
    auto a = core::FwArray::create(int(texts.size()), 0);
    for (int i = 0; i < texts.size(); ++i)
        a->set(i + 1, texts.at(i));
    return a;
}

// Finds a button by object name. An unknown name is logged and gives null, which the caller has to
// check.
QAbstractButton *button(QWidget *w, const QString &name)
{
    auto *b = w->findChild<QAbstractButton *>(name);
    if (!b)
        qCritical("no member %s", qPrintable(name));
    return b;
}

ModalAnswerer::Action click(const QString &name)
{
    // The name is copied into the lambda, since a queued action runs later, inside the dialog's
    // event loop, when the parameter is gone.
    return [name](QWidget *w) {
        if (QAbstractButton *b = button(w, name))
            QTest::mouseClick(b, Qt::LeftButton);
    };
}

ModalAnswerer::Action key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    return [k, mods](QWidget *w) {
        // keyClick sends the event straight to the given widget, so the one with the focus is
        // looked up first, as for a real key press; the window itself stands in when nothing has
        // the focus.
        QWidget *target = w->focusWidget() ? w->focusWidget() : w;
        QTest::keyClick(target, Qt::Key(k), mods);
    };
}

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void classification_data();
    void classification();
    void checkArray();
    void wrongType();
    void question_data();
    void question();
    void information();
    void buttonChoice_data();
    void buttonChoice();
    void optionChoice_data();
    void optionChoice();
    void checkDialog_data();
    void checkDialog();
    void checkDialogButtons_data();
    void checkDialogButtons();
    void typedAheadKeysAreDiscarded();

private:
    Value run(const Args &args, const ModalAnswerer::Action &action, QString *title = nullptr,
        QWidget **seen = nullptr);
    platform::FakeOsScope m_os;
    runtime::Screen *m_screen = nullptr;
    // Holds the signals of the latest dialog only, since run() empties the list before each call.
    QList<double> m_beeps;
};

void TestDialogs::initTestCase()
{
    m_screen = new runtime::Screen;
    m_screen->resize(800, 600);
    m_screen->show();
    services::setBeepWatcher([this](double k) { m_beeps << k; });
}

void TestDialogs::cleanupTestCase()
{
    // The watcher holds this, so it must not stay set after the test object is gone.
    services::setBeepWatcher({});
    delete m_screen;
}

// Returns what D_D returns after action has answered the dialog. An unanswered dialog is only
// logged here, so it is the caller's comparison of the result that can fail the test. The title is
// that of the first window seen, or empty when there was none.
Value TestDialogs::run(
    const Args &args, const ModalAnswerer::Action &action, QString *title, QWidget **seen)
{
    ModalAnswerer answerer(5000);
    // Turns null by itself if the dialog is deleted before D_D returns, so *seen may come back
    // null.
    QPointer<QWidget> last;
    answerer.then([&last, action](QWidget *w) {
        last = w;
        action(w);
    });
    m_beeps.clear();
    const Value r = services::D_D(args);
    if (answerer.timedOut() || answerer.pending() > 0)
        qCritical("the dialog was not answered");
    if (title)
        *title = answerer.seenTitles().value(0);
    if (seen)
        *seen = last;
    return r;
}

// The lists leave out the two leading -1 with which the calls of D_D below begin.
void TestDialogs::classification_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<DialogKind>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text"); // joined text, or the message of a choice
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<double>("signal");

    const QString p49(49, u'в');
    const QString p50(50, u'в');
    QTest::newRow("signal and text: information")
        << Args {3, u"Файл не найден"_s} << DialogKind::Information << u"Информация"_s
        << u"Файл не найден"_s << QStringList() << 3.0;
    QTest::newRow("two texts joined by CR") << Args {u"а"_s, u"б"_s} << DialogKind::Information
                                            << u"Информация"_s << u"а\rб"_s << QStringList() << 0.0;
    QTest::newRow("empty item adds nothing") << Args {QString(), u"б"_s} << DialogKind::Information
                                             << u"Информация"_s << u"б"_s << QStringList() << 0.0;
    // A text of blanks is joined straight on, unlike the empty one, which adds nothing, and the
    // ordinary one, which starts after a CR.
    QTest::newRow("blank item without a break")
        << Args {u"а"_s, u"  "_s} << DialogKind::Information << u"Информация"_s << u"а  "_s
        << QStringList() << 0.0;
    // The leading number is the signal; the logical turns the text into a question and, as
    // question() shows, chooses the default button.
    QTest::newRow("a logical makes a question")
        << Args {1, false, u"Удалить?"_s} << DialogKind::Question << u"Ваше решение"_s
        << u"Удалить?"_s << QStringList() << 1.0;
    QTest::newRow("question of several items")
        << Args {u"а"_s, true, u"б"_s, u"в"_s, u"г"_s} << DialogKind::Question << u"Ваше решение"_s
        << u"а\rб\rв\rг"_s << QStringList() << 0.0;
    QTest::newRow("nothing at all")
        << Args {} << DialogKind::Information << QString() << QString() << QStringList() << 0.0;
    // Of two numbers the first is the signal, so 1 is expected here and not 2.
    QTest::newRow("only numbers") << Args {1, 2} << DialogKind::Information << QString()
                                  << QString() << QStringList() << 1.0;
    // Two texts made one message above; with three the first is the prompt and the others are
    // options, unless a logical or leading flags decide otherwise.
    QTest::newRow("short options: buttons")
        << Args {u"Куда?"_s, u"Налево"_s, u"Направо"_s} << DialogKind::Buttons << u"Куда?"_s
        << QString() << QStringList {u"Налево"_s, u"Направо"_s} << 0.0;
    // This row and the next fix the limit: an option of 12 characters is still a button, and a
    // single one of 13 turns the whole list into radio buttons.
    QTest::newRow("12 characters stay buttons")
        << Args {u"Куда?"_s, u"123456789012"_s, u"б"_s} << DialogKind::Buttons << u"Куда?"_s
        << QString() << QStringList {u"123456789012"_s, u"б"_s} << 0.0;
    QTest::newRow("13 characters: options")
        << Args {u"Куда?"_s, u"1234567890123"_s, u"б"_s} << DialogKind::Options << u"Куда?"_s
        << QString() << QStringList {u"1234567890123"_s, u"б"_s} << 0.0;
    // With their suffixes the captions have 9 and 10 characters, still within 12, and the plan
    // keeps the suffixes as part of the options.
    QTest::newRow("flags count in the length")
        << Args {u"Куда?"_s, u"Налево\\!R"_s, u"Направо\\?C"_s} << DialogKind::Buttons << u"Куда?"_s
        << QString() << QStringList {u"Налево\\!R"_s, u"Направо\\?C"_s} << 0.0;
    QTest::newRow("prompt of 49 is the title")
        << Args {p49, u"а"_s, u"б"_s} << DialogKind::Buttons << p49 << QString()
        << QStringList {u"а"_s, u"б"_s} << 0.0;
    // At 50 characters the prompt no longer goes into the title: it becomes the message and a
    // fixed title takes its place, a different one for buttons, options and check boxes.
    QTest::newRow("prompt of 50 is the message")
        << Args {p50, u"а"_s, u"б"_s} << DialogKind::Buttons << u"Выберите вариант"_s << p50
        << QStringList {u"а"_s, u"б"_s} << 0.0;
    // A CR moves even this prompt of 3 characters into the message; the kind still follows from
    // the option of 13 characters.
    QTest::newRow("prompt with CR is the message")
        << Args {u"а\rб"_s, u"1234567890123"_s, u"в"_s} << DialogKind::Options
        << u"Отметьте вариант"_s << u"а\rб"_s << QStringList {u"1234567890123"_s, u"в"_s} << 0.0;
    // A first text made only of flag characters gives a check dialog, even with a single option;
    // "1x" further down contains another character and stays an ordinary prompt.
    QTest::newRow("flags first: check dialog")
        << Args {1, u"1"_s, u"Звуки"_s, u"звуковые сигналы программы"_s} << DialogKind::Checks
        << u"Звуки"_s << QString() << QStringList {u"звуковые сигналы программы"_s} << 1.0;
    QTest::newRow("long prompt of a check dialog")
        << Args {u"01"_s, p50, u"а"_s, u"б"_s} << DialogKind::Checks << u"Отметьте опции"_s << p50
        << QStringList {u"а"_s, u"б"_s} << 0.0;
    // A second number before the texts rules out the check dialog, so "1" is taken as the prompt
    // and not as flags.
    QTest::newRow("two numbers: not a check dialog")
        << Args {1, 2, u"1"_s, u"Звуки"_s, u"звук"_s} << DialogKind::Buttons << u"1"_s << QString()
        << QStringList {u"Звуки"_s, u"звук"_s} << 1.0;
    QTest::newRow("another character: a choice")
        << Args {u"1x"_s, u"а"_s, u"б"_s} << DialogKind::Buttons << u"1x"_s << QString()
        << QStringList {u"а"_s, u"б"_s} << 0.0;
    QTest::newRow("empty first text without array")
        << Args {QString(), u"а"_s, u"б"_s} << DialogKind::Buttons << QString() << QString()
        << QStringList {u"а"_s, u"б"_s} << 0.0;
    QTest::newRow("array items") << Args {u"Куда?"_s, column({u"Налево"_s, u"Направо"_s})}
                                 << DialogKind::Buttons << u"Куда?"_s << QString()
                                 << QStringList {u"Налево"_s, u"Направо"_s} << 0.0;
    // The empty first text counts as flags only because an array follows; in the row "empty first
    // text without array" the same text is an empty prompt and the result is buttons.
    QTest::newRow("empty flags with an array")
        << Args {QString(), u"Опции"_s, column({u"а"_s, u"б"_s})} << DialogKind::Checks
        << u"Опции"_s << QString() << QStringList {u"а"_s, u"б"_s} << 0.0;
}

void TestDialogs::classification()
{
    QFETCH(Args, args);
    QFETCH(DialogKind, kind);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QStringList, options);
    QFETCH(double, signal);

    const services::DialogPlan plan = services::classifyDialog(args);
    QCOMPARE(plan.kind, kind);
    QCOMPARE(plan.title, title);
    // A question or information carries its words in plan.text, while the choice kinds use
    // plan.message, which is empty when the prompt went into the title.
    if (kind == DialogKind::Question || kind == DialogKind::Information)
        QCOMPARE(plan.text, text);
    else
        QCOMPARE(plan.message, text);
    QCOMPARE(plan.options, options);
    QCOMPARE(plan.signal, signal);
}

void TestDialogs::checkArray()
{
    // Columns 2 to 5 refine the options and their flags; null cells change nothing.
    auto a = core::FwArray::create(4, 5);
    // Sets the cells to null first, so that only the ones filled below have an effect.
    for (int i = 1; i <= a->count(); ++i)
        a->set(i, Value());
    a->set(1, 1, u"один"_s);
    a->set(1, 2, 1);
    a->set(2, 1, u"\\\\два"_s);
    a->set(2, 2, QString());
    a->set(2, 3, QString()); // empty: every leading "\" goes
    a->set(3, 1, u"три"_s);
    a->set(3, 2, u"D"_s);
    a->set(3, 3, true); // disabled
    a->set(3, 4, u"R"_s);
    a->set(3, 5, u"подсказка"_s);
    a->set(4, 1, u"четыре"_s);
    a->set(4, 5, u"совет"_s);

    const auto plan = services::classifyDialog({u"2"_s, u"Опции"_s, Value(a)});
    QCOMPARE(plan.kind, DialogKind::Checks);
    // One character per row: row 1 gets 1 in place of the 2 passed in, the empty text of row 2
    // gives 0, D is taken as it is, and row 4, null and beyond the passed flags, is filled with a
    // blank.
    QCOMPARE(plan.flags, u"10D "_s);
    // Row 2 loses both leading backslashes. Row 3 gets one in front because column 3 is true, then
    // its hint after a CR, and last the R of column 4 behind a backslash; row 4 gets only the
    // hint.
    QCOMPARE(plan.options,
        (QStringList {u"один"_s, u"два"_s, u"\\три\rподсказка\\R"_s, u"четыре\rсовет"_s}));
}

void TestDialogs::wrongType()
{
    testkit::ScriptedErrors errors;
    // Parameters are counted from 1 over the whole list, and the letter names the type of the
    // refused value. The text between the two refused ones still makes a normal information box.
    const auto plan =
        services::classifyDialog({QDate(2026, 12, 21), u"текст"_s, core::Currency {10000}});
    QCOMPARE(errors.messages(),
        (QStringList {u"Неверный тип параметра 1 D"_s, u"Неверный тип параметра 3 Y"_s}));
    QCOMPARE(plan.kind, DialogKind::Information);
    QCOMPARE(plan.text, u"текст"_s);
}

// preset is the logical given to D_D: true puts the default on OK, false on Cancel. It decides
// what Enter does; Esc and the close box give false even when it is true.
void TestDialogs::question_data()
{
    QTest::addColumn<bool>("preset");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("result");
    QTest::newRow("Enter takes Cancel by default") << false << u"enter"_s << false;
    QTest::newRow("Enter takes OK when true") << true << u"enter"_s << true;
    QTest::newRow("OK by mouse") << false << u"ok"_s << true;
    QTest::newRow("Cancel by mouse") << true << u"cancel"_s << false;
    QTest::newRow("Esc") << true << u"esc"_s << false;
    QTest::newRow("close box") << true << u"close"_s << false;
}

void TestDialogs::question()
{
    QFETCH(bool, preset);
    QFETCH(QString, how);
    QFETCH(bool, result);
    bool defaultIsOk = false;
    QString text;
    // The lambda writes to the locals by reference, which holds because run() returns only after
    // the dialog is over. A QVERIFY that fails in it leaves the lambda, not the test function.
    const ModalAnswerer::Action act = [&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY(box);
        defaultIsOk = box->defaultButton() == box->button(QMessageBox::Ok);
        text = box->text();
        QCOMPARE(box->icon(), QMessageBox::Question);
        if (how == u"enter"_s)
            QTest::keyClick(box, Qt::Key_Return);
        else if (how == u"ok"_s)
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        else if (how == u"cancel"_s)
            QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
        else if (how == u"esc"_s)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->close();
    };
    QString title;
    const Value r = run({-1, -1, 1, preset, u"Удалить запись?\rНавсегда"_s}, act, &title);
    QCOMPARE(r, Value(result));
    QCOMPARE(title, u"Ваше решение"_s);
    QCOMPARE(defaultIsOk, preset);
    // The CR that separates lines in the argument has become a line feed in the box.
    QCOMPARE(text, u"Удалить запись?\nНавсегда"_s);
    QCOMPARE(m_beeps, QList<double> {1});
}

void TestDialogs::information()
{
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    const Value r = run(
        {-1, -1, 3, u"Нет файла"_s},
        [&icon](QWidget *w) {
            icon = qobject_cast<QMessageBox *>(w)->icon();
            QTest::keyClick(w, Qt::Key_Return);
        },
        &title);
    // An information box gives false even when it is closed with Enter.
    QCOMPARE(r, Value(false));
    QCOMPARE(title, u"Информация"_s);
    QCOMPARE(icon, QMessageBox::Information);
    QCOMPARE(m_beeps, QList<double> {3});

    // With no signal and no text the box still appears, under an empty title.
    run(
        {-1, -1}, [&title](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); }, &title);
    QCOMPARE(title, QString());
}

void TestDialogs::buttonChoice_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    const Args four {-1, -1, u"Куда?"_s, u"Налево"_s, u"Прямо"_s, u"Направо"_s, u"Назад"_s};
    QTest::newRow("mouse on the third") << four << u"Command3"_s << 3;
    QTest::newRow("Enter on the preset first") << four << u"enter"_s << 1;
    QTest::newRow("Esc gives 0") << four << u"esc"_s << 0;
    QTest::newRow("close box gives 0") << four << u"close"_s << 0;
    // The numbers before the prompt are the signal 0 and the default; 7 exceeds the four options
    // and so falls on the last, 4.
    QTest::newRow("default 7 presets the last")
        << Args {-1, -1, 0, 7, u"Куда?"_s, u"а"_s, u"б"_s, u"в"_s, u"г"_s} << u"enter"_s << 4;
    QTest::newRow("default 2") << Args {-1, -1, 0, 2, u"Куда?"_s, u"а"_s, u"б"_s, u"в"_s}
                               << u"enter"_s << 2;
    // The 2 does not come from Ctrl+Enter: the action checks that the dialog is still open and
    // then clicks Command2 to end it.
    QTest::newRow("Ctrl+Enter does not close") << four << u"ctrl+enter"_s << 2;
    // Tab moves from the preset first button to the second, and Space presses it.
    QTest::newRow("Tab then Space") << four << u"tab space"_s << 2;
}

void TestDialogs::buttonChoice()
{
    QFETCH(Args, args);
    QFETCH(QString, how);
    QFETCH(int, result);
    QString title;
    QStringList captions;
    const ModalAnswerer::Action act = [&](QWidget *w) {
        for (int i = 1; i <= 4; ++i)
            if (auto *b = w->findChild<QPushButton *>(u"Command%1"_s.arg(i)); b && b->isVisible())
                captions << b->text();
        if (how == u"enter"_s) {
            key(Qt::Key_Return)(w);
        } else if (how == u"esc"_s) {
            key(Qt::Key_Escape)(w);
        } else if (how == u"close"_s) {
            w->close();
        } else if (how == u"ctrl+enter"_s) {
            key(Qt::Key_Return, Qt::ControlModifier)(w);
            QVERIFY(w->isVisible());
            click(u"Command2"_s)(w);
        } else if (how == u"tab space"_s) {
            key(Qt::Key_Tab)(w);
            key(Qt::Key_Space)(w);
        } else {
            click(how)(w);
        }
    };
    const Value r = run(args, act, &title);
    QCOMPARE(r, Value(result));
    QCOMPARE(title, u"Куда?"_s);
    // The options are what remains after the two leading numbers and the prompt, and after signal
    // and default if given: 7 - 3 = 4 for the list four, 8 - 5 = 3 for the row "default 2".
    QCOMPARE(captions.size(), args.size() - (args[2].isNumber() ? 5 : 3));
}

// how lists steps separated by blanks, done from left to right: enter, esc and close, or else the
// object name to click. A result of 0 means the dialog was left, or O'K was pressed without a
// choice.
void TestDialogs::optionChoice_data()
{
    QTest::addColumn<int>("preset");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("choose by mouse, O'K") << 0 << u"Option2 Command1"_s << 2;
    QTest::newRow("choose, Enter takes O'K") << 0 << u"Option3 enter"_s << 3;
    QTest::newRow("O'K without a choice") << 0 << u"Command1"_s << 0;
    QTest::newRow("preset kept") << 2 << u"Command1"_s << 2;
    QTest::newRow("Возврат") << 2 << u"Command2"_s << 0;
    QTest::newRow("Esc") << 2 << u"esc"_s << 0;
    QTest::newRow("close box") << 2 << u"close"_s << 0;
}

void TestDialogs::optionChoice()
{
    QFETCH(int, preset);
    QFETCH(QString, how);
    QFETCH(int, result);
    Args args {-1, -1};
    // A preset needs a signal in front of it, so 0 is added as well; without a preset both numbers
    // stay out.
    if (preset)
        args.append(0), args.append(preset);
    // The options are longer than 12 characters, which is what makes D_D show radio buttons here.
    for (const QString &s : {u"Что сделать?"_s, u"Записать все изменения"_s,
             u"Отменить изменения"_s, u"Вернуться к работе"_s})
        args.append(s);
    QString title;
    bool defaultOk = false;
    QString okText, backText;
    const ModalAnswerer::Action act = [&](QWidget *w) {
        auto *ok = w->findChild<QPushButton *>(u"Command1"_s);
        defaultOk = ok->isDefault();
        okText = ok->text();
        backText = w->findChild<QPushButton *>(u"Command2"_s)->text();
        QCOMPARE(w->findChild<QRadioButton *>(u"Option2"_s)->isChecked(), preset == 2);
        for (const QString &step : how.split(u' ')) {
            if (step == u"enter"_s)
                key(Qt::Key_Return)(w);
            else if (step == u"esc"_s)
                key(Qt::Key_Escape)(w);
            else if (step == u"close"_s)
                w->close();
            else
                click(step)(w);
        }
    };
    const Value r = run(args, act, &title);
    QCOMPARE(r, Value(result));
    QCOMPARE(title, u"Что сделать?"_s);
    QVERIFY(defaultOk);
    QCOMPARE(okText, u"O'K"_s);
    QCOMPARE(backText, u"Возврат"_s);
}

// O'K and Enter return the flags with the new states, so the starting 1 becomes 0 after one
// toggle. Leaving by Возврат, Esc or the close box gives an empty text, even after a change.
void TestDialogs::checkDialog_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("result");
    QTest::newRow("O'K by mouse") << u"Command1"_s << u"1"_s;
    QTest::newRow("Enter") << u"enter"_s << u"1"_s;
    QTest::newRow("toggled by Space, O'K") << u"space Command1"_s << u"0"_s;
    QTest::newRow("toggled by mouse, O'K") << u"Check1 Command1"_s << u"0"_s;
    QTest::newRow("Возврат") << u"Command2"_s << QString();
    QTest::newRow("Esc") << u"space esc"_s << QString();
    QTest::newRow("close box") << u"close"_s << QString();
}

void TestDialogs::checkDialog()
{
    QFETCH(QString, how);
    QFETCH(QString, result);
    QString title;
    bool checked = false;
    const ModalAnswerer::Action act = [&](QWidget *w) {
        auto *box = w->findChild<QCheckBox *>(u"Check1"_s);
        checked = box->isChecked();
        QCOMPARE(box->text(), u"звуковые сигналы программы"_s);
        QVERIFY(w->findChild<QPushButton *>(u"Command1"_s)->isDefault());
        for (const QString &step : how.split(u' ')) {
            if (step == u"enter"_s) {
                key(Qt::Key_Return)(w);
            } else if (step == u"esc"_s) {
                key(Qt::Key_Escape)(w);
            } else if (step == u"space"_s) {
                box->setFocus();
                QTest::keyClick(box, Qt::Key_Space);
            } else if (step == u"close"_s) {
                w->close();
            } else {
                click(step)(w);
            }
        }
    };
    const Value r =
        run({-1, -1, 1, u"1"_s, u"Звуки"_s, u"звуковые сигналы программы"_s}, act, &title);
    QCOMPARE(r, Value(result));
    QCOMPARE(title, u"Звуки"_s);
    QVERIFY(checked);
    QCOMPARE(m_beeps, QList<double> {1});
}

void TestDialogs::checkDialogButtons_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("result");
    // Flags 0 and 1 make boxes that are off and on, and the star makes a button. Pressing that
    // button returns a star at its place, while the added O'K leaves a blank there: "0*1" against
    // "0 1".
    const Args mixed {-1, -1, u"0*1"_s, u"Опции"_s, u"первая"_s, u"Сразу"_s, u"третья"_s};
    QTest::newRow("the star button") << mixed << u"Command1"_s << u"0*1"_s;
    QTest::newRow("the added O'K") << mixed << u"Command2"_s << u"0 1"_s;
    QTest::newRow("the added Возврат") << mixed << u"Command3"_s << QString();
    // Here ! and ? make an own O'K and an own cancel button. The first returns a star at its place
    // and a blank at the other's, with the 2 of the box unchanged.
    const Args own {-1, -1, u"!?2"_s, u"Опции"_s, u"Да"_s, u"Нет"_s, u"третья"_s};
    QTest::newRow("own O'K") << own << u"Command1"_s << u"* 2"_s;
    QTest::newRow("own cancel") << own << u"Command2"_s << QString();
    const Args onlyButtons {-1, -1, u"**"_s, u"Опции"_s, u"а"_s, u"б"_s};
    QTest::newRow("no check box") << onlyButtons << u"Command1"_s << QString();
    // D is a box that is on and disabled, 2 the box that starts with the focus. Space turns that
    // one off, so the third character goes from 2 to 0 and the others stay.
    const Args focusBox {-1, -1, u"0D2d"_s, u"Опции"_s, u"а"_s, u"б"_s, u"в"_s, u"г"_s};
    QTest::newRow("states kept, focus box toggled by Space")
        << focusBox << u"space Command1"_s << u"0D0d"_s;
}

void TestDialogs::checkDialogButtons()
{
    QFETCH(Args, args);
    QFETCH(QString, press);
    QFETCH(QString, result);
    const ModalAnswerer::Action act = [&](QWidget *w) {
        for (const QString &step : press.split(u' ')) {
            if (step == u"space"_s) {
                // Nothing in the test sets the focus, so the check for Check3 shows that the flag
                // 2 did it.
                QWidget *f = w->focusWidget();
                QCOMPARE(f ? f->objectName() : QString(), u"Check3"_s);
                auto *d = w->findChild<QCheckBox *>(u"Check2"_s);
                QVERIFY(d->isChecked() && !d->isEnabled());
                QTest::keyClick(f, Qt::Key_Space);
            } else {
                click(step)(w);
            }
        }
    };
    QCOMPARE(run(args, act), Value(result));
}

void TestDialogs::typedAheadKeysAreDiscarded()
{
    // Puts a key in the buffer before the dialog opens; the buffer must be empty afterwards, and
    // the box must still wait for the action's own key.
    services::putTypeaheadKey(13);
    QTest::keyClick(m_screen, Qt::Key_A); // not pending: delivered at once
    QString title;
    run(
        {-1, -1, u"а"_s}, [](QWidget *w) { QTest::keyClick(w, Qt::Key_Return); }, &title);
    QCOMPARE(services::typeaheadCount(), 0);
    QCOMPARE(title, u"Информация"_s);
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
