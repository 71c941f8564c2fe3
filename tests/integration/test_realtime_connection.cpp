// The event stream connection against a real stand-in service: the request it sends, events
// from the control interface reaching listeners, the reconnect schedule after refusals (with
// shortened durations), the reset after a successful open, close() during a pending retry,
// the end of a stream and malformed UTF-8, silence taken as a drop, reconnecting at once when
// the network returns or the machine wakes, and redirects that would carry the token away.

#include "core/realtime/io_connection.h"
#include "core/realtime/network_watch.h"
#include "core/realtime/sse_line_reader.h"
#include "core/realtime/sse_parser.h"
#include "support/dev_service.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace palvio;
using palvio::test::DevService;
using std::chrono::milliseconds;

namespace {

const QString kStreamPath = QStringLiteral("/api/realtime/stream");
// A conversation of the owner's first workspace, which a stream without a workspace header
// follows.
const QString kConversation = QStringLiteral("cv-1-3");

// Everything one connection published, with the time of each connected value.
struct Recorder {
    QElapsedTimer clock;
    QList<RealtimeEvent> events;
    QList<bool> states;
    QList<qint64> stateTimes;

    explicit Recorder(IoConnection &connection) {
        clock.start();
        QObject::connect(&connection, &IoConnection::event, &connection,
                         [this](const RealtimeEvent &event) { events.append(event); });
        QObject::connect(&connection, &IoConnection::connectedChanged, &connection,
                         [this](bool connected) {
                             states.append(connected);
                             stateTimes.append(clock.elapsed());
                         });
    }

    QStringList types() const {
        QStringList list;
        for (const auto &event : events)
            list << event.type;
        return list;
    }
};

} // namespace

class TestRealtimeConnection : public QObject {
    Q_OBJECT

    DevService m_service;
    // Another origin; a redirect must never bring the token to it.
    DevService m_elsewhere;
    QString m_token;

    std::unique_ptr<IoConnection> openConnection(milliseconds unit = milliseconds(50)) {
        return std::make_unique<IoConnection>(m_service.baseUrl(), m_token, RetrySchedule{unit});
    }

    int streamRequests() { return int(m_service.requests(kStreamPath).size()); }

private slots:
    void initTestCase() {
        QVERIFY2(m_service.start(), qPrintable(m_service.error()));
        QVERIFY2(m_elsewhere.start(), qPrintable(m_elsewhere.error()));
        m_token = m_service.signInToken(QStringLiteral("owner@palvio.test"));
        QVERIFY(!m_token.isEmpty());
    }

    void init() {
        m_service.reset();
        m_elsewhere.reset();
        // Streams of the previous test may still be noticing that their client left.
        QTRY_COMPARE_WITH_TIMEOUT(m_service.openStreams(), 0, 5000);
    }

    void requestCarriesExactlyTheStreamHeaders() {
        auto connection = openConnection();
        Recorder record(*connection);
        QTRY_COMPARE(record.states, QList<bool>{true});

        const QJsonArray requests = m_service.requests(kStreamPath);
        QCOMPARE(requests.size(), 1);
        const QJsonObject request = requests.first().toObject();
        QCOMPARE(request.value("method").toString(), QStringLiteral("GET"));
        QCOMPARE(request.value("body").toString(), QString());
        const QJsonObject headers = request.value("headers").toObject();
        QCOMPARE(headers.value("authorization").toString(), "Bearer " + m_token);
        QCOMPARE(headers.value("accept").toString(), QStringLiteral("text/event-stream"));
        QCOMPARE(headers.value("cache-control").toString(), QStringLiteral("no-cache"));
        QVERIFY(!headers.contains("content-type"));
        QVERIFY(!headers.contains("x-palvio-workspace"));
        qInfo().noquote() << "stream request headers:"
                          << QJsonDocument(headers).toJson(QJsonDocument::Compact);
    }

    void eventsFromTheServiceReachListeners() {
        auto connection = openConnection();
        Recorder record(*connection);
        QTRY_COMPARE(record.states, QList<bool>{true});
        QTRY_COMPARE(m_service.openStreams(), 1);

        const QJsonObject stored =
            m_service.inbound(kConversation, QStringLiteral("Is the boat on?"));
        QCOMPARE(stored.value("streams").toInt(), 1);
        QCOMPARE(m_service.typing(kConversation), 1);
        QCOMPARE(m_service.ringCall("call-7", kConversation, "Mary Ann Smith", "+96891234567",
                                    "v=0 offer"),
                 1);
        QCOMPARE(m_service.endCall("call-7"), 1);
        QCOMPARE(m_service.conversationChanged(kConversation), 1);
        QCOMPARE(m_service.notification("Payment", "A proof was uploaded"), 1);
        QCOMPARE(m_service.pushEvent("custom", QJsonArray{1, 2}), 1);
        // Dropped one by one without harming the stream: not JSON, "ready", no data.
        QCOMPARE(m_service.pushRaw("data: not json\n\nevent: ready\ndata: {}\n\n"
                                   "event: typing\n\n"),
                 1);
        QCOMPARE(m_service.pushEvent("typing", QJsonObject{{"conversationId", "last"}}), 1);

        QTRY_COMPARE(record.events.size(), 8);
        QCOMPARE(record.types(), QStringList({"message", "typing", "call", "call", "conversation",
                                              "notification", "custom", "typing"}));
        const RealtimeEvent &message = record.events[0];
        QCOMPARE(message.conversationId(), std::optional(kConversation));
        QCOMPARE(message.data.value("direction").toString(), QStringLiteral("inbound"));
        QCOMPARE(message.data.value("preview").toString(), QStringLiteral("Is the boat on?"));
        QCOMPARE(message.data.value("messageId"), stored.value("message").toObject().value("id"));
        QCOMPARE(record.events[2].data.value("ringing").toBool(), true);
        QCOMPARE(record.events[2].data.value("offer").toString(), QStringLiteral("v=0 offer"));
        QVERIFY(!record.events[3].data.contains("ringing"));
        QCOMPARE(record.events[3].data.value("callId").toString(), QStringLiteral("call-7"));
        QCOMPARE(record.events[5].data.value("title").toString(), QStringLiteral("Payment"));
        QCOMPARE(record.events[6].data, QJsonObject());
        QCOMPARE(record.events[7].conversationId(), std::optional(QStringLiteral("last")));
        QCOMPARE(record.states, QList<bool>{true});
        QCOMPARE(streamRequests(), 1);
    }

    // 401 on every open: false each time, and the next open after 1, 2, 4, 8, 16, 30, 30
    // units, each plus up to one unit of jitter. The lower bounds are exact (a timer never
    // fires early); the upper ones leave room for a busy machine.
    void refusalsRetryOnTheSchedule() {
        const milliseconds unit(50);
        const QList<int> bases{1, 2, 4, 8, 16, 30, 30};
        m_service.refuseStreams(401, int(bases.size()));

        auto connection = openConnection(unit);
        Recorder record(*connection);
        QTRY_COMPARE_WITH_TIMEOUT(record.states.size(), bases.size() + 1, 20000);
        QList<bool> expected(bases.size(), false);
        expected.append(true);
        QCOMPARE(record.states, expected);
        QCOMPARE(connection->attempt(), 0);
        QCOMPARE(streamRequests(), bases.size() + 1);

        for (qsizetype i = 0; i < bases.size(); ++i) {
            const qint64 gap = record.stateTimes[i + 1] - record.stateTimes[i];
            const qint64 low = bases[i] * unit.count();
            const qint64 high = (bases[i] + 1) * unit.count() + 250;
            QVERIFY2(gap >= low - 1 && gap <= high,
                     qPrintable(QStringLiteral("wait %1: %2 ms, expected %3 to %4 ms")
                                    .arg(i)
                                    .arg(gap)
                                    .arg(low)
                                    .arg(high)));
        }
    }

    void aSuccessfulOpenStartsTheScheduleOver() {
        const milliseconds unit(100);
        m_service.refuseStreams(503, 3);
        auto connection = openConnection(unit);
        Recorder record(*connection);
        QTRY_COMPARE_WITH_TIMEOUT(record.states, QList<bool>({false, false, false, true}), 10000);
        QCOMPARE(connection->attempt(), 0);

        // Without the reset this wait would be the fourth one: 8 to 9 units.
        QTRY_COMPARE(m_service.openStreams(), 1);
        QCOMPARE(m_service.dropStreams(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(record.states.size(), 6, 10000);
        QCOMPARE(record.states.mid(4), QList<bool>({false, true}));
        const qint64 gap = record.stateTimes[5] - record.stateTimes[4];
        QVERIFY2(gap >= unit.count() - 1 && gap < 4 * unit.count(),
                 qPrintable(QString::number(gap)));
        QCOMPARE(streamRequests(), 5);
    }

    void closeDuringAPendingRetryEndsEverything() {
        m_service.refuseStreams(401, 100);
        auto connection = openConnection(milliseconds(50));
        Recorder record(*connection);
        QTRY_COMPARE(record.states, QList<bool>{false});
        connection->close();
        QVERIFY(connection->isClosed());

        // Four times the longest wait that was pending (1 unit + jitter).
        QTest::qWait(400);
        QCOMPARE(streamRequests(), 1);
        QCOMPARE(record.states, QList<bool>{false});
    }

    void closeWhileOpenLetsTheServiceFreeTheStream() {
        auto connection = openConnection();
        Recorder record(*connection);
        QTRY_COMPARE(m_service.openStreams(), 1);
        connection->close();
        QTRY_COMPARE_WITH_TIMEOUT(m_service.openStreams(), 0, 3000);
        QCOMPARE(
            m_service.inbound(kConversation, QStringLiteral("anyone?")).value("streams").toInt(-1),
            0);
        QTest::qWait(100);
        QCOMPARE(record.states, QList<bool>{true});
        QVERIFY(record.events.isEmpty());
        QCOMPARE(streamRequests(), 1);
    }

    void theEndOfTheStreamReconnects() {
        auto connection = openConnection();
        Recorder record(*connection);
        QTRY_COMPARE(m_service.openStreams(), 1);
        QCOMPARE(m_service.dropStreams(), 1);
        QTRY_COMPARE(record.states, QList<bool>({true, false, true}));
        QTRY_COMPARE(m_service.openStreams(), 1);
        QCOMPARE(m_service.typing(kConversation), 1);
        QTRY_COMPARE(record.types(), QStringList{"typing"});
        QCOMPARE(streamRequests(), 2);
    }

    void malformedUtf8IsAStreamError() {
        auto connection = openConnection();
        Recorder record(*connection);
        QTRY_COMPARE(m_service.openStreams(), 1);
        QCOMPARE(m_service.pushRaw("event: typing\ndata: {\"conversationId\":\"\xff\"}\n\n"), 1);
        QTRY_COMPARE(record.states, QList<bool>({true, false, true}));
        QCOMPARE(streamRequests(), 2);

        // The new response reads normally.
        QTRY_COMPARE(m_service.openStreams(), 1);
        QCOMPARE(m_service.typing(kConversation), 1);
        QTRY_COMPARE(record.types(), QStringList{"typing"});
        QCOMPARE(record.events.first().conversationId(), std::optional(kConversation));
    }

    // A line or an event past 1 MiB ends the response; the next one reads normally.
    void anOversizedLineOrEventIsAStreamError_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::newRow("a line without end")
            << QByteArray("data: ") + QByteArray(SseLineReader::maxLine + 16, 'x');
        QByteArray lines("event: typing\n");
        for (int i = 0; i < 5; ++i)
            lines += "data: " + QByteArray(SseParser::maxEvent / 4, 'x') + "\n";
        QTest::newRow("an event of many lines") << lines + "\n";
    }
    void anOversizedLineOrEventIsAStreamError() {
        QFETCH(QByteArray, raw);
        auto connection = openConnection();
        Recorder record(*connection);
        QTRY_COMPARE(m_service.openStreams(), 1);
        QCOMPARE(m_service.pushRaw(raw), 1);
        QTRY_COMPARE(record.states, QList<bool>({true, false, true}));
        QVERIFY(record.events.isEmpty());
        QTRY_COMPARE(m_service.openStreams(), 1);
        QCOMPARE(m_service.typing(kConversation), 1);
        QTRY_COMPARE(record.types(), QStringList{"typing"});
    }

    // A listener that closes the connection on an event gets no further event or state, even
    // from lines that arrived in the same chunk.
    void closingFromAListenerStopsAtOnce() {
        auto connection = openConnection();
        IoConnection *raw = connection.get();
        Recorder record(*connection);
        QObject::connect(raw, &IoConnection::event, raw, [raw] { raw->close(); });
        QTRY_COMPARE(m_service.openStreams(), 1);
        QCOMPARE(m_service.pushRaw("event: typing\ndata: {}\n\nevent: call\ndata: {}\n\n"), 1);
        QTRY_COMPARE(record.types(), QStringList{"typing"});
        QTest::qWait(200);
        QCOMPARE(record.types(), QStringList{"typing"});
        QCOMPARE(record.states, QList<bool>{true});
        QCOMPARE(streamRequests(), 1);
    }

    // The owner may even delete the connection from a listener, while the rest of the chunk
    // is still to be read; the stream's connection is released with it.
    void deletingFromAListenerIsSafe() {
        auto *connection =
            new IoConnection(m_service.baseUrl(), m_token, RetrySchedule{milliseconds(50)});
        QStringList received;
        QObject::connect(connection, &IoConnection::event, connection,
                         [&received, connection](const RealtimeEvent &event) {
                             received << event.type;
                             delete connection;
                         });
        QTRY_COMPARE(m_service.openStreams(), 1);
        QCOMPARE(m_service.pushRaw("event: typing\ndata: {}\n\nevent: call\ndata: {}\n\n"), 1);
        QTRY_COMPARE(received, QStringList{"typing"});
        QTRY_COMPARE_WITH_TIMEOUT(m_service.openStreams(), 0, 3000);
        QCOMPARE(received, QStringList{"typing"});
        QCOMPARE(streamRequests(), 1);
    }

    // A redirect to another origin is refused like any other failed open: the other origin
    // never sees the request (nor the token), and the retry reaches the service itself.
    void aRedirectElsewhereIsNotFollowed() {
        m_service.redirect(kStreamPath, m_elsewhere.baseUrl() + kStreamPath, 302);
        auto connection = openConnection();
        Recorder record(*connection);
        QTRY_COMPARE(record.states, QList<bool>({false, true}));
        QCOMPARE(streamRequests(), 2);
        QCOMPARE(m_elsewhere.requests(kStreamPath).size(), 0);
    }

    // With keep-alive comments more often than the silence limit the stream stays up; with
    // none within the limit it is dropped and reopened, about one limit after each open.
    void silenceIsADrop_data() {
        QTest::addColumn<int>("keepAliveMs");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("keep-alive within the limit") << 60 << false;
        QTest::newRow("keep-alive after the limit") << 5000 << true;
    }
    void silenceIsADrop() {
        QFETCH(int, keepAliveMs);
        QFETCH(bool, dropped);
        const milliseconds limit(300);
        DevService quiet;
        QVERIFY2(quiet.start({"--stream-keepalive-ms", QString::number(keepAliveMs)}),
                 qPrintable(quiet.error()));
        RetrySchedule schedule{milliseconds(20)};
        schedule.silenceLimit = limit;
        IoConnection connection(quiet.baseUrl(), quiet.signInToken("owner@palvio.test"), schedule);
        Recorder record(connection);
        QTRY_COMPARE(record.states, QList<bool>{true});
        if (!dropped) {
            QTest::qWait(int(4 * limit.count()));
            QCOMPARE(record.states, QList<bool>{true});
            QCOMPARE(quiet.requests(kStreamPath).size(), 1);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(record.states, QList<bool>({true, false, true}), 5000);
        const qint64 silent = record.stateTimes[1] - record.stateTimes[0];
        // A coarse timer may fire up to 5 % early.
        QVERIFY2(silent >= limit.count() * 9 / 10 && silent < limit.count() + 1000,
                 qPrintable(QString::number(silent)));
        QCOMPARE(quiet.requests(kStreamPath).size(), 2);
    }

    // A service that accepts the connection but never answers (stopped) is dropped at the
    // silence limit too, and the schedule goes on once it answers again.
    void anOpenWithoutAnswerIsDropped() {
        RetrySchedule schedule{milliseconds(20)};
        schedule.silenceLimit = milliseconds(300);
        m_service.pause();
        IoConnection connection(m_service.baseUrl(), m_token, schedule);
        Recorder record(connection);
        const bool noticed = QTest::qWaitFor([&] { return !record.states.isEmpty(); }, 3000);
        m_service.resume();
        QVERIFY(noticed);
        QCOMPARE(record.states.first(), false);
        QTRY_COMPARE_WITH_TIMEOUT(record.states.last(), true, 5000);
    }

    // reconnectNow() skips a pending back-off (here five seconds) and reopens an open stream;
    // after close() it does nothing.
    void reconnectNowOpensAtOnce() {
        m_service.refuseStreams(503, 1);
        auto connection = openConnection(milliseconds(5000));
        Recorder record(*connection);
        QTRY_COMPARE(record.states, QList<bool>{false});
        connection->reconnectNow();
        QTRY_COMPARE_WITH_TIMEOUT(record.states, QList<bool>({false, true}), 2500);
        QCOMPARE(streamRequests(), 2);

        QTRY_COMPARE(m_service.openStreams(), 1);
        connection->reconnectNow();
        QTRY_COMPARE_WITH_TIMEOUT(record.states, QList<bool>({false, true, false, true}), 2500);
        QCOMPARE(streamRequests(), 3);
        QCOMPARE(connection->attempt(), 0);
        QTRY_COMPARE(m_service.openStreams(), 1);

        connection->close();
        connection->reconnectNow();
        QTest::qWait(200);
        QCOMPARE(streamRequests(), 3);
        QCOMPARE(record.states.size(), 4);
    }

    // The watch's sources reach reconnectNow(): logind's PrepareForSleep(false) sent over a
    // real (private) bus, and reachability coming back. Going to sleep, a first report of
    // reachability and staying online do not reconnect.
    void wakeAndNetworkReturnReconnect_data() {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("reconnects");
        QTest::newRow("woke") << "wake" << true;
        QTest::newRow("going to sleep") << "sleep" << false;
        QTest::newRow("network back") << "back" << true;
        QTest::newRow("first report online") << "first" << false;
        QTest::newRow("still online") << "still" << false;
    }
    void wakeAndNetworkReturnReconnect() {
        QFETCH(QString, trigger);
        QFETCH(bool, reconnects);
        using R = QNetworkInformation::Reachability;
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                            QStringLiteral("sleep-watch"));
        if ((trigger == "wake" || trigger == "sleep") && !bus.isConnected())
            QSKIP("no session bus");
        NetworkWatch watch(false, bus);
        QSignalSpy resumed(&watch, &NetworkWatch::resumed);

        m_service.refuseStreams(503, 1);
        auto connection = openConnection(milliseconds(5000));
        connection->follow(&watch);
        Recorder record(*connection);
        QTRY_COMPARE(record.states, QList<bool>{false});
        QTest::qWait(50); // the watch subscribes from the event loop

        if (trigger == "wake" || trigger == "sleep") {
            QDBusMessage signal = QDBusMessage::createSignal(
                "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
            signal << (trigger == "sleep");
            QVERIFY(QDBusConnection::sessionBus().send(signal));
        } else if (trigger == "back") {
            watch.reachabilityChanged(R::Disconnected);
            watch.reachabilityChanged(R::Online);
        } else if (trigger == "first") {
            watch.reachabilityChanged(R::Online);
        } else {
            watch.reachabilityChanged(R::Disconnected);
            watch.reachabilityChanged(R::Online);
            QTRY_COMPARE(record.states, QList<bool>({false, true}));
            resumed.clear();
            watch.reachabilityChanged(R::Site);
            watch.reachabilityChanged(R::Online);
        }
        const QList<bool> before = record.states;
        const qsizetype requestsBefore = streamRequests();
        if (reconnects) {
            QTRY_COMPARE_WITH_TIMEOUT(record.states, QList<bool>({false, true}), 2500);
            QCOMPARE(resumed.size(), 1);
            QCOMPARE(streamRequests(), 2);
        } else {
            QTest::qWait(300);
            QCOMPARE(resumed.size(), 0);
            QCOMPARE(record.states, before);
            QCOMPARE(streamRequests(), requestsBefore);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("sleep-watch"));
    }
};

QTEST_GUILESS_MAIN(TestRealtimeConnection)
#include "test_realtime_connection.moc"
