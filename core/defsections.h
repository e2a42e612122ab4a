#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

#include <functional>
#include <optional>

class QIODevice;

namespace core {

// A routine that handles one line of a definition section: the line's text
// (in array mode the current array's name), its name, its typed value and
// its comment. It answers true when it handled the line.
using SectionCallback = std::function<bool(
    const QString &text, const QString &name, const Value &value, const QString &comment)>;

// Where the lines come from: a device (read from its start, lines of at most
// 1000 characters) or a text.
struct SectionSource {
    QString text;
    QIODevice *device = nullptr;
};

// Reads one section (the empty name: the top part). With a format the
// keyword lines build public arrays (vars()); without one every line of the
// section goes to the callback. True when the section was read to its end.
bool FileSectionToMass(const SectionSource &source, const QString &section,
    const std::optional<QString> &defaultFormat, const QString &allowed = {},
    const SectionCallback &callback = {});
// Callback mode.
bool FileSectionToMass(const QString &text, const QString &section, const SectionCallback &callback,
    const QString &allowed = {});
bool FileSectionToMass(QIODevice *device, const QString &section, const SectionCallback &callback,
    const QString &allowed = {});

// Finds the callback named by a text argument.
using RoutineResolver = std::function<SectionCallback(const QString &name)>;
// The call as received: (source text, section [, default format [, allowed [, callback]]]).
Value FileSectionToMass(const Args &args, const RoutineResolver &resolve = {});

// Whether a name may be filled; with a place text (array building) the array
// must not exist yet (list "*") or must exist already (any other list).
bool FileSectionToMass_LIKEin(const QString &allowed, const QString &name,
    const std::optional<QString> &place = std::nullopt);

// Converts source elements from the given one on into target elements by the
// format letters; the last target element written.
int FileSectionToMass_A_to_A(const QString &format, const ArrayRef &source, int firstSource,
    const ArrayRef &target, int firstTarget = 1);
// One conversion letter ("C", "N", "D", "L", "T") applied to a value.
Value FileSectionToMass_retype(const Value &value, QChar letter);
// The number of parts of a split letter (2 for ".", 3 for ":", else 0).
int FileSectionToMass_Npart(const Value &value, QChar letter);
// The j-th part of a text value read as a typed literal.
Value FileSectionToMass_Npart(const Value &value, QChar letter, int j);

} // namespace core
