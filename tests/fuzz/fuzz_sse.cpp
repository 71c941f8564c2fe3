// The event stream as it arrives: bytes in chunks of any size through SseLineReader, the lines
// through SseParser, and each event through the readers the chat engine applies to it. The first
// byte sets where the chunks are cut, so the engine explores splits inside line breaks and
// inside UTF-8 characters.
//
// Property: the lines do not depend on where the bytes were cut. The same bytes fed whole give
// the same lines, unless either reader gave up (then the response is abandoned anyway).

#include "fuzz_input.h"

#include "core/realtime/realtime_event.h"
#include "core/realtime/sse_line_reader.h"
#include "core/realtime/sse_parser.h"
#include "core/records/live_events.h"

#include <QStringList>

using namespace palvio;

namespace {

void handle(const RealtimeEvent &event) {
    const std::optional<QString> id = event.conversationId();
    if (event.type == QLatin1String("message"))
        (void)MessageEvent::fromJson(event.data, id);
    else if (event.type == QLatin1String("call"))
        (void)CallEvent::fromJson(event.data, id);
    else if (event.type == QLatin1String("notification"))
        (void)NotificationEvent::fromJson(event.data);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    // Chunk lengths cycle through 1..(cut+1); 0 feeds everything as one chunk.
    const unsigned cut = data[0] & 0x0f;
    const QByteArrayView stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    SseLineReader chunked;
    SseParser parser;
    QStringList chunkedLines;
    bool chunkedFailed = false;
    qsizetype at = 0;
    unsigned step = 0;
    while (at < stream.size()) {
        const qsizetype length =
            cut == 0 ? stream.size()
                     : qMin<qsizetype>(stream.size() - at, 1 + (step++ % (cut + 1)));
        const std::optional<QStringList> lines = chunked.feed(stream.sliced(at, length));
        at += length;
        if (!lines) {
            FUZZ_CHECK(chunked.failure() != SseLineReader::Failure::none);
            chunkedFailed = true;
            break;
        }
        for (const QString &line : *lines) {
            FUZZ_CHECK(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')));
            FUZZ_CHECK(line.size() <= SseLineReader::maxLine);
            chunkedLines.append(line);
            if (const std::optional<RealtimeEvent> event = parser.line(line))
                handle(*event);
        }
    }
    // A spent reader takes nothing more.
    if (chunkedFailed)
        FUZZ_CHECK(!chunked.feed(QByteArrayView("\n")).has_value());

    SseLineReader whole;
    const std::optional<QStringList> wholeLines = whole.feed(stream);
    if (!chunkedFailed && wholeLines)
        FUZZ_CHECK(*wholeLines == chunkedLines);
    return 0;
}
