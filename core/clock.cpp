/*
 * Gives time and date from g_fixedNow while it is valid, otherwise from the system.
 */
#include "core/clock.h"

namespace core {

namespace {
QDateTime g_fixedNow;
} // namespace

QDateTime now() { return g_fixedNow.isValid() ? g_fixedNow : QDateTime::currentDateTime(); }

QDate today() { return now().date(); }

void setFixedNow(const QDateTime &t) { g_fixedNow = t; }

} // namespace core
