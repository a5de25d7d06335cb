#pragma once

#include "base/openindex.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <vector>

namespace vantrel {

// What the history recorder keeps about every match it has seen (and not
// forgotten: see forgetGone), by the match's key, in a few dozen bytes a
// match: fixed-size entries in one array, the keys end to end in one buffer,
// and an open-addressed index of entry numbers.
//
// The feed lists its matches in much the same order at every load, so a load
// is looked up in its order: each entry remembers the entry that followed it
// in the last load, and the next lookup tries that one before the index.
class KnownMatches {
    static constexpr quint32 NoEntry = ~quint32(0);

  public:
    // What is known of a match.
    struct Match {
        qint64 id = 0;       // matches.id in the file
        qint64 lastSeen = 0; // the last_seen the file holds
        quint64 texts = 0;   // hash of the texts the last load gave (see hasTexts)
        quint64 point = 0;   // hash of the last recorded point (see hasPoint)
        bool hasTexts = false;
        bool hasPoint = false;

      private:
        friend class KnownMatches;
        // The table's own, here where they fill what would be padding.
        quint32 next = NoEntry; // the match after it in the last load that held it
        qsizetype keyAt = 0;    // where its key starts in keys_; it runs to the next one's
        qint64 seenAt = 0;      // the last load that held it
    };

    // A new load, answered at `at` (in the caller's unit of time), starts:
    // its first lookup tries the last load's first match.
    void startLoad(qint64 at = 0);
    // The match of `key`, or nullptr when the run has not seen it. Call with a
    // load's keys in feed order; an added match counts as found.
    Match* find(QByteArrayView key);
    // A match not seen before; it follows the last one found or added.
    Match& add(QByteArrayView key, const Match& match);

    // Forgets the matches that no load since `before` has held, once such
    // matches make up a good part of the table: the file still holds them.
    void forgetGone(qint64 before);

    qsizetype size() const { return qsizetype(entries_.size()); }

  private:
    QByteArrayView keyOf(quint32 entry) const;
    quint32 lookUp(QByteArrayView key) const;
    void follow(quint32 entry);

    std::vector<Match> entries_;
    QByteArray keys_;
    OpenIndex index_{50, 1024}; // the entries by key
    // The entry of the last lookup of this load, and the first of the last load.
    quint32 previous_ = NoEntry;
    quint32 first_ = NoEntry;
    qint64 loadAt_ = 0;
    qsizetype seenThisLoad_ = 0;
};

} // namespace vantrel
