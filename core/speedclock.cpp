/*
 * Counts how often a loop can read the steady clock before the span ends and scales that count;
 * the calling thread stays busy for the whole span.
 */
#include "core/speedclock.h"

#include <cmath>

namespace core {

qint64 ProcessorClock(double divisor, std::chrono::milliseconds span)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + span;
    qint64 passes = 0;
    while (Clock::now() < end)
        ++passes;
    return qint64(std::trunc(double(passes) / (divisor == 0 ? 688.0 : divisor)));
}

Value ProcessorClock(const Args &args)
{
    const Value &d = args.value(0);
    return double(ProcessorClock(d.isNumeric() && !d.isEmpty() ? d.toDouble() : 688.0));
}

} // namespace core
