#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

#include <functional>
#include <optional>

class QLineEdit;

namespace services {

// The personal settings of the user: sounds, the desktop picture, the
// printer and the auto-completion of text boxes. Each choice is applied at
// once and kept in the settings store under "BEEPER", "Picture",
// "Picture_stretch", "Принтер" and "AutoCompTextBox".

// ВыборВидаСигнала(): asks and switches the program's sounds.
// ВыборВидаСигнала(value): the set-up call: sounds off when "BEEPER" is
// stored non-empty.
void ВыборВидаСигнала(const core::Args &args = {});

// ВыборФонаЭкрана([folder]): the picture menu "Фоновые рисунки".
// ВыборФонаЭкрана(mode, file): applies that picture in that mode (0 own
// size, 1 enlarged, 2 stretched, -1 repeated as the window's background).
// ВыборФонаЭкрана(mode): the set-up call: the stored picture and mode.
void ВыборФонаЭкрана(const core::Args &args = {});

// ВыборПринтера(): the printer dialog, then selects the chosen printer;
// (name) selects that printer; both false when no printer exists or it
// cannot be selected. (0) the default printer's name, (1) the name of the
// printer the program prints to. Anything else raises "Неверный вызов".
core::Value ВыборПринтера(const core::Args &args = {});

// AutoCompTextBox(): asks and switches auto-completion.
// AutoCompTextBox(text box [, mode or model text box [, source [, table]]]):
// sets the text box's auto-completion; ("" [, ...]) the table file name;
// (null [, delete condition [, procedure [, table]]]) tidies the table.
core::Value AutoCompTextBox(const core::Args &args = {});
// Tidies the auto-completion table: marks deleted the rows the condition
// holds for and the rows with an empty "source" or "data", runs the
// procedure, packs when it may. True when the table could be opened.
bool AutoCompTextBox_модификаторФайла(const core::Args &args);
// The source name of a text box (20 characters, upper case).
QString autoCompSourceName(const QLineEdit *box);

// The printer dialog of the platform: the chosen printer's name, or nullopt
// when the user cancelled. *error is set when no dialog can be offered (no
// printer). Tests install a function of their own; an empty one restores the
// real dialog. Returns the previous one.
using PrinterDialog = std::function<std::optional<QString>(const QString &current, QString *error)>;
PrinterDialog setPrinterDialog(PrinterDialog dialog);
std::optional<QString> runPrinterDialog(const QString &current, QString *error);

// The user's settings file (in the user's configuration folder unless set)
// and the section of one operator in it.
QString personalSettingsFile();
void setPersonalSettingsFile(const QString &path);
// Loads the section into the settings store and applies what it holds:
// sounds, the desktop picture and the printer. True when a store exists.
bool restorePersonalSettings(const QString &section);
// Writes the settings marked for saving into the file; true when written.
bool savePersonalSettings();

} // namespace services
