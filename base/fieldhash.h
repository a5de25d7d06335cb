#pragma once

#include <QByteArrayView>
#include <QHashFunctions>
#include <cmath>
#include <cstring>
#include <limits>

namespace vantrel {

// A hash of several byte strings (and numbers) taken together, each with its
// size, so that ("ab", "c") and ("a", "bc") differ: what tells whether a
// record's fields are those seen before. Short strings are gathered and
// hashed at once, as hashing each of a record's short fields on its own costs
// several times more; a long one is hashed on its own, chained.
class FieldHash {
  public:
    explicit FieldHash(std::size_t seed) : hash_(seed) {}

    FieldHash& add(QByteArrayView bytes) {
        const qsizetype size = bytes.size();
        if (size >= 0x80 || used_ + 1 + size > qsizetype(sizeof buffer_)) {
            hash_ = qHash(size, qHash(bytes, gathered()));
            used_ = 0;
            return *this;
        }
        buffer_[used_++] = char(size);
        if (size > 0)
            std::memcpy(buffer_ + used_, bytes.data(), std::size_t(size));
        used_ += size;
        return *this;
    }
    // The same number always hashes alike: NaN (no number) and zero have
    // two forms each.
    FieldHash& add(double value) {
        if (std::isnan(value))
            value = std::numeric_limits<double>::quiet_NaN();
        else if (value == 0)
            value = 0;
        char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        return add(QByteArrayView(bytes, sizeof bytes));
    }
    std::size_t value() const { return gathered(); }

  private:
    // The bytes gathered so far, chained on, with their count: the hash of a
    // few bytes may not tell them from the same with zeros after them.
    std::size_t gathered() const {
        return qHash(used_, qHashBits(buffer_, std::size_t(used_), hash_));
    }

    // Room for a record's seventeen fields as a feed gives them.
    char buffer_[256];
    qsizetype used_ = 0;
    std::size_t hash_;
};

} // namespace vantrel
