#include "feed/matchrecord.h"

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

} // namespace vantrel
