#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

namespace services {

class AutoForm;

// The name the window of W_W is stored under, and the password prompt's.
inline constexpr char16_t kWWWindow[] = u"W_W_WINDOW";
inline constexpr char16_t kPasswordWindow[] = u"Пароль";

// Creates a dialog form, stores it under name (releasing what was stored
// there), gives it the caption without a leading "\" and the message tag, and
// places it at the virtual screen position (y, x).
AutoForm *oCreateForm(const core::Value &y, const core::Value &x, const QString &name,
    const QString &caption, const QString &tag);

// The object stored under name in the global object store, or nullptr.
QObject *storedObject(const QString &name);
// Releases what is stored under name.
void releaseStored(const QString &name);

// W_W(y, x, a1 ... a6): note, progress bar, row choice and value editors,
// chosen by the signature of a1 ... a6.
core::Value W_W(const core::Args &args);

// PWRD(y, x [, length or text [, label [, caption]]]): the typed password
// trimmed of blanks; empty text when cancelled.
QString PWRD(const core::Args &args);

} // namespace services
