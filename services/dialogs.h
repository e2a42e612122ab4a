#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>
#include <QStringList>

namespace services {

// The kinds of dialog D_D shows, told from its arguments.
enum class DialogKind { Question, Information, Buttons, Options, Checks };

// What D_D makes of its arguments, before anything is shown.
struct DialogPlan {
    DialogKind kind = DialogKind::Information;
    QString title;
    QString text; // question and information: the joined items
    QString message; // choices: the prompt when it is not the title
    QStringList options; // choices: the option captions (refined for checks)
    QString flags; // check dialog: one flag per option
    double signal = 0; // the first number; played when above 0
    bool hasDefault = false;
    double defaultChoice = 0;
    bool defaultAnswer = false; // question: the last logical
};

// Classifies the arguments after the position pair; raises "Неверный тип
// параметра " for an argument of another type and leaves it out.
DialogPlan classifyDialog(const core::Args &args);

// The dialog service: D_D(y, x, a1 ... a16). Returns true/false for a
// question, false after information, the button or option number (0 when
// cancelled) for a choice, the option result text for a check dialog.
core::Value D_D(const core::Args &args);

} // namespace services
