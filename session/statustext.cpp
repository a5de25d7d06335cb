#include "session/statustext.h"

#include <QCoreApplication>

namespace vantrel {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("vantrel::BoardSession", text);
}

QString leftOffText(int records, const QString& error) {
    return (records == 1 ? tr("1 record left off: %1") : tr("%1 records left off: %2").arg(records))
        .arg(error);
}

// The texts one after the other, each but the last ended as a sentence (a
// service's error text often comes without its full stop).
QString sentences(const QStringList& texts) {
    QString joined;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        joined += texts[i];
        if (i + 1 == texts.size())
            break;
        if (!texts[i].isEmpty() && !QStringLiteral(".!?").contains(texts[i].back()))
            joined += u'.';
        joined += u' ';
    }
    return joined;
}

} // namespace

StatusText StatusStripText(const FeedLoadOutcome& outcome, FeedLoadMode mode, const QDateTime& now,
                           const QDateTime& lastLoaded, const RefreshSchedule& schedule,
                           std::optional<MoveCounts> moved) {
    const bool refresh = mode == FeedLoadMode::Keep;
    const QString nowText = now.toString(QStringLiteral("HH:mm:ss"));

    QStringList problems;
    const bool failed = !outcome.succeeded() && outcome.kind != FeedLoadOutcome::Kind::Refused;
    // Records of which not one converts: for a refresh that is the failure's
    // reason, and the rows on screen stay.
    const bool unreadable = refresh && outcome.unreadable() && outcome.error == HttpError::None;
    if (outcome.error != HttpError::None)
        problems << outcome.errorText;
    else if (outcome.kind == FeedLoadOutcome::Kind::NoRecords)
        problems << tr("The odds service sent no matches.");
    else if (unreadable)
        problems << leftOffText(outcome.records, outcome.unreadableError);
    if (refresh && failed) {
        // A failed refresh is never told as an empty market: it says when it
        // failed and how old the rows on screen are.
        problems = QStringList{tr("Failed at %1: %2").arg(nowText, sentences(problems))};
        if (lastLoaded.isValid())
            problems << tr("The rows are from the load at %1.")
                            .arg(lastLoaded.toString(QStringLiteral("HH:mm:ss")));
    }
    if (outcome.leftOff > 0 && !unreadable)
        problems << leftOffText(outcome.leftOff, outcome.firstLeftOffError);
    if (failed && schedule.backingOff())
        problems << tr("Trying again every %1.").arg(AgeText(schedule.nextInSeconds()));

    if (refresh && problems.isEmpty() && outcome.succeeded()) {
        // A refresh tells what moved, and only for a whole answer: a failure
        // never reads as a quiet market, and an empty board says why.
        QStringList told;
        if (moved)
            told << MovesSummary(*moved);
        if (outcome.rows == 0)
            told << tr("No match passes the filter.");
        return {told.join(QStringLiteral(". ")), false};
    }
    return {sentences(problems), true};
}

StatusText LoadStartedText() {
    return {tr("Downloading the feed"), false};
}

StatusText LoadProgressText(qint64 receivedBytes) {
    return {tr("Downloading the feed: %1 KB").arg(receivedBytes / 1024), false};
}

QString FollowedBy(const QString& status, const QString& note) {
    return status.isEmpty() ? note : status + QLatin1Char(' ') + note;
}

QString IgnoredSettingsText(const QStringList& notes) {
    return notes.join(QStringLiteral(". ")) + QLatin1Char('.');
}

StatusText NotKeptText(SettingKey key, const QString& error) {
    switch (key) {
    case SettingKey::RefreshIntervalSeconds:
        return {tr("The refresh interval could not be kept in %1").arg(error), true};
    case SettingKey::AlertFallPercent:
        return {tr("The alert level could not be kept in %1").arg(error), true};
    case SettingKey::ExportFolder:
        return {tr("The export folder could not be kept in %1").arg(error), true};
    case SettingKey::WatchedMatches:
        return {tr("The watch-list could not be kept in %1").arg(error), true};
    case SettingKey::BigBoardPresets:
        return {tr("The presets could not be kept in %1").arg(error), true};
    case SettingKey::SteamEnabled:
    case SettingKey::SteamPercent:
    case SettingKey::SteamMinutes:
    case SettingKey::SteamScope:
    case SettingKey::SteamPreset:
    case SettingKey::SteamRises:
        return {tr("The steam alert could not be kept in %1").arg(error), true};
    case SettingKey::HistoryKeepDays:
    case SettingKey::BigBoardGeometry:
    case SettingKey::BigBoardHeader:
        break;
    }
    return {tr("%1 could not be kept in %2").arg(Settings::name(key), error), true};
}

} // namespace vantrel
