// The remembered-credentials file reader on arbitrary bytes.
#include "signin/credentialsfile.h"

#include <cstdint>
#include <cstdlib>

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const StoredCredentials stored = ParseCredentials(bytes);
    // A parse yields at most two lines, and ok() must hold exactly when it yields two; any other
    // outcome aborts so the fuzzer reports the input.
    if (stored.lines.size() > 2 || stored.ok() != (stored.lines.size() == 2))
        std::abort();

    // Whatever was read is written back and read again unchanged.
    if (stored.ok()) {
        const QByteArray written = FormatCredentials(stored.lines[0], stored.lines[1]);
        // Parsing the formatted pair must give back the same two lines, so formatting and parsing
        // stay inverse on whatever the parser accepts.
        const StoredCredentials again = ParseCredentials(written);
        if (!again.ok() || again.lines != stored.lines)
            std::abort();
    }
    // Each line split from the raw bytes must be free of CR, LF and NUL.
    const QList<QByteArray> lines = SplitTextLines(bytes);
    for (const QByteArray& line : lines) {
        if (line.contains('\r') || line.contains('\n') || line.contains('\0'))
            std::abort();
    }
    return 0;
}
