#pragma once

#include <functional>

class QWidget;

namespace runtime {

// Runs fn once the window has been painted with its desktop pictures read
// and scaled (after that whole paint pass), in the order the calls were
// asked for; at once when the window is missing, hidden or minimized, and at
// the latest a second after the call when no such paint comes.
void afterFirstPaint(QWidget *window, std::function<void()> fn);

// Start-up timing: the first paint of the window (or of a widget inside it)
// from now on, with its desktop pictures read, prints "first-paint
// NANOSECONDS" on the standard output (the steady clock once that paint is
// done). What start-up left for after that paint runs next; once it has run
// and every shown window has been painted, "windows-painted NANOSECONDS" is
// printed and the event loops end.
void quitAfterFirstPaint(QWidget *window);

} // namespace runtime
