#pragma once

// The interface of the declension library: a shared library that the program
// loads at run time and never links. Texts are NUL-terminated UTF-16; the
// result buffer is filled by the library, and *length is the buffer's size in
// characters going in and the result's length coming back. Every function
// answers 0 on success.
//
// Cases: 1 nominative, 2 genitive, 3 dative, 4 accusative, 5 instrumental,
// 6 prepositional.

#ifdef __cplusplus
extern "C" {
#endif

enum PadegResult {
    PADEG_OK = 0,
    PADEG_BAD_CASE = -1, // a case outside 1 to 6
    PADEG_BAD_ARGUMENT = -2, // a missing text, buffer or length
    PADEG_SHORT_BUFFER = -3 // *length now holds the size needed
};

// A full name; male 1 for a man, 0 for a woman.
typedef int (*GetFIOPadegFS_t)(
    const char16_t *fio, int male, int padeg, char16_t *result, int *length);
// A full name; the library works out the sex.
typedef int (*GetFIOPadegFSAS_t)(const char16_t *fio, int padeg, char16_t *result, int *length);
// A post ("главный бухгалтер").
typedef int (*GetAppointmentPadeg_t)(
    const char16_t *post, int padeg, char16_t *result, int *length);
// A firm or an office ("отдел кадров", "магазин "Тривель"").
typedef int (*GetOfficePadeg_t)(const char16_t *office, int padeg, char16_t *result, int *length);
// A post of a firm: the post in the case, the firm after it in the genitive.
typedef int (*GetFullAppointmentPadeg_t)(
    const char16_t *post, const char16_t *office, int padeg, char16_t *result, int *length);

// The library's version data: the product version as text ("3.0.0").
#define PADEG_VERSION_SYMBOL "PadegProductVersion"

#ifdef __cplusplus
}
#endif
