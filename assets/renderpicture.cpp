// Renders an SVG to exactly the given size, stretched without keeping
// proportions, the way the program draws its pictures at run time, and writes
// the pixels raw: premultiplied ARGB32 in this machine's byte order, row after
// row. The program takes such a file as the picture itself, with nothing to
// decode before its first frame.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 5) {
        std::fputs("usage: vantrel_renderpicture PICTURE.svg WIDTH HEIGHT OUTPUT\n", stderr);
        return 2;
    }
    // A build machine may have no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QSize size(QByteArray(argv[2]).toInt(), QByteArray(argv[3]).toInt());
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid() || size.isEmpty()) {
        std::fprintf(stderr, "vantrel_renderpicture: cannot render %s\n", argv[1]);
        return 1;
    }
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    QFile out(QString::fromLocal8Bit(argv[4]));
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(reinterpret_cast<const char*>(picture.constBits()), picture.sizeInBytes()) !=
            picture.sizeInBytes()) {
        std::fprintf(stderr, "vantrel_renderpicture: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
