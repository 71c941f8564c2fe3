// Reading the event stream: bytes to lines (line breaks and UTF-8 across chunk boundaries,
// malformed input), lines to events (fields, comments, data joining, names, JSON handling),
// and the event's conversation id.

#include "core/realtime/sse_line_reader.h"
#include "core/realtime/sse_parser.h"

#include <QJsonDocument>
#include <QTest>

using namespace palvio;

namespace {

// "type|compact JSON", so a whole run of events compares as one list.
QString describe(const RealtimeEvent &event) {
    // Compact output has no line breaks or blanks between its parts, and a QJsonObject keeps its
    // keys sorted, so the same data gives the same text.
    return event.type + u'|' +
           QString::fromUtf8(QJsonDocument(event.data).toJson(QJsonDocument::Compact));
}

// One parser takes all the lines, since an event builds up over several calls and comes out only
// at the blank line that ends it. What is still open after the last line is dropped.
QStringList parseAll(const QStringList &lines) {
    SseParser parser;
    QStringList events;
    for (const QString &line : lines) {
        if (const auto event = parser.line(line))
            events << describe(*event);
    }
    return events;
}

// Feeds the chunks in order; the lines given before a failure, and whether one came.
std::pair<QStringList, bool> readAll(const QList<QByteArray> &chunks) {
    SseLineReader reader;
    QStringList lines;
    for (const QByteArray &chunk : chunks) {
        // A failed feed gives no list at all, so the lines of that chunk are lost, even good ones
        // before the bad byte. An empty list is no failure: it means a line is still open.
        const auto more = reader.feed(chunk);
        if (!more) {
            // Spent: nothing more comes out of it, even valid bytes.
            if (reader.feed("valid\n"))
                qFatal("a failed line reader accepted more input");
            return {lines, true};
        }
        lines += *more;
    }
    return {lines, false};
}

} // namespace

class TestSseParser : public QObject {
    Q_OBJECT

private slots:
    // The "" at the end of a row is the blank line that ends the event; without it nothing comes
    // out, as the last row shows.
    void events_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("events");

        QTest::newRow("named event")
            << QStringList{"event: message", R"(data: {"conversationId":"c1"})", ""}
            << QStringList{R"(message|{"conversationId":"c1"})"};
        QTest::newRow("no name means message")
            << QStringList{R"(data: {"a":1})", ""} << QStringList{R"(message|{"a":1})"};
        QTest::newRow("data lines join without a line break")
            << QStringList{R"(data: {"a":)", "data: 1}", ""} << QStringList{R"(message|{"a":1})"};
        QTest::newRow("no space after the colon")
            << QStringList{R"(data:{"x":1})", ""} << QStringList{R"(message|{"x":1})"};
        QTest::newRow("all leading white space goes")
            << QStringList{"data:    \t {\"x\":1}", ""} << QStringList{R"(message|{"x":1})"};
        QTest::newRow("only the first colon splits") << QStringList{R"(data: {"at":"10:30"})", ""}
                                                     << QStringList{R"(message|{"at":"10:30"})"};
        QTest::newRow("trailing CR is dropped")
            << QStringList{"event: typing\r", "data: {}\r", "\r"} << QStringList{"typing|{}"};
        QTest::newRow("a later event line replaces the name")
            << QStringList{"event: typing", "event: call", "data: {}", ""}
            << QStringList{"call|{}"};
        QTest::newRow("ready gives nothing")
            << QStringList{"event: ready", "data: {}", ""} << QStringList{};
        QTest::newRow("no data gives nothing") << QStringList{"event: typing", ""} << QStringList{};
        QTest::newRow("empty data gives nothing")
            << QStringList{"event: typing", "data:", "data:   ", ""} << QStringList{};
        // Valid JSON that is no object still gives an event, with empty data, so the name gets
        // through. Text that is not JSON drops the event.
        QTest::newRow("list data gives an empty object")
            << QStringList{"data: [1,2]", ""} << QStringList{"message|{}"};
        QTest::newRow("number data gives an empty object")
            << QStringList{"event: call", "data: 5", ""} << QStringList{"call|{}"};
        QTest::newRow("text data gives an empty object")
            << QStringList{R"(data: "hi")", ""} << QStringList{"message|{}"};
        QTest::newRow("not JSON gives nothing")
            << QStringList{"data: not json", ""} << QStringList{};
        // "1, 2" would parse if the parser simply put brackets around the data, giving [1, 2], so
        // this row rules that shortcut out.
        QTest::newRow("two JSON values are not JSON")
            << QStringList{"data: 1, 2", ""} << QStringList{};
        QTest::newRow("comments are ignored")
            << QStringList{": keep-alive", "data: {}", ":", ""} << QStringList{"message|{}"};
        QTest::newRow("retry, id and unknown fields are ignored")
            << QStringList{"retry: 10000", "id: 7", "colour: red", "data: {}", ""}
            << QStringList{"message|{}"};
        QTest::newRow("a field without a colon is ignored")
            << QStringList{"data", "event", "data: {}", ""} << QStringList{"message|{}"};
        QTest::newRow("field names are case-sensitive")
            << QStringList{"Data: {}", "EVENT: typing", ""} << QStringList{};
        QTest::newRow("the name does not carry into the next event")
            << QStringList{"event: typing", "data: {}", "", R"(data: {"n":2})", ""}
            << QStringList{"typing|{}", R"(message|{"n":2})"};
        // Both a ready event and one with bad JSON must clear the name and data at their blank
        // line, or the last {} would be read as nope{} or go out under ready.
        QTest::newRow("a dropped event leaves nothing behind")
            << QStringList{"event: ready", "data: {}", "", "data: nope", "", "data: {}", ""}
            << QStringList{"message|{}"};
        QTest::newRow("blank lines between events add nothing")
            << QStringList{"", "", "data: {}", "", "", ""} << QStringList{"message|{}"};
        QTest::newRow("an unfinished event gives nothing yet")
            << QStringList{"event: typing", "data: {}"} << QStringList{};
    }

    void events() {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, events);
        QCOMPARE(parseAll(lines), events);
    }

    // decode takes a name and the whole data text at once, with no lines to collect, and holds the
    // same rules: ready and broken JSON give nothing, null gives an empty object.
    void decode_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("event"); // empty: none

        QTest::newRow("object") << "typing"
                                << R"({"conversationId":"c9"})"
                                << R"(typing|{"conversationId":"c9"})";
        QTest::newRow("ready") << "ready"
                               << "{}"
                               << "";
        QTest::newRow("null") << "call"
                              << "null"
                              << "call|{}";
        QTest::newRow("broken") << "call"
                                << R"({"a":)"
                                << "";
        QTest::newRow("trailing garbage") << "call"
                                          << "{} x"
                                          << "";
    }

    void decode() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, event);
        const auto decoded = SseParser::decode(name, text);
        // An empty text can stand for "no event" because describe puts a | in every result.
        QCOMPARE(decoded ? describe(*decoded) : QString(), event);
    }

    void conversationId_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("id"); // "<none>": none

        QTest::newRow("text") << QByteArray(R"({"conversationId":"cv-1"})") << "cv-1";
        QTest::newRow("empty text") << QByteArray(R"({"conversationId":""})") << "";
        QTest::newRow("whole number") << QByteArray(R"({"conversationId":42})") << "42";
        QTest::newRow("fraction") << QByteArray(R"({"conversationId":1.5})") << "1.5";
        // 2^63 is one more than the largest signed 64-bit integer, 9223372036854775807, and
        // casting a double past that range is undefined. This number and -1e19 still come out in
        // full digits; 1e300 is written with an exponent.
        QTest::newRow("2^63, past the 64-bit range")
            << QByteArray(R"({"conversationId":9223372036854775808})") << "9223372036854775808";
        QTest::newRow("-2^63 and beyond")
            << QByteArray(R"({"conversationId":-1e19})") << "-10000000000000000000";
        QTest::newRow("huge") << QByteArray(R"({"conversationId":1e300})") << "1e+300";
        QTest::newRow("absent") << QByteArray(R"({"id":"cv-1"})") << "<none>";
        QTest::newRow("null") << QByteArray(R"({"conversationId":null})") << "<none>";
        QTest::newRow("object") << QByteArray(R"({"conversationId":{"id":"x"}})") << "<none>";
    }

    void conversationId() {
        QFETCH(QByteArray, data);
        QFETCH(QString, id);
        const RealtimeEvent event{QStringLiteral("message"),
                                  QJsonDocument::fromJson(data).object()};
        QCOMPARE(event.conversationId().value_or(QStringLiteral("<none>")), id);
    }

    void lines_data() {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("failed");

        using Chunks = QList<QByteArray>;
        QTest::newRow("LF") << Chunks{"a\nb\n"} << QStringList{"a", "b"} << false;
        QTest::newRow("CR LF") << Chunks{"a\r\nb\r\n"} << QStringList{"a", "b"} << false;
        // The last CR ends b at once, though nothing follows: the reader does not wait to see
        // whether a LF comes.
        QTest::newRow("lone CR") << Chunks{"a\rb\r"} << QStringList{"a", "b"} << false;
        // Since the CR already ended the line, the reader has to remember it and skip a LF that
        // opens the next chunk; otherwise an empty line would come between a and b and end an
        // event early.
        QTest::newRow("CR and LF in two chunks are one break")
            << Chunks{"a\r", "\nb\n"} << QStringList{"a", "b"} << false;
        QTest::newRow("CR at a chunk end, then text")
            << Chunks{"a\r", "b\n"} << QStringList{"a", "b"} << false;
        QTest::newRow("CR then CR LF is two breaks")
            << Chunks{"a\r\r\n"} << QStringList{"a", ""} << false;
        QTest::newRow("LF CR is two breaks")
            << Chunks{"a\n\rb\n"} << QStringList{"a", "", "b"} << false;
        QTest::newRow("blank line in CR LF form")
            << Chunks{"a\r\n", "\r\n"} << QStringList{"a", ""} << false;
        QTest::newRow("a line over three chunks")
            << Chunks{"da", "ta: x", "y\n"} << QStringList{"data: xy"} << false;
        QTest::newRow("an open line is held back") << Chunks{"abc"} << QStringList{} << false;
        // The first chunk ends inside a character: D8 alone is not text yet and not an error, so
        // it is kept until B3 completes it.
        QTest::newRow("two-byte character split")
            << Chunks{"\xd8", "\xb3\xd9\x84\n"} << QStringList{QStringLiteral(u"سل")} << false;
        QTest::newRow("four-byte character over three chunks")
            << Chunks{"\xf0\x9f", "\x98", "\x80\n"} << QStringList{QStringLiteral(u"😀")} << false;
        // The literal is split in two because a \x escape takes every hex digit after it: \xbf
        // directly before "data" would run on into the d and a.
        QTest::newRow("a leading byte-order mark is not text") << Chunks{"\xef\xbb\xbf"
                                                                         "data: {}\n"}
                                                               << QStringList{"data: {}"} << false;
        QTest::newRow("invalid byte") << Chunks{"ok\n", "x\xff\n"} << QStringList{"ok"} << true;
        // C3 calls for a second byte, and A is not one, so the wait ends in failure when the next
        // chunk comes.
        QTest::newRow("cut sequence before ASCII")
            << Chunks{"\xc3", "A\n"} << QStringList{} << true;
        // ED A0 80 would decode to D800, a lone surrogate, which UTF-8 does not allow.
        QTest::newRow("encoded surrogate") << Chunks{"\xed\xa0\x80\n"} << QStringList{} << true;
        // C0 AF spells the slash, 2F, in two bytes where one is enough; UTF-8 accepts only the
        // shortest form.
        QTest::newRow("overlong encoding") << Chunks{"\xc0\xaf\n"} << QStringList{} << true;

        // A line may be 1 MiB long, not longer, whether it ends or not.
        const qsizetype max = SseLineReader::maxLine;
        // The break does not count toward the limit.
        QTest::newRow("a line of the longest length")
            << Chunks{QByteArray(max, 'a') + "\n"} << QStringList{QString(max, u'a')} << false;
        QTest::newRow("a longer line that ends")
            << Chunks{"ok\n", QByteArray(max + 1, 'a') + "\n"} << QStringList{"ok"} << true;
        // Half, half and one byte make max + 1 with no break in sight. The length has to be
        // checked while the line is open, or a stream without breaks would fill memory without
        // end.
        QTest::newRow("a longer line that never ends")
            << Chunks{"ok\n", QByteArray(max / 2, 'a'), QByteArray(max / 2, 'a'), "a"}
            << QStringList{"ok"} << true;
    }

    void lines() {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, lines);
        QFETCH(bool, failed);
        const auto [read, didFail] = readAll(chunks);
        QCOMPARE(read, lines);
        QCOMPARE(didFail, failed);
    }

    // Data lines of one event add up to at most 1 MiB: past it the event is let go and the
    // parser takes nothing more from the response.
    void anEventPastTheLimitOverflows() {
        SseParser parser;
        // The field name is not counted: two halves come to exactly maxEvent and are still taken,
        // and one more digit goes over.
        const QString half = QStringLiteral("data: ") + QString(SseParser::maxEvent / 2, u'1');
        QVERIFY(!parser.line(half) && !parser.overflowed());
        QVERIFY(!parser.line(half) && !parser.overflowed());
        // line returns nothing for an open event as well as for one let go, so a caller has to ask
        // overflowed to tell the two apart.
        QVERIFY(!parser.line(u"data: 1") && parser.overflowed());
        QVERIFY(!parser.line(u"") && !parser.line(u"data: {}") && !parser.line(u""));

        // Exactly the limit is an event.
        SseParser exact;
        // The bracket, maxEvent - 2 blanks and the other bracket make the limit exactly. The
        // blanks sit inside the list, where stripping leading white space cannot shorten the data.
        QVERIFY(!exact.line(QStringLiteral("data: [") + QString(SseParser::maxEvent - 2, u' ') +
                            QStringLiteral("]")));
        const std::optional<RealtimeEvent> event = exact.line(u"");
        QVERIFY(event && !exact.overflowed());
    }

    // Whatever the chunking, a stream gives the same events: every split into two chunks, and
    // one byte at a time.
    void eventsDoNotDependOnChunking() {
        // The stream mixes all three line breaks, two-byte characters, a comment and data over two
        // lines, so that some split falls inside each.
        const QByteArray stream =
            "event: ready\r\ndata: {}\r\n\r\n"
            ": keep-alive\n"
            "event: message\rdata: {\"preview\":\"\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7\"}\r\r"
            "event: typing\r\n"
            "data: {\"conversationId\":\r\n"
            "data: \"cv-1\"}\n\n";
        // Two events for three names: ready gives nothing.
        const QStringList expected{QStringLiteral(u"message|{\"preview\":\"مرحبا\"}"),
                                   R"(typing|{"conversationId":"cv-1"})"};

        const auto run = [](const QList<QByteArray> &chunks) {
            SseLineReader reader;
            SseParser parser;
            QStringList events;
            for (const QByteArray &chunk : chunks) {
                for (const QString &line : reader.feed(chunk).value_or(QStringList{"<failed>"})) {
                    if (const auto event = parser.line(line))
                        events << describe(*event);
                }
            }
            return events;
        };

        // Both ends count: at 0 and at size one of the chunks is empty, so an empty chunk must do
        // no harm.
        for (qsizetype split = 0; split <= stream.size(); ++split) {
            const auto events = run({stream.left(split), stream.mid(split)});
            QVERIFY2(events == expected, qPrintable(QStringLiteral("split at %1: ").arg(split) +
                                                    events.join(QStringLiteral(" / "))));
        }
        // One byte at a time cuts every CR LF pair and every Arabic letter in one run, which no
        // single split can do.
        QList<QByteArray> bytes;
        for (const char byte : stream)
            bytes << QByteArray(1, byte);
        QCOMPARE(run(bytes), expected);
    }
};

QTEST_GUILESS_MAIN(TestSseParser)
#include "test_sse_parser.moc"
