#pragma once

#include <QList>
#include <QPixmap>

namespace vantrel {

// The board's flag pictures, 16 x 16 with transparency, by LeagueFlagIndex:
// a football at 0, then the flag of each country of the league table. Rendered
// from the embedded pictures on first use, so a QGuiApplication must exist;
// they are dropped when it ends.
const QList<QPixmap>& FlagPictures();
// One of them, rendered on its first use alone; null for an index out of range.
QPixmap FlagPicture(int index);

// The small red flag shown in the header of the flag column, 16 x 16.
QPixmap HeaderFlagPicture();

} // namespace vantrel
