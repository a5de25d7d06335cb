#pragma once

#include <QByteArrayView>

namespace vantrel {

inline constexpr int FlagPictureCount = 103;

// Picture index 0..102 for a league text: the key is the text before its first
// ".", untrimmed, compared exactly with the name table; 0 (the football) when
// there is no "." or the key names no country.
int LeagueFlagIndex(QByteArrayView liga);

} // namespace vantrel
