#include "app/pagelayout.h"

#include <QLabel>
#include <QPainter>
#include <QResource>
#include <QSvgRenderer>

namespace vantrel {

QFont ArialFont(int pixelSize) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    return font;
}

QFont SmallLabelFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    return font;
}

namespace {

// The build renders some pictures ahead at the size they are shown at: their
// raw pixels sit uncompressed beside the SVG, taken as they are.
QPixmap PrerenderedPicture(const QString& resource, QSize size) {
    const QResource pixels(resource +
                           QStringLiteral(".%1x%2.argb32").arg(size.width()).arg(size.height()));
    const qint64 bytes = qint64(size.width()) * size.height() * 4;
    if (!pixels.isValid() || pixels.compressionAlgorithm() != QResource::NoCompression ||
        pixels.size() != bytes)
        return {};
    // Kept with its alpha channel, as a rendered picture is. Taken in place, the
    // pixmap reads the resource's pixels where they lie: no copy, no fresh memory.
    return QPixmap::fromImage(QImage(pixels.data(), size.width(), size.height(), size.width() * 4,
                                     QImage::Format_ARGB32_Premultiplied),
                              Qt::NoOpaqueDetection);
}

} // namespace

QPixmap StretchedPicture(const QString& resource, QSize size, qreal pixelRatio) {
    if (pixelRatio == 1.0)
        if (QPixmap picture = PrerenderedPicture(resource, size); !picture.isNull())
            return picture;
    return RenderedPicture(resource, size, pixelRatio);
}

QPixmap RenderedPicture(const QString& resource, QSize size, qreal pixelRatio) {
    QPixmap picture(size * pixelRatio);
    picture.setDevicePixelRatio(pixelRatio);
    picture.fill(Qt::transparent);
    QSvgRenderer svg(resource);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return picture;
}

void PlaceRightAligned(QLabel* label, int left, int top, QSize designed) {
    label->ensurePolished();
    const QSize size = designed.expandedTo(label->sizeHint());
    label->setGeometry(left + designed.width() - size.width(), top, size.width(), size.height());
}

void PlaceLabel(QLabel* label, int left, int top, QSize designed) {
    label->ensurePolished();
    label->setGeometry(QRect(QPoint(left, top), designed.expandedTo(label->sizeHint())));
}

} // namespace vantrel
