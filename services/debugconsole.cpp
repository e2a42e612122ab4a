/*
 * Runs one typed line as an engine statement or as an expression, turns the result or the failure
 * into text, and puts a modal window around that. OTLADKA checks the right, hides the other
 * windows, fills in the kept line and blocks until the dialog closes; Enter goes through runLine
 * to runConsoleLine. Failures arrive through a temporary error handler, the statement's result or
 * an exception, and end in one message. The error handler, the selected work area and the other
 * windows belong to the whole program, so they are put back afterwards.
 */
#include "services/debugconsole.h"

#include "core/error.h"
#include "core/literal.h"
#include "core/settingsstore.h"
#include "core/vars.h"
#include "engine/cursor.h"
#include "engine/expr/expr.h"
#include "engine/query.h"
#include "engine/session.h"
#include "runtime/guard.h"
#include "services/beeper.h"
#include "services/dialogs.h"
#include "services/screenpos.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace services {

namespace {

const QString kLineKey = u"Строка отладки"_s;

bool defaultRight() { return core::vars().get(u"CASHIER_АДМИН"_s).toBool(); }

ConsoleRight &rightSlot()
{
    // Built on first use, so setConsoleRight also works when it is called during static
    // initialisation.
    static ConsoleRight r = defaultRight;
    return r;
}

bool isStatement(const QString &line)
{
    // Only a space ends the first word: "select * from t" is a statement, while "SELECT(1)" is run
    // as an expression.
    const QString first = line.trimmed().section(u' ', 0, 0).toUpper();
    return first == u"SELECT"_s || first == u"UPDATE"_s || first == u"DELETE"_s;
}

QString shown(const core::Value &v)
{
    return v.isText() ? core::VALTOTIPs(v.toString()) : core::toLiteral(v);
}

} // namespace

ConsoleRight setConsoleRight(ConsoleRight right)
{
    // The old test is copied before the slot is overwritten, so a caller can pass it back later.
    // An empty function brings back the default, which keeps the slot callable for OTLADKA.
    ConsoleRight old = rightSlot();
    rightSlot() = right ? std::move(right) : ConsoleRight(defaultRight);
    return old;
}

core::Value evaluateHere(const QString &expression)
{
    if (const engine::Cursor *c = engine::currentSession().current())
        return engine::evaluateOn(*c, expression);
    // Without a current cursor there are no fields to look up, so names are resolved through this
    // scope alone.
    const engine::expr::VarsScope publics;
    return engine::expr::evaluate(expression, &publics);
}

QString runConsoleLine(const QString &given, bool *failed)
{
    const QString line = given.trimmed();
    QString failure;
    // The guarded block: a failure is printed, never asked about.
    const core::ErrorHandler previous = core::setErrorHandler([&](const core::ErrorInfo &e) {
        // The first message is kept, since later ones may just follow from it.
        if (failure.isEmpty())
            failure = e.message;
        return core::ErrorChoice::Ignore;
    });
    QString out;
    try {
        if (isStatement(line)) {
            const engine::RunResult r = engine::runStatement(engine::currentSession(), line);
            // When the handler already holds a message, a failed statement falls to a branch below
            // and fills out; the return ignores that because failure is not empty.
            if (!r.ok && failure.isEmpty())
                failure = r.error.isEmpty() ? u"Команда не выполнена"_s : r.error;
            else if (line.startsWith(u"SELECT"_s, Qt::CaseInsensitive))
                out = u"Выбрано записей: "_s + QString::number(r.rows);
            else
                out = u"Изменено записей: "_s + QString::number(r.rows);
        } else {
            QString expression = line;
            // Both "? 2+2" and "=2+2" become "2+2".
            if (expression.startsWith(u'?') || expression.startsWith(u'='))
                expression = expression.mid(1).trimmed();
            engine::expr::Diagnostic diag;
            const engine::expr::Expr parsed = engine::expr::parse(expression, &diag);
            if (!parsed.isValid()) {
                failure = diag.message;
            } else {
                const core::Value v = evaluateHere(expression);
                out = shown(v);
            }
        }
    } catch (const std::exception &) {
        if (failure.isEmpty())
            failure = core::exceptionMessage(std::current_exception());
    }
    // The handler refers to the local failure, so it must be replaced before this function
    // returns.
    core::setErrorHandler(previous);
    if (failed)
        *failed = !failure.isEmpty();
    return failure.isEmpty() ? out : failure;
}

DebugConsole::DebugConsole(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(u"OTLADKA"_s);
    setWindowTitle(u"Отладка"_s);
    auto *layout = new QVBoxLayout(this);
    m_output = new QPlainTextEdit(this);
    m_output->setObjectName(u"Вывод"_s);
    m_output->setReadOnly(true);
    auto *row = new QHBoxLayout;
    auto *prompt = new QLabel(u"Zet>"_s, this);
    prompt->setObjectName(u"Prompt"_s);
    m_line = new QLineEdit(this);
    m_line->setObjectName(u"Строка"_s);
    m_line->setMaxLength(250);
    QFont mono(u"Courier"_s);
    mono.setStyleHint(QFont::Monospace);
    for (QWidget *w : {static_cast<QWidget *>(prompt), static_cast<QWidget *>(m_line),
             static_cast<QWidget *>(m_output)})
        w->setFont(mono);
    row->addWidget(prompt);
    row->addWidget(m_line);
    layout->addLayout(row);
    layout->addWidget(m_output);
    connect(m_line, &QLineEdit::returnPressed, this, &DebugConsole::runLine);
    m_line->setFocus();
}

void DebugConsole::runLine()
{
    const QString text = m_line->text().trimmed();
    if (text.isEmpty()) {
        accept(); // an empty line leaves the console
        return;
    }
    // Stored before the run, so the line is kept even when it fails.
    core::SetGetPropFILE({kLineKey, text});
    bool failed = false;
    const QString printed = runConsoleLine(text, &failed);
    m_output->appendPlainText(u"Zet>"_s + text);
    m_output->appendPlainText(printed);
    m_output->appendPlainText(QString());
    if (failed)
        SOUNDER({});
}

void OTLADKA()
{
    FW_FRAME("OTLADKA");
    if (!rightSlot()()) {
        D_D({-1, -1, 0.1, u"Отладка доступна только администратору"_s});
        return;
    }
    QWidget *main = mainWindow();
    // Read before the loop hides windows, since hiding can move the activation. QPointer turns
    // null if a console command destroys the window.
    QPointer<QWidget> active = QApplication::activeWindow();
    // The console takes the main window alone: every other window is hidden
    // while it runs and shown again afterwards.
    QList<QPointer<QWidget>> hidden;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Windows that are already invisible are not listed, so they stay invisible afterwards.
        if (w != main && w->isVisible() && !w->inherits("QMenu")) {
            hidden << w;
            w->hide();
        }
    }
    engine::Session &session = engine::currentSession();
    const int area = session.selected();

    DebugConsole console(main);
    const core::Value kept = core::SetGetPropFILE({kLineKey});
    console.line()->setText(kept.isText() ? kept.toString().trimmed() : QString());
    if (main)
        console.setGeometry(mainClientRect());
    else
        console.resize(800, 500);
    // The destructor does the restoring, so it also happens when an exception leaves this
    // function. It holds references to the locals above and must be declared after them. A console
    // command may have selected another work area, hence the select.
    struct Restore {
        engine::Session &s;
        int area;
        QList<QPointer<QWidget>> &windows;
        QPointer<QWidget> &active;
        ~Restore()
        {
            s.select(area);
            for (const QPointer<QWidget> &w : windows) {
                if (w)
                    w->show();
            }
            if (active)
                active->activateWindow();
        }
    } restore {session, area, hidden, active};
    runtime::execModal(&console);
}

} // namespace services
