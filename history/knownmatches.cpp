#include "history/knownmatches.h"

namespace vantrel {

void KnownMatches::startLoad() {
    previous_ = NoEntry;
}

QByteArrayView KnownMatches::keyOf(quint32 entry) const {
    const qsizetype end = entry + 1 < entries_.size() ? entries_[entry + 1].keyAt : keys_.size();
    return QByteArrayView(keys_.constData() + entries_[entry].keyAt, end - entries_[entry].keyAt);
}

quint32 KnownMatches::lookUp(QByteArrayView key) const {
    const std::size_t entry = index_.find(
        OpenIndex::hashOf(key), [&](std::size_t at) { return keyOf(quint32(at)) == key; });
    return entry == OpenIndex::NotFound ? NoEntry : quint32(entry);
}

void KnownMatches::follow(quint32 entry) {
    if (previous_ == NoEntry)
        first_ = entry;
    else
        entries_[previous_].next = entry;
    previous_ = entry;
}

KnownMatches::Match* KnownMatches::find(QByteArrayView key) {
    const quint32 guess = previous_ == NoEntry ? first_ : entries_[previous_].next;
    quint32 entry = guess != NoEntry && keyOf(guess) == key ? guess : lookUp(key);
    if (entry == NoEntry)
        return nullptr;
    follow(entry);
    return &entries_[entry];
}

KnownMatches::Match& KnownMatches::add(QByteArrayView key, const Match& match) {
    const quint32 entry = quint32(entries_.size());
    entries_.push_back(match);
    entries_.back().next = NoEntry;
    entries_.back().keyAt = keys_.size();
    keys_.append(key);
    index_.insert(OpenIndex::hashOf(key), entry);
    follow(entry);
    return entries_[entry];
}

} // namespace vantrel
