#include "base/appfiles.h"

#include <QStandardPaths>

namespace vantrel {

namespace {

constexpr auto ProgramFolder = "/Vantrel";

} // namespace

QString SettingsFilePath() {
    // The generic location honours $XDG_CONFIG_HOME; the application-named
    // one would add an organisation folder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1String(ProgramFolder) + QStringLiteral("/Vantrel.conf");
}

QString DataFolderPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1String(ProgramFolder);
}

std::unique_ptr<QSettings> OpenSettings() {
    return std::make_unique<QSettings>(SettingsFilePath(), QSettings::IniFormat);
}

} // namespace vantrel
