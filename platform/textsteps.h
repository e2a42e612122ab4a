#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QByteArray>
#include <QString>

namespace platform {

// Reading and writing a text file item by item. A handle is a number of the
// low-level file access (closed with FCLOSE as well); the buffer belongs to
// the caller and holds what was read and not yet handed out. Items are texts
// of the program's code page. The file mode: missing, null, empty text or 0
// plain lines; 1.1 or "XMLcr..." lines without blank ones; 1 or "XML..." and
// 2 or "HTML..." one tag or one element with only text inside.

// FGETSs(file name): the handle of the file opened for reading, or null.
// FGETSs(handle): closes it; true, or null.
core::Value FGETSs(const core::Value &nameOrHandle);
core::Value FGETSs(const core::Args &args); // the one-argument forms
// FGETSs(handle, buffer, mode): the next item without its separator, or null
// when the file and the buffer are exhausted.
core::Value FGETSs(const core::Value &handle, QByteArray &buffer, const core::Value &mode = {});

// FPUTSs(file name): the handle of the file created anew, or null.
// FPUTSs(handle): closes it; true, or null.
core::Value FPUTSs(const core::Value &nameOrHandle);
// FPUTSs(handle, text [, mode]): writes the text, as a line ended by CR LF in
// the line modes, unchanged in the others; true, or null on a short write.
core::Value FPUTSs(const core::Value &handle, const QString &text, const core::Value &mode = {});
core::Value FPUTSs(const core::Args &args);

// Runs a string of one-letter steps on the buffer (the steps of FGETSs):
// S s E e T ? I 1 0, blanks ignored. The item, or null.
core::Value runFileSteps(const QString &program, int handle, QByteArray &buffer);

// The bytes read from the file at one time.
inline constexpr int kFileStepRead = 30000;

} // namespace platform
