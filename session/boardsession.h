#pragma once

#include "alerts/steamrule.h"
#include "base/settings.h"
#include "board/sortorder.h"
#include "live/feedload.h"
#include "live/refreshschedule.h"
#include "session/statustext.h"
#include "watch/watchlist.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

class QTimer;

namespace vantrel {

class AlertWatch;
class BoardModel;
class HistoryRecorder;
class HttpClient;
class MarketMemory;
struct MarketMoves;
class RecentOdds;
class RecentMarket;

// Where the user is on the board's view: the selected cell's row and column,
// the top row, the scroll position. Rows are the board's; -1 for none.
struct ViewPlace {
    int currentRow = -1;
    int column = -1;
    int topRow = -1;
    int scrolled = 0;
};

// Which matches the steam rule watches (the settings' "steam/scope").
enum class SteamScope { AllMatches = 0, WatchList = 1, Preset = 2 };

// The board's session behind the window: the feed loads and what sees their
// records (the memory of what moved, the odds history, the alerts), the
// refresh schedule and its timers, the busy state, the user's place kept
// across refreshes, the retry back-off and what the status strip says. The
// window forwards the user's actions here and shows what the session says
// through its signals. Lives on the GUI thread, like the board.
class BoardSession : public QObject {
    Q_OBJECT
  public:
    // `settings` read once at start; `client` and `board` must outlive the session.
    BoardSession(HttpClient* client, BoardModel* board, Settings settings,
                 QObject* parent = nullptr);
    // The loader goes first and waits for its worker, which writes to the
    // observers below it.
    ~BoardSession() override;

    AlertWatch* alerts() const { return alerts_; }
    // The recent moves of the matches on the board, as recentShown() told
    // them last; null before the first load.
    const std::shared_ptr<const RecentMarket>& recent() const { return shownRecent_; }
    HistoryRecorder* history() const { return history_; }

    // A load that starts the board anew from the feed's order, and a refresh
    // that keeps the rows on screen until the answer is in and keeps the
    // user's sort and place. A refresh is dropped while a request runs:
    // loads never overlap.
    void load(const QByteArray& login, const QByteArray& password, int dropThreshold);
    void refresh(const QByteArray& login, const QByteArray& password, int dropThreshold);
    // How many loads have started.
    int loadCount() const { return loads_; }

    // A request of the sign-in or a load begins or ends; `quiet`: no busy
    // cursor, for a request the user did not ask for at that moment.
    void setBusy(bool busy, bool quiet = false);
    bool isBusy() const { return busy_ > 0; }
    bool showsBusyCursor() const { return busyCursor_; }

    // The user clicked a column's header: sorted, and kept for the refreshes.
    void sortByColumn(int column);
    // The sort kept for the refreshes: -1 for the feed's order.
    int sortColumn() const { return keptSortColumn_; }
    Qt::SortOrder sortOrder() const { return keptSortOrder_; }
    // The view's answer to placeWanted().
    void keepPlace(const ViewPlace& place);

    // The refresh interval the user chose, in seconds, 0 for "Off": kept in
    // the settings and counted from now.
    void chooseInterval(int seconds);
    int interval() const { return schedule_.interval(); }
    // Moves the time of the last whole load back by `age`, as if the board
    // had stood that long.
    void backdateLastLoad(std::chrono::seconds age);

    // The alert level in per cent, 0 for "Off"; kept in the settings.
    void setAlertLevel(int percent);
    int alertLevel() const;

    // The steam rule's options, kept in the settings; applied to the alerts
    // from the next load on.
    void setSteam(const SteamOptions& options);
    SteamOptions steam() const;
    // The scope of the steam rule, kept in the settings with the preset's
    // name for SteamScope::Preset. For the watch-list the rule watches the
    // list's matches as the list changes; for a preset, the keys the window
    // gives with setSteamScopeKeys(), none until it does: steamScopeChanged()
    // asks for them, and the window gives them anew after each load.
    void setSteamScope(SteamScope scope, const QString& preset = QString());
    SteamScope steamScope() const { return steamScope_; }
    const QString& steamPreset() const { return steamPreset_; }
    // The match keys of the preset's matches, whenever they change; ignored
    // while the scope is every match or the watch-list.
    void setSteamScopeKeys(SteamScopeKeys keys);

    // The folder of the last CSV export, empty for none; kept in the
    // settings, a failure to keep it told in the status.
    QString exportFolder() const;
    void keepExportFolder(const QString& folder);
    // Whether the loads from now on bring their rows' facts along (an open
    // big board filters them).
    void setMakesRowFacts(bool make);

    void setStatus(const StatusText& status);
    const StatusText& status() const { return status_; }

    // The marks of what moved that go with the rows on the board; null before
    // the first load.
    const std::shared_ptr<const MarketMoves>& moves() const { return shownMoves_; }

    // The matches the user watches, kept in the settings: watched or no longer
    // watched, a match's key goes in or out of the file at once. A watched
    // match that has left the feed is forgotten after the history's keep-days.
    const WatchList& watchList() const { return watch_; }
    // Returns whether the match is watched now.
    bool toggleWatched(const QByteArray& key);

    // A setting of the windows of the session's own (the big board's
    // geometry, columns, presets), and the same kept, a failure told in the
    // status with the file and the reason.
    QString settingText(SettingKey key) const { return settings_.text(key); }
    void keepSetting(SettingKey key, const QVariant& value);

  signals:
    void loadStarted();
    // A load has put its rows on the board (or kept them) and the strip says so.
    void loadFinished();
    // LOGIN and the filter radios may be used, or not while a request runs.
    void requestsEnabledChanged(bool enabled);
    void busyCursorChanged(bool shown);
    void statusChanged(const vantrel::StatusText& status);
    // The updated label: the time of the last load, its age when stale, the
    // countdown to the next refresh.
    void updatedChanged(const QString& text, bool stale);
    // The interval changed without the user: a refusal turned the refresh off.
    void intervalChanged(int seconds);
    // It is time for the refresh the schedule asked for.
    void refreshDue();
    // The board is about to take a load's rows: the view tells keepPlace()
    // where the user is, while it is still on the old ones.
    void placeWanted();
    // After a refresh: the user's selected cell and top row on the new rows.
    void placeRestored(const vantrel::ViewPlace& place);
    // The marks of what moved that go with the rows on the board.
    void movesShown(const std::shared_ptr<const vantrel::MarketMoves>& moves);
    // The recent moves (last move, falls, lines) that go with the rows on the
    // board, made off this thread after the load.
    void recentShown(const std::shared_ptr<const vantrel::RecentMarket>& recent);
    // The odds history records nothing, and why; empty once it records again.
    void historyOff(const QString& reason);
    // A box for the user.
    void messageWanted(const QString& text);
    // The board is sorted by `column` (a click on a header of either board).
    void sorted(int column, Qt::SortOrder order);
    // A match was watched or no longer is, or the list forgot matches.
    void watchListChanged();
    // The steam rule's scope changed: the window answers with
    // setSteamScopeKeys() for the watch-list or a preset (at start it asks
    // steamScope() for the one kept).
    void steamScopeChanged(vantrel::SteamScope scope, const QString& preset);

  private:
    void start(FeedLoadMode mode, const QByteArray& login, const QByteArray& password,
               int dropThreshold);
    void onLoaded(const FeedLoadOutcome& outcome);
    void restorePlace();
    void scheduleRefresh();
    void showUpdated();
    // What waits for the first load's status, and the alerts' latest text.
    void tellAfterLoad();
    void showAlertsNote();
    // Writes the values in turn, each held for the run; the first that is
    // not kept in the file is told, once for them all.
    void keep(std::initializer_list<std::pair<SettingKey, QVariant>> values);
    void applySteamScope();
    void askForRowFacts();
    // After a load: the watched matches on the feed seen today, those gone
    // for longer than the history's keep-days forgotten.
    void keepWatchListUp();

    BoardModel* board_;
    Settings settings_;
    RefreshSchedule schedule_;
    HeaderSortRule sortRule_;
    int loads_ = 0;
    int busy_ = 0;
    bool busyCursor_ = false;
    FeedLoadMode mode_{};
    // The sort the user chose last, applied again after each refresh; -1
    // once a radio change or a sign-in has given the feed's order.
    int keptSortColumn_ = -1;
    Qt::SortOrder keptSortOrder_ = Qt::AscendingOrder;
    // The sort the refresh under way gave its rows.
    int loadSortColumn_ = -1;
    Qt::SortOrder loadSortOrder_ = Qt::AscendingOrder;
    // Where the user was when a refresh replaced the rows: the matches of the
    // selected cell and of the top row, the cell's column, the scroll.
    struct KeptPlace {
        QByteArray currentKey;
        int currentColumn = -1;
        QByteArray topKey;
        int scrolled = 0;
    } place_;
    QDateTime lastLoaded_; // the last load that put a whole answer on the board
    QDateTime nextRefresh_;
    QTimer* refreshTimer_;
    // The label's countdown and the board's age, once a second.
    QTimer* clock_;
    std::shared_ptr<const MarketMoves> shownMoves_;
    std::shared_ptr<const RecentMarket> shownRecent_;
    StatusText status_;
    bool ignoredSettingsUntold_ = false;
    WatchList watch_;
    // The alerts' latest text, and the status of the last load it follows.
    QString alertsNote_;
    StatusText loadStatus_;
    bool loadRunning_ = false;
    // The loader owns its observers: the memory of what moved, the recent
    // moves, the odds history and the alerts go with it.
    std::unique_ptr<FeedLoader> loader_;
    MarketMemory* memory_;
    RecentOdds* recentOdds_;
    HistoryRecorder* history_ = nullptr;
    AlertWatch* alerts_ = nullptr;
    SteamScope steamScope_ = SteamScope::AllMatches;
    bool bigBoardWantsFacts_ = false;
    QString steamPreset_;
    SteamScopeKeys steamScopeKeys_;
};

} // namespace vantrel
