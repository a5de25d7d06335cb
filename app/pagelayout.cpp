#include "app/pagelayout.h"

#include <QLabel>
#include <QPainter>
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

QPixmap StretchedPicture(const QString& resource, QSize size, qreal pixelRatio) {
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
