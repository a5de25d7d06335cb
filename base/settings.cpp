/*
 * Holds one table of every key's name in the file, default and allowed values. The constructor
 * fills values_ from the defaults, Load overlays each value the INI file holds and checked
 * accepts, noting the rest, and set checks, stores and writes one key at once. Apart from the
 * defaults, values reach values_ only through checked.
 */
#include "base/settings.h"

#include "base/appfiles.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryFile>
#include <algorithm>
#include <climits>
#include <optional>
#include <span>

namespace vantrel {

namespace {

// What a key may hold: a whole number from a set or in a range, or any text.
struct Entry {
    SettingKey key;
    const char* name;
    QVariant fallback;
    std::span<const int> allowed; // empty: the range below
    int lowest = 0;
    int highest = INT_MAX;
    bool isText = false;
};

const std::array<Entry, SettingKeyCount>& table() {
    // Listed in SettingKey order: entry() indexes this array by the key's number, so a row out of
    // place would give another key's name and limits.
    static const std::array<Entry, SettingKeyCount> entries = {{
        {SettingKey::RefreshIntervalSeconds, "refresh/intervalSeconds", 0, RefreshIntervalChoices},
        {SettingKey::AlertFallPercent, "alerts/fallPercent", 0, {}, 0, MaxFallPercent},
        {SettingKey::HistoryKeepDays, "history/keepDays", 14, {}, 0, INT_MAX},
        {SettingKey::ExportFolder, "export/folder", QString(), {}, 0, 0, true},
        {SettingKey::WatchedMatches, "watch/matches", QString(), {}, 0, 0, true},
        {SettingKey::BigBoardGeometry, "bigboard/geometry", QString(), {}, 0, 0, true},
        {SettingKey::BigBoardHeader, "bigboard/header", QString(), {}, 0, 0, true},
        {SettingKey::BigBoardPresets, "bigboard/presets", QString(), {}, 0, 0, true},
        {SettingKey::SteamEnabled, "steam/enabled", 0, {}, 0, 1},
        {SettingKey::SteamPercent, "steam/percent", 5, {}, 1, MaxFallPercent},
        {SettingKey::SteamMinutes, "steam/minutes", 15, {}, 1, MaxSteamMinutes},
        {SettingKey::SteamScope, "steam/scope", 0, {}, 0, 2},
        {SettingKey::SteamPreset, "steam/preset", QString(), {}, 0, 0, true},
        {SettingKey::SteamRises, "steam/rises", 0, {}, 0, 1},
    }};
    return entries;
}

const Entry& entry(SettingKey key) {
    return table()[std::size_t(key)];
}

// The value as the table allows it, or nothing.
std::optional<QVariant> checked(const Entry& e, const QVariant& value) {
    if (e.isText)
        return QVariant(value.toString());
    bool ok = false;
    // Read as text: QVariant would take a fraction or "true" as a number.
    const int number = value.toString().toInt(&ok);
    if (!ok)
        return std::nullopt;
    // A non-empty allowed set replaces the range: 45 for the refresh interval reads as a number
    // but is not among 0, 30, 60, 120 and 300, so it is refused.
    if (!e.allowed.empty()) {
        if (std::find(e.allowed.begin(), e.allowed.end(), number) == e.allowed.end())
            return std::nullopt;
    } else if (number < e.lowest || number > e.highest) {
        return std::nullopt;
    }
    return QVariant(number);
}

QString tr(const char* text) {
    return QCoreApplication::translate("Settings", text);
}

// Why QSettings could not write the file at `path`, in words. QSettings keeps
// the system's reason to itself; a file made where it writes its own finds it.
QString writeReason(const QString& path, QSettings::Status status) {
    if (status == QSettings::FormatError)
        return tr("the file is not in the settings form");
    // The probe is made beside the file. When it cannot be made, the folder's error says why. When
    // it can, the folder is writable, so the file itself is taken to be read-only.
    QTemporaryFile probe(path + QStringLiteral(".XXXXXX"));
    if (!probe.open())
        return probe.errorString();
    return tr("the file is read-only");
}

} // namespace

Settings::Settings(QString path) : path_(std::move(path)) {
    for (const Entry& e : table())
        values_[std::size_t(e.key)] = e.fallback;
}

Settings Settings::Load(const QString& path) {
    Settings settings(path);
    const QSettings file(path, QSettings::IniFormat);
    for (const Entry& e : table()) {
        const QString name = QLatin1String(e.name);
        // A key absent from the file keeps its default and gets no note.
        if (!file.contains(name))
            continue;
        const QVariant raw = file.value(name);
        if (const auto value = checked(e, raw)) {
            settings.values_[std::size_t(e.key)] = *value;
        } else {
            // For instance: Ignored the value "45" of refresh/intervalSeconds in <path>, using 0.
            settings.notes_ << tr("Ignored the value \"%1\" of %2 in %3, using %4")
                                   .arg(raw.toString(), name, path, e.fallback.toString());
        }
    }
    return settings;
}

Settings Settings::Load() {
    return Load(SettingsFilePath());
}

int Settings::number(SettingKey key) const {
    return values_[std::size_t(key)].toInt();
}

QString Settings::text(SettingKey key) const {
    return values_[std::size_t(key)].toString();
}

QString Settings::name(SettingKey key) {
    return QLatin1String(entry(key).name);
}

Result<void> Settings::set(SettingKey key, const QVariant& value) {
    const Entry& e = entry(key);
    // A refused value is stored and written as the key's default, so the file then holds the
    // default rather than the refused text.
    const QVariant kept = checked(e, value).value_or(e.fallback);
    values_[std::size_t(key)] = kept;
    QSettings file(path_, QSettings::IniFormat);
    file.setValue(QLatin1String(e.name), kept);
    // sync writes now, so status() tells how this write went rather than a later one.
    file.sync();
    if (file.status() != QSettings::NoError)
        return Failure{QStringLiteral("%1: %2").arg(path_, writeReason(path_, file.status()))};
    return {};
}

} // namespace vantrel
