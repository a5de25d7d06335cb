#include "history/knownmatches.h"

#include <QHashFunctions>
#include <algorithm>

namespace vantrel {

namespace {

// Seeded per process, as QHash is: keys picked to collide cannot be.
size_t hashOf(QByteArrayView key) {
    return qHash(key, QHashSeed::globalSeed());
}

} // namespace

void KnownMatches::startLoad() {
    m_previous = NoEntry;
}

QByteArrayView KnownMatches::keyOf(quint32 entry) const {
    const qsizetype end = entry + 1 < m_entries.size() ? m_entries[entry + 1].keyAt : m_keys.size();
    return QByteArrayView(m_keys.constData() + m_entries[entry].keyAt,
                          end - m_entries[entry].keyAt);
}

quint32 KnownMatches::lookUp(QByteArrayView key) const {
    if (m_index.empty())
        return NoEntry;
    const size_t mask = m_index.size() - 1;
    for (size_t slot = hashOf(key) & mask;; slot = (slot + 1) & mask) {
        const quint32 held = m_index[slot];
        if (held == 0)
            return NoEntry;
        if (keyOf(held - 1) == key)
            return held - 1;
    }
}

void KnownMatches::insertIntoIndex(quint32 entry, QByteArrayView key) {
    const size_t mask = m_index.size() - 1;
    size_t slot = hashOf(key) & mask;
    while (m_index[slot] != 0)
        slot = (slot + 1) & mask;
    m_index[slot] = entry + 1;
}

void KnownMatches::growIndex() {
    m_index.assign(std::max<size_t>(1024, 2 * m_index.size()), 0);
    for (quint32 entry = 0; entry < m_entries.size(); ++entry)
        insertIntoIndex(entry, keyOf(entry));
}

void KnownMatches::follow(quint32 entry) {
    if (m_previous == NoEntry)
        m_first = entry;
    else
        m_entries[m_previous].next = entry;
    m_previous = entry;
}

KnownMatches::Match* KnownMatches::find(QByteArrayView key) {
    const quint32 guess = m_previous == NoEntry ? m_first : m_entries[m_previous].next;
    quint32 entry = guess != NoEntry && keyOf(guess) == key ? guess : lookUp(key);
    if (entry == NoEntry)
        return nullptr;
    follow(entry);
    return &m_entries[entry];
}

KnownMatches::Match& KnownMatches::add(QByteArrayView key, const Match& match) {
    const quint32 entry = quint32(m_entries.size());
    m_entries.push_back(match);
    m_entries.back().next = NoEntry;
    m_entries.back().keyAt = m_keys.size();
    m_keys.append(key);
    if (2 * m_entries.size() > m_index.size())
        growIndex();
    else
        insertIntoIndex(entry, key);
    follow(entry);
    return m_entries[entry];
}

} // namespace vantrel
