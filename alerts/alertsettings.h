#pragma once

class QSettings;

namespace vantrel {

// The alert level kept in the settings file ("alerts/fallPercent"): a fall
// in per cent from 1 to 100, or 0 for "Off" (the default). A value that is no
// whole number in that range reads as 0.
inline constexpr int MaxFallPercent = 100;
int ReadFallPercent(const QSettings& settings);
void WriteFallPercent(QSettings& settings, int percent);

} // namespace vantrel
