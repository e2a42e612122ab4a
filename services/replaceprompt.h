#pragma once

#include "core/args.h"
#include "core/value.h"

namespace services {

// The file-replacement prompt, asked before an output file is written. Up to
// four arguments in any order: the first text is the file name ("*" for a
// question without a file), the second a heading above the question; a
// number is the batch key, an object gives the key from its name; a logical
// true deletes an existing file before it is written. True: write the file;
// false: skip it; null: stop making files. Without a file name a new batch
// begins (the skip-all and replace-all choices of the key are forgotten).
core::Value D_D_вариант_замены_файла(const core::Args &args);

} // namespace services
