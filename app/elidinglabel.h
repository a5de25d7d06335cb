#pragma once

#include <QLabel>

namespace vantrel {

// A one-line label that draws its text elided at the right where its box is
// too narrow, while text() stays the whole text. In a layout it asks for room
// for its whole text but needs only an ellipsis, so a longer text never
// widens the window around it.
class ElidingLabel : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;

    // Whether the text is drawn cut short.
    bool isElided() const;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vantrel
