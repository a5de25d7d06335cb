#include "history/knownmatches.h"

namespace vantrel {

void KnownMatches::startLoad() {
    m_previous = NoEntry;
}

QByteArrayView KnownMatches::keyOf(quint32 entry) const {
    const qsizetype end = entry + 1 < m_entries.size() ? m_entries[entry + 1].keyAt : m_keys.size();
    return QByteArrayView(m_keys.constData() + m_entries[entry].keyAt,
                          end - m_entries[entry].keyAt);
}

quint32 KnownMatches::lookUp(QByteArrayView key) const {
    const std::size_t entry = m_index.find(
        OpenIndex::hashOf(key), [&](std::size_t at) { return keyOf(quint32(at)) == key; });
    return entry == OpenIndex::NotFound ? NoEntry : quint32(entry);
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
    m_index.insert(OpenIndex::hashOf(key), entry);
    follow(entry);
    return m_entries[entry];
}

} // namespace vantrel
