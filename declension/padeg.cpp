// The C entry points of the declension library.
#include "declension/padeg.h"
#include "declension/rules.h"

#include <cstring>

#ifndef PADEG_VERSION
// A build may define its own version; this is the fallback.
#define PADEG_VERSION "3.0.0"
#endif

// C linkage keeps the names unmangled for lookup at run time, and default visibility exports them
// even when the build hides symbols.
#define PADEG_EXPORT extern "C" __attribute__((visibility("default")))

PADEG_EXPORT const char PadegProductVersion[] = PADEG_VERSION;

namespace {

padeg::Str text(const char16_t *s) { return s ? padeg::Str(s) : padeg::Str(); }

// Copies nothing unless the whole result fits. The NUL is added only when there is room beyond the
// text: for a result of 6 characters, *length 6 gives the text without a NUL, 7 adds it, and 5
// answers PADEG_SHORT_BUFFER with *length set to 6.
int answer(const padeg::Str &result, char16_t *buffer, int *length)
{
    const int needed = int(result.size());
    if (*length < needed) {
        *length = needed;
        return PADEG_SHORT_BUFFER;
    }
    std::memcpy(buffer, result.data(), result.size() * sizeof(char16_t));
    if (needed < *length)
        buffer[needed] = 0;
    *length = needed;
    return PADEG_OK;
}

// A length of 0 passes, so a caller can ask for the size first, but the buffer pointer must still
// not be null.
bool usable(const void *in, char16_t *buffer, int *length)
{
    return in && buffer && length && *length >= 0;
}

} // namespace

PADEG_EXPORT int GetFIOPadegFS(
    const char16_t *fio, int male, int padeg, char16_t *result, int *length)
{
    if (!usable(fio, result, length))
        return PADEG_BAD_ARGUMENT;
    if (!padeg::validCase(padeg))
        return PADEG_BAD_CASE;
    // Any non-zero value counts as male.
    const padeg::Sex sex = male ? padeg::Sex::Male : padeg::Sex::Female;
    return answer(padeg::declineFullName(text(fio), sex, padeg), result, length);
}

PADEG_EXPORT int GetFIOPadegFSAS(const char16_t *fio, int padeg, char16_t *result, int *length)
{
    if (!usable(fio, result, length))
        return PADEG_BAD_ARGUMENT;
    if (!padeg::validCase(padeg))
        return PADEG_BAD_CASE;
    // Unknown makes declineFullName() work out the sex from the words.
    return answer(padeg::declineFullName(text(fio), padeg::Sex::Unknown, padeg), result, length);
}

PADEG_EXPORT int GetAppointmentPadeg(const char16_t *post, int padeg, char16_t *result, int *length)
{
    if (!usable(post, result, length))
        return PADEG_BAD_ARGUMENT;
    if (!padeg::validCase(padeg))
        return PADEG_BAD_CASE;
    return answer(padeg::declinePost(text(post), padeg), result, length);
}

PADEG_EXPORT int GetOfficePadeg(const char16_t *office, int padeg, char16_t *result, int *length)
{
    if (!usable(office, result, length))
        return PADEG_BAD_ARGUMENT;
    if (!padeg::validCase(padeg))
        return PADEG_BAD_CASE;
    return answer(padeg::declineOffice(text(office), padeg), result, length);
}

PADEG_EXPORT int GetFullAppointmentPadeg(
    const char16_t *post, const char16_t *office, int padeg, char16_t *result, int *length)
{
    if (!usable(post, result, length) || !office)
        return PADEG_BAD_ARGUMENT;
    if (!padeg::validCase(padeg))
        return PADEG_BAD_CASE;
    padeg::Str out = padeg::declinePost(text(post), padeg);
    // The firm is genitive whatever case the post takes: "директор" and "магазин" in case 3 give
    // "директору магазина".
    const padeg::Str firm = padeg::declineOffice(text(office), 2);
    if (!out.empty() && !firm.empty())
        out += u' ';
    out += firm;
    return answer(out, result, length);
}
