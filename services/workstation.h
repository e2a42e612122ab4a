#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

namespace services {

// NetWorkStationPar(array by reference [, server]): fills the four workstation
// parameters (domain or workgroup, computer, user, server's date and time);
// true when one was found, false for a server name of "\\" alone.
core::Value NetWorkStationPar(const core::Args &args);

// A server's date and time; the empty date-time when it cannot be read.
QDateTime GetServerDateTime(const QString &server = {});
core::Value GetServerDateTime(const core::Args &args);
// Where server time comes from. Current systems give the local clock for any
// server (the default); tests put a server clock in its place.
using ServerClock = std::function<QDateTime(const QString &server)>;
ServerClock setServerClock(ServerClock clock);

// Compares the server's time with the local clock and, when they differ by
// more than two minutes, offers to set the local clock from the server.
void NetServerTimeSync(const QString &server);
core::Value NetServerTimeSync(const core::Args &args);

// The date and time that one line of a time command's output states.
QDateTime DataTimeString(const QString &line, const QString &server);
core::Value DataTimeString(const core::Args &args);

// Byte helpers over the program's memory blocks.
core::Value GetMemoryDWORD(const core::Args &args);
core::Value GetMemoryLPString(const core::Args &args);
core::Value long2str(const core::Args &args); // two bytes, low first
core::Value str2long(const core::Args &args); // signed 32 bits, low byte first
QByteArray long2str(double number);
qint32 str2long(const QByteArray &bytes);

} // namespace services
