/*
 * Builds the sign-in page as a fixed layout of child widgets: a backdrop picture filling PageSize,
 * a shadowed version label, the site link, the LOGIN and PASSWORD boxes, a "Remember" check box
 * and the LOGIN button. Each child is placed at absolute coordinates and given its object name
 * through Named, so it can be found by that name. The page only lays out and forwards input: Enter
 * in either box clicks LOGIN, and what LOGIN and the link do is connected by the owning window.
 */
#include "app/signinpage.h"

#include "app/linklabel.h"
#include "app/pagelayout.h"
#include "service/config.h"

#include <QCheckBox>
#include <QColor>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

namespace vantrel {

SignInPage::SignInPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("spSkinTabSheet1"));

    Image1 = Named(new QLabel(this), "Image1");
    Image1->setGeometry(QRect(QPoint(0, 0), PageSize));
    // Drawn to the label's size already: a scaled label would convert it to an
    // image and back at its first paint.
    Image1->setPixmap(
        StretchedPicture(QStringLiteral(":/vantrel/backdrop.svg"), PageSize, devicePixelRatioF()));

    spSkinShadowLabel1 =
        Named(new QLabel(QStringLiteral("Version " VANTREL_VERSION), this), "spSkinShadowLabel1");
    QFont versionFont = ArialFont(16);
    versionFont.setBold(true);
    spSkinShadowLabel1->setFont(versionFont);
    auto* shadow = new QGraphicsDropShadowEffect(spSkinShadowLabel1);
    shadow->setOffset(1.5, 1.5);
    shadow->setBlurRadius(3);
    // The shadow is a soft black at alpha 160 of 255, set 1.5 pixels down and to the right.
    shadow->setColor(QColor(0, 0, 0, 160));
    spSkinShadowLabel1->setGraphicsEffect(shadow);
    PlaceRightAligned(spSkinShadowLabel1, 707, 6, QSize(83, 19));

    const QUrl site = SiteUrl(SiteHost());
    spSkinLinkLabel2 = Named(new LinkLabel(this), "spSkinLinkLabel2");
    // The link shows the same URL, built from SiteHost, that the window opens on a click.
    spSkinLinkLabel2->setText(site.toString());
    QFont linkFont = ArialFont(14);
    linkFont.setUnderline(true);
    spSkinLinkLabel2->setFont(linkFont);
    PlaceRightAligned(spSkinLinkLabel2, 702, 24, QSize(83, 14));

    spSkinStdLabel4 = Named(new QLabel(QStringLiteral("LOGIN"), this), "spSkinStdLabel4");
    spSkinStdLabel4->setFont(SmallLabelFont());
    PlaceLabel(spSkinStdLabel4, 424, 264, QSize(33, 13));

    loginedit = Named(new QLineEdit(this), "loginedit");
    loginedit->setFont(ArialFont(14));
    loginedit->setGeometry(424, 280, 273, 18);

    spSkinStdLabel5 = Named(new QLabel(QStringLiteral("PASSWORD"), this), "spSkinStdLabel5");
    spSkinStdLabel5->setFont(SmallLabelFont());
    PlaceLabel(spSkinStdLabel5, 424, 328, QSize(63, 13));

    passedit = Named(new QLineEdit(this), "passedit");
    passedit->setFont(ArialFont(14));
    passedit->setEchoMode(QLineEdit::Password);
    passedit->setGeometry(424, 344, 273, 21);

    zap = Named(new QCheckBox(QStringLiteral("Remember"), this), "zap");
    zap->setFont(ArialFont(13));
    // Clicking the check box leaves keyboard focus where it was, in the box being typed in.
    zap->setFocusPolicy(Qt::NoFocus);
    zap->setGeometry(424, 384, 89, 25);

    logb = Named(new QPushButton(QStringLiteral("LOGIN"), this), "logb");
    logb->setFont(ArialFont(13));
    logb->setFocusPolicy(Qt::NoFocus);
    logb->setGeometry(496, 416, 113, 25);
    // Enter in either box presses LOGIN; the button itself still takes no focus.
    logb->setToolTip(tr("Enter in the login or password box"));
    // QAbstractButton::click does nothing while the button is disabled, so Enter starts no sign-in
    // while requests are off.
    for (QLineEdit* edit : {loginedit, passedit})
        connect(edit, &QLineEdit::returnPressed, logb, &QPushButton::click);

    // Keeps the backdrop beneath every sibling, so it never covers the controls.
    Image1->lower();
}

} // namespace vantrel
