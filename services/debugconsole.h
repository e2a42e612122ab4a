#pragma once

#include "core/value.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QPlainTextEdit;

namespace services {

// The debug console "Отладка": one command line after another on the main
// window, each run as an expression of the language or a statement of the
// engine (SELECT, UPDATE, DELETE), never a shell or a file of code. It shows
// the result or the failure's message (with the bell) and keeps the last line
// under the settings key "Строка отладки". For administrators only: the
// right is checked here. The main menu opens it through OTLADKA().
void OTLADKA();

// Whether the operator may use the console: by default the log-in's
// CASHIER_АДМИН; a program without that log-in installs its own test.
using ConsoleRight = std::function<bool()>;
ConsoleRight setConsoleRight(ConsoleRight right);

// The value of an expression where the caller stands: the fields of the
// current work area's row first, then the public variables.
core::Value evaluateHere(const QString &expression);

// One console line run; the text printed for it.
QString runConsoleLine(const QString &line, bool *failed = nullptr);

// The console window (objectName "OTLADKA"): "Zet>", the line "Строка" of
// at most 250 characters, and the output "Вывод" above the windows it hid.
class DebugConsole : public QDialog
{
    Q_OBJECT
public:
    explicit DebugConsole(QWidget *parent = nullptr);
    QLineEdit *line() const { return m_line; }
    QPlainTextEdit *output() const { return m_output; }

private:
    void runLine();
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_output = nullptr;
};

} // namespace services
