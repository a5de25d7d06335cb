#pragma once

#include <QByteArray>
#include <QDate>
#include <QtGlobal>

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
// odds, and roughly one odds value in three has fallen by 10 % or more.
QByteArray GenerateFeed(const FeedOptions& options);

} // namespace vantrel
