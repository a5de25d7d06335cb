#include "board/flagimages.h"

#include "board/flagtable.h"
#include "board/svgpicture.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QThreadPool>
#include <array>
#include <atomic>
#include <memory>

namespace vantrel {

namespace {

constexpr int PictureSize = 16;

// Flag files by picture index 1..102 (index 0 is the football), named by
// ISO 3166 code as the flag package names them; Luxembourg serves 49 and 102.
// clang-format off
constexpr std::array<const char*, FlagPictureCount - 1> FlagCodes = {
    "ar", "am", "au", "at", "bh", "by", "be", "ba", "br", "bg", // 1..10
    "cm", "ca", "cl", "cn", "co", "cr", "hr", "cy", "cz", "dk", // 11..20
    "eg", "sv", "gb-eng", "ee", "eu", "fi", "fr", "ge", "de", "gr", // 21..30
    "gt", "hn", "hk", "hu", "is", "in", "id", "ir", "iq", "ie", // 31..40
    "il", "it", "jp", "jo", "kz", "kw", "lb", "lt", "lu", "my", // 41..50
    "mx", "md", "me", "ma", "nl", "nz", "no", "py", "pe", "ph", // 51..60
    "pl", "pt", "qa", "ro", "ru", "sa", "gb-sct", "sn", "rs", "sg", // 61..70
    "sk", "si", "za", "kr", "es", "se", "ch", "th", "tn", "tr", // 71..80
    "ua", "ae", "us", "uy", "uz", "ve", "vn", "gb-wls", "ye", "ad", // 81..90
    "ng", "sz", "dz", "sy", "mt", "mk", "al", "xk", "az", "ug", // 91..100
    "lv", "lu", // 101..102
};
// clang-format on

// Any thread may render one: an image, not a pixmap.
QImage render(const QString& resource, bool framed) {
    QImage picture(PictureSize, PictureSize, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(0, 0, PictureSize, PictureSize);
    if (!framed) {
        RenderSvg(resource, painter, bounds);
        return picture;
    }
    // A flag is a full square: round its corners and give it a faint edge so
    // that white flags still stand out on the white grid.
    QPainterPath outline;
    outline.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
    painter.setClipPath(outline);
    RenderSvg(resource, painter, bounds);
    painter.setClipping(false);
    painter.setPen(QPen(QColor(0, 0, 0, 70), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    return picture;
}

// Each rendered on first use, apart: the board's header asks for its flag as
// soon as the board is made, long before a row needs a country's flag, and
// the hundred flags take tens of milliseconds to render, where the rows on
// screen show a few of them.
// The flags rendered ahead on a pool thread; the window's thread takes them
// once `done` says they are all there.
struct RenderedAhead {
    QList<QImage> flags;
    std::atomic<bool> done = false;
};

struct Pictures {
    QList<QPixmap> flags;
    QPixmap headerFlag;
    std::shared_ptr<RenderedAhead> ahead;
};

QString resourceOf(int index) {
    return index == 0 ? QStringLiteral(":/vantrel/football.svg")
                      : QStringLiteral(":/vantrel/flags/%1.svg")
                            .arg(QLatin1StringView(FlagCodes[std::size_t(index - 1)]));
}

Pictures* pictures = nullptr;

void dropPictures() {
    delete pictures;
    pictures = nullptr;
}

Pictures& pictureStore() {
    if (!pictures) {
        pictures = new Pictures;
        // Pixmaps must not outlive the application that made them.
        qAddPostRoutine(dropPictures);
    }
    return *pictures;
}

} // namespace

QPixmap FlagPicture(int index) {
    if (index < 0 || index >= FlagPictureCount)
        return {};
    QList<QPixmap>& flags = pictureStore().flags;
    if (flags.isEmpty())
        flags.resize(FlagPictureCount);
    QPixmap& flag = flags[index];
    if (flag.isNull()) {
        const std::shared_ptr<RenderedAhead>& ahead = pictureStore().ahead;
        flag = QPixmap::fromImage(ahead && ahead->done.load(std::memory_order_acquire)
                                      ? ahead->flags[index]
                                      : render(resourceOf(index), index != 0));
    }
    return flag;
}

const QList<QPixmap>& FlagPictures() {
    for (int index = 0; index < FlagPictureCount; ++index)
        FlagPicture(index);
    return pictureStore().flags;
}

void RenderFlagPicturesAhead() {
    Pictures& store = pictureStore();
    if (store.ahead)
        return;
    store.ahead = std::make_shared<RenderedAhead>();
    QThreadPool::globalInstance()->start([ahead = store.ahead] {
        ahead->flags.reserve(FlagPictureCount);
        for (int index = 0; index < FlagPictureCount; ++index)
            ahead->flags.append(render(resourceOf(index), index != 0));
        ahead->done.store(true, std::memory_order_release);
    });
}

QPixmap HeaderFlagPicture() {
    QPixmap& headerFlag = pictureStore().headerFlag;
    if (headerFlag.isNull())
        headerFlag = QPixmap::fromImage(render(QStringLiteral(":/vantrel/header-flag.svg"), false));
    return headerFlag;
}

} // namespace vantrel
