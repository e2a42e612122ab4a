#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

#include <functional>

namespace services {

// TOPRINTER(printer, command, extra): the queue of a printer of the system
// ("" or none: the printer the program prints to).
//   () or (printer)                     the number of jobs in the queue;
//   (printer, job id, "СОСТОЯНИЕ...")   the job's status word (0: no such job);
//   (printer, job id, "УДАЛИТЬ...")     cancels the job: not 0 when done;
//   (printer, command [, seconds])      the print-queue watch: runs the print
//                                       command and waits (60 s unless given,
//                                       a negative limit: no waiting) for a
//                                       new job; its id, 0.1 when the report
//                                       engine's print window was seen, 0 else.
// A job id of 0 means the job with the highest id. A printer that cannot be
// found gives 0 in every form.
core::Value TOPRINTER(const core::Args &args);

// The job ids of the queue in order; without a mode the number of jobs, with
// mode 0 the highest id, with a test the first id it rejects (0 when none).
int TOPRINTER_getjobs(const QString &printer);
int TOPRINTER_getjobs(const QString &printer, int mode);
int TOPRINTER_getjobs(const QString &printer, const std::function<bool(int id)> &test);

// The job list of the running watch: (id, flag) adds the id; (id) tells
// whether it is in the list.
bool TOPRINTER_накопительOI(int id, bool add);
bool TOPRINTER_накопительOI(int id);

// ToRealPRINTER([variable name]): the hook a report calls while it prints:
// tells the running watch that the report engine printed and whether its
// print window ("Printing..." or "Печать...") is on screen; then the named
// public variable becomes true. Always true.
bool ToRealPRINTER(const core::Args &args = {});

// DOPRINTMAKROS(command): runs the print command, a statement of the
// expression language (a call of a routine registered in it, such as the
// report or the file printing); never a shell command. Its value.
core::Value DOPRINTMAKROS(const QString &command);

// The status word of a job state of the print system (paused 1, error 2,
// deleting 4, spooling 8, printing 16, printed 128).
int jobStatusWord(int state);

// Makes TOPRINTER, ToRealPRINTER and DOPRINTMAKROS known to the expression
// language (once).
void registerPrintQueueFunctions();

} // namespace services
