/*
 * Gathers keys typed in quick succession into one search text and returns it after each accepted
 * key. Both overloads call tick() first, which measures the gap since the previous call and may
 * empty the buffer, so even a plain query restarts the timer.
 */
#include "runtime/typeahead.h"

#include "core/clock.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace runtime {

QChar keyChar(int code)
{
    // Code 192 gives U+0410 and 255 gives U+044F.
    if (code >= 192 && code <= 255)
        return QChar(char16_t(0x0410 + code - 192));
    if (code == 168)
        return QChar(u'Ё');
    if (code == 184)
        return QChar(u'ё');
    if (code >= 1 && code < 256)
        return QChar(char16_t(code));
    return {};
}

double TypeAhead::tick()
{
    const double t = core::now().time().msecsSinceStartOfDay() / 1000.0;
    const std::optional<double> previous = m_last;
    m_last = t;
    // The time of day restarts at midnight, so a smaller t also begins a new text.
    if (!previous || t - *previous > kPause || t < *previous)
        m_text.clear();
    return previous ? t - *previous : -1;
}

QString TypeAhead::fastfindstring()
{
    tick();
    return m_text;
}

QString TypeAhead::fastfindstring(const core::Value &key, std::optional<int> shift)
{
    const double since = tick();
    QString ch;
    // Mask 6 covers Ctrl and Alt: shift state 1 passes, 3 does not.
    if (!shift || (*shift & 6) == 0) {
        if (key.isText()) {
            ch = key.toString();
        } else if (key.isNumeric()) {
            const double code = key.toDouble();
            if (code >= 1 && code <= 255 && code == std::floor(code))
                ch = keyChar(int(code));
        }
    }
    if (ch.isEmpty())
        return {};
    const bool plain =
        std::all_of(ch.begin(), ch.end(), [](QChar c) { return c.isLetterOrNumber(); });
    static const QString extra = u" +-=/!@#$%^&*()"_s;
    // A sign only extends a text already begun.
    const bool sign = ch.size() == 1 && extra.contains(ch.at(0)) && !m_text.isEmpty() && since >= 0
        && since <= kPause;
    if (!plain && !sign)
        return {};
    m_text += ch;
    return m_text;
}

} // namespace runtime
