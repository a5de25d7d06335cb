/*
 * Turns FeedRecord values into feed text. Each record becomes one "<match>" line whose elements
 * carry the field bytes exactly as stored, with no escaping. feedText wraps record lines in
 * "<matches>", each line ending in CR LF.
 */
#include "feedrecord.h"

#include <utility>

namespace vantrel::test {

QByteArray FeedRecord::text() const {
    // Tag names paired with field pointers. The array order is the element order in the output.
    const std::pair<const char*, const QByteArray*> elements[] = {
        {"id", &id},       {"date", &date},    {"time", &time}, {"home", &home}, {"away", &away},
        {"liga", &liga},   {"k1o", &k1o},      {"kxo", &kxo},   {"k2o", &k2o},   {"k1n", &k1n},
        {"kxn", &kxn},     {"k2n", &k2n},      {"pr1", &pr1},   {"prx", &prx},   {"pr2", &pr2},
        {"score", &score}, {"status", &status}};
    QByteArray out = "<match>";
    for (const auto& [name, value] : elements)
        out += '<' + QByteArray(name) + '>' + *value + "</" + name + '>';
    return out + "</match>\r\n";
}

QByteArray feedText(const QList<FeedRecord>& records) {
    QByteArrayList texts;
    for (const FeedRecord& record : records)
        texts << record.text();
    return feedText(texts);
}

QByteArray feedText(const QByteArrayList& recordTexts) {
    // join() with no separator is enough because every record text already ends in CR LF. Two
    // records give "<matches>\r\n<match>…\r\n<match>…\r\n</matches>\r\n".
    return "<matches>\r\n" + recordTexts.join() + "</matches>\r\n";
}

} // namespace vantrel::test
