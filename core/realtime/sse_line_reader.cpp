#include "core/realtime/sse_line_reader.h"

namespace palvio {

std::optional<QStringList> SseLineReader::feed(QByteArrayView chunk) {
    if (m_failure != Failure::none)
        return std::nullopt;
    const QString text = m_decoder.decode(chunk);
    if (m_decoder.hasError()) {
        // The whole chunk is dropped: the stream is broken from here on, and which of its
        // lines came before the bad bytes does not matter to a response that is abandoned.
        m_failure = Failure::notUtf8;
        return std::nullopt;
    }
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\n' && m_afterCr) {
            // The LF of a CR LF whose CR ended the previous line (possibly in the last chunk).
            m_afterCr = false;
            start = i + 1;
            continue;
        }
        m_afterCr = false;
        if (c != u'\n' && c != u'\r')
            continue;
        if (m_partial.size() + (i - start) > maxLine)
            break;
        m_partial += QStringView(text).mid(start, i - start);
        lines.append(std::exchange(m_partial, QString()));
        m_afterCr = c == u'\r';
        start = i + 1;
    }
    const qsizetype rest = text.size() - start;
    if (m_partial.size() + rest > maxLine) {
        m_failure = Failure::lineTooLong;
        m_partial = QString();
        return std::nullopt;
    }
    m_partial += QStringView(text).mid(start);
    return lines;
}

} // namespace palvio
