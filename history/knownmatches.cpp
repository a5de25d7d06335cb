/*
 * Keeps what is known of each match by its byte key: fixed-size entries in entries_, their keys
 * end to end in keys_, and index_ mapping key hashes to entry numbers. Each entry's next links it
 * to the entry found after it in the last load that held it, so find tries that guess before the
 * index. startLoad must come before a load's finds and adds, which stamp seenAt and relink the
 * chain; forgetGone compacts all three stores together.
 */
#include "history/knownmatches.h"

#include <algorithm>

namespace vantrel {

void KnownMatches::startLoad(qint64 at) {
    // With no previous entry, the first find guesses first_, the last load's first match.
    previous_ = NoEntry;
    loadAt_ = at;
    seenThisLoad_ = 0;
}

void KnownMatches::forgetGone(qint64 before) {
    // Matches off the feed as many as on it: some may have been away long.
    if (2 * (size() - seenThisLoad_) < size())
        return;
    const auto forgotten = [before](const Match& match) { return match.seenAt <= before; };
    const auto count = std::count_if(entries_.cbegin(), entries_.cend(), forgotten);
    // The table, its keys and its index are made anew: seldom, for many.
    if (count == 0 || count * 4 < size())
        return;
    // Forgotten entries map to NoEntry, so a next or first_ that pointed at one becomes NoEntry.
    std::vector<quint32> movedTo(entries_.size(), NoEntry);
    std::vector<Match> kept;
    kept.reserve(entries_.size() - std::size_t(count));
    QByteArray keys;
    for (quint32 entry = 0; entry < entries_.size(); ++entry) {
        if (forgotten(entries_[entry]))
            continue;
        movedTo[entry] = quint32(kept.size());
        kept.push_back(entries_[entry]);
        kept.back().keyAt = keys.size();
        keys.append(keyOf(entry));
    }
    for (Match& match : kept)
        if (match.next != NoEntry)
            match.next = movedTo[match.next];
    if (first_ != NoEntry)
        first_ = movedTo[first_];
    if (previous_ != NoEntry)
        previous_ = movedTo[previous_];
    entries_ = std::move(kept);
    keys_ = std::move(keys);
    index_.rebuild(entries_.size(),
                   [this](std::size_t entry) { return OpenIndex::hashOf(keyOf(quint32(entry))); });
}

QByteArrayView KnownMatches::keyOf(quint32 entry) const {
    // A key ends where the next entry's key starts, so keys_ must keep the keys in entry order;
    // add and the compaction both append in that order.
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
    Match& match = entries_[entry];
    // Counts each entry once per load, however often it is found.
    if (match.seenAt != loadAt_) {
        match.seenAt = loadAt_;
        ++seenThisLoad_;
    }
    return &match;
}

KnownMatches::Match& KnownMatches::add(QByteArrayView key, const Match& match) {
    const quint32 entry = quint32(entries_.size());
    entries_.push_back(match);
    entries_.back().next = NoEntry;
    entries_.back().keyAt = keys_.size();
    entries_.back().seenAt = loadAt_;
    ++seenThisLoad_;
    keys_.append(key);
    index_.insert(OpenIndex::hashOf(key), entry);
    follow(entry);
    return entries_[entry];
}

} // namespace vantrel
