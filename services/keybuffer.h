#pragma once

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

} // namespace services
