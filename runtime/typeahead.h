#pragma once

#include "core/value.h"

#include <QString>

#include <optional>

namespace runtime {

// The type-ahead buffer of the main object (fastfindstring): keys typed
// within a second of each other grow one search text.
class TypeAhead
{
public:
    static constexpr double kPause = 1.0; // seconds between keys of one text

    // Without arguments: the current search text (the call counts as a key).
    QString fastfindstring();
    // A key code (number) or a character (text), with the shift state
    // (Shift 1, Ctrl 2, Alt 4): the grown text, or empty text when the key
    // was not taken.
    QString fastfindstring(const core::Value &key, std::optional<int> shift = std::nullopt);
    QString text() const { return m_text; }

private:
    double tick();

    std::optional<double> m_last; // time of day of the last call, seconds
    QString m_text;
};

// The character of a key code: key codes in code page 1251.
QChar keyChar(int code);

} // namespace runtime
