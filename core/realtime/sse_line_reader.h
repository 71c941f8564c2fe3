#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <optional>

namespace palvio {

// Turns the bytes of one response, chunk by chunk as they arrive, into text lines. Lines end
// at LF, CR LF or a lone CR; a CR that ends one chunk and an LF that begins the next are one
// line break. UTF-8 is decoded across chunk boundaries (a character may be split anywhere).
// A line still open when the response ends is never given: it cannot end an event anyway.
class SseLineReader {
public:
    // The longest line taken, in characters (1 MiB). Nothing the service sends comes near it;
    // a longer one would only grow in memory until the response ends.
    static constexpr qsizetype maxLine = qsizetype(1) << 20;

    enum class Failure { none, notUtf8, lineTooLong };

    // The lines that this chunk completes, in order; none when the bytes are not UTF-8 or a
    // line grows past `maxLine`, after which the reader is spent (the response is to be
    // abandoned) and `failure` says why.
    std::optional<QStringList> feed(QByteArrayView chunk);
    Failure failure() const { return m_failure; }

private:
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QString m_partial;
    bool m_afterCr = false;
    Failure m_failure = Failure::none;
};

} // namespace palvio
