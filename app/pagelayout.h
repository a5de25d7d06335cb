#pragma once

#include <QFont>
#include <QIcon>
#include <QLatin1String>
#include <QPixmap>
#include <QSize>
#include <QString>

class QLabel;

namespace vantrel {

// The window's fixed client area and the pages' area inside the tab widget.
inline constexpr QSize ClientSize(803, 589);
inline constexpr QSize PageSize(801, 567);

// Arial, or the face the font configuration offers in its place (a
// metric-compatible one where installed, so the texts fit their boxes).
QFont ArialFont(int pixelSize);
QFont SmallLabelFont();

// The picture drawn to exactly `size`, stretched without keeping proportions:
// the build's rendering where it made one at that size, else RenderedPicture.
QPixmap StretchedPicture(const QString& resource, QSize size, qreal pixelRatio);

// The icon of the SVG `resource`, shown at `size`: at that size in device
// pixels, in the normal mode, the build's rendering where it made one, which
// needs none of the SVG code loaded; anything else drawn from the SVG as
// QIcon(resource) draws it, the SVG read the first time it is needed.
QIcon PictureIcon(const QString& resource, QSize size);

// The SVG rendered now to exactly `size`, stretched without keeping proportions.
QPixmap RenderedPicture(const QString& resource, QSize size, qreal pixelRatio);

// A label grown to its text where the text needs more room than designed (the
// system's face may be wider than the designed one), with its right edge where
// the designed box ends so that the page's corner does not cut it off.
void PlaceRightAligned(QLabel* label, int left, int top, QSize designed);

// A label at its place, grown to its text where the text needs it.
void PlaceLabel(QLabel* label, int left, int top, QSize designed);

template <typename Object> Object* Named(Object* object, const char* name) {
    object->setObjectName(QLatin1String(name));
    return object;
}

} // namespace vantrel
