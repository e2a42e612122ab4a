// The entry point of one libFuzzer binary; FUZZ_TARGET names its target.

#include "fuzz/targets.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

// An operand of # is not expanded, so the outer macro expands FUZZ_TARGET first and the inner one
// quotes the result.
#define FUZZ_STRING2(x) #x
#define FUZZ_STRING(x) FUZZ_STRING2(x)

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Wraps the fuzzer's bytes without copying them, so input must not outlive data.
    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    fuzz::run(QStringLiteral(FUZZ_STRING(FUZZ_TARGET)), input);
    return 0;
}
