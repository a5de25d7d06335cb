#pragma once

#include <QBrush>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QStyledItemDelegate>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

class QTextLayout;

namespace vantrel {

// Draws each cell's right and bottom border in the 3-D dark shadow colour.
// The view's own grid is off because it also covers the empty space below the
// last row; lines drawn per cell appear across existing rows only. A cell that
// shows a picture and no text (a flag) has its picture centred.
// A cell of one line of text, or of none, is drawn as the style draws it, its
// text laid out once and kept for the next paint: the style lays each text out
// three times at every paint, most of a board's paint.
class GridLineDelegate : public QStyledItemDelegate {
  public:
    // Enough for the cells of two full-screen boards and the pages around
    // them; past it the layout used longest ago goes for each new one.
    static constexpr std::size_t MaxKeptLayouts = 4096;

    explicit GridLineDelegate(QObject* parent = nullptr);
    ~GridLineDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // Off: every cell's text laid out by the style at each paint, as a view
    // without this delegate draws it; the two must give the same pixels.
    void setKeepsTextLayouts(bool keep) { keepsLayouts_ = keep; }

  private:
    struct LayoutKey {
        QString text;
        QFont font;
        int width = 0;
        int height = 0;
        int alignment = 0;
        int elideMode = 0;
        int direction = 0;
        bool operator==(const LayoutKey&) const = default;
    };
    struct LayoutKeyHash {
        std::size_t operator()(const LayoutKey& key) const;
    };
    struct KeptLayout {
        std::unique_ptr<QTextLayout> layout;
        int top = 0; // of its line, below the text box's top
    };

    // Whether the style's own drawing of the cell is its background and at
    // most one line of text over it: nothing the kept layouts do not cover.
    static bool isPlainCell(const QStyleOptionViewItem& cell);
    void paintPlainCell(QPainter* painter, const QStyleOptionViewItem& cell) const;
    const KeptLayout& layoutOf(const QStyleOptionViewItem& cell, const QRect& textBox) const;
    // `palette` with the text in the cell's foreground, made once for each
    // foreground: the style option's own change of its palette copies it
    // whole, a copy for every cell painted. `palette` itself for a cell
    // without a foreground.
    QPalette paletteForText(const QPalette& palette, const QModelIndex& index) const;

    struct KeptEntry {
        LayoutKey key;
        KeptLayout kept;
    };
    using KeptList = std::list<KeptEntry>;

    bool keepsLayouts_ = true;
    // The layouts, the one used longest ago first: when they are too many,
    // that one goes, one for each new one, never a whole board's at once.
    mutable KeptList keptOrder_;
    mutable std::unordered_map<LayoutKey, KeptList::iterator, LayoutKeyHash> layouts_;

    struct TextPalette {
        qint64 base = 0; // the cache key of the palette it was made from
        QBrush text;
        QPalette palette;
    };
    mutable std::vector<TextPalette> textPalettes_;
};

} // namespace vantrel
