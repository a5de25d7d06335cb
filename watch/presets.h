#pragma once

#include "watch/boardfilter.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace vantrel {

// A named look of the big board: its filters, its sort and its columns.
struct BoardPreset {
    QString name;
    BoardFilter filter;
    int sortColumn = -1; // a BigBoardModel column, -1 for none
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    QByteArray headerState; // QHeaderView::saveState(): column order, widths, hidden

    bool operator==(const BoardPreset&) const = default;
};

// The presets by name, kept in the settings as one JSON object (name to
// preset). Window's thread only.
class PresetBook {
  public:
    // Text that is no JSON object reads as no presets; a member that is no
    // preset is skipped, a preset's bad parts read as their defaults.
    static PresetBook FromText(const QString& json);
    QString toText() const;

    // Sorted, any case first, then as written.
    QStringList names() const;
    const BoardPreset* find(const QString& name) const;
    // Replaces one of the same name. A preset without a name is not kept.
    void put(BoardPreset preset);
    bool remove(const QString& name);
    int size() const { return int(presets_.size()); }

  private:
    QMap<QString, BoardPreset> presets_;
};

} // namespace vantrel
