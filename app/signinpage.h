#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vantrel {

class LinkLabel;

// The sign-in page ("About"): the backdrop, the release and the site's link,
// the login and password boxes, "Remember" and LOGIN. Enter in either box
// presses LOGIN. The window wires the button and the link.
class SignInPage : public QWidget {
    Q_OBJECT
  public:
    // Made inside `parent`, whose style sheet and pixel ratio it takes.
    explicit SignInPage(QWidget* parent);

    QLabel* Image1 = nullptr;
    QLabel* spSkinShadowLabel1 = nullptr;
    LinkLabel* spSkinLinkLabel2 = nullptr;
    QLabel* spSkinStdLabel4 = nullptr;
    QLineEdit* loginedit = nullptr;
    QLabel* spSkinStdLabel5 = nullptr;
    QLineEdit* passedit = nullptr;
    QCheckBox* zap = nullptr;
    QPushButton* logb = nullptr;
};

} // namespace vantrel
