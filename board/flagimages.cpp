#include "board/flagimages.h"

#include "board/flagtable.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QSvgRenderer>
#include <array>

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

QPixmap render(const QString& resource, bool framed) {
    QPixmap picture(PictureSize, PictureSize);
    picture.fill(Qt::transparent);
    QSvgRenderer svg(resource);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(0, 0, PictureSize, PictureSize);
    if (!framed) {
        svg.render(&painter, bounds);
        return picture;
    }
    // A flag is a full square: round its corners and give it a faint edge so
    // that white flags still stand out on the white grid.
    QPainterPath outline;
    outline.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
    painter.setClipPath(outline);
    svg.render(&painter, bounds);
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
struct Pictures {
    QList<QPixmap> flags;
    QPixmap headerFlag;
};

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
    if (flag.isNull())
        flag = index == 0 ? render(QStringLiteral(":/vantrel/football.svg"), false)
                          : render(QStringLiteral(":/vantrel/flags/%1.svg")
                                       .arg(QLatin1StringView(FlagCodes[std::size_t(index - 1)])),
                                   true);
    return flag;
}

const QList<QPixmap>& FlagPictures() {
    for (int index = 0; index < FlagPictureCount; ++index)
        FlagPicture(index);
    return pictureStore().flags;
}

QPixmap HeaderFlagPicture() {
    QPixmap& headerFlag = pictureStore().headerFlag;
    if (headerFlag.isNull())
        headerFlag = render(QStringLiteral(":/vantrel/header-flag.svg"), false);
    return headerFlag;
}

} // namespace vantrel
