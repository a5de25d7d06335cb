#include "app/pagelayout.h"

#include "board/svgpicture.h"

#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QResource>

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

class PrerenderedIconEngine : public QIconEngine {
  public:
    PrerenderedIconEngine(QString resource, QPixmap prerendered)
        : resource_(std::move(resource)), prerendered_(std::move(prerendered)) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (size == prerendered_.size() && mode == QIcon::Normal)
            return prerendered_;
        // At a ratio of 1 the icon asks its engine for `size` as it is: this
        // engine has been handed device pixels already.
        return svg().pixmap(size, 1.0, mode, state);
    }

    // As the SVG's engine: its picture, square like the build's, scaled into `size`.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        return prerendered_.size().scaled(size, Qt::KeepAspectRatio);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        QSize pixels = rect.size();
        if (painter->device() != nullptr)
            pixels *= painter->device()->devicePixelRatio();
        painter->drawPixmap(rect, pixmap(pixels, mode, state));
    }

    QIconEngine* clone() const override { return new PrerenderedIconEngine(*this); }

  private:
    const QIcon& svg() {
        if (svg_.isNull())
            svg_ = QIcon(resource_);
        return svg_;
    }

    QString resource_;
    QPixmap prerendered_;
    QIcon svg_;
};

} // namespace

QIcon PictureIcon(const QString& resource, QSize size) {
    QPixmap prerendered = PrerenderedPicture(resource, size);
    if (prerendered.isNull())
        return QIcon(resource);
    return QIcon(new PrerenderedIconEngine(resource, std::move(prerendered)));
}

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
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    RenderSvg(resource, painter, QRectF(QPointF(0, 0), QSizeF(size)));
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
