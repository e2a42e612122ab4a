#pragma once

#include <QDate>
#include <QDateTime>

namespace core {

// The program's one clock. Tests may fix it; nothing here changes the
// machine's clock.
QDateTime now();
QDate today();
// Fix the clock at t (an invalid t gives the real clock back).
void setFixedNow(const QDateTime &t);

} // namespace core
