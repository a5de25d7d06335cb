#pragma once

#include <QFrame>
#include <QStringList>

class QLineEdit;
class QListWidget;

namespace vantrel {

// The big board's list of leagues, each with a box to tick, in a pop-up under
// its button. Typing narrows the list; Enter shows the leagues listed and
// hides the rest; "All" and "None" tick or clear every league listed, so that
// a few can be ticked after "None".
class LeaguePicker : public QFrame {
    Q_OBJECT
  public:
    explicit LeaguePicker(QWidget* parent);

    // The leagues on the board now; those ticked before stay ticked, and a new
    // one is ticked when every league was.
    void setLeagues(const QStringList& leagues);
    // The leagues ticked; empty when every one is, or none: no league is
    // hidden then (a board of no league would show nothing to choose from).
    QStringList chosen() const;
    void choose(const QStringList& leagues);

    // Opens under `anchor`, the search box in focus.
    void popUp(QWidget* anchor);

  signals:
    void chosenChanged(const QStringList& leagues);

  private:
    void narrow(const QString& text);
    // Ticks the leagues listed (those the search shows), or every listed
    // one on or off.
    void tickListed(bool only, bool on);
    void tell();

    QLineEdit* search_;
    QListWidget* list_;
    bool filling_ = false;
};

} // namespace vantrel
