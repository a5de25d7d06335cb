#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <span>

namespace vantrel {

// The matches a person watches, by match key (Windows-1251 bytes, as MatchKey
// gives them), each with the day it was last on the feed, so that a match long
// gone can be forgotten. Used on the window's thread only.
class WatchList {
  public:
    // The text form kept in the settings: one line a match, its key in
    // base64url (a key may hold any byte, U+001F among them), a space and the
    // day last seen as yyyy-MM-dd. Lines that do not read so are skipped.
    static WatchList FromText(const QString& text);
    QString toText() const;

    bool contains(QByteArrayView key) const;
    // Watches the match, or stops watching it; true when it is watched now.
    bool toggle(const QByteArray& key, QDate today);
    // The watched matches among `keysOnFeed` were on the feed today.
    void seen(std::span<const QByteArray> keysOnFeed, QDate today);
    // The same, asking of each watched match whether it is on the feed: cheap
    // when the feed is long and the list short.
    void seenWhere(const std::function<bool(QByteArrayView key)>& onFeed, QDate today);
    // Drops the matches not on the feed for more than `keepDays` days (0 keeps
    // every one); returns how many it dropped.
    int forget(QDate today, int keepDays);
    // The day the match was last seen; invalid when it is not watched.
    QDate lastSeen(QByteArrayView key) const;
    QList<QByteArray> keys() const;
    int size() const { return int(matches_.size()); }
    bool isEmpty() const { return matches_.empty(); }

    bool operator==(const WatchList&) const = default;

  private:
    struct KeyLess {
        using is_transparent = void;
        bool operator()(QByteArrayView a, QByteArrayView b) const { return a.compare(b) < 0; }
    };
    std::map<QByteArray, QDate, KeyLess> matches_;
};

} // namespace vantrel
