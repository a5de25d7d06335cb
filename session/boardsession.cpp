#include "session/boardsession.h"

#include "alerts/alertwatch.h"
#include "board/boardmodel.h"
#include "history/historyrecorder.h"
#include "live/marketmemory.h"
#include "live/recentodds.h"
#include "service/config.h"
#include "service/httpclient.h"

#include <QDBusConnection>
#include <QTimer>

namespace vantrel {

BoardSession::BoardSession(HttpClient* client, BoardModel* board, Settings settings,
                           QObject* parent)
    : QObject(parent), board_(board), settings_(std::move(settings)),
      refreshTimer_(new QTimer(this)), clock_(new QTimer(this)),
      ignoredSettingsUntold_(!settings_.notes().isEmpty()),
      watch_(WatchList::FromText(settings_.text(SettingKey::WatchedMatches))),
      loader_(std::make_unique<FeedLoader>(client, board, this)),
      memory_(loader_->addObserver(std::make_unique<MarketMemory>())),
      recentOdds_(loader_->addObserver(std::make_unique<RecentOdds>())) {
    setObjectName(QStringLiteral("boardSession"));
    connect(loader_.get(), &FeedLoader::finished, this, &BoardSession::onLoaded);
    connect(loader_.get(), &FeedLoader::aboutToReplaceRows, this, &BoardSession::placeWanted);
    // The user's place comes back with the rows, before the observers are done.
    connect(loader_.get(), &FeedLoader::rowsReplaced, this, [this] {
        if (mode_ == FeedLoadMode::Keep)
            restorePlace();
    });
    connect(loader_.get(), &FeedLoader::progress, this,
            [this](qint64 received) { setStatus(LoadProgressText(received)); });

    // Every load's records go to the odds history, written on its own thread;
    // a file it cannot use is told once and the board goes on without it. The
    // status text says it when it happens; the mark in the strip keeps saying
    // it after the next load's status has replaced that text.
    history_ = loader_->addTextObserver(
        std::make_unique<HistoryRecorder>(DefaultHistoryOptions(settings_)));
    connect(history_, &HistoryRecorder::off, this, [this](const QString& text) {
        setStatus({text, true});
        emit historyOff(text);
    });
    connect(history_, &HistoryRecorder::loadRecorded, this, [this] { emit historyOff({}); });
    // The move columns start from what earlier runs saw of the last hours.
    connect(history_, &HistoryRecorder::recentRead, this,
            [this](std::shared_ptr<const RecentSeed> seed) { recentOdds_->seed(std::move(seed)); });

    alerts_ = loader_->addObserver(std::make_unique<AlertWatch>(QDBusConnection::sessionBus()));
    // Where no notification service answers, the alerts' text goes after the
    // status text of the load that brought them, which may be set before or
    // after it comes.
    connect(alerts_, &AlertWatch::statusText, this, [this](const QString& text) {
        alertsNote_ = text;
        if (!loadRunning_)
            showAlertsNote();
    });
    alerts_->setLevel(settings_.number(SettingKey::AlertFallPercent));
    alerts_->setSteam({settings_.number(SettingKey::SteamEnabled) == 1,
                       settings_.number(SettingKey::SteamPercent),
                       settings_.number(SettingKey::SteamMinutes),
                       settings_.number(SettingKey::SteamRises) == 1});
    steamScope_ = SteamScope(settings_.number(SettingKey::SteamScope));
    steamPreset_ = settings_.text(SettingKey::SteamPreset);
    applySteamScope();
    askForRowFacts();

    refreshTimer_->setObjectName(QStringLiteral("refreshTimer"));
    refreshTimer_->setSingleShot(true);
    connect(refreshTimer_, &QTimer::timeout, this, &BoardSession::refreshDue);
    clock_->setInterval(1000);
    connect(clock_, &QTimer::timeout, this, &BoardSession::showUpdated);
    // The choice of the last run; the first load starts its count.
    schedule_.setInterval(settings_.number(SettingKey::RefreshIntervalSeconds));
    // Loads that come every few seconds reuse the last one's memory.
    loader_->setKeepsSpareMemory(schedule_.interval() > 0);
}

BoardSession::~BoardSession() = default;

void BoardSession::load(const QByteArray& login, const QByteArray& password, int dropThreshold) {
    // The board starts from the feed's order again.
    keptSortColumn_ = -1;
    start(FeedLoadMode::Clear, login, password, dropThreshold);
}

void BoardSession::refresh(const QByteArray& login, const QByteArray& password, int dropThreshold) {
    if (isBusy())
        return;
    start(FeedLoadMode::Keep, login, password, dropThreshold);
}

void BoardSession::start(FeedLoadMode mode, const QByteArray& login, const QByteArray& password,
                         int dropThreshold) {
    ++loads_;
    loadRunning_ = true;
    alertsNote_.clear();
    emit loadStarted();
    mode_ = mode;
    refreshTimer_->stop();
    nextRefresh_ = {};
    BoardPlace place;
    if (mode == FeedLoadMode::Keep) {
        place.sortColumn = keptSortColumn_;
        place.sortOrder = keptSortOrder_;
    }
    loadSortColumn_ = place.sortColumn;
    loadSortOrder_ = place.sortOrder;
    // A refresh leaves the board usable: no busy cursor for it.
    setBusy(true, mode == FeedLoadMode::Keep);
    setStatus(LoadStartedText());
    showUpdated();
    loader_->start(LoginUrl(ServiceHost(), login, password), dropThreshold, mode, place);
}

void BoardSession::onLoaded(const FeedLoadOutcome& outcome) {
    setBusy(false);
    const QDateTime now = QDateTime::currentDateTime();
    // The marks follow the rows on the board: rows kept from an earlier load
    // keep that load's marks.
    if (outcome.replaced) {
        shownMoves_ = memory_->latest();
        emit movesShown(shownMoves_);
        shownRecent_ = recentOdds_->latest();
        emit recentShown(shownRecent_);
        keepWatchListUp();
    }

    const bool refused = outcome.kind == FeedLoadOutcome::Kind::Refused;
    const bool failed = !outcome.succeeded() && !refused;
    if (refused) {
        // Refused credentials will not pass at the next tick either: the
        // refresh goes off for this run (the choice kept stays the user's).
        schedule_.loadSucceeded();
        schedule_.setInterval(0);
        loader_->setKeepsSpareMemory(false);
        emit intervalChanged(0);
    } else if (failed) {
        schedule_.loadFailed();
    } else {
        schedule_.loadSucceeded();
    }
    std::optional<MoveCounts> moved;
    if (shownMoves_ && shownMoves_->compared)
        moved = shownMoves_->counts;
    setStatus(StatusStripText(outcome, mode_, now, lastLoaded_, schedule_, moved));
    if (!refused && !failed)
        lastLoaded_ = now;
    scheduleRefresh();
    tellAfterLoad();
    emit loadFinished();

    if (refused)
        emit messageWanted(QStringLiteral("Ошибка авторизации!"));
}

void BoardSession::tellAfterLoad() {
    // The settings file's ignored values are told once, where the strip is in
    // view: after the first load's status.
    if (ignoredSettingsUntold_) {
        ignoredSettingsUntold_ = false;
        setStatus(
            {FollowedBy(status_.text, IgnoredSettingsText(settings_.notes())), status_.failure});
    }
    loadRunning_ = false;
    loadStatus_ = status_;
    showAlertsNote();
}

void BoardSession::showAlertsNote() {
    if (alertsNote_.isEmpty())
        return;
    if (loadStatus_.text.isEmpty())
        setStatus({alertsNote_, false});
    else
        setStatus({FollowedBy(loadStatus_.text, alertsNote_), loadStatus_.failure});
}

void BoardSession::keepPlace(const ViewPlace& place) {
    place_.currentKey = board_->matchKey(place.currentRow);
    place_.currentColumn = place.column;
    place_.topKey = board_->matchKey(place.topRow);
    place_.scrolled = place.scrolled;
}

void BoardSession::restorePlace() {
    // The user sorted otherwise while the rows were being built.
    if (keptSortColumn_ >= 0 &&
        (keptSortColumn_ != loadSortColumn_ || keptSortOrder_ != loadSortOrder_))
        board_->sort(keptSortColumn_, keptSortOrder_);
    // The selected cell and the top row follow their matches; a match no
    // longer on the board lets go of its place.
    ViewPlace place;
    place.column = qMax(int(ColFlag), place_.currentColumn);
    place.topRow = place_.topKey.isEmpty() ? -1 : board_->rowOfKey(place_.topKey);
    place.scrolled = place_.scrolled;
    place.currentRow = place_.currentKey.isEmpty() ? -1 : board_->rowOfKey(place_.currentKey);
    emit placeRestored(place);
}

void BoardSession::sortByColumn(int column) {
    keptSortOrder_ = sortRule_.click(column);
    keptSortColumn_ = column;
    board_->sort(column, keptSortOrder_);
    emit sorted(column, keptSortOrder_);
}

bool BoardSession::toggleWatched(const QByteArray& key) {
    const bool watched = watch_.toggle(key, QDate::currentDate());
    keepSetting(SettingKey::WatchedMatches, watch_.toText());
    if (steamScope_ == SteamScope::WatchList)
        applySteamScope();
    emit watchListChanged();
    return watched;
}

void BoardSession::keepWatchListUp() {
    if (watch_.isEmpty() || !shownRecent_)
        return;
    // Every match of the load is in its recent moves, whether the drop
    // filter shows it or not.
    const QDate today = QDate::currentDate();
    const WatchList before = watch_;
    watch_.seenWhere([this](QByteArrayView key) { return shownRecent_->find(key) != nullptr; },
                     today);
    const int forgotten = watch_.forget(today, settings_.number(SettingKey::HistoryKeepDays));
    if (watch_ == before)
        return;
    keepSetting(SettingKey::WatchedMatches, watch_.toText());
    if (forgotten > 0) {
        if (steamScope_ == SteamScope::WatchList)
            applySteamScope();
        emit watchListChanged();
    }
}

void BoardSession::keepSetting(SettingKey key, const QVariant& value) {
    keep({{key, value}});
}

void BoardSession::chooseInterval(int seconds) {
    schedule_.setInterval(seconds);
    loader_->setKeepsSpareMemory(seconds > 0);
    keepSetting(SettingKey::RefreshIntervalSeconds, seconds);
    // A load under way starts the count when it ends; before the first load
    // there is nothing to refresh.
    if (!isBusy() && loads_ > 0)
        scheduleRefresh();
    showUpdated();
}

void BoardSession::scheduleRefresh() {
    const int seconds = schedule_.nextInSeconds();
    if (seconds == 0) {
        refreshTimer_->stop();
        nextRefresh_ = {};
    } else {
        refreshTimer_->start(std::chrono::seconds(seconds));
        nextRefresh_ = QDateTime::currentDateTime().addSecs(seconds);
    }
    if (!clock_->isActive())
        clock_->start();
    showUpdated();
}

void BoardSession::showUpdated() {
    const QDateTime now = QDateTime::currentDateTime();
    const bool stale = lastLoaded_.isValid() && schedule_.isStale(lastLoaded_.secsTo(now));
    // Rounded up: the count reads "1 s" until the refresh starts.
    const int toNext =
        nextRefresh_.isValid() ? int(qMax<qint64>(1, (now.msecsTo(nextRefresh_) + 999) / 1000)) : 0;
    emit updatedChanged(UpdatedText(lastLoaded_, now, toNext, stale), stale);
}

void BoardSession::backdateLastLoad(std::chrono::seconds age) {
    if (lastLoaded_.isValid())
        lastLoaded_ = lastLoaded_.addSecs(-qint64(age.count()));
    showUpdated();
}

void BoardSession::setBusy(bool busy, bool quiet) {
    const bool wasBusy = busy_ > 0;
    busy_ = qMax(0, busy_ + (busy ? 1 : -1));
    if (wasBusy == (busy_ > 0))
        return;
    emit requestsEnabledChanged(busy_ == 0);
    if (busy_ > 0 && !quiet) {
        busyCursor_ = true;
        emit busyCursorChanged(true);
    } else if (busy_ == 0 && busyCursor_) {
        busyCursor_ = false;
        emit busyCursorChanged(false);
    }
}

void BoardSession::setAlertLevel(int percent) {
    if (percent == alerts_->level())
        return;
    alerts_->setLevel(percent);
    keepSetting(SettingKey::AlertFallPercent, percent);
}

int BoardSession::alertLevel() const {
    return alerts_->level();
}

void BoardSession::setSteam(const SteamOptions& options) {
    if (options == alerts_->steam())
        return;
    alerts_->setSteam(options);
    keep({{SettingKey::SteamEnabled, int(options.enabled)},
          {SettingKey::SteamPercent, options.percent},
          {SettingKey::SteamMinutes, options.minutes},
          {SettingKey::SteamRises, int(options.rises)}});
}

SteamOptions BoardSession::steam() const {
    return alerts_->steam();
}

void BoardSession::setSteamScope(SteamScope scope, const QString& preset) {
    const QString name = scope == SteamScope::Preset ? preset : QString();
    if (scope == steamScope_ && name == steamPreset_)
        return;
    steamScope_ = scope;
    steamPreset_ = name;
    // The keys of the scope before are not this one's.
    steamScopeKeys_.reset();
    applySteamScope();
    askForRowFacts();
    keep({{SettingKey::SteamScope, int(scope)}, {SettingKey::SteamPreset, name}});
    emit steamScopeChanged(steamScope_, steamPreset_);
}

void BoardSession::setSteamScopeKeys(SteamScopeKeys keys) {
    steamScopeKeys_ = std::move(keys);
    applySteamScope();
}

void BoardSession::applySteamScope() {
    if (steamScope_ == SteamScope::AllMatches) {
        alerts_->setSteamScope(nullptr);
        return;
    }
    // The watch-list is the session's own: its keys as they are now.
    if (steamScope_ == SteamScope::WatchList) {
        const QList<QByteArray> watched = watch_.keys();
        steamScopeKeys_ =
            std::make_shared<const QSet<QByteArray>>(watched.cbegin(), watched.cend());
    }
    // A list or a preset not given yet watches no match, rather than all.
    alerts_->setSteamScope(steamScopeKeys_ ? steamScopeKeys_
                                           : std::make_shared<const QSet<QByteArray>>());
}

QString BoardSession::exportFolder() const {
    return settings_.text(SettingKey::ExportFolder);
}

void BoardSession::setMakesRowFacts(bool make) {
    bigBoardWantsFacts_ = make;
    askForRowFacts();
}

void BoardSession::askForRowFacts() {
    // A preset's matches for the steam rule are found by its filter after
    // each load, whether the big board is open or not.
    loader_->setMakesRowFacts(bigBoardWantsFacts_ || steamScope_ == SteamScope::Preset);
}

void BoardSession::keepExportFolder(const QString& folder) {
    keepSetting(SettingKey::ExportFolder, folder);
}

void BoardSession::keep(std::initializer_list<std::pair<SettingKey, QVariant>> values) {
    bool told = false;
    for (const auto& [key, value] : values) {
        const Result<void> kept = settings_.set(key, value);
        if (!kept.ok() && !std::exchange(told, true))
            setStatus(NotKeptText(key, kept.error()));
    }
}

void BoardSession::setStatus(const StatusText& status) {
    status_ = status;
    emit statusChanged(status_);
}

} // namespace vantrel
