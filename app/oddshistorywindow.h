#pragma once

#include "app/chartdata.h"

#include <QByteArray>
#include <QDateTime>
#include <QWidget>
#include <span>

namespace vantrel {

// What the main window's code asks of a match's odds history window
// (ChartWindow). The window draws with Qt Charts, which the program loads only
// when the first one opens: the program's code reaches it through this.
class OddsHistoryWindow : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;

    virtual const MatchChartData& data() const = 0;
    const QByteArray& matchKey() const { return data().key; }

    // Everything shown replaced, as after a fresh load of the match's history.
    virtual void setData(MatchChartData data) = 0;
    // New points of the match while the window is open: those after the last
    // one shown are added, and the lines run on to `loadedAt`, the load that
    // brought them (where given and later). Returns how many were added.
    virtual int appendPoints(std::span<const ChartPoint> points,
                             const QDateTime& loadedAt = {}) = 0;
    // A later load had the match: the lines run on to it.
    virtual void setLastLoad(const QDateTime& loadedAt) = 0;
    // An alert that fired for the match, marked on the time axis; the form
    // with the moment alone for an alert that does not say what moved.
    virtual void addAlert(const ChartAlert& alert) = 0;
    virtual void addAlert(const QDateTime& at) = 0;

    virtual ChartScale scale() const = 0;
    virtual void setScale(ChartScale scale) = 0;

  signals:
    // The user, or setScale(), chose another scale.
    void scaleChanged(ChartScale scale);
};

} // namespace vantrel
