#pragma once

#include <QSettings>
#include <QString>
#include <memory>

namespace vantrel {

// The program's own files besides "qor.log" and "report.html" live in the XDG
// folders: the settings in $XDG_CONFIG_HOME/Vantrel/ (~/.config/Vantrel/), the
// data in $XDG_DATA_HOME/Vantrel/ (~/.local/share/Vantrel/).

// "$XDG_CONFIG_HOME/Vantrel/Vantrel.conf", the program's only settings file.
QString SettingsFilePath();
// "$XDG_DATA_HOME/Vantrel"; not created here.
QString DataFolderPath();

// The settings file, opened in INI form. The program reads and writes it
// through Settings (base/settings.h), which holds every key.
std::unique_ptr<QSettings> OpenSettings();

} // namespace vantrel
