/*
 * Keeps one generator state that each draw advances and reseeding replaces.
 */
#include "core/random.h"

namespace core {

namespace {

constexpr quint64 kModulus = 2147483647; // 2^31 - 1
constexpr quint64 kMultiplier = 16807;

quint64 g_state = 1;

} // namespace

void reseedRandom(qint64 seed)
{
    qint64 s = seed % qint64(kModulus);
    if (s < 0)
        s += qint64(kModulus);
    // Zero would stay zero under multiplication, so it becomes 1.
    g_state = s == 0 ? 1 : quint64(s);
}

quint32 nextRandom()
{
    g_state = (g_state * kMultiplier) % kModulus;
    return quint32(g_state);
}

quint32 nextRandom16() { return (nextRandom() >> 8) & 0xFFFFu; }

} // namespace core
