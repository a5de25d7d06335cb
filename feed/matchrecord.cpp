#include "feed/matchrecord.h"

#include "feed/feedreader.h"

namespace vantrel {

MatchRecord toOwned(const MatchRecordView& view) {
    QByteArrayView fields[MatchRecordView::FieldCount];
    view.forEachField([&](int i, QByteArrayView field) { fields[i] = field; });
    MatchRecord record;
    // A deep copy: the record must outlive the body the view points into.
    record.forEachField([&](int i, QByteArray& field) { field = fields[i].toByteArray(); });
    return record;
}

MatchRecordView toView(const MatchRecord& record) {
    QByteArrayView fields[MatchRecord::FieldCount];
    record.forEachField([&](int i, const QByteArray& field) { fields[i] = field; });
    MatchRecordView view;
    view.forEachField([&](int i, QByteArrayView& field) { field = fields[i]; });
    return view;
}

QByteArray MatchKey(const MatchRecordView& record) {
    const QByteArrayView id = TrimBlanks(record.id);
    if (!id.isEmpty())
        return id.toByteArray();
    QByteArray key;
    key.reserve(TrimBlanks(record.date).size() + record.home.size() + record.away.size() + 2);
    key.append(TrimBlanks(record.date))
        .append('\x1f')
        .append(record.home)
        .append('\x1f')
        .append(record.away);
    return key;
}

} // namespace vantrel
