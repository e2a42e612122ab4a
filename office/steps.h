#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

namespace office {

// The kind of one argument of a document or workbook driver, as its
// signature letter tells it (an argument not passed is Absent).
enum class ArgKind {
    Absent,
    Object, // "O"
    Null, // "x"
    Array, // "A"
    Text, // "C": non-blank text
    BlankText, // "c": empty, or only blanks, TABs, CR and LF
    Number, // "N": non-zero
    Zero, // "n"
    True, // "L"
    False, // "l"
    Other, // dates, currency, bytes
};

ArgKind argKind(const core::Args &args, int index);
inline bool isTextKind(ArgKind k) { return k == ArgKind::Text || k == ArgKind::BlankText; }
inline bool isNumberKind(ArgKind k) { return k == ArgKind::Number || k == ArgKind::Zero; }
inline bool isLogicalKind(ArgKind k) { return k == ArgKind::True || k == ArgKind::False; }
// The signature letter of an argument ("" when it was not passed).
QString argLetter(const core::Args &args, int index);

// The extension of a file name, upper-cased ("" when it has none).
QString upperExtension(const QString &name);

// One run of a step string: a text of one-letter steps taken from left to
// right, blanks only spacing. The arguments are the driver's four
// (name or application, fill, task, routine). This class runs the letters
// that every family shares and hands the others to the family:
//   "~" the result becomes null      "^" the result becomes the application
//   "<" the application is arg 1     ">" the application is arg 3
//   "." the current name is arg 1    ":" the current name is arg 3
//   "X" the routine named by arg 4 is called with the application
// A letter that neither knows raises "Неверная микрокоманда <letter> в <steps>".
// A step that fails gives a failure text: "\" fails silently, any other text
// is shown by the family; the result becomes false and the family decides
// whether the run goes on.
class StepRun
{
public:
    StepRun(QString steps, core::Args args);
    virtual ~StepRun();
    StepRun(const StepRun &) = delete;
    StepRun &operator=(const StepRun &) = delete;

    // Runs every letter; the result (true at the start).
    core::Value run();

    const QString &steps() const { return m_steps; }
    const core::Args &args() const { return m_args; }
    // An argument by 0-based position (logical false when not passed).
    core::Value arg(int index) const { return m_args.value(index); }

protected:
    // A letter of the family. Return false when the letter is not the
    // family's; put a failure text in failure when the step failed.
    virtual bool step(QChar letter, QString &failure) = 0;
    // Shows a failure text (never "\" nor empty).
    virtual void showFailure(const QString &failure) = 0;
    // Whether the run goes on after the failure.
    virtual bool goesOnAfter(const QString &failure) const = 0;

    core::Value m_app; // the application the steps act on
    QString m_current; // the current file name
    core::Value m_result = true;

private:
    bool commonStep(QChar letter);

    QString m_steps;
    core::Args m_args;
};

// Calls a routine of the program's registry by name with the given
// arguments. False and a raised error ("Нет процедуры <name>") when no
// routine has that name.
bool callRoutine(const QString &name, const core::Args &args, core::Value *result = nullptr);

} // namespace office
