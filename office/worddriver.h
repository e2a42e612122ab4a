#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

namespace office {

// RPTdot(name or application, fill, task, routine): the one entry to the
// documents. It chooses a step string by the kinds of its arguments and runs
// it (see office/steps.h for the notation):
//   open or make from a template ("+" "F"), fill placeholders and tables
//   ("M"), call the caller's routine ("X"), join documents, save under a
//   name whose extension chooses the format ("W"; a workbook name hands the
//   text to the registered routine RPTxlt), print ("P"), show ("V"), quit
//   or give the application back ("=" "Q" "^").
// Returns true/false, or the application (false on failure) for the step
// strings that begin with "~".
core::Value RPTdot(const core::Args &args);

// The step string RPTdot runs for these arguments; empty text in join mode
// (join set). A second argument that no rule takes raises
// "Неверный (2<letter>): <value>" and gives empty text.
QString wordStepString(const core::Args &args, bool *join = nullptr);

// Runs one step string with the documents' meanings of the letters over
// the four arguments; what RPTdot does with the string it chose.
core::Value runWordSteps(const QString &steps, const core::Args &args);

// Makes RPTdot known to the expression language's registry, where the
// other parts of the program call routines by name.
void registerWordDriver();

} // namespace office
