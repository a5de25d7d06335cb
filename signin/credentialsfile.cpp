/*
 * Turns the credentials file's bytes into at most two lines and back: ParseCredentials splits them
 * with SplitTextLines and keeps the first two, and FormatCredentials writes login and password
 * each followed by CR LF.
 */
#include "signin/credentialsfile.h"

namespace vantrel {

QList<QByteArray> SplitTextLines(QByteArrayView bytes) {
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes = bytes.first(nul);
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    while (start < size) {
        qsizetype end = start;
        while (end < size && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        lines.append(bytes.sliced(start, end - start).toByteArray());
        // A CR directly followed by LF is one break, so "a\r\nb" gives two lines, not an empty one
        // between them.
        if (end < size && bytes[end] == '\r' && end + 1 < size && bytes[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

QByteArray JoinTextLines(const QList<QByteArray>& lines) {
    QByteArray bytes;
    for (const QByteArray& line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    return bytes;
}

StoredCredentials ParseCredentials(QByteArrayView bytes) {
    StoredCredentials stored;
    stored.lines = SplitTextLines(bytes);
    if (stored.lines.size() > 2)
        stored.lines.resize(2);
    // One line gives "List index out of bounds (1)", the index of the missing password line; no
    // lines at all give (0).
    if (stored.lines.size() < 2)
        stored.error = QStringLiteral("List index out of bounds (%1)").arg(stored.lines.size());
    return stored;
}

QByteArray FormatCredentials(const QByteArray& login, const QByteArray& password) {
    return JoinTextLines({login, password});
}

} // namespace vantrel
