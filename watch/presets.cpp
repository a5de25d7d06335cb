/*
 * Reads and writes the PresetBook as one JSON object keyed by preset name. Each value holds the
 * filter in BoardFilter's own JSON form, plus the sort column, the sort order by name and the
 * header state in base64. FromText takes each member on its own, keeping defaults for anything
 * missing or malformed. presets_ is a QMap, so toText writes presets in key order and names()
 * sorts again ignoring case.
 */
#include "watch/presets.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace vantrel {

namespace {

// The member names shared by the reader and writer below.
const QLatin1StringView FilterMember("filter");
const QLatin1StringView SortColumnMember("sortColumn");
const QLatin1StringView SortOrderMember("sortOrder");
const QLatin1StringView HeaderMember("header");
const QLatin1StringView Descending("descending");
const QLatin1StringView Ascending("ascending");

// The most columns a board may have: anything beyond is no column.
constexpr int ColumnLimit = 1000;

} // namespace

PresetBook PresetBook::FromText(const QString& json) {
    PresetBook book;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    // A parse error, or a top-level array, gives an empty book.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return book;
    const QJsonObject all = document.object();
    for (auto it = all.begin(); it != all.end(); ++it) {
        // An empty name is skipped, as put also refuses it.
        if (!it.value().isObject() || it.key().isEmpty())
            continue;
        const QJsonObject saved = it.value().toObject();
        BoardPreset preset;
        preset.name = it.key();
        // A missing or non-object filter reads as an empty object, which gives the default filter.
        preset.filter = FilterFromJson(saved.value(FilterMember).toObject());
        const QJsonValue column = saved.value(SortColumnMember);
        // The column must be a whole number from 0 to 999. The check against toInt rejects
        // fractions. Otherwise sortColumn stays -1.
        if (column.isDouble() && column.toDouble() >= 0 && column.toDouble() < ColumnLimit &&
            column.toDouble() == double(column.toInt()))
            preset.sortColumn = column.toInt();
        // Anything other than "descending" leaves the order ascending.
        if (saved.value(SortOrderMember).toString() == Descending)
            preset.sortOrder = Qt::DescendingOrder;
        // Invalid base64 fails the decode and leaves headerState empty. A missing member decodes
        // to empty bytes.
        const auto header =
            QByteArray::fromBase64Encoding(saved.value(HeaderMember).toString().toLatin1(),
                                           QByteArray::AbortOnBase64DecodingErrors);
        if (header)
            preset.headerState = *header;
        book.presets_.insert(preset.name, preset);
    }
    return book;
}

QString PresetBook::toText() const {
    QJsonObject all;
    for (const BoardPreset& preset : presets_) {
        QJsonObject saved;
        saved.insert(FilterMember, FilterToJson(preset.filter));
        saved.insert(SortColumnMember, preset.sortColumn);
        saved.insert(SortOrderMember,
                     preset.sortOrder == Qt::DescendingOrder ? Descending : Ascending);
        saved.insert(HeaderMember, QString::fromLatin1(preset.headerState.toBase64()));
        all.insert(preset.name, saved);
    }
    return QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact));
}

QStringList PresetBook::names() const {
    QStringList names = presets_.keys();
    // stable_sort keeps the map's case-sensitive order among names equal when case is ignored, so
    // "Live" stays before "live".
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

const BoardPreset* PresetBook::find(const QString& name) const {
    const auto found = presets_.constFind(name);
    return found == presets_.cend() ? nullptr : &*found;
}

void PresetBook::put(BoardPreset preset) {
    if (preset.name.isEmpty())
        return;
    // The name is copied because preset is moved into the map on the next line.
    const QString name = preset.name;
    presets_.insert(name, std::move(preset));
}

bool PresetBook::remove(const QString& name) {
    // True only when a preset of that name existed.
    return presets_.remove(name) > 0;
}

} // namespace vantrel
