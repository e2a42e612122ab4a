/*
 * Builds the main menu over a test environment and triggers its items as an operator would, then
 * checks what opened, what was announced and what was passed on. The outside world is replaced by
 * recorders: notices, query calls, opened documents and started programs end up in string lists.
 * init installs these and builds the menu last; cleanup takes them out and deletes the browsers
 * left open. Items that open a modal window block until it closes, so the answer is queued or a
 * timer started before the item is chosen.
 */
#include "shop/mainmenu.h"

#include "office/externaldoc.h"
#include "office/opener.h"
#include "services/notice.h"
#include "services/personal.h"
#include "services/popupmenu.h"
#include "services/talkwindow.h"
#include "services/texteditor.h"
#include "shop/catalogue.h"
#include "shop/codeexample.h"
#include "tests/shop/formfixture.h"

#include <QAction>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrintDialog>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using core::Value;
using testkit::ModalAnswerer;

namespace {

// The items enabled for the administrator alone; availabilityByOperatorType walks through them for
// each operator type.
const QStringList kAdminItems = {u"Отладка"_s, u"Продано товара"_s, u"Поставка товара"_s,
    u"Примеры кода"_s, u"Структура БД"_s, u"Структура БД (отлад.)"_s};

// Runs the item of that caption as a click in the menu would.
void choose(const QString &caption)
{
    QAction *a = shop::menuAction(caption);
    // A wrong caption stops the whole run, since otherwise a test that expects nothing to happen
    // would pass on a typing error.
    if (!a)
        qFatal("no item %s", qPrintable(caption));
    a->trigger();
}

// The open reference browser and the alias of the table it shows.
QString browsedTable()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // The browser gives the number of its catalogue entry, and the alias is looked up from
        // that. Hidden browsers are skipped; with none visible the result is empty.
        if (auto *b = qobject_cast<shop::MainBrowser *>(w); b && b->isVisible())
            return shop::catalogueText(b->Прошлый_справочник(), u"Alias"_s);
    }
    return {};
}

void closeBrowsers()
{
    // topLevelWidgets() returns a list of its own, so deleting a browser does not upset the loop.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *b = qobject_cast<shop::MainBrowser *>(w))
            delete b;
    }
}

// Ends a waiting notice with a key, as the operator would.
class NoticeKeys
{
public:
    // With interval 0 the timer fires whenever the event loop runs, including the loop in which a
    // notice waits. While no notice is shown it does nothing.
    NoticeKeys()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (services::currentNotice().isEmpty())
                return;
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, u" "_s);
            // The key goes to a private widget that is never shown, so no form or menu takes it as
            // input.
            QApplication::sendEvent(&m_target, &key);
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
    QWidget m_target;
};

} // namespace

class TestMainMenu : public QObject
{
    Q_OBJECT

    formtest::Fixture m_f;
    QStringList m_notices;
    // The sink that was active before the test; init keeps it and cleanup puts it back, because
    // the recorder refers to this object.
    core::NoticeSink m_oldSink;
    QStringList m_queries;
    QStringList m_shown;

    QString root() const { return QDir::currentPath(); }

private slots:
    void init()
    {
        // Each test starts as administrator, type 3; those about other operators switch the type
        // themselves.
        m_f.setUp(3);
        core::vars().set(u"waytodata"_s, u"DATA\\"_s);
        core::vars().set(u"waytoscr"_s, u"USRW\\"_s);
        core::vars().set(u"texttocomp"_s, u"EXE = shopbooks\rCFG = CONFIG.ZTN"_s);
        QDir().mkpath(u"USRW"_s);
        m_notices.clear();
        // Empty texts are left out, so m_notices.last() is the last notice with something to say.
        m_oldSink = core::setNoticeSink([this](const QString &t) {
            if (!t.isEmpty())
                m_notices << t;
        });
        m_queries.clear();
        // The query tool is registered by name; the menu reaches it through RUNFORM.
        services::registerForm(u"Zaprosy"_s, [this](const core::Args &a) -> std::optional<Value> {
            // A call without arguments is noted as "(нет)", which keeps it apart from a call with
            // an empty text.
            m_queries << (a.isEmpty() ? u"(нет)"_s : a.value(0).toString());
            return std::nullopt;
        });
        m_shown.clear();
        // Returning true reports the document as shown, so nothing on the real desktop is started.
        office::setDocumentOpener([this](const QString &p) {
            m_shown << p;
            return true;
        });
        // Points to a file that does not exist, so a converter installed on the machine cannot
        // change the results.
        office::setConverterProgram(QDir::current().filePath(u"no-converter"_s));
        office::registerFileOpener();
        services::setPersonalSettingsFile(QDir::current().filePath(u"personal.ztn"_s));
        // Comes last, when the operator, the variables and the replacements are in place.
        shop::MAINMENU();
    }
    void cleanup()
    {
        // The recorders hold references to this object or to locals of a test, so they are taken
        // out before the fixture is torn down.
        shop::setProgramStarter({});
        office::setDocumentOpener({});
        office::setConverterProgram({});
        services::setPersonalSettingsFile({});
        core::setNoticeSink(m_oldSink);
        closeBrowsers();
        m_f.tearDown();
    }

    void padsItemsKeysAndPictures()
    {
        QMenuBar *bar = runtime::screen()->menuBar();
        QStringList pads;
        for (QAction *a : bar->actions())
            pads << a->text();
        QCOMPARE(pads,
            (QStringList {u"Система"_s, u"Продажа"_s, u"Закупка"_s, u"Отчеты"_s, u"Товары"_s,
                u"Справочники"_s, u"About"_s}));
        // Collects the items of the popup under one pad, with "-" for a separator. The item text
        // includes the key hint after the tab, whereas menuAction is asked with the caption alone.
        const auto itemsOf = [bar](const QString &pad) {
            QStringList out;
            for (QAction *a : bar->actions()) {
                if (a->text() != pad || !a->menu())
                    continue;
                for (QAction *i : a->menu()->actions())
                    out << (i->isSeparator() ? u"-"_s : i->text());
            }
            return out;
        };
        QCOMPARE(itemsOf(u"Система"_s),
            (QStringList {u"Калькулятор\tALT+F1"_s, u"Принтер"_s, u"-"_s, u"Личные настройки"_s,
                u"Отладка\tF12"_s, u"-"_s, u"Выход\tALT+Ч"_s}));
        QCOMPARE(itemsOf(u"Отчеты"_s),
            (QStringList {u"Продажа-Продано\tALT+1"_s, u"Товары-Продано\tALT+2"_s,
                u"Закупка-Поставка\tALT+3"_s, u"Товары-Поставка\tALT+4"_s}));
        QCOMPARE(itemsOf(u"About"_s),
            (QStringList {u"About"_s, u"-"_s, u"Продано товара"_s, u"Поставка товара"_s, u"-"_s,
                u"Примеры кода"_s, u"-"_s, u"Структура БД"_s, u"Структура БД (отлад.)"_s}));
        QStringList personal;
        for (QAction *a : shop::menuAction(u"Личные настройки"_s)->menu()->actions())
            personal << a->text();
        QCOMPARE(personal, (QStringList {u"Заставка"_s, u"Вид звукового сигнала"_s}));

        QCOMPARE(shop::menuAction(u"Калькулятор"_s)->shortcut(), QKeySequence(u"Alt+F1"_s));
        QCOMPARE(shop::menuAction(u"Отладка"_s)->shortcut(), QKeySequence(Qt::Key_F12));
        // The hint shows the Cyrillic Ч, which shares its key with X on a Russian keyboard, so the
        // Latin combination must work as well. The same holds for Т with N and С with C below.
        QVERIFY(shop::menuAction(u"Выход"_s)->shortcuts().contains(QKeySequence(u"Alt+X"_s)));
        QVERIFY(shop::menuAction(u"Товары"_s)->shortcuts().contains(QKeySequence(u"Alt+N"_s)));
        QVERIFY(shop::menuAction(u"Справочники"_s)->shortcuts().contains(QKeySequence(u"Alt+C"_s)));
        QCOMPARE(shop::menuAction(u"Товары"_s)->statusTip(), u"ALT+Т"_s);
        for (const QString &pictured : {u"Калькулятор"_s, u"Принтер"_s, u"Отладка"_s})
            QVERIFY(!shop::menuAction(pictured)->icon().isNull());
        QVERIFY(shop::menuAction(u"Выход"_s)->icon().isNull());
    }

    void availabilityByOperatorType_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("read only") << 1;
        QTest::newRow("read and write") << 2;
        QTest::newRow("administrator") << 3;
    }
    void availabilityByOperatorType()
    {
        QFETCH(int, type);
        // The signal is sent by hand, so the popup updates its items without being opened on
        // screen.
        m_f.setOperator(type);
        // Tested each time a popup shows.
        QMetaObject::invokeMethod(shop::menuAction(u"About"_s)->menu(), "aboutToShow");
        for (const QString &caption : kAdminItems)
            QCOMPARE(shop::menuAction(caption)->isEnabled(), type == 3);
        // These stay enabled for every type in the data. "About/About" names the item inside the
        // pad, as the pad has the same caption.
        for (const QString &caption : {u"Калькулятор"_s, u"Принтер"_s, u"Заставка"_s,
                 u"Вид звукового сигнала"_s, u"Выход"_s, u"Продажа"_s, u"Закупка"_s,
                 u"Продажа-Продано"_s, u"Товары"_s, u"Справочники"_s, u"About/About"_s})
            QVERIFY2(shop::menuAction(caption)->isEnabled(), qPrintable(caption));
    }

    void f12InertForOthers()
    {
        runtime::screen()->show();
        runtime::screen()->activateWindow();
        // A shortcut reaches its action only in the active window; without this wait the key might
        // do nothing for the wrong reason.
        QVERIFY(QTest::qWaitForWindowActive(runtime::screen()));
        m_f.setOperator(2);
        shop::refreshMenuAvailability();
        {
            ModalAnswerer answer(2000);
            answer.then(ModalAnswerer::reject());
            QTest::keyClick(runtime::screen(), Qt::Key_F12);
            // The greyed item's hot key does nothing, and so does its action.
            choose(u"Отладка"_s);
            // The answer is still waiting, so neither the key nor the action opened a dialog.
            QCOMPARE(answer.pending(), 1);
        }
        // Even when the rule changed and no popup showed yet, the key asks again.
        core::vars().set(u"CASHIER_АДМИН"_s, false);
        m_f.setOperator(3);
        // The item is enabled here for the administrator. The flag is then withdrawn without a
        // refresh, so only a check made at the moment of the key can stop the dialog.
        shop::refreshMenuAvailability();
        core::vars().set(u"CASHIER_АДМИН"_s, false);
        {
            ModalAnswerer answer(2000);
            answer.then(ModalAnswerer::reject());
            QTest::keyClick(runtime::screen(), Qt::Key_F12);
            QCOMPARE(answer.pending(), 1);
        }
        // Rights come back without a refresh, and the key must open the dialog at once.
        m_f.setOperator(3);
        ModalAnswerer answer;
        QString name;
        answer.then([&name](QWidget *w) {
            name = w->objectName();
            ModalAnswerer::reject()(w);
        });
        QTest::keyClick(runtime::screen(), Qt::Key_F12);
        QVERIFY(!answer.timedOut());
        QCOMPARE(name, u"OTLADKA"_s);
    }

    void padsOpenTheBrowser_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("table");
        QTest::newRow("sales") << u"Продажа"_s << u"Продажа"_s;
        QTest::newRow("purchases") << u"Закупка"_s << u"Закупка"_s;
        QTest::newRow("goods") << u"Товары"_s << u"Товары"_s;
        // The pad has no table of its own name; the browser opens on the categories.
        QTest::newRow("references") << u"Справочники"_s << u"Категория"_s;
        QTest::newRow("sold lines") << u"Продано товара"_s << u"Продано"_s;
        QTest::newRow("supplied lines") << u"Поставка товара"_s << u"Поставка"_s;
    }
    void padsOpenTheBrowser()
    {
        QFETCH(QString, caption);
        QFETCH(QString, table);
        choose(caption);
        QCOMPARE(browsedTable(), table);
    }

    void reportsOpenTheQueryTool()
    {
        choose(u"Продажа-Продано"_s);
        choose(u"Товары-Продано"_s);
        choose(u"Закупка-Поставка"_s);
        choose(u"Товары-Поставка"_s);
        // The first report passes no argument; the others pass the names of two filters in one
        // string, the main table's filter first.
        QCOMPARE(m_queries,
            (QStringList {u"(нет)"_s, u"Фильтр_Товары, Фильтр_Продано"_s,
                u"Фильтр_Закупка, Фильтр_Поставка"_s, u"Фильтр_Товары, Фильтр_Поставка"_s}));
    }

    void personalSettingsItems()
    {
        QString title;
        {
            ModalAnswerer answer;
            answer.then([&title](QWidget *w) {
                title = w->windowTitle();
                ModalAnswerer::reject()(w);
            });
            choose(u"Вид звукового сигнала"_s);
            QVERIFY(!answer.timedOut());
        }
        QCOMPARE(title, u"Звуки"_s);
        // The picture menu over the pictures folder USRW.
        QStringList items;
        // The picture menu runs inside choose(), so only a timer can read and close it while it is
        // open. Closing it lets choose() return.
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&items] {
            QMenu *m = services::activeDDDMenu();
            if (!m || !m->isVisible())
                return;
            for (QAction *a : m->actions())
                items << a->text();
            m->close();
        });
        poll.start();
        choose(u"Заставка"_s);
        poll.stop();
        QVERIFY(items.contains(u"Фоновые рисунки"_s));
        QVERIFY(items.contains(u"Размножить"_s));
        // init creates the pictures folder but puts nothing in it, hence the notice.
        QVERIFY(m_notices.contains(u"Нет файлов заставок в\rUSRW\\"_s));
    }

    void printerItem()
    {
        // The cast gives null unless the fixture has put its fake system in place, and without
        // that the printer list could not be set.
        auto *fake = dynamic_cast<platform::FakeOs *>(&platform::os());
        QVERIFY(fake);
        fake->printerList = {u"HP"_s, u"Kassa"_s};
        fake->defaultName = u"HP"_s;
        // Empties the record of sounds, so that the check after the cancelled dialog sees only
        // what the dialog caused.
        m_f.takeSounds();
        {
            // Qt's printer dialog; cancelled, it changes nothing and makes no sound.
            ModalAnswerer answer;
            bool printDialog = false;
            answer.then([&printDialog](QWidget *w) {
                printDialog = qobject_cast<QPrintDialog *>(w) != nullptr;
                ModalAnswerer::reject()(w);
            });
            choose(u"Принтер"_s);
            QVERIFY(!answer.timedOut());
            QVERIFY(printDialog);
        }
        QCOMPARE(platform::os().currentPrinter(), u"HP"_s);
        QVERIFY(m_f.takeSounds().empty());
        // A chosen printer holds for the run, with one plain beep.
        services::setPrinterDialog(
            [](const QString &, QString *) { return std::optional<QString>(u"Kassa"_s); });
        choose(u"Принтер"_s);
        // Taken out right after use and before the checks, which leave the function when they
        // fail.
        services::setPrinterDialog({});
        QCOMPARE(platform::os().currentPrinter(), u"Kassa"_s);
        QCOMPARE(m_f.tones(1000), 1);
        QCOMPARE(services::ВыборПринтера({1}), Value(u"Kassa"_s));
    }

    void aboutShowsTheEnvironment()
    {
        ModalAnswerer answer;
        answer.then(formtest::answerBox(true));
        choose(u"About/About"_s);
        QVERIFY(!answer.timedOut());
        QCOMPARE(answer.seenTitles(), QStringList {u"Информация"_s});
        // The text comes from texttocomp as set in init; its carriage return appears as a line
        // feed in the box.
        QCOMPARE(answer.seenTexts(), QStringList {u"EXE = shopbooks\nCFG = CONFIG.ZTN"_s});
    }

    void codeExample()
    {
        choose(u"Примеры кода"_s);
        const QString path = QFileInfo(u"USRW/ZZZ"_s).absoluteFilePath();
        // The expected text is cut to 250 characters as well, because the temporary path can be
        // long.
        QCOMPARE(m_notices.last(), (u"Файл примеры кода отсутствует...\r"_s + path).left(250));

        QVERIFY(shop::writeCodeExample(u"USRW/ZZZ"_s));
        ModalAnswerer answer;
        QString caption;
        QString text;
        bool readOnly = false;
        bool centred = false;
        // The values are copied out while the window exists; closing it ends the modal loop, and
        // only then does choose() return.
        answer.then([&](QWidget *w) {
            caption = w->windowTitle();
            centred = !w->isMaximized();
            auto *ed = w->findChild<services::TextEditorWindow *>();
            QVERIFY(ed);
            text = ed->editor()->toPlainText();
            readOnly = ed->editor()->isReadOnly();
            w->close();
        });
        choose(u"Примеры кода"_s);
        QVERIFY(!answer.timedOut());
        QCOMPARE(caption, u"Пример кода программы"_s);
        QVERIFY(centred);
        QVERIFY(readOnly);
        QVERIFY(text.contains(u"СотрудникиTriggerDelete"_s));
    }

    void codeExampleHoldsTheSevenProcedures()
    {
        const QString text = shop::codeExampleText();
        const QStringList names = {u"СотрудникиTriggerDelete"_s, u"AutoTriggerDelete"_s,
            u"FromСтруктураБД"_s, u"Load_Спр"_s, u"Запросы_Собственно_Действие"_s,
            u"Изготовить_XLS_с_диаграммой"_s, u"StringFromTable"_s};
        qsizetype at = 0;
        for (int i = 0; i < names.size(); ++i) {
            const QString heading = QString::number(i + 1) + u". "_s + names.at(i);
            const qsizetype found = text.indexOf(heading);
            // Each heading must come after the one before it, so the order is checked along with
            // the presence. The first may not stand at position 0 either.
            QVERIFY2(found > at, qPrintable(heading));
            at = found;
        }
        // The three captions in which the copy differs from the working catalogue.
        QVERIFY(text.contains(u"{u\"Продано\", u\"Продано\", u\"Prodano\""_s));
        QVERIFY(text.contains(u"{u\"Закупка товара\", u\"Закупка\", u\"Zakupka\""_s));
        QVERIFY(text.contains(u"{u\"Поставка\", u\"Поставка\", u\"Postavka\""_s));
        // The working catalogue says "Продано товара" where the copy in the example text says
        // "Продано".
        QCOMPARE(shop::catalogueText(11, u"Caption"_s), u"Продано товара"_s);
        QVERIFY(text.contains(u"Trigger: No current БД for "_s));
    }

    void structureDocument()
    {
        m_f.takeSounds();
        choose(u"Структура БД"_s);
        const QString doc = QFileInfo(u"DATA/SD.DOC"_s).absoluteFilePath();
        QCOMPARE(m_notices.last(), u"DOC-файл структуры БД отсутствует\r"_s + doc);
        QCOMPARE(m_f.tones(707), 3);

        QFile f(doc);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The length is given because the data holds zero bytes, at which a plain C string would
        // end.
        f.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10));
        f.close();
        // With the document present the item puts up a notice that waits for a key; this object
        // supplies it during the call.
        NoticeKeys keys;
        choose(u"Структура БД"_s);
        // A Word file: without the document side, the desktop shows it.
        QCOMPARE(m_shown, QStringList {doc});
    }

    void structureListing()
    {
        const QString listing = shop::structureListing();
        QVERIFY(listing.contains(u"Таблица Товары"_s));
        QVERIFY(listing.contains(u"  КодКатегор"_s));
        QVERIFY(listing.contains(u"индекс "_s));
        ModalAnswerer answer;
        QString text;
        QString file;
        answer.then([&](QWidget *w) {
            auto *ed = qobject_cast<services::TextEditorWindow *>(w);
            QVERIFY(ed);
            text = ed->editor()->toPlainText();
            QVERIFY(ed->editor()->isReadOnly());
            ModalAnswerer::reject()(w);
        });
        // Taken beforehand and compared afterwards, so files already lying in the folder do not
        // count as left over.
        const QStringList before = QDir(platform::os().privateTempDir()).entryList({u"*.tmp"_s});
        choose(u"Структура БД (отлад.)"_s);
        QVERIFY(!answer.timedOut());
        QVERIFY(text.contains(u"Таблица Продажа"_s));
        // The temporary file is gone with the window.
        QCOMPARE(QDir(platform::os().privateTempDir()).entryList({u"*.tmp"_s}), before);
    }

    void calculatorOfTheDesktop()
    {
        QTemporaryDir bin;
        const QString program = QDir(bin.path()).filePath(u"galculator"_s);
        QFile f(program);
        // An empty file is enough: with the execute permission it can be found through PATH, and
        // the recorder keeps it from being run.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        ::chmod(QFile::encodeName(program).constData(), 0755);
        const QByteArray oldPath = qgetenv("PATH");
        // PATH holds just this folder, so a calculator installed on the machine cannot be picked
        // instead.
        qputenv("PATH", QFile::encodeName(bin.path()));
        QStringList started;
        shop::setProgramStarter([&started](const QString &p) {
            started << p;
            return true;
        });
        choose(u"Калькулятор"_s);
        // Restored before the check, since a failing one would leave the changed PATH to the tests
        // that follow.
        qputenv("PATH", oldPath);
        QCOMPARE(started, QStringList {program});
    }

    void calculatorOfOurOwn()
    {
        const QByteArray oldPath = qgetenv("PATH");
        QTemporaryDir empty;
        // With no program to be found on PATH, the item falls back to the built-in calculator
        // window.
        qputenv("PATH", QFile::encodeName(empty.path()));
        QStringList started;
        shop::setProgramStarter([&started](const QString &p) {
            started << p;
            return true;
        });
        choose(u"Калькулятор"_s);
        qputenv("PATH", oldPath);
        QVERIFY(started.isEmpty());
        shop::CalculatorDialog *calc = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *c = qobject_cast<shop::CalculatorDialog *>(w); c && c->isVisible())
                calc = c;
        QVERIFY(calc);
        QCOMPARE(calc->windowTitle(), u"Калькулятор"_s);
        // The comma is the decimal sign: 12,5 + 7 is 19,5, and three times that is 58,5.
        calc->line()->setText(u"(12,5 + 7) * 3"_s);
        QTest::keyClick(calc->line(), Qt::Key_Return);
        QCOMPARE(calc->result()->text(), u"= 58,5"_s);
        QString out;
        // Division by zero is reported as a failure, not as a result.
        QVERIFY(!shop::CalculatorDialog::compute(u"1/0"_s, &out));
        QVERIFY(!shop::CalculatorDialog::compute(u"DELETE FROM Товары"_s, &out));
        QCOMPARE(out, u"Допускаются только числа, знаки + - * / ^ % и скобки"_s);
        // A function call is turned down too, although it contains parentheses, which are allowed
        // in a calculation.
        QVERIFY(!shop::CalculatorDialog::compute(u"Ext_to_ShellExecute('a')"_s, &out));
        calc->close();
    }

    void exitEndsTheEventLoop()
    {
        QEventLoop loop;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        bool timedOut = false;
        // Ends the loop itself and sets the flag, so an exit item that does nothing makes the test
        // fail instead of hang.
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            timedOut = true;
            loop.quit();
        });
        watchdog.start(5000);
        // Queued so that the item runs inside the loop; a quit asked for before exec() would have
        // no effect on it.
        QTimer::singleShot(0, [] { choose(u"Выход"_s); });
        loop.exec();
        QVERIFY(!timedOut);
    }
};

QTEST_MAIN(TestMainMenu)
#include "tst_mainmenu.moc"
