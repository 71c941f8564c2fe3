// Calls with real media: the stand-in service's simulated caller (a webrtcbin peer sending a
// tone over loopback) against the app's call service and its webrtcbin media. The app's
// microphone is a test tone and its output a fake sink; what each side hears is measured.

#include "core/api/api_client.h"
#include "core/calls/call_service.h"
#include "core/calls/webrtc_call_media.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"

#include <QJsonDocument>
#include <QTest>

#include <gst/gst.h>

using namespace palvio;
using namespace palvio::test;
using namespace std::chrono_literals;
using State = CallService::State;

namespace {

const QString kConversation = QStringLiteral("cv-1-2");
// A tone is at RMS ~0.1 or more after the encoders; silence decodes to almost nothing.
constexpr double kHeard = 0.02;
constexpr double kSilent = 0.002;

WebRtcCallMediaOptions testMedia() {
    WebRtcCallMediaOptions options;
    options.source = QStringLiteral("audiotestsrc is-live=true wave=sine freq=660 volume=0.5");
    options.sink = QStringLiteral("fakesink sync=false async=false");
    options.stunServers.clear();
    options.loopback = true;
    options.silenceLimit = 1500ms;
    return options;
}

// The session descriptions of offers the app cannot take: no audio, or audio without Opus.
QString offerWith(const char *media) {
    return QStringLiteral("v=0\r\no=- 1 0 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n") +
           QLatin1String(media) + QStringLiteral("c=IN IP4 0.0.0.0\r\na=sendrecv\r\n");
}

// The GStreamer objects made since `start` that are still alive, from the leaks tracer.
GstTracer *leaksTracer() {
    GstTracer *found = nullptr;
    GList *tracers = gst_tracing_get_active_tracers();
    for (GList *t = tracers; t; t = t->next) {
        if (!found && qstrcmp(G_OBJECT_TYPE_NAME(t->data), "GstLeaksTracer") == 0)
            found = GST_TRACER(gst_object_ref(t->data));
    }
    g_list_free_full(tracers, gst_object_unref);
    return found;
}

} // namespace

class CallMediaTest : public QObject {
    Q_OBJECT

    DevService m_service;
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<WebRtcCallMedia> m_media;
    std::unique_ptr<CallService> m_calls;

    // Rings the call with a simulated caller and hands its offer to the app.
    QString ringWithCaller(const QString &callId) {
        const auto reply = m_service.control("POST", "/control/call",
                                             {{"callId", callId},
                                              {"conversationId", kConversation},
                                              {"customerName", "Mary"},
                                              {"from", "+96890001111"},
                                              {"peer", QJsonObject{{"frequency", 440}}}});
        const QString offer = reply.json().value("offer").toString();
        m_calls->incoming(callId, kConversation, "Mary", QString("+96890001111"), offer);
        return offer;
    }
    QJsonObject caller(const QString &callId) {
        return m_service.control("GET", "/control/call-peer?callId=" + callId).json();
    }
    QString lastAction(const QString &callId) {
        const QJsonArray sent = m_service.requests("/api/calls/" + callId);
        if (sent.isEmpty())
            return {};
        return QJsonDocument::fromJson(sent.last().toObject().value("body").toString().toUtf8())
            .object()
            .value("action")
            .toString();
    }

private slots:
    void initTestCase() {
        // Read by gst_init, which runs when the first call media needs GStreamer.
        qputenv("GST_TRACERS", "leaks");
        QVERIFY2(m_service.start(), qPrintable(m_service.error()));
        settleVoid(WebRtcCallMedia::warmUp());
    }

    void init() {
        m_service.reset();
        m_api = std::make_unique<ApiClient>(m_service.baseUrl(), m_prefs, m_secrets);
        QCOMPARE(settleVoid(m_api->signIn("agent@palvio.test", DevService::password)).kind,
                 Ending::ok);
        m_media = std::make_unique<WebRtcCallMedia>(testMedia());
        m_calls = std::make_unique<CallService>(*m_api, m_media.get());
    }

    void cleanup() {
        m_calls.reset();
        m_media.reset();
        m_api.reset();
    }

    // A service on this machine has its callers here: only loopback candidates, no STUN server
    // (one out of reach would hold every answer for the gathering limit). Others keep STUN.
    void optionsForTheService_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("loopback");
        QTest::newRow("IPv4 loopback") << "http://127.0.0.1:8080" << true;
        QTest::newRow("localhost") << "http://localhost:8080" << true;
        QTest::newRow("IPv6 loopback") << "http://[::1]:8080" << true;
        QTest::newRow("the service") << "https://api.palvio.app" << false;
        QTest::newRow("another machine") << "http://192.168.1.20:8080" << false;
    }
    void optionsForTheService() {
        QFETCH(QString, url);
        QFETCH(bool, loopback);
        qunsetenv("PALVIO_STUN_SERVERS");
        const WebRtcCallMediaOptions options = WebRtcCallMediaOptions::forService(url);
        QCOMPARE(options.loopback, loopback);
        QCOMPARE(options.stunServers.isEmpty(), loopback);
        if (!loopback)
            QCOMPARE(options.stunServers, WebRtcCallMediaOptions().stunServers);
    }

    // Both ways, mute, and hanging up.
    void talkMuteAndHangUp() {
        ringWithCaller("call-1");
        QCOMPARE(m_calls->state(), State::ringing);
        QCOMPARE(settleVoid(m_calls->answer()).kind, Ending::ok);
        QCOMPARE(m_calls->state(), State::active);
        QCOMPARE(caller("call-1").value("answered").toBool(), true);

        // The caller's tone reaches the app's output, and the app's microphone the caller.
        QTRY_VERIFY_WITH_TIMEOUT(m_media->receivedLevel() > kHeard, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(caller("call-1").value("level").toDouble() > kHeard, 10000);
        QCOMPARE(caller("call-1").value("state").toString(), QString("connected"));

        // Muted: packets keep coming, carrying silence.
        m_calls->toggleMute();
        const double before = caller("call-1").value("packets").toDouble();
        QTRY_VERIFY_WITH_TIMEOUT(caller("call-1").value("level").toDouble() < kSilent, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(caller("call-1").value("packets").toDouble() > before + 25, 10000);
        m_calls->toggleMute();
        QTRY_VERIFY_WITH_TIMEOUT(caller("call-1").value("level").toDouble() > kHeard, 10000);

        QCOMPARE(settleVoid(m_calls->hangUp()).kind, Ending::ok);
        QCOMPARE(m_calls->state(), State::idle);
        QCOMPARE(lastAction("call-1"), QString("terminate"));
        const QJsonObject end = caller("call-1");
        QCOMPARE(end.value("ended").toBool(), true);
        QCOMPARE(m_media->packetsReceived(), quint64(0)); // nothing open any more
    }

    // Offers the app cannot take, and a microphone that is not there: back to idle with a
    // reason, nothing posted to the service.
    void unusableCalls_data() {
        QTest::addColumn<QString>("offer");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("reason");
        const QString notConnected = QStringLiteral("That call could not be connected");
        QTest::newRow("no audio") << offerWith("m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
                                               "a=rtpmap:96 VP8/90000\r\n")
                                  << QString() << notConnected;
        QTest::newRow("no Opus") << offerWith("m=audio 9 UDP/TLS/RTP/SAVPF 0\r\n"
                                              "a=rtpmap:0 PCMU/8000\r\n")
                                 << QString() << notConnected;
        QTest::newRow("not a description") << QStringLiteral("hello") << QString() << notConnected;
        QTest::newRow("no microphone")
            << QString() << QStringLiteral("pulsesrc server=unix:/nonexistent/palvio-test")
            << QStringLiteral("No microphone was found, so the call could not be answered.");
    }
    void unusableCalls() {
        QFETCH(QString, offer);
        QFETCH(QString, source);
        QFETCH(QString, reason);
        if (!source.isEmpty()) {
            WebRtcCallMediaOptions options = testMedia();
            options.source = source;
            m_calls.reset();
            m_media = std::make_unique<WebRtcCallMedia>(options);
            m_calls = std::make_unique<CallService>(*m_api, m_media.get());
        }
        if (offer.isEmpty())
            ringWithCaller("call-2");
        else
            m_calls->incoming("call-2", kConversation, "Mary", std::nullopt, offer);
        QCOMPARE(settleVoid(m_calls->answer()).kind, Ending::ok);
        QCOMPARE(m_calls->state(), State::idle);
        QCOMPARE(m_calls->lastReason(), reason);
        QVERIFY(m_service.requests("/api/calls/call-2").isEmpty());
    }

    // "End" while the answer is being prepared: the pipeline goes mid-negotiation, the answer
    // in progress is dropped, and only the rejection reaches the service.
    void declineWhileConnecting() {
        ringWithCaller("call-6");
        bool answered = false;
        auto answeringBody = [&]() -> QCoro::Task<> {
            co_await m_calls->answer();
            answered = true;
        };
        auto answering = answeringBody();
        QCOMPARE(m_calls->state(), State::connecting);
        QCOMPARE(settleVoid(m_calls->decline()).kind, Ending::ok);
        QCOMPARE(m_calls->state(), State::idle);
        QTRY_VERIFY(answered);
        QCOMPARE(m_calls->state(), State::idle);
        const QJsonArray sent = m_service.requests("/api/calls/call-6");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(lastAction("call-6"), QString("reject"));
        QCOMPARE(caller("call-6").value("ended").toBool(), true);
    }

    // A caller that stops sending without hanging up: the app notices the silence and ends it.
    void vanishedCallerDrops() {
        ringWithCaller("call-3");
        QCOMPARE(settleVoid(m_calls->answer()).kind, Ending::ok);
        QTRY_VERIFY_WITH_TIMEOUT(m_media->packetsReceived() > 0, 10000);
        QCOMPARE(
            m_service.control("POST", "/control/call-peer/vanish", {{"callId", "call-3"}}).status,
            200);
        QTRY_COMPARE_WITH_TIMEOUT(m_calls->state(), State::idle, 15000);
        QCOMPARE(m_calls->lastReason(), QString("The connection dropped"));
        QCOMPARE(lastAction("call-3"), QString("terminate"));
    }

    // Everything a call made in GStreamer is released once it is torn down. The first call
    // of the process makes what lives as long as GStreamer (pad templates, the DTLS
    // certificate), so one call runs before the count starts.
    void nothingLeaks() {
        const auto oneCall = [this](const QString &callId) {
            ringWithCaller(callId);
            QCOMPARE(settleVoid(m_calls->answer()).kind, Ending::ok);
            QTRY_VERIFY_WITH_TIMEOUT(m_media->receivedLevel() > kHeard, 10000);
            QCOMPARE(settleVoid(m_calls->hangUp()).kind, Ending::ok);
        };
        oneCall("call-4");
        GstTracer *tracer = leaksTracer();
        QVERIFY2(tracer, "GST_TRACERS=leaks was not active");
        g_signal_emit_by_name(tracer, "activity-start-tracking");
        oneCall("call-5");

        // Objects made since tracking began and not gone since, counted by address (an address
        // can be reused). Some go a moment after the pipeline has stopped (timers of the DTLS
        // connection), so the count is read until nothing is left or a few seconds pass.
        QHash<QByteArray, int> count;
        QHash<QByteArray, QString> typeAt;
        QStringList alive;
        const auto readCheckpoint = [&] {
            GstStructure *checkpoint = nullptr;
            g_signal_emit_by_name(tracer, "activity-get-checkpoint", &checkpoint);
            for (const auto &[list, step] :
                 {std::pair("objects-created-list", 1), std::pair("objects-removed-list", -1)}) {
                const GValue *entries = gst_structure_get_value(checkpoint, list);
                for (guint i = 0; entries && i < gst_value_list_get_size(entries); ++i) {
                    const GstStructure *entry =
                        gst_value_get_structure(gst_value_list_get_value(entries, i));
                    const QByteArray address = gst_structure_get_string(entry, "address");
                    count[address] += step;
                    if (step > 0)
                        typeAt[address] =
                            QString::fromUtf8(gst_structure_get_string(entry, "type-name"));
                }
            }
            gst_structure_free(checkpoint);
            alive.clear();
            for (auto it = count.cbegin(); it != count.cend(); ++it) {
                if (it.value() > 0)
                    alive << typeAt.value(it.key());
            }
            return alive.isEmpty();
        };
        const bool clean = QTest::qWaitFor(readCheckpoint, 5000);
        g_signal_emit_by_name(tracer, "activity-stop-tracking");
        gst_object_unref(tracer);
        alive.sort();
        QVERIFY2(clean, qPrintable(alive.join(", ")));
    }
};

QTEST_GUILESS_MAIN(CallMediaTest)
#include "test_call_media.moc"
