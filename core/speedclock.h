#pragma once

#include "core/args.h"
#include "core/value.h"

#include <chrono>

namespace core {

// ProcessorClock([divisor]): the speed index of the processor, the passes
// of an empty loop in one second divided by the divisor (688 unless a
// non-empty one is given), as a whole number. The span is one second; tests
// measure a shorter one.
qint64 ProcessorClock(
    double divisor = 688, std::chrono::milliseconds span = std::chrono::milliseconds(1000));
Value ProcessorClock(const Args &args);

} // namespace core
