/*
 * Builds the menu bar of the main screen, keeps its administrator items in step with the current
 * rights, and carries out the larger commands behind it: the calculator, the code sample and the
 * two views of the database structure. MAINMENU() creates the bar and leaves it in a static
 * guarded pointer, through which menuAction() and refreshMenuAvailability() find it later. Items
 * and pads carry their rule as a property and run through connectAction(), which tests the rule
 * again when they are triggered. The screen has to exist before MAINMENU() is called, or no bar is
 * built.
 */
#include "shop/mainmenu.h"

#include "core/error.h"
#include "core/notice.h"
#include "core/vars.h"
#include "engine/expr/expr.h"
#include "engine/session.h"
#include "office/opener.h"
#include "platform/files.h"
#include "platform/os.h"
#include "runtime/guard.h"
#include "runtime/screen.h"
#include "services/beeper.h"
#include "services/debugconsole.h"
#include "services/dialogs.h"
#include "services/keybuffer.h"
#include "services/notice.h"
#include "services/personal.h"
#include "services/talkwindow.h"
#include "services/texteditor.h"
#include "services/traces.h"
#include "shop/forms/main.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace shop {

namespace {

// The availability rule of an item: always, or for administrators only.
enum class Rule { Always, Administrator };

// The dynamic property that holds an action's Rule as an int. An action without it, such as a
// separator or a submenu's own action, reads as 0, which equals Rule::Always, so nothing greys it.
constexpr char kRule[] = "menuRule";

// Read afresh at each call, so a change of the variable counts without rebuilding the menu.
bool isAdministrator() { return core::vars().get(u"CASHIER_АДМИН"_s).toBool(); }

QPointer<QMenuBar> &menuBar()
{
    // QPointer turns null when the bar is destroyed, so callers test it instead of keeping a bar
    // pointer of their own.
    static QPointer<QMenuBar> bar;
    return bar;
}

ProgramStarter &starterSlot()
{
    // Stays empty until setProgramStarter() fills it; openCalculator() then starts programs
    // through QProcess.
    static ProgramStarter s;
    return s;
}

bool allowed(QAction *a)
{
    return a->property(kRule).toInt() != int(Rule::Administrator) || isAdministrator();
}

// Runs an item's action inside the program's guard, unless its rule forbids
// it now (a hot key of a greyed item does nothing).
void connectAction(QAction *a, std::function<void()> action)
{
    // The enabled flag is only as fresh as the last refreshMenuAvailability(). If the rights are
    // dropped after that, a hot key can still trigger the action, and this second test stops it.
    // The action is also the context object, so the connection ends with it and the captured
    // pointer is not used afterwards.
    QObject::connect(a, &QAction::triggered, a, [a, action = std::move(action)] {
        if (!allowed(a))
            return;
        runtime::guarded(action);
    });
}

QIcon drawnIcon(const QString &kind)
{
    // A 16 by 16 fallback picture. Any kind other than "calculator" and "printer" gets the tools
    // drawing of the last branch.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (kind == u"calculator"_s) {
        p.setPen(QColor(60, 60, 60));
        p.setBrush(QColor(200, 200, 205));
        p.drawRoundedRect(2, 1, 12, 14, 2, 2);
        p.setBrush(QColor(170, 220, 170));
        p.drawRect(4, 3, 8, 3);
        p.setBrush(QColor(90, 90, 100));
        // Six keys in two rows: the columns start at x = 4, 7 and 10, the rows at y = 8 and 11.
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                p.drawRect(4 + c * 3, 8 + r * 3, 1, 1);
    } else if (kind == u"printer"_s) {
        p.setPen(QColor(50, 50, 50));
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 8, 5);
        p.setBrush(QColor(120, 120, 130));
        p.drawRoundedRect(1, 6, 14, 6, 1, 1);
        p.setBrush(Qt::white);
        p.drawRect(4, 10, 8, 5);
    } else {
        p.setPen(QPen(QColor(80, 80, 90), 2));
        p.drawLine(3, 13, 11, 5);
        p.setBrush(QColor(150, 150, 160));
        p.drawEllipse(9, 1, 6, 6);
        p.setPen(QPen(QColor(160, 90, 40), 2));
        p.drawLine(3, 3, 13, 13);
    }
    return QIcon(pm);
}

QIcon picture(const QString &theme, const QString &kind)
{
    // The drawn picture is used only when the desktop theme has no icon of that name, though it is
    // painted in either case.
    return QIcon::fromTheme(theme, drawnIcon(kind));
}

// An item: its caption, the key text the menu shows, its hot keys.
QAction *item(QMenu *menu, const QString &caption, const QString &keyText,
    const QList<QKeySequence> &keys, Rule rule, std::function<void()> action)
{
    // The tab puts the key text into the menu's right-hand column. The object name keeps the bare
    // caption, because menuAction() searches by it and would miss "Калькулятор" followed by a tab
    // and "ALT+F1".
    QAction *a = menu->addAction(keyText.isEmpty() ? caption : caption + u'\t' + keyText);
    a->setObjectName(caption);
    a->setProperty(kRule, int(rule));
    if (!keys.isEmpty()) {
        a->setShortcuts(keys);
        // With the application context the keys also work while another window of the program is
        // active and the menu is closed.
        a->setShortcutContext(Qt::ApplicationShortcut);
    }
    connectAction(a, std::move(action));
    return a;
}

// A pad without a popup: chosen at once.
QAction *pad(QMenuBar *bar, const QString &caption, const QString &keyText,
    const QList<QKeySequence> &keys, std::function<void()> action)
{
    // A bar has no key column, so the key text goes to the tool tip and status tip below instead
    // of the caption.
    QAction *a = bar->addAction(caption);
    a->setObjectName(caption);
    a->setProperty(kRule, int(Rule::Always));
    if (!keyText.isEmpty()) {
        a->setToolTip(caption + u"  "_s + keyText);
        a->setStatusTip(keyText);
    }
    if (!keys.isEmpty()) {
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::ApplicationShortcut);
        // A pad of the bar takes its hot key only through a window's action.
        if (QWidget *w = bar->window())
            w->addAction(a);
    }
    connectAction(a, std::move(action));
    return a;
}

QMenu *popup(QMenuBar *bar, const QString &caption)
{
    QMenu *m = bar->addMenu(caption);
    m->setObjectName(caption);
    m->menuAction()->setObjectName(caption);
    // Rights may have changed since the last opening, so they are applied just before the popup is
    // seen. The call refreshes the whole bar, not only this popup.
    QObject::connect(m, &QMenu::aboutToShow, m, [] { refreshMenuAvailability(); });
    return m;
}

// Takes a plain int so that Cyrillic letters fit too: Qt numbers such keys by the Unicode code of
// the capital letter, for example 0x0427 for "Ч".
QKeySequence alt(int key) { return QKeySequence(Qt::ALT | key); }

void queries(const QString &panels)
{
    // RUNFORM gets the form name first and then its arguments. With no panels the second argument
    // is left out, and the query tool falls back to its default pair of panels.
    core::Args args {u"Zaprosy"_s};
    if (!panels.isEmpty())
        args.append(panels);
    services::RUNFORM(args);
}

// Only asks the event loop to stop with code 0; the menu handler that called it still runs to its
// end.
void endEventLoop() { QCoreApplication::exit(0); }

void about() { services::D_D({-1, -1, core::vars().get(u"texttocomp"_s).toString()}); }

QString programPath(const QString &relative)
{
    return QFileInfo(platform::resolvePath(relative)).absoluteFilePath();
}

void transient(const QString &text)
{
    core::showNotice(QString());
    // The notice is cut to 250 characters, so a message that ends in a very long path loses the
    // end of that path.
    core::showNotice(text.left(250));
}

} // namespace

void MAINMENU()
{
    FW_FRAME("MAINMENU");
    runtime::Screen *s = runtime::screen();
    if (!s)
        return;
    // The whole bar is replaced; none of the platform's own pads stays.
    auto *bar = new QMenuBar(s);
    s->setMenuBar(bar);
    // Has to be stored before refreshMenuAvailability() at the end of this function, which does
    // nothing while the pointer is null and would leave the administrator items enabled.
    menuBar() = bar;

    QMenu *system = popup(bar, u"Система"_s);
    QAction *calc = item(system, u"Калькулятор"_s, u"ALT+F1"_s, {alt(Qt::Key_F1)}, Rule::Always,
        [] { openCalculator(); });
    calc->setIcon(picture(u"accessories-calculator"_s, u"calculator"_s));
    QAction *printer =
        item(system, u"Принтер"_s, {}, {}, Rule::Always, [] { services::ВыборПринтера({}); });
    printer->setIcon(picture(u"printer"_s, u"printer"_s));
    system->addSeparator();
    // This menu hangs on another menu rather than on the bar, so popup() cannot make it; its names
    // and its refresh on opening are set here by hand.
    QMenu *personal = system->addMenu(u"Личные настройки"_s);
    personal->setObjectName(u"Личные настройки"_s);
    personal->menuAction()->setObjectName(u"Личные настройки"_s);
    QObject::connect(personal, &QMenu::aboutToShow, personal, [] { refreshMenuAvailability(); });
    item(personal, u"Заставка"_s, {}, {}, Rule::Always,
        [] { services::ВыборФонаЭкрана({core::vars().get(u"waytoscr"_s).toString()}); });
    item(personal, u"Вид звукового сигнала"_s, {}, {}, Rule::Always,
        [] { services::ВыборВидаСигнала(); });
    QAction *debug = item(system, u"Отладка"_s, u"F12"_s, {QKeySequence(Qt::Key_F12)},
        Rule::Administrator, [] { services::OTLADKA(); });
    debug->setIcon(picture(u"applications-system"_s, u"tools"_s));
    system->addSeparator();
    // "Ч" lies on the key X of a Russian keyboard.
    item(system, u"Выход"_s, u"ALT+Ч"_s, {alt(Qt::Key_X), alt(0x0427)}, Rule::Always,
        [] { endEventLoop(); });

    pad(bar, u"Продажа"_s, {}, {}, [] { Main(u"Продажа"_s); });
    pad(bar, u"Закупка"_s, {}, {}, [] { Main(u"Закупка"_s); });

    QMenu *reports = popup(bar, u"Отчеты"_s);
    item(reports, u"Продажа-Продано"_s, u"ALT+1"_s, {alt(Qt::Key_1)}, Rule::Always,
        [] { queries({}); });
    // The list names the panels from top to bottom. The last one decides which table the query
    // selects from, so here the goods panel filters the sold rows.
    item(reports, u"Товары-Продано"_s, u"ALT+2"_s, {alt(Qt::Key_2)}, Rule::Always,
        [] { queries(u"Фильтр_Товары, Фильтр_Продано"_s); });
    item(reports, u"Закупка-Поставка"_s, u"ALT+3"_s, {alt(Qt::Key_3)}, Rule::Always,
        [] { queries(u"Фильтр_Закупка, Фильтр_Поставка"_s); });
    item(reports, u"Товары-Поставка"_s, u"ALT+4"_s, {alt(Qt::Key_4)}, Rule::Always,
        [] { queries(u"Фильтр_Товары, Фильтр_Поставка"_s); });

    // "Т" lies on the key N, "С" on the key C.
    pad(bar, u"Товары"_s, u"ALT+Т"_s, {alt(Qt::Key_N), alt(0x0422)}, [] { Main(u"Товары"_s); });
    pad(bar, u"Справочники"_s, u"ALT+C"_s, {alt(Qt::Key_C), alt(0x0421)}, [] { Main(); });

    QMenu *info = popup(bar, u"About"_s);
    item(info, u"About"_s, {}, {}, Rule::Always, [] { about(); });
    info->addSeparator();
    item(info, u"Продано товара"_s, {}, {}, Rule::Administrator, [] { Main(u"Продано"_s); });
    item(info, u"Поставка товара"_s, {}, {}, Rule::Administrator, [] { Main(u"Поставка"_s); });
    info->addSeparator();
    item(info, u"Примеры кода"_s, {}, {}, Rule::Administrator, [] { showCodeExample(); });
    info->addSeparator();
    item(info, u"Структура БД"_s, {}, {}, Rule::Administrator, [] { showStructureDocument(); });
    item(info, u"Структура БД (отлад.)"_s, {}, {}, Rule::Administrator,
        [] { showStructureListing(); });

    // Sets the first state of the administrator items, before any popup has been opened.
    refreshMenuAvailability();
    bar->show();
}

QAction *menuAction(const QString &caption)
{
    // Null is returned both when there is no bar and when no action has the caption, so callers
    // have to test the result.
    QMenuBar *bar = menuBar();
    if (!bar)
        return nullptr;
    if (caption == u"About"_s) {
        // The pad and its first item share the caption: the pad is asked for
        // by "About", the item by "About/About".
        for (QAction *a : bar->actions())
            if (a->objectName() == caption)
                return a;
    }
    const QString wanted = caption == u"About/About"_s ? u"About"_s : caption;
    // The search goes down through nested menus, so an item of "Личные настройки" is found by its
    // caption alone. Where captions repeat, the first match wins.
    for (QAction *a : bar->findChildren<QAction *>()) {
        if (a->objectName() != wanted)
            continue;
        // The bar's own action list holds only the pads, so this passes over the "About" pad and
        // goes on to the item inside its popup.
        if (caption == u"About/About"_s && bar->actions().contains(a))
            continue;
        return a;
    }
    return nullptr;
}

void refreshMenuAvailability()
{
    QMenuBar *bar = menuBar();
    if (!bar)
        return;
    const bool admin = isAdministrator();
    // One recursive pass reaches items at every depth. Items with the Always rule are left as they
    // are, not enabled by force.
    for (QAction *a : bar->findChildren<QAction *>()) {
        if (a->property(kRule).toInt() == int(Rule::Administrator))
            a->setEnabled(admin);
    }
}

// ------------------------------------------------------------ calculator

QStringList knownCalculators()
{
    // The order is the order of preference in openCalculator(): with both kcalc and xcalc
    // installed, kcalc is started.
    return {u"gnome-calculator"_s, u"kcalc"_s, u"mate-calc"_s, u"galculator"_s, u"qalculate-qt"_s,
        u"qalculate-gtk"_s, u"speedcrunch"_s, u"io.elementary.calculator"_s, u"xcalc"_s};
}

ProgramStarter setProgramStarter(ProgramStarter starter)
{
    // The earlier starter is handed back so that the caller can restore it later. An empty starter
    // brings back the QProcess start.
    ProgramStarter previous = std::move(starterSlot());
    starterSlot() = std::move(starter);
    return previous;
}

void openCalculator()
{
    for (const QString &name : knownCalculators()) {
        const QString program = QStandardPaths::findExecutable(name);
        if (program.isEmpty())
            continue;
        // An installed starter replaces QProcess entirely. A false result is noted in the log and
        // the next program in the list is tried.
        const bool started = starterSlot() ? starterSlot()(program)
                                           : QProcess::startDetached(program, QStringList());
        if (started)
            return;
        platform::logNote(u"Калькулятор не запущен: "_s + program);
    }
    // Reached when no known program is installed or none would start. The dialog deletes itself on
    // closing, which clears this pointer, so the next call makes a new one; while it is still
    // open, the same dialog is brought forward.
    static QPointer<CalculatorDialog> own;
    if (!own)
        own = new CalculatorDialog(runtime::screen());
    own->show();
    own->raise();
    own->activateWindow();
}

CalculatorDialog::CalculatorDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"Калькулятор"_s);
    setWindowTitle(u"Калькулятор"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    m_line = new QLineEdit(this);
    m_line->setObjectName(u"Выражение"_s);
    m_line->setPlaceholderText(u"Например: (12,5 + 7) * 3"_s);
    m_result = new QLabel(this);
    m_result->setObjectName(u"Результат"_s);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *row = new QHBoxLayout;
    auto *equals = new QPushButton(u"="_s, this);
    equals->setObjectName(u"Вычислить"_s);
    equals->setDefault(true);
    row->addWidget(m_line, 1);
    row->addWidget(equals);
    layout->addLayout(row);
    layout->addWidget(m_result);
    connect(equals, &QPushButton::clicked, this, &CalculatorDialog::calculate);
    connect(m_line, &QLineEdit::returnPressed, this, &CalculatorDialog::calculate);
    resize(320, 90);
}

bool CalculatorDialog::compute(const QString &expression, QString *out)
{
    // Only arithmetic: numbers, operators and parentheses, so the calculator
    // reaches no name and no routine of the program.
    static const QRegularExpression arithmetic(u"^[0-9+\\-*/^%().,\\s]+$"_s);
    // Trimmed before the test, so a line of blanks is refused as empty. Letters fail the pattern,
    // so "sin(1)" never gets to the parser.
    QString text = expression.trimmed();
    if (text.isEmpty() || !arithmetic.match(text).hasMatch()) {
        *out = u"Допускаются только числа, знаки + - * / ^ % и скобки"_s;
        return false;
    }
    // Russian input writes decimals with a comma, while the parser is given a point. "(12,5 + 7) *
    // 3" becomes "(12.5 + 7) * 3", which gives 58.5 and is shown as 58,5. As every comma is
    // replaced, none can act as a separator between arguments.
    text.replace(u',', u'.');
    engine::expr::Diagnostic diag;
    const engine::expr::Expr e = engine::expr::parse(text, &diag);
    if (!e.isValid()) {
        *out = u"Ошибка в выражении"_s;
        return false;
    }
    QString failure;
    core::Value v;
    {
        // A failure (a division by zero) is the calculator's answer, not an error.
        core::ErrorHandler previous =
            core::setErrorHandler([&failure](const core::ErrorInfo &info) {
                failure = info.message;
                return core::ErrorChoice::Ignore;
            });
        // Runs under the temporary handler above. Its Ignore answer lets evaluation go on after an
        // error, so a value may come back even though failure has been filled.
        v = engine::expr::evaluate(e);
        // The earlier handler returns before the result is judged. The temporary one holds a
        // reference to the local failure string and must not stay installed after this function
        // ends.
        core::setErrorHandler(std::move(previous));
    }
    // The failure text is tested first and outranks any value, since a number returned after an
    // ignored error means nothing.
    if (!failure.isEmpty() || !v.isNumeric()) {
        *out = failure.isEmpty() ? u"Ошибка в выражении"_s : failure;
        return false;
    }
    // Fifteen significant digits, as used for the output below, hide binary rounding: a double of
    // 0.30000000000000004 is shown as 0,3.
    const double d = v.toDouble();
    if (!std::isfinite(d)) {
        *out = u"Результат не определён"_s;
        return false;
    }
    *out = QLocale(QLocale::Russian).toString(d, 'g', 15);
    return true;
}

void CalculatorDialog::calculate()
{
    QString out;
    // On failure out holds the reason instead of a number, so it is shown without the equals sign
    // and with a beep.
    const bool ok = compute(m_line->text(), &out);
    m_result->setText(ok ? u"= "_s + out : out);
    if (!ok)
        services::BEEPER(0.2);
}

// ----------------------------------------------------------- the documents

void showCodeExample()
{
    // The folder and the file name are joined as they stand, so the variable has to end with a
    // path separator.
    const QString path = programPath(core::vars().get(u"waytoscr"_s).toString() + u"ZZZ"_s);
    if (!QFileInfo(path).isFile()) {
        transient(u"Файл примеры кода отсутствует..."_s + u'\r' + path);
        return;
    }
    // A guarded pointer, because the frame may be destroyed while the editor runs.
    QPointer<services::TalkWindow> frame =
        services::CreateTalkWindow({QString(), u"Пример кода программы"_s, 20, 79});
    services::clearTypeahead();
    services::TextEditOptions options;
    options.title = u"Пример кода программы"_s;
    options.readOnly = true;
    options.wordWrap = false;
    options.codePage = services::kUtf8CodePage;
    auto *editor = new services::TextEditorWindow(path, options, frame);
    if (!editor->load()) {
        // Copied before the frame is deleted: the editor was created with the frame as its parent,
        // so its own text may go with it.
        const QString why = editor->errorText();
        delete frame.data();
        services::D_D({-1, -1, 3, why});
        return;
    }
    services::runInTalkWindow(frame, editor);
    // If the frame is already gone, the pointer is null and the delete does nothing.
    delete frame.data();
}

void showStructureDocument()
{
    engine::Session &main = engine::defaultSession();
    const engine::SessionScope scope(main);
    // The document is named after the database: a file "shop.dat" leads to "shop.DOC" in the data
    // folder. With an empty path the name is "SD.DOC". The extension is in capitals, which matters
    // on a case-sensitive file system.
    const QString base = QFileInfo(main.path()).completeBaseName();
    const QString relative =
        core::vars().get(u"waytodata"_s).toString() + (base.isEmpty() ? u"SD"_s : base) + u".DOC"_s;
    const QString path = programPath(relative);
    if (QFileInfo(path).isFile()) {
        office::Ext_to_ShellExecute(path, u"Структура БД ЛТР"_s);
        return;
    }
    transient(u"DOC-файл структуры БД отсутствует"_s + u'\r' + path);
    services::BEEPER(3.0);
}

QString structureListing()
{
    const engine::Session &s = engine::defaultSession();
    QStringList out;
    out << u"База данных: "_s + QFileInfo(s.path()).absoluteFilePath();
    // Only the schema is read, no rows. Each table gives a blank line, a heading, its fields and
    // then its index tags.
    for (const engine::TableDef &t : s.schema().tables()) {
        out << QString();
        out << u"Таблица "_s + t.name() + u"  (полей: "_s + QString::number(t.fieldCount())
                + u", кодовая страница "_s + QString::number(t.codePage()) + u')';
        for (int i = 0; i < t.fieldCount(); ++i) {
            const engine::Field &f = t.field(i);
            // Names are padded to 16 characters to line up the type letters; a longer name is not
            // cut and pushes its letter to the right.
            QString line = u"  "_s + f.name.leftJustified(16) + u' ' + f.typeLetter();
            if (f.width > 0)
                line += u' ' + QString::number(f.width);
            // Zero width and zero decimals are left out. A field of type N with width 10 and 2
            // decimals ends in "N 10,2", one without decimals in "N 10".
            if (f.decimals > 0)
                line += u',' + QString::number(f.decimals);
            out << line;
        }
        for (const engine::IndexTag &tag : t.tags()) {
            QString line = u"  индекс "_s + tag.name + u": "_s + tag.expression;
            if (!tag.filter.isEmpty())
                line += u" FOR "_s + tag.filter;
            if (tag.unique)
                line += u" UNIQUE"_s;
            if (tag.descending)
                line += u" DESCENDING"_s;
            // RUSSIAN is treated as the usual collation, so only a different one is printed.
            if (tag.collation != u"RUSSIAN"_s)
                line += u" COLLATE "_s + tag.collation;
            out << line;
        }
    }
    return out.join(u"\r\n"_s) + u"\r\n"_s;
}

void showStructureListing()
{
    engine::Session &main = engine::defaultSession();
    const engine::AreaGuard keep(main);
    // A development run hands the database file itself to the system's opener; otherwise the
    // listing is written to a temporary file and shown read-only.
    if (services::isDevelopmentRun()) {
        office::Ext_to_ShellExecute(main.path(), u"Структура БД"_s);
        return;
    }
    QString folder = platform::os().privateTempDir();
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // The run of X is replaced by random characters when the file is opened, so two listings shown
    // at once do not share a name.
    QTemporaryFile file(QDir(folder).filePath(u"XXXXXXXX.tmp"_s));
    file.setAutoRemove(true);
    // The steps run in this order and stop at the first failure. The flush is tested as well,
    // because write() may only fill a buffer and a full disk would show up here.
    if (!file.open() || file.write(structureListing().toUtf8()) < 0 || !file.flush()) {
        services::D_D({-1, -1, 3, u"Не записан файл "_s + file.fileName()});
        return;
    }
    // Closing does not remove the file. That happens when the local object is destroyed, after the
    // window declared below it, so the editor can load it by name.
    file.close();
    services::TextEditOptions options;
    options.title = u"Структура БД (отлад.)"_s;
    options.readOnly = true;
    options.wordWrap = false;
    options.codePage = services::kUtf8CodePage;
    services::TextEditorWindow w(file.fileName(), options, runtime::screen());
    w.setObjectName(u"СтруктураБД"_s);
    if (!w.load()) {
        services::D_D({-1, -1, 3, w.errorText()});
        return;
    }
    // Blocks until the window is closed, which keeps both the window and the temporary file alive
    // while the text is read.
    runtime::execModal(&w);
}

void restoreOperatorSettings()
{
    const core::Value key = core::vars().get(u"CASHIER_КОДСОТРУДН"_s);
    // The key variable has to be set before this call, as it picks the section: key 12 gives
    // "Оператор 12". Going through qint64 keeps large keys in plain digits, since
    // QString::number() would turn the double 1234567 into "1.23457e+06".
    const QString section = u"Оператор "_s + QString::number(qint64(key.toDouble()));
    services::restorePersonalSettings(section);
}

} // namespace shop
