#pragma once

#include <QString>

namespace shop {

// The code example for administrators, as the program folder's USRW/ZZZ
// holds it: two sample cascade-delete triggers and copies of five of the
// shop's procedures. Nothing runs it.
QString codeExampleText();

// Writes the code example to path unless a file is there; false when it
// cannot be written.
bool writeCodeExample(const QString &path);

} // namespace shop
