#pragma once

// The declension rules of the library, apart from its C entry points so that
// they can be read (and tried) on their own.

#include <string>

namespace padeg {

using Str = std::u16string;

enum class Sex { Unknown, Male, Female };

// Case numbers as the interface gives them: 1 nominative ... 6 prepositional.
inline bool validCase(int c) { return c >= 1 && c <= 6; }

// A full name (surname, first name, patronymic, in either usual order, with
// initials allowed) in the case.
Str declineFullName(const Str &fio, Sex sex, int padeg);
// The sex a full name tells: by the patronymic, else the first name, else
// the surname; Male when nothing tells.
Sex sexOfFullName(const Str &fio);
// A post, or a firm or office, in the case.
Str declinePost(const Str &post, int padeg);
Str declineOffice(const Str &office, int padeg);

} // namespace padeg
