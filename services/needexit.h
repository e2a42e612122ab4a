#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

namespace services {

// The keyboard buffer: keys pressed while the program runs a loop of its own
// wait here until a step looks for them. Key codes: Esc 27, Enter 13,
// characters their code.
// Collects pending input: keys go into the buffer, clicks are dropped.
void collectTypeahead();
// Takes one key without waiting (0 when none).
int takeTypeaheadKey();
// Empties the buffer, pending input included.
void clearTypeahead();
// Puts a key into the buffer.
void putTypeaheadKey(int key);
int typeaheadCount();

// The stop question: true when Esc was waiting and the user confirmed.
bool NeedEXIT(const QString &question = {});
bool NeedEXIT(const core::Args &args);

// The progress driver of long operations (see the call forms in the source).
bool NEEDEXITOR(const core::Args &args);
inline bool NEEDEXITOR() { return NEEDEXITOR(core::Args {}); }

} // namespace services
