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

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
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

// The GStreamer objects made from start() on and not gone since, from the leaks tracer
// (GST_TRACERS=leaks). The first call of the process makes what lives as long as GStreamer (pad
// templates, the DTLS certificate), so a count starts after one whole call.
class LeakWatch {
public:
    LeakWatch() {
        GList *tracers = gst_tracing_get_active_tracers();
        for (GList *t = tracers; t; t = t->next) {
            if (!m_tracer && qstrcmp(G_OBJECT_TYPE_NAME(t->data), "GstLeaksTracer") == 0)
                m_tracer = GST_TRACER(gst_object_ref(t->data));
        }
        g_list_free_full(tracers, gst_object_unref);
    }
    ~LeakWatch() {
        if (m_tracer) {
            if (m_tracking)
                g_signal_emit_by_name(m_tracer, "activity-stop-tracking");
            gst_object_unref(m_tracer);
        }
    }
    LeakWatch(const LeakWatch &) = delete;
    LeakWatch &operator=(const LeakWatch &) = delete;

    bool active() const { return m_tracer != nullptr; }
    void start() {
        g_signal_emit_by_name(m_tracer, "activity-start-tracking");
        m_tracking = true;
    }
    // The type names of what is still alive. Some objects go a moment after the pipeline has
    // stopped (the teardown runs on a pool thread, then timers of the DTLS connection), so the
    // count is read until nothing is left or a few seconds pass. Objects are counted by
    // address (an address can be reused).
    QStringList alive() {
        const bool clean = QTest::qWaitFor([this] { return readCheckpoint(); }, 5000);
        g_signal_emit_by_name(m_tracer, "activity-stop-tracking");
        m_tracking = false;
        QStringList left;
        if (!clean) {
            for (auto it = m_count.cbegin(); it != m_count.cend(); ++it) {
                if (it.value() > 0)
                    left << m_typeAt.value(it.key());
            }
            left.sort();
        }
        return left;
    }

private:
    bool readCheckpoint() {
        GstStructure *checkpoint = nullptr;
        g_signal_emit_by_name(m_tracer, "activity-get-checkpoint", &checkpoint);
        for (const auto &[list, step] :
             {std::pair("objects-created-list", 1), std::pair("objects-removed-list", -1)}) {
            const GValue *entries = gst_structure_get_value(checkpoint, list);
            for (guint i = 0; entries && i < gst_value_list_get_size(entries); ++i) {
                const GstStructure *entry =
                    gst_value_get_structure(gst_value_list_get_value(entries, i));
                const QByteArray address = gst_structure_get_string(entry, "address");
                m_count[address] += step;
                if (step > 0)
                    m_typeAt[address] =
                        QString::fromUtf8(gst_structure_get_string(entry, "type-name"));
            }
        }
        gst_structure_free(checkpoint);
        for (auto it = m_count.cbegin(); it != m_count.cend(); ++it) {
            if (it.value() > 0)
                return false;
        }
        return true;
    }

    GstTracer *m_tracer = nullptr;
    bool m_tracking = false;
    QHash<QByteArray, int> m_count;
    QHash<QByteArray, QString> m_typeAt;
};

// What goes wrong once a call runs (or while it is answered).
enum Fault { hungUp, signedOut, refused, vanished };

// Marks a row that leaves the microphone or the output to the media's own choice.
const QString kDefault = QStringLiteral("(default)");

} // namespace

class CallMediaTest : public QObject {
    Q_OBJECT

    DevService m_service;
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<WebRtcCallMedia> m_media;
    std::unique_ptr<CallService> m_calls;
    bool m_hadCall = false;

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

    // The media made afresh with `options` (the service with it).
    void remakeMedia(const WebRtcCallMediaOptions &options) {
        m_calls.reset();
        m_media = std::make_unique<WebRtcCallMedia>(options);
        m_calls = std::make_unique<CallService>(*m_api, m_media.get());
    }
    // A whole call, answered, heard and hung up.
    void wholeCall(const QString &callId) {
        ringWithCaller(callId);
        QCOMPARE(settleVoid(m_calls->answer()).kind, Ending::ok);
        QCOMPARE(m_calls->state(), State::active);
        QTRY_VERIFY_WITH_TIMEOUT(m_media->receivedLevel() > kHeard, 10000);
        QCOMPARE(settleVoid(m_calls->hangUp()).kind, Ending::ok);
        m_hadCall = true;
    }
    // Counting GStreamer objects starts after the process's first call (see LeakWatch).
    void warmForCounting(LeakWatch &leaks) {
        QVERIFY2(leaks.active(), "GST_TRACERS=leaks was not active");
        if (!m_hadCall)
            wholeCall("warm-up");
    }
    void startCounting(LeakWatch &leaks) {
        warmForCounting(leaks);
        if (!QTest::currentTestFailed())
            leaks.start();
    }
    QStringList actions(const QString &callId) {
        QStringList list;
        for (const QJsonValue &request : m_service.requests("/api/calls/" + callId))
            list << QJsonDocument::fromJson(request.toObject().value("body").toString().toUtf8())
                        .object()
                        .value("action")
                        .toString();
        return list;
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

    // Offers the app cannot take, and a microphone or output that is not there: back to idle
    // with a reason, nothing posted to the service, and whatever was built released.
    void unusableCalls_data() {
        QTest::addColumn<QString>("offer");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("sink");
        QTest::addColumn<QString>("reason");
        const QString notConnected = QStringLiteral("That call could not be connected");
        const QString noMicrophone =
            QStringLiteral("No microphone was found, so the call could not be answered.");
        const QString noOutput =
            QStringLiteral("No speaker or headset was found, so the call could not be answered.");
        QTest::newRow("no audio") << offerWith("m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
                                               "a=rtpmap:96 VP8/90000\r\n")
                                  << QString() << QString() << notConnected;
        QTest::newRow("no Opus") << offerWith("m=audio 9 UDP/TLS/RTP/SAVPF 0\r\n"
                                              "a=rtpmap:0 PCMU/8000\r\n")
                                 << QString() << QString() << notConnected;
        QTest::newRow("not a description")
            << QStringLiteral("hello") << QString() << QString() << notConnected;
        QTest::newRow("no microphone")
            << QString() << QStringLiteral("pulsesrc server=unix:/nonexistent/palvio-test")
            << QString() << noMicrophone;
        // No sound server and no ALSA device, the devices left to the media's choice: it does
        // not fall back to a fake device, it says which one is missing.
        QTest::newRow("no sound server, default microphone")
            << QString() << kDefault << kDefault << noMicrophone;
        QTest::newRow("no sound server, default output")
            << QString() << QString() << kDefault << noOutput;
    }
    void unusableCalls() {
        QFETCH(QString, offer);
        QFETCH(QString, source);
        QFETCH(QString, sink);
        QFETCH(QString, reason);
        LeakWatch leaks;
        warmForCounting(leaks);
        if (QTest::currentTestFailed())
            return;
        // No PulseAudio to connect to, and an ALSA without devices.
        QTemporaryDir scratch;
        const QString emptyAlsa = scratch.filePath("asound.conf");
        QFile(emptyAlsa).open(QIODevice::WriteOnly);
        const QByteArray pulseBefore = qgetenv("PULSE_SERVER");
        const QByteArray alsaBefore = qgetenv("ALSA_CONFIG_PATH");
        const auto restore = qScopeGuard([&] {
            for (const auto &[name, value] : {std::pair("PULSE_SERVER", pulseBefore),
                                              std::pair("ALSA_CONFIG_PATH", alsaBefore)}) {
                if (value.isEmpty())
                    qunsetenv(name);
                else
                    qputenv(name, value);
            }
        });
        if (source == kDefault || sink == kDefault) {
            qputenv("PULSE_SERVER", "unix:/nonexistent/palvio-test");
            qputenv("ALSA_CONFIG_PATH", emptyAlsa.toUtf8());
        }
        if (!source.isEmpty() || !sink.isEmpty()) {
            WebRtcCallMediaOptions options = testMedia();
            if (!source.isEmpty())
                options.source = source == kDefault ? QString() : source;
            if (!sink.isEmpty())
                options.sink = sink == kDefault ? QString() : sink;
            remakeMedia(options);
        }
        // The first attempt makes what the elements' classes keep for the process (their pad
        // templates); the second is counted.
        for (const QString &callId : {QStringLiteral("call-2"), QStringLiteral("call-3")}) {
            if (callId == QLatin1String("call-3"))
                leaks.start();
            if (offer.isEmpty())
                ringWithCaller(callId);
            else
                m_calls->incoming(callId, kConversation, "Mary", std::nullopt, offer);
            QCOMPARE(settleVoid(m_calls->answer()).kind, Ending::ok);
            QCOMPARE(m_calls->state(), State::idle);
            QCOMPARE(m_calls->lastReason(), reason);
            QVERIFY(m_service.requests("/api/calls/" + callId).isEmpty());
        }
        const QStringList alive = leaks.alive();
        QVERIFY2(alive.isEmpty(), qPrintable(alive.join(", ")));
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

    // A running call that ends: each way back to idle with its reason and what the service was
    // told, the pipeline torn down and everything the call made in GStreamer released.
    void callsEndClean_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("told");
        QTest::newRow("hung up") << int(hungUp) << QString() << QStringList{"answer", "terminate"};
        // Sign-out disposes of the service mid-call: nothing more is said to the service or to
        // the listeners, and the teardown does not wait.
        QTest::newRow("signed out") << int(signedOut) << QString() << QStringList{"answer"};
        // The service refuses the answer: its sentence is the reason; no reject or terminate.
        QTest::newRow("answer refused")
            << int(refused) << QStringLiteral("This call was answered on another device")
            << QStringList{"answer"};
        // The caller stops sending without hanging up: the silence limit ends the call.
        QTest::newRow("caller vanished")
            << int(vanished) << QStringLiteral("The connection dropped")
            << QStringList{"answer", "terminate"};
    }
    void callsEndClean() {
        QFETCH(int, fault);
        QFETCH(QString, reason);
        QFETCH(QStringList, told);
        LeakWatch leaks;
        startCounting(leaks);
        if (QTest::currentTestFailed())
            return;
        const QString callId = QStringLiteral("call-%1").arg(fault + 10);
        if (fault == refused)
            m_service.fail("/api/calls/" + callId, 409, 1,
                           QJsonDocument(QJsonObject{{"error", reason}}).toJson());
        ringWithCaller(callId);
        QCOMPARE(settleVoid(m_calls->answer()).kind, Ending::ok);
        if (fault != refused) {
            QCOMPARE(m_calls->state(), State::active);
            QTRY_VERIFY_WITH_TIMEOUT(m_media->receivedLevel() > kHeard, 10000);
        }
        switch (Fault(fault)) {
        case hungUp:
            QCOMPARE(settleVoid(m_calls->hangUp()).kind, Ending::ok);
            QCOMPARE(caller(callId).value("ended").toBool(), true);
            break;
        case signedOut: {
            int notices = 0;
            connect(m_calls.get(), &CallService::changed, this, [&notices] { ++notices; });
            m_calls->dispose();
            // The pipeline is handed to a pool thread at once; the service goes as at sign-out.
            QCOMPARE(m_media->packetsReceived(), quint64(0));
            m_calls.reset();
            m_media.reset();
            QTest::qWait(200);
            QCOMPARE(notices, 0);
            break;
        }
        case refused:
            break;
        case vanished:
            QCOMPARE(
                m_service.control("POST", "/control/call-peer/vanish", {{"callId", callId}}).status,
                200);
            QTRY_COMPARE_WITH_TIMEOUT(m_calls->state(), State::idle, 15000);
            break;
        }
        if (m_calls) {
            QCOMPARE(m_calls->state(), State::idle);
            QCOMPARE(m_calls->lastReason(), reason);
            QCOMPARE(m_media->packetsReceived(), quint64(0)); // nothing open any more
        }
        QCOMPARE(actions(callId), told);
        const QStringList alive = leaks.alive();
        QVERIFY2(alive.isEmpty(), qPrintable(alive.join(", ")));
    }

    // A STUN server whose name never resolves: ICE gathering never completes, so the answer
    // goes out at the gathering limit (3 s) with the host candidates found so far, and the call
    // connects over them.
    void stunThatNeverAnswers() {
        LeakWatch leaks;
        startCounting(leaks);
        if (QTest::currentTestFailed())
            return;
        WebRtcCallMediaOptions options = testMedia();
        options.stunServers = {QStringLiteral("stun.palvio.invalid:19302")};
        remakeMedia(options);
        ringWithCaller("call-20");
        QElapsedTimer answering;
        answering.start();
        QCOMPARE(settleVoid(m_calls->answer()).kind, Ending::ok);
        const qint64 took = answering.elapsed();
        QCOMPARE(m_calls->state(), State::active);
        // Not a speed check: the wait ran to its limit (gathering had not completed) and
        // did not hang beyond it.
        QVERIFY2(took >= 2900 && took < 10000, qPrintable(QString::number(took)));
        const QJsonArray sent = m_service.requests("/api/calls/call-20");
        QCOMPARE(sent.size(), 1);
        const QString sdp =
            QJsonDocument::fromJson(sent[0].toObject().value("body").toString().toUtf8())
                .object()
                .value("sdp")
                .toString();
        QVERIFY2(sdp.contains("a=candidate:") && sdp.contains("127.0.0.1"), qPrintable(sdp));
        QTRY_VERIFY_WITH_TIMEOUT(m_media->receivedLevel() > kHeard, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(caller("call-20").value("level").toDouble() > kHeard, 10000);
        QCOMPARE(settleVoid(m_calls->hangUp()).kind, Ending::ok);
        const QStringList alive = leaks.alive();
        QVERIFY2(alive.isEmpty(), qPrintable(alive.join(", ")));
    }
    // The speaker switch moves the call between the sound server's outputs: off, to the
    // headset; on, back to the default output. A PulseAudio server of this test's own with two
    // silent outputs stands in for the desk's speakers and headset.
    void speakerMovesTheCallBetweenOutputs() {
        if (QStandardPaths::findExecutable("pulseaudio").isEmpty() ||
            QStandardPaths::findExecutable("pactl").isEmpty())
            QSKIP("PulseAudio is not installed (scripts/deps installs it)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString server = "unix:" + dir.filePath("pulse.sock");
        QProcess pulse;
        pulse.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        pulse.start("pulseaudio",
                    {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                     "--log-level=error", "-L",
                     "module-native-protocol-unix socket=" + dir.filePath("pulse.sock"), "-L",
                     "module-null-sink sink_name=speakers", "-L",
                     "module-null-sink sink_name=headset "
                     "sink_properties=device.form_factor=headset"});
        QVERIFY(pulse.waitForStarted());
        const auto stop = qScopeGuard([&] {
            pulse.terminate();
            pulse.waitForFinished(5000);
            qunsetenv("PULSE_SERVER");
        });
        const auto pactl = [&](const QStringList &args) {
            QProcess run;
            run.start("pactl", QStringList{"-s", server} + args);
            run.waitForFinished(5000);
            return run.exitCode() == 0 ? QString::fromUtf8(run.readAllStandardOutput()) : QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!pactl({"info"}).isEmpty(), 10000);
        pactl({"set-default-sink", "speakers"});
        qputenv("PULSE_SERVER", server.toUtf8());
        // The sink the call's stream plays to, by name.
        const auto playingTo = [&] {
            QMap<QString, QString> sinks;
            for (const QString &line : pactl({"list", "short", "sinks"}).split('\n')) {
                const QStringList cells = line.split('\t');
                if (cells.size() > 1)
                    sinks[cells[0]] = cells[1];
            }
            const QStringList inputs = pactl({"list", "short", "sink-inputs"}).split('\n');
            const QStringList cells = inputs.value(0).split('\t');
            return cells.size() > 1 ? sinks.value(cells[1]) : QString();
        };

        WebRtcCallMediaOptions options = testMedia();
        options.sink = QStringLiteral("pulsesink");
        remakeMedia(options);
        ringWithCaller("call-speaker");
        QCOMPARE(settleVoid(m_calls->answer()).kind, Ending::ok);
        QCOMPARE(m_calls->state(), State::active);
        QTRY_VERIFY_WITH_TIMEOUT(m_media->receivedLevel() > kHeard, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(playingTo(), QString("speakers"), 10000);

        m_calls->toggleSpeaker();
        QVERIFY(!m_calls->speaker());
        QTRY_COMPARE_WITH_TIMEOUT(playingTo(), QString("headset"), 10000);
        m_calls->toggleSpeaker();
        QTRY_COMPARE_WITH_TIMEOUT(playingTo(), QString("speakers"), 10000);
        // Still heard after the moves.
        QTRY_VERIFY_WITH_TIMEOUT(m_media->receivedLevel() > kHeard, 10000);
        QCOMPARE(settleVoid(m_calls->hangUp()).kind, Ending::ok);
    }
};

QTEST_GUILESS_MAIN(CallMediaTest)
#include "test_call_media.moc"
