#pragma once

class QWidget;

namespace runtime {

// Start-up timing: the first paint of the window (or of a widget inside it)
// from now on, with its desktop pictures read, prints "first-paint
// NANOSECONDS" on the standard output (the steady clock once that paint is
// done) and ends the event loops.
void quitAfterFirstPaint(QWidget *window);

} // namespace runtime
