#pragma once

#include "core/args.h"
#include "core/value.h"

#include <vector>

namespace services {

// The one sound service. (none) as 1; (logical) switches sounds on (true) or
// off (false) and answers true; (null) answers whether sounds are on;
// (number) plays that signal kind unless sounds are off and answers true.
// Any other argument raises "Неверный вызов".
core::Value BEEPER(const core::Args &args);
// Typed form for C++ callers: plays the signal kind (respecting the switch).
void BEEPER(double kind);
inline void BEEPER() { BEEPER(1.0); }
// Whether sounds are on.
bool soundsOn();
// Switches sounds on or off.
void setSoundsOn(bool on);

// The bell character to the main window's output when sounds are on; true.
core::Value SOUNDER(const core::Args &args);

// The tones of a signal kind, as (hz, ms) with pauses as hz 0.
struct Tone {
    int hz = 0; // 0: a pause
    int ms = 0;
    bool simpleBeep = false;
    bool operator==(const Tone &) const = default;
};
std::vector<Tone> signalTones(double kind, double systemVersion = 10.0);

} // namespace services
