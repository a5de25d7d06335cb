#include "base/codepage.h"

#include <QStringDecoder>
#include <QtGlobal>
#include <array>
#include <cstdint>

namespace vantrel {

namespace {

// Every cell of the board passes through here, so the code page is held as two
// tables built once from the platform's converter instead of a converter per
// call. Windows-1251 maps each of its 256 bytes to a distinct character, so the
// encode table is the exact inverse of the decode table; every other character
// falls back to "?".
struct Cp1251Tables {
    std::array<char16_t, 256> decode{};
    std::array<char, 0x10000> encode{};

    Cp1251Tables() {
        QStringDecoder decoder("windows-1251");
        QByteArray allBytes(256, Qt::Uninitialized);
        for (int b = 0; b < 256; ++b)
            allBytes[b] = char(b);
        const QString chars = decoder.decode(allBytes);
        if (!decoder.isValid() || decoder.hasError() || chars.size() != 256)
            qFatal("The windows-1251 converter is not available");
        encode.fill('?');
        for (int b = 0; b < 256; ++b) {
            decode[b] = chars.at(b).unicode();
            encode[decode[b]] = char(b);
        }
    }
};

const Cp1251Tables& tables() {
    static const Cp1251Tables instance;
    return instance;
}

} // namespace

QString fromCp1251(QByteArrayView bytes) {
    const auto& decode = tables().decode;
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes)
        *out++ = QChar(decode[std::uint8_t(byte)]);
    return text;
}

QByteArray toCp1251(QStringView text) {
    QByteArray bytes(text.size(), Qt::Uninitialized);
    bytes.truncate(toCp1251(text, bytes.data()) - bytes.data());
    return bytes;
}

char* toCp1251(QStringView text, char* out) {
    const auto& encode = tables().encode;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        // A character outside the BMP is one character, so it becomes one "?".
        if (c.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate())
            ++i;
        *out++ = encode[c.unicode()];
    }
    return out;
}

} // namespace vantrel
