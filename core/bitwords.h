#pragma once

#include "core/args.h"
#include "core/value.h"

#include <initializer_list>

namespace core {

// Bit words: whole numbers whose bits, numbered from 0 for the lowest, carry
// flags. Bits 0 to 31 are valid; a negative bit number stands for no bit and
// is skipped. Results are signed 32-bit words.

// (word, bit1 ... bit10): the word with each listed bit set / cleared; a word
// holding only those listed bits that are set in it.
Value BitSETs(const Args &args);
Value BitCLEARs(const Args &args);
Value BitANDs(const Args &args);
qint32 BitSETs(qint64 word, std::initializer_list<int> bits);
qint32 BitCLEARs(qint64 word, std::initializer_list<int> bits);
qint32 BitANDs(qint64 word, std::initializer_list<int> bits);

// (word, bit1, value1 ... bit10, value10): for each pair with a bit of 0 or
// more and a value that is not null, the bit set when the value is not empty
// and cleared when it is; a last bit without its value is ignored.
Value BitSETsv(const Args &args);
// True when every such pair agrees with the word; false at the first that
// does not.
Value BitTESTsv(const Args &args);

} // namespace core
