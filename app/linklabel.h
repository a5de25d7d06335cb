#pragma once

#include <QLabel>

namespace vantrel {

// A label that acts as a link: hand cursor, a hover look (the style sheet's
// :hover), and a signal for a left click released over it.
class LinkLabel : public QLabel {
    Q_OBJECT
  public:
    explicit LinkLabel(QWidget* parent = nullptr);

  signals:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace vantrel
