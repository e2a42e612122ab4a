#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QMenuBar;

namespace shop {

// MAINMENU: replaces the main window's menu bar by the shop's menu: the pads
// "Система", "Продажа", "Закупка", "Отчеты", "Товары", "Справочники" and
// "About", with their items, hot keys and pictures. The administrators'
// items are greyed, and their hot keys do nothing, unless CASHIER_АДМИН is
// true; that is tested each time a popup shows and when a hot key is pressed.
void MAINMENU();

// The action of the menu item or pad of that caption (for tests; "" when none).
QAction *menuAction(const QString &caption);

// Re-reads the availability of the administrators' items.
void refreshMenuAvailability();

// The desk calculator: the desktop's own when one of the known calculator
// programs is on PATH (started without a shell and without arguments),
// otherwise the program's own one.
void openCalculator();
// The known calculator programs, in the order they are looked for.
QStringList knownCalculators();
// Starts a program by its full path, without arguments; tests replace it.
using ProgramStarter = std::function<bool(const QString &program)>;
ProgramStarter setProgramStarter(ProgramStarter starter);

// The program's own calculator "Калькулятор": a line for an arithmetic
// expression and its value, computed by the expression language.
class CalculatorDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CalculatorDialog(QWidget *parent = nullptr);
    QLineEdit *line() const { return m_line; }
    QLabel *result() const { return m_result; }
    // The value of an arithmetic expression as text; false with the reason.
    static bool compute(const QString &expression, QString *out);

private:
    void calculate();
    QLineEdit *m_line = nullptr;
    QLabel *m_result = nullptr;
};

// The code example "Примеры кода": USRW\ZZZ read-only in a service window.
void showCodeExample();
// The structure document "Структура БД": DATA\SD.DOC through the opener.
void showStructureDocument();
// The structure listing "Структура БД (отлад.)": the tables, fields and index
// tags of the open database in a text window; the temporary file is deleted
// when the window closes.
void showStructureListing();
// The listing itself.
QString structureListing();

// Loads the logged-in operator's personal settings and applies them.
void restoreOperatorSettings();

} // namespace shop
