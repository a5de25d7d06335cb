#pragma once

#include <QByteArray>
#include <QDate>
#include <QtGlobal>
#include <array>
#include <vector>

namespace vantrel {

struct FeedOptions {
    int matches = 80;
    quint64 seed = 1;
    // The same match list drifts from one request to the next: request n of a
    // seed shows the same matches and opening odds as request 0, and current
    // odds that have moved a little.
    quint64 request = 0;
    QDate firstDay{2025, 5, 17}; // kick-offs fall on this day and the two after
};

// A feed as the odds service sends it, Windows-1251: a wrapper element around
// one "<match>" record per line, each with its seventeen elements. The same
// options give the same bytes.
//
// Leagues come from the flag table (Russian and Ukrainian ones with Cyrillic
// team names) and a few that match no flag. Odds have two decimals and a
// point; each percentage is the whole-per-cent change from opening to current
// odds, and roughly one odds value in three has fallen by 10 % or more. Two
// teams meet at most once in a feed, however many matches it has.
QByteArray GenerateFeed(const FeedOptions& options);

// A market that moves the way a live one does: each feed() is the list as it
// stands, and step() moves it on. At each step about one current odds value in
// twenty-five moves, a fall twice as often as a rise; matches kick off, score,
// go to half time and finish; a finished match leaves the list after a while
// and a new one (an id not seen before, not yet started) takes its place. The
// first feed is the plain feed's list; the same options give the same feeds,
// step by step.
class DriftingMarket {
  public:
    explicit DriftingMarket(const FeedOptions& options);

    QByteArray feed() const;
    void step();
    // Steps taken so far.
    quint64 steps() const { return steps_; }

  private:
    struct Listed {
        int index = 0; // the match's place in the seed's endless list: its id
        std::array<int, 3> current{};
        int status = 0;
        int homeGoals = 0;
        int awayGoals = 0;
    };

    Listed fresh(int index, bool started) const;

    FeedOptions options_;
    std::vector<Listed> listed_;
    int nextIndex_ = 0;
    quint64 steps_ = 0;
};

} // namespace vantrel
