#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

namespace services {

// Network drive, domain, user and machine names.
// GetNetConnection(drive or path [, no-full-path flag]).
core::Value GetNetConnection(const core::Args &args);
QString GetNetDomain(const QString &computer = {});
QString GetNetUser();
// Machine and user of this workstation, joined by "#".
QString machineUserText();
// The machine part of a machine-and-user text / the user part ("" for zeros).
QString netServOf(const QString &machineUser);
QString netNameOf(const QString &machineUser);
QString GetNetServ();
QString GetNetName();
QDate GetNetDate();
QString GetNetTime();

// Probes: whether an existing file opens exclusively / for writing / for
// reading (shared); nothing is created.
bool GetNetExcl(const QString &file);
bool GetNetWrit(const QString &file);
bool GetNetRead(const QString &file);

// Checksums of text over the program's 16-bit checksum.
core::Value SYS2007(const core::Args &args); // up to ten values
core::Value xSYS2007(const core::Args &args); // (text [, digits = 10])
core::Value iSYS2007(const core::Args &args); // (text [, taps])
core::Value nSYS2007(const core::Args &args); // (text or number)
// The password signature (1 .. 2147483647) with the built-in taps.
quint32 iSYS2007(const QString &text);
// The text SYS2007 sums for its values.
QString sys2007Text(const core::Args &args);

} // namespace services
