// The history recorder's table of the matches it has seen, against a map: the
// input is loads separated by NUL bytes, each a list of keys, one a line.
#include "history/knownmatches.h"

#include <QList>
#include <cstdint>
#include <cstdlib>
#include <map>

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    KnownMatches known;
    std::map<QByteArray, qint64> ids;
    for (const QByteArrayView load :
         QByteArray::fromRawData(input.data(), input.size()).split('\0')) {
        known.startLoad();
        for (const QByteArrayView key :
             QByteArray::fromRawData(load.data(), load.size()).split('\n')) {
            KnownMatches::Match* match = known.find(key);
            const auto expected = ids.find(key.toByteArray());
            if ((match != nullptr) != (expected != ids.end()))
                std::abort();
            if (match != nullptr) {
                if (match->id != expected->second)
                    std::abort();
                continue;
            }
            KnownMatches::Match added;
            added.id = qint64(ids.size()) + 1;
            if (known.add(key, added).id != added.id)
                std::abort();
            ids.emplace(key.toByteArray(), added.id);
        }
        if (known.size() != qsizetype(ids.size()))
            std::abort();
    }
    return 0;
}
