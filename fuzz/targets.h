#pragma once

// The fuzz targets: each takes any bytes, runs one family of routines on
// them and checks what must hold for every input. A crash, a sanitizer
// report, an endless loop or a broken property (reported through fail()) is
// a finding. libFuzzer drives them in the fuzz build (HOUSE_FUZZ); the
// ordinary build replays the committed corpus through them under CTest.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace fuzz {

// The expression language: parse, evaluate on a row, translate, filter a
// cursor, run as statements (writes are undone), and LIKEinSql's texts.
void expression(const QByteArray &input);
// Typed literals: VALTOTIP both ways, VALTOTIPs read back by the language.
void literal(const QByteArray &input);
// The settings codec (lines, parts, the text routines) and the store's
// save and load round trip.
void settings(const QByteArray &input);
// Dates and periods: MGTOD, SUBMES, DTOCday, DTOCsql, masks and the rest.
void dates(const QByteArray &input);
// Comma lists, number lists, wildcards and fractions.
void commaList(const QByteArray &input);

// Runs a target by its name; false for an unknown name.
bool run(const QString &target, const QByteArray &input);

// Set-up shared by the targets (an error handler that answers Ignore, a
// fixed clock, the program's run settings, a scratch database). Called once
// before the first input; finish() removes the scratch database and its
// folder (also at exit, when the run ends normally).
void initialise();
void finish();

// A broken property: prints what and aborts, so that the fuzzer keeps the input.
[[noreturn]] void fail(const char *what, const QString &detail = {});

} // namespace fuzz
