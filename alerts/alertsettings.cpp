/*
 * Reads and writes the alert level in the settings, storing and reading anything outside 1 to
 * MaxFallPercent as 0, meaning off.
 */
#include "alerts/alertsettings.h"

#include <QSettings>

namespace vantrel {

namespace {
const QString FallPercentKey = QStringLiteral("alerts/fallPercent");
}

int ReadFallPercent(const QSettings& settings) {
    bool ok = false;
    // Read as text, so a value that is no whole number fails ok and reads as off.
    const int percent = settings.value(FallPercentKey).toString().toInt(&ok);
    return ok && percent >= 1 && percent <= MaxFallPercent ? percent : 0;
}

void WriteFallPercent(QSettings& settings, int percent) {
    settings.setValue(FallPercentKey, percent >= 1 && percent <= MaxFallPercent ? percent : 0);
}

} // namespace vantrel
