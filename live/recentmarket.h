#pragma once

#include "base/openindex.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace vantrel {

// The windows of the big board's move columns, in minutes: "15 min", "60 min".
inline constexpr std::array<int, 2> RecentFallMinutes = {15, 60};
// How far back a match's line of odds reaches.
inline constexpr qint64 RecentLineSpanMs = 3 * 60 * 60 * 1000;
// The most points a line keeps: enough for a line a few dozen pixels wide.
inline constexpr int RecentLinePoints = 24;

// One moment of a match's line: its three current odds (1, X, 2) from the load
// at `at` (ms since the epoch, UTC) on; NaN where the feed gave no price.
struct RecentPoint {
    qint64 at = 0;
    std::array<float, 3> odds{};
};

// Drops the points of `points` (oldest first) before the one standing at
// `start`: the last at or before it stays, as the odds from `start` on.
void KeepFromStanding(std::vector<RecentPoint>& points, qint64 start);

// A match's odds over the last RecentLineSpanMs, oldest first, at most
// RecentLinePoints: the points where they changed, the first drawn from the
// span's start when they stood from before it, and a last point of the latest
// load's. Read like a vector of RecentPoint (size, [], front, back, a range
// for), though its points come by value. A match's points are shared, not
// copied, by the results of the loads in which it did not move, so a result
// of a large market costs little memory of its own; the line of a match that
// has not moved holds its one point itself and costs no allocation at all.
// Immutable; any thread may read it.
class RecentLine {
  public:
    RecentLine() = default;
    // A line of these points as they are (spanning less than 24 days).
    RecentLine(std::initializer_list<RecentPoint> points);
    RecentLine(std::span<const RecentPoint> points);

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    RecentPoint operator[](std::size_t i) const;
    RecentPoint front() const { return (*this)[0]; }
    RecentPoint back() const { return (*this)[size() - 1]; }

    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = RecentPoint;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = RecentPoint;

        const_iterator() = default;
        RecentPoint operator*() const { return (*line_)[at_]; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++at_;
            return was;
        }
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }

      private:
        friend class RecentLine;
        const_iterator(const RecentLine* line, std::size_t at) : line_(line), at_(at) {}
        const RecentLine* line_ = nullptr;
        std::size_t at_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // How a line keeps its points: the ms after the first one's and the odds,
    // in 16 bytes.
    struct Stored {
        qint32 afterFirst = 0;
        std::array<float, 3> odds{};
    };
    struct Points {
        qint64 first = 0; // the first point's time
        std::vector<Stored> points;
    };
    // A line of shared `points`, the first drawn from no earlier than `from`,
    // and a last point at `until` with the last odds where that is later than
    // the last stored one.
    RecentLine(std::shared_ptr<const Points> points, qint64 from, qint64 until)
        : points_(std::move(points)), from_(from), until_(until) {}
    // The same for a line of one point, `only`, kept in the line itself.
    RecentLine(const RecentPoint& only, qint64 from, qint64 until)
        : from_(std::max(only.at, from)), until_(until), onlyOdds_(only.odds), hasOnly_(true) {}

  private:
    std::shared_ptr<const Points> points_;
    // No point is drawn before it; for a line of one point of its own, it is
    // that point's time.
    qint64 from_ = std::numeric_limits<qint64>::min();
    qint64 until_ = std::numeric_limits<qint64>::min();
    // The odds of the one point of a line without shared points.
    std::array<float, 3> onlyOdds_{};
    bool hasOnly_ = false;
};

// What the run's loads tell of a match's recent moves: what the big board's
// own columns show.
struct RecentMatch {
    QByteArray key; // MatchKey of its records, Windows-1251
    QString date;   // the record's date, as the feed gives it, without blanks around it
    // Its date and time read as local time, in ms since the epoch; 0 where
    // they do not read as a moment.
    qint64 kickOff = 0;
    qint64 firstSeenAt = 0; // the first load of the run that held the match
    // The load in which one of its three current odds last changed; 0 when
    // none has changed in the run.
    qint64 lastMoveAt = 0;
    // The largest fall of the three current odds within the last
    // RecentFallMinutes, in per cent (0 or less: a rise is no fall); NaN where
    // there is nothing to compare with: the run has not seen the match that
    // long ago, or none of its three odds has a price now.
    std::array<double, 2> fall{std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::quiet_NaN()};
    // The odds over the last RecentLineSpanMs; the last point is the latest
    // load's.
    RecentLine line;

    bool hasFall(int window) const { return !std::isnan(fall[std::size_t(window)]); }
};

// The recent moves of every match of the latest load, by MatchKey. Made off
// the window's thread after a load and never changed once handed over, so the
// window reads it freely.
class RecentMarket {
  public:
    qint64 loadedAt = 0; // the load it follows (ms since the epoch, UTC)

    // While it is made: room for `count` matches, and a match, whose key must
    // not be in it yet (with the key's OpenIndex::hashOf where it is known).
    void reserve(std::size_t count);
    void add(RecentMatch match);
    void add(RecentMatch match, quint32 keyHash);
    const RecentMatch* find(QByteArrayView key) const;
    const std::vector<RecentMatch>& matches() const { return matches_; }
    std::size_t size() const { return matches_.size(); }

  private:
    std::vector<RecentMatch> matches_;
    OpenIndex index_;
};

} // namespace vantrel
