#pragma once

#include "base/result.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>

namespace vantrel {

// Every key of the settings file, each with its default and the values it may
// hold, in one table (settings.cpp).
enum class SettingKey {
    RefreshIntervalSeconds, // "refresh/intervalSeconds": one of RefreshIntervalChoices, 0 "Off"
    AlertFallPercent,       // "alerts/fallPercent": 1 to MaxFallPercent, 0 "Off"
    HistoryKeepDays,        // "history/keepDays": 0 (keep all) or more, 14 by default
    ExportFolder,           // "export/folder": any text, empty for none
    WatchedMatches,         // "watch/matches": the watch-list (WatchList's text), empty for none
    BigBoardGeometry,       // "bigboard/geometry": the big board's saved geometry, base64
    BigBoardHeader,         // "bigboard/header": its header's column order and widths, base64
    BigBoardPresets,        // "bigboard/presets": its named presets (a JSON object), empty for none
    SteamEnabled,           // "steam/enabled": 1 when the steam rule alerts, 0 by default
    SteamPercent,           // "steam/percent": the move it looks for, 1 to 100, 5 by default
    SteamMinutes,           // "steam/minutes": within how long, 1 to MaxSteamMinutes, 15 by default
    SteamScope,             // "steam/scope": 0 every match, 1 the watch-list, 2 a preset
    SteamPreset,            // "steam/preset": the preset's name for scope 2
    SteamRises,             // "steam/rises": 1 when rises alert too, 0 by default
};
inline constexpr int SettingKeyCount = 14;

// The refresh intervals the user can choose, in seconds; 0 is "Off".
inline constexpr std::array<int, 5> RefreshIntervalChoices = {0, 30, 60, 120, 300};
// The highest alert level, a whole fall.
inline constexpr int MaxFallPercent = 100;
// The longest window the steam rule looks back over, in minutes.
inline constexpr int MaxSteamMinutes = 240;

// The settings file read once at start and handed to whoever needs a value.
// A value the table does not allow reads as the key's default, and the read
// keeps a note of it to be told once.
class Settings {
  public:
    // Every key at its default, backed by the file at `path` (not read).
    explicit Settings(QString path);
    // The file at `path` read; a missing file reads as all defaults.
    static Settings Load(const QString& path);
    // The program's own file, SettingsFilePath().
    static Settings Load();

    int number(SettingKey key) const;
    QString text(SettingKey key) const;

    // Sets `key` for this run and writes it to the file at once. A value the
    // table does not allow is kept as the default. The Failure names the file
    // and why it could not be written; the value still holds for this run.
    Result<void> set(SettingKey key, const QVariant& value);

    // "Ignored … for …" sentences, one per value read that the table refused.
    const QStringList& notes() const { return notes_; }
    const QString& path() const { return path_; }

    // The key's name in the file ("refresh/intervalSeconds").
    static QString name(SettingKey key);

  private:
    QString path_;
    std::array<QVariant, SettingKeyCount> values_;
    QStringList notes_;
};

} // namespace vantrel
