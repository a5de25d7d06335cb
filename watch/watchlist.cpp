/*
 * Keeps the watched matches in an ordered map from key bytes to the day each was last seen. The
 * text form is read and written one line per match. seen and seenWhere refresh the days, and
 * forget drops old entries. The transparent comparator lets lookups take a QByteArrayView without
 * building a QByteArray.
 */
#include "watch/watchlist.h"

#include <QStringList>

namespace vantrel {

namespace {

// FromText and toText share this URL-safe, unpadded encoding.
constexpr auto KeyEncoding = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
const QString DayFormat = QStringLiteral("yyyy-MM-dd");

} // namespace

WatchList WatchList::FromText(const QString& text) {
    WatchList list;
    // Each line is trimmed, so a trailing carriage return does not break the day field.
    for (const QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
        const QList<QStringView> parts = line.trimmed().split(u' ', Qt::SkipEmptyParts);
        if (parts.size() != 2)
            continue;
        const auto key = QByteArray::fromBase64Encoding(
            parts[0].toLatin1(), KeyEncoding | QByteArray::AbortOnBase64DecodingErrors);
        const QDate day = QDate::fromString(parts[1].toString(), DayFormat);
        // Empty keys are rejected, just as toggle refuses them.
        if (!key || key.decoded.isEmpty() || !day.isValid())
            continue;
        // A key listed twice keeps the later day.
        QDate& kept = list.matches_[*key];
        if (!kept.isValid() || kept < day)
            kept = day;
    }
    return list;
}

QString WatchList::toText() const {
    QString text;
    for (const auto& [key, day] : matches_) {
        text += QString::fromLatin1(key.toBase64(KeyEncoding));
        text += u' ';
        text += day.toString(DayFormat);
        text += u'\n';
    }
    return text;
}

bool WatchList::contains(QByteArrayView key) const {
    return matches_.find(key) != matches_.end();
}

bool WatchList::toggle(const QByteArray& key, QDate today) {
    if (key.isEmpty())
        return false;
    if (const auto found = matches_.find(QByteArrayView(key)); found != matches_.end()) {
        matches_.erase(found);
        return false;
    }
    // A newly watched match counts as seen today, so forget does not drop it at once.
    matches_.emplace(key, today);
    return true;
}

void WatchList::seen(std::span<const QByteArray> keysOnFeed, QDate today) {
    // With nothing watched, no key can match, so the feed is not walked.
    if (matches_.empty())
        return;
    for (const QByteArray& key : keysOnFeed) {
        if (const auto found = matches_.find(QByteArrayView(key)); found != matches_.end())
            found->second = today;
    }
}

// Calls onFeed once for each watched match, whatever the feed's length.
void WatchList::seenWhere(const std::function<bool(QByteArrayView key)>& onFeed, QDate today) {
    for (auto& [key, day] : matches_) {
        if (onFeed(key))
            day = today;
    }
}

int WatchList::forget(QDate today, int keepDays) {
    if (keepDays <= 0)
        return 0;
    int dropped = 0;
    for (auto it = matches_.begin(); it != matches_.end();) {
        // A match is dropped only when more than keepDays days have passed. With keepDays 30, an
        // entry 31 days old goes and one 30 days old stays.
        if (it->second.daysTo(today) > keepDays) {
            it = matches_.erase(it);
            ++dropped;
        } else {
            ++it;
        }
    }
    return dropped;
}

QDate WatchList::lastSeen(QByteArrayView key) const {
    const auto found = matches_.find(key);
    return found == matches_.end() ? QDate() : found->second;
}

QList<QByteArray> WatchList::keys() const {
    QList<QByteArray> keys;
    keys.reserve(qsizetype(matches_.size()));
    // The keys come out in the map's byte order.
    for (const auto& entry : matches_)
        keys.append(entry.first);
    return keys;
}

} // namespace vantrel
