#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QByteArray>

#include <optional>

namespace services {

// Sets up the operating-system layer once at start-up: the platform services,
// the sound signal of the lower layers and their notes to the error log.
void DECLARER();

// Memory blocks kept by the program. An "address" is an opaque number; one
// that names no block is refused, never followed.
// (text [, length]) allocates; (address, count | character | other) reads;
// (address) frees. Otherwise "Неверный вызов".
core::Value GlobalAllocString00(const core::Args &args);
// C++ side of the blocks: the address of a new block (never 0).
quint32 allocBlock(const QByteArray &content);
// The bytes from address (inside a block) to the block's end; nothing when
// the address lies in no block.
std::optional<QByteArray> blockBytes(quint32 address);
bool freeBlock(quint32 address);

// Bin4FromC(text [, first = 1 [, count = 4]]): an unsigned number of count
// bytes, least significant first (count < 0: most significant first).
core::Value Bin4FromC(const core::Args &args);
double Bin4FromC(const QByteArray &bytes, int first = 1, int count = 4);
// Bin4ToC(values...): numbers as four bytes, least significant first; texts as
// their bytes; an array by its elements or (value, format) rows.
core::Value Bin4ToC(const core::Args &args);
QByteArray bin4(double number);

// Bytes of a binary value: a text in the program's code page, bytes as they are.
QByteArray bytesOf(const core::Value &v);

} // namespace services
