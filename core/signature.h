#pragma once

#include "core/args.h"

#include <QString>

namespace core {

// The type signature of the first n of a routine's own arguments (the
// one-argument call form): arguments beyond those received read as false.
QString cPCOUNT(const Args &own, int n);

// The routine as called: cPCOUNT(n) alone gives empty text; cPCOUNT(n, x1..x10)
// describes the given values (all when n is empty, else the first min(n, k)).
QString cPCOUNT(const Args &call);

// The signature of a list of values.
QString signatureOf(const Args &values);

// Comparison conventions on a signature.
// Prefix test, case ignored: sig begins with letters.
bool sigPrefix(const QString &sig, const QString &letters);
// Whole test, case ignored: sig is exactly letters (apart from case).
bool sigWhole(const QString &sig, const QString &letters);
// Exact letter at 1-based position pos, case counting.
bool sigExact(const QString &sig, int pos, QChar letter);
// Pattern test, case counting: "?" any one character, "*" any run.
bool sigPattern(const QString &sig, const QString &pattern);
// Membership, case counting: ch is one of allowed.
bool sigMember(QChar ch, const QString &allowed);

} // namespace core
