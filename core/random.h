#pragma once

#include <QtGlobal>

namespace core {

// The program's one pseudo-random sequence (the minimal standard generator,
// 16807 modulo 2^31 - 1). Reseeding it restarts the sequence for the whole
// program. Texts stored by the field codec depend on it: never change it.
void reseedRandom(qint64 seed);
// The next number of the sequence, 1 to 2147483646.
quint32 nextRandom();
// The next number as 16 bits, 0 to 65535.
quint32 nextRandom16();

} // namespace core
