#pragma once

#include "core/args.h"
#include "core/value.h"

namespace office {

// FILExlsFXP(workbook, routine, context, extra calls, result): runs a
// workbook through a processing routine of the program, row by row. The
// routine (a name registered in the expression language) is called with
// (excel, context, 0) for the header, whose answer is the number of rows;
// then for every row i with (excel, context, i), once for each extra name
// b with (b, context, i), and with ("", context, i); and after the result
// was written with (null, context, 0). Answers: false an error, "\text"
// a box and a stop, "&&text" a line of the log, other text a question.
// The result: a file name to save under (the workbook's own name writes it
// back), a number for the driver (0 shows it, bit 0 prints it), or nothing.
// True when the run went through and was accepted.
core::Value FILExlsFXP(const core::Args &args);

} // namespace office
