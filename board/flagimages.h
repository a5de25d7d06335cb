#pragma once

#include <QList>
#include <QPixmap>

namespace vantrel {

// The board's flag pictures, 16 x 16 with transparency, by LeagueFlagIndex:
// a football at 0, then the flag of each country of the league table. Rendered
// from the embedded pictures on first use, so a QGuiApplication must exist;
// they are dropped when it ends.
const QList<QPixmap>& FlagPictures();
// One of them, rendered on its first use alone, or taken from those rendered
// ahead; null for an index out of range.
QPixmap FlagPicture(int index);
// Renders every flag on a pool thread, for the rows to come: the rows on
// screen ask for theirs in the middle of a paint.
void RenderFlagPicturesAhead();

// The small red flag shown in the header of the flag column, 16 x 16.
QPixmap HeaderFlagPicture();

} // namespace vantrel
