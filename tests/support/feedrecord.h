#pragma once

// One match record of the feed, as the odds service writes it, with a value
// for every element; a test sets only the fields it is about:
//
//     FeedRecord{.id = "7", .home = "Arsenal", .pr1 = "-15"}.text()
//     feedText({{.id = "a"}, {.id = "b", .status = "LIVE"}})

#include "feed/matchrecord.h"

#include <QByteArray>
#include <QList>

namespace vantrel::test {

// The values are the bytes the service sends: Windows-1251.
struct FeedRecord {
    QByteArray id = "1";
    QByteArray date = "01.06";
    QByteArray time = "18:00";
    QByteArray home = "Home FC";
    QByteArray away = "Away FC";
    QByteArray liga = "England. Premier League";
    QByteArray k1o = "2.10";
    QByteArray kxo = "3.20";
    QByteArray k2o = "3.40";
    QByteArray k1n = "1.90";
    QByteArray kxn = "3.30";
    QByteArray k2n = "3.90";
    QByteArray pr1 = "-15";
    QByteArray prx = "0";
    QByteArray pr2 = "0";
    QByteArray score = "0:0";
    QByteArray status = "SOON";

    // "<match>", the seventeen elements in the service's order, "</match>" and
    // CR LF.
    QByteArray text() const;
    // The three percentage changes at once: pr1, prx and pr2.
    FeedRecord& changes(const QByteArray& one, const QByteArray& draw, const QByteArray& two) {
        pr1 = one;
        prx = draw;
        pr2 = two;
        return *this;
    }
    // The same values as the reader hands them on, for a test that fills a
    // board or a rule without a feed text.
    MatchRecord fields() const {
        return {id,  date, time, home, away, liga, k1o,   kxo,   k2o,
                k1n, kxn,  k2n,  pr1,  prx,  pr2,  score, status};
    }
};

// The service's whole answer: the records inside "<matches>", each on a line
// of its own.
QByteArray feedText(const QList<FeedRecord>& records);
// The same around record texts of any kind, broken ones too.
QByteArray feedText(const QByteArrayList& recordTexts);

} // namespace vantrel::test
