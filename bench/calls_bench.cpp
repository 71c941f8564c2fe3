// Calls benchmarks against a real stand-in service and its simulated caller (a webrtcbin peer in
// the service's process sending an Opus tone over loopback), with the app's call service and its
// WebRTC media. The app's microphone is a live test tone and its output a fake sink; host
// candidates on loopback only, no STUN server (a STUN server adds its own round trip, capped at
// 3 s). After the session's warm-up and one whole call that is not counted, each sample is one
// call:
//   - Answer pressed (CallService::answer) until the answer is posted: the media's answer made
//     (the SDP with its candidates, which is what is posted next) and the service's reply
//     accepted (the POST and the caller applying the answer included). Beside it, in the same
//     run: a bare offer and answer between two webrtcbins in this process, to complete ICE
//     gathering, and a bare POST round trip to the same call route;
//   - the CPU used during a running call over 10 s, by this process (getrusage) and by the
//     service's process, which runs the caller (/proc/<pid>/stat), as a share of one core;
//     beside them, both processes idle over the same time;
//   - the longest time the UI thread was kept from its event loop (a 1 ms heartbeat) during
//     set-up (Answer pressed until the caller's tone is heard) and during teardown (hang up until
//     the service has been told), and when sign-out disposes of the call service mid-call;
//     beside them, the idle heartbeat over the same times.

#include "core/api/api_client.h"
#include "core/calls/call_media.h"
#include "core/calls/call_service.h"
#include "core/calls/calls_api.h"
#include "core/calls/webrtc_call_media.h"
#include "figures.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"
#include "ui_probes.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTimer>

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace palvio;
using namespace palvio::test;
using namespace std::chrono_literals;
using palvio::bench::Figures;
using palvio::bench::Heartbeat;
using State = CallService::State;

namespace {

constexpr int kSamples = 7;
constexpr int kCpuSamples = 3;
constexpr int kSignOutSamples = 5;
constexpr int kCpuWindowMs = 10000;
const QString kConversation = QStringLiteral("cv-1-2");
// The tone is at RMS ~0.1 or more after the encoders.
constexpr double kHeard = 0.02;

double since(const QElapsedTimer &clock) {
    return double(clock.nsecsElapsed()) / 1e6;
}

// Runs the event loop until `done` holds (checked every millisecond, without the sleeps of
// QTest::qWaitFor, which the heartbeat would count as stalls); false after `limitMs`.
bool runUntil(const std::function<bool()> &done, int limitMs = 20000) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    check.start(1);
    loop.exec();
    return done();
}

// Runs a task to its end in an event loop.
void runToEnd(QCoro::Task<> task) {
    bool finished = false;
    QCoro::connect(std::move(task), qApp, [&] { finished = true; });
    runUntil([&] { return finished; }, 60000);
}

// The bare POST: a terminate of a call the service has no caller for. `failure` is set when it
// fails.
QCoro::Task<> terminate(ApiClient *api, QString callId, QString &failure) {
    try {
        co_await CallsApi::terminateCall(api, callId);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
        if (failure.isEmpty())
            failure = QStringLiteral("failed");
    }
}

// The WebRTC media, with the moment its answer was ready noted: the service posts it next.
class TimedMedia final : public CallMedia {
public:
    explicit TimedMedia(WebRtcCallMedia &inner)
        : m_inner(inner) {
        connect(&m_inner, &CallMedia::dropped, this, &CallMedia::dropped);
    }
    QElapsedTimer clock;
    double readyAt = -1;

    QCoro::Task<QString> answer(QString offer) override {
        QString sdp = co_await m_inner.answer(std::move(offer));
        readyAt = since(clock);
        co_return sdp;
    }
    QCoro::Task<> teardown() override { co_await m_inner.teardown(); }
    void setMuted(bool muted) override { m_inner.setMuted(muted); }
    QCoro::Task<> setSpeaker(bool speaker) override { co_await m_inner.setSpeaker(speaker); }

private:
    WebRtcCallMedia &m_inner;
};

// CPU time used so far, in milliseconds: this process, and another from /proc/<pid>/stat.
double ownCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) {
        return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}
double processCpuMs(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command's closing parenthesis: state is the 3rd field, utime the
    // 14th and stime the 15th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Percent of one core used by both processes over `ms` of the event loop running.
std::pair<double, double> cpuOver(qint64 servicePid, int ms) {
    const double own = ownCpuMs();
    const double service = processCpuMs(servicePid);
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    const double wall = since(clock);
    return {100.0 * (ownCpuMs() - own) / wall, 100.0 * (processCpuMs(servicePid) - service) / wall};
}

// The bare negotiation: two webrtcbins in one pipeline on this thread, offer (one sendrecv Opus
// transceiver) and answer applied on both sides, until the answerer's ICE gathering has
// completed, host candidates on loopback as the app's. Milliseconds, -1 on failure.
GstStructure *waitFor(GstElement *webrtc, const char *signal, gconstpointer argument) {
    GstPromise *promise = gst_promise_new();
    g_signal_emit_by_name(webrtc, signal, argument, promise);
    GstStructure *reply = nullptr;
    if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED && gst_promise_get_reply(promise))
        reply = gst_structure_copy(gst_promise_get_reply(promise));
    gst_promise_unref(promise);
    return reply;
}
GstWebRTCSessionDescription *descriptionFrom(GstStructure *reply, const char *field) {
    GstWebRTCSessionDescription *description = nullptr;
    if (reply) {
        gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
        gst_structure_free(reply);
    }
    return description;
}
void onLoopback(GstElement *webrtc) {
    GObject *ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (!ice)
        return;
    gboolean added = FALSE;
    g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &added);
    GObject *agent = nullptr;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent"))
        g_object_get(ice, "agent", &agent, nullptr);
    if (agent) {
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp"))
            g_object_set(agent, "upnp", FALSE, nullptr);
        g_object_unref(agent);
    }
    g_object_unref(ice);
}
double bareNegotiation() {
    QElapsedTimer clock;
    clock.start();
    GstElement *pipeline = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("bare")));
    GstElement *offerer = gst_element_factory_make("webrtcbin", nullptr);
    GstElement *answerer = gst_element_factory_make("webrtcbin", nullptr);
    gst_bin_add_many(GST_BIN(pipeline), offerer, answerer, nullptr);
    for (GstElement *e : {offerer, answerer}) {
        gst_util_set_object_arg(G_OBJECT(e), "bundle-policy", "max-bundle");
        onLoopback(e);
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstCaps *caps = gst_caps_from_string(
        "application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=111");
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_signal_emit_by_name(offerer, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV,
                          caps, &transceiver);
    gst_caps_unref(caps);
    if (transceiver)
        gst_object_unref(transceiver);
    double ms = -1;
    GstWebRTCSessionDescription *offer =
        descriptionFrom(waitFor(offerer, "create-offer", nullptr), "offer");
    if (offer) {
        if (GstStructure *r = waitFor(offerer, "set-local-description", offer))
            gst_structure_free(r);
        if (GstStructure *r = waitFor(answerer, "set-remote-description", offer))
            gst_structure_free(r);
        GstWebRTCSessionDescription *answer =
            descriptionFrom(waitFor(answerer, "create-answer", nullptr), "answer");
        if (answer) {
            if (GstStructure *r = waitFor(answerer, "set-local-description", answer))
                gst_structure_free(r);
            if (GstStructure *r = waitFor(offerer, "set-remote-description", answer))
                gst_structure_free(r);
            gst_webrtc_session_description_free(answer);
            QElapsedTimer limit;
            limit.start();
            GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
            while (limit.elapsed() < 3000) {
                g_object_get(answerer, "ice-gathering-state", &state, nullptr);
                if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
                    break;
                std::this_thread::sleep_for(200us);
            }
            if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
                ms = since(clock);
        }
        gst_webrtc_session_description_free(offer);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ms;
}

struct Bench {
    DevService service;
    MemoryPreferences prefs;
    MemorySecretStore secrets;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<WebRtcCallMedia> webrtc;
    std::unique_ptr<TimedMedia> media;
    std::unique_ptr<CallService> calls;
    int callNumber = 0;

    bool start() {
        if (!service.start()) {
            std::fprintf(stderr, "service: %s\n", qPrintable(service.error()));
            return false;
        }
        api = std::make_unique<ApiClient>(service.baseUrl(), prefs, secrets);
        if (settleVoid(api->signIn(QStringLiteral("agent@palvio.test"), DevService::password))
                .kind != Ending::ok) {
            std::fprintf(stderr, "sign-in failed\n");
            return false;
        }
        WebRtcCallMediaOptions options;
        options.source = QStringLiteral("audiotestsrc is-live=true wave=sine freq=660 volume=0.5");
        options.sink = QStringLiteral("fakesink sync=false async=false");
        options.stunServers.clear();
        options.loopback = true;
        webrtc = std::make_unique<WebRtcCallMedia>(options);
        media = std::make_unique<TimedMedia>(*webrtc);
        calls = std::make_unique<CallService>(*api, media.get());
        // The session's warm-up, as the root starts it with the call service.
        runToEnd(WebRtcCallMedia::warmUp());
        return true;
    }

    // Rings a call with a simulated caller; its id, or none.
    QString ring() {
        const QString callId = QStringLiteral("bench-%1").arg(++callNumber);
        const auto reply = service.control("POST", "/control/call",
                                           {{"callId", callId},
                                            {"conversationId", kConversation},
                                            {"customerName", "Mary"},
                                            {"from", "+96890001111"},
                                            {"peer", QJsonObject{{"frequency", 440}}}});
        const QString offer = reply.json().value("offer").toString();
        if (offer.isEmpty()) {
            std::fprintf(stderr, "the caller made no offer: %s\n", reply.body.constData());
            return {};
        }
        calls->incoming(callId, kConversation, QStringLiteral("Mary"),
                        QStringLiteral("+96890001111"), offer);
        return calls->state() == State::ringing ? callId : QString();
    }
    double callerLevel(const QString &callId) {
        return service.control("GET", "/control/call-peer?callId=" + callId)
            .json()
            .value("level")
            .toDouble();
    }
};

struct CallFigures {
    Figures ready, accepted, heard, setupStall, setupIdle, hangUp, teardownStall, teardownIdle;
    Figures appCpu, serviceCpu, appIdleCpu, serviceIdleCpu;
};

// One call: answered, heard both ways, optionally left running for the CPU window, hung up.
// False (with the reason on stderr) when it does not go through.
bool oneCall(Bench &b, CallFigures *f, bool measureCpu) {
    const QString callId = b.ring();
    if (callId.isEmpty())
        return false;
    Heartbeat heartbeat;
    b.media->readyAt = -1;
    b.media->clock.start();
    heartbeat.start();
    QElapsedTimer clock;
    clock.start();
    runToEnd(b.calls->answer());
    const double accepted = since(clock);
    if (b.calls->state() != State::active) {
        heartbeat.stop();
        std::fprintf(stderr, "the call did not become active: %s\n",
                     qPrintable(b.calls->lastReason()));
        return false;
    }
    if (!runUntil([&] { return b.webrtc->receivedLevel() > kHeard; })) {
        heartbeat.stop();
        std::fprintf(stderr, "the caller's tone was not heard\n");
        return false;
    }
    const double heard = since(clock);
    const double setupStall = heartbeat.stop();
    if (!runUntil([&] { return b.callerLevel(callId) > kHeard; })) {
        std::fprintf(stderr, "the caller did not hear the app\n");
        return false;
    }
    if (f) {
        f->ready.values << b.media->readyAt;
        f->accepted.values << accepted;
        f->heard.values << heard;
        f->setupStall.values << setupStall;
        f->setupIdle.values << bench::idleStall(int(heard));
    }
    if (f && measureCpu) {
        const auto [app, service] = cpuOver(b.service.pid(), kCpuWindowMs);
        f->appCpu.values << app;
        f->serviceCpu.values << service;
        if (b.calls->state() != State::active) {
            std::fprintf(stderr, "the call ended during the CPU window: %s\n",
                         qPrintable(b.calls->lastReason()));
            return false;
        }
    }
    heartbeat.start();
    clock.restart();
    runToEnd(b.calls->hangUp());
    const double hungUp = since(clock);
    const double teardownStall = heartbeat.stop();
    if (b.calls->state() != State::idle) {
        std::fprintf(stderr, "the call did not end\n");
        return false;
    }
    if (f) {
        f->hangUp.values << hungUp;
        f->teardownStall.values << teardownStall;
        f->teardownIdle.values << bench::idleStall(int(hungUp));
    }
    return true;
}

// A call ended by sign-out: the call service disposed of mid-call (and then deleted, as the
// session does), its teardown started without waiting. The longest stall from dispose() until
// the pipeline's release has run on its pool thread (measured up to 500 ms after). The caller is
// sent away through the service's control afterwards. -1 when the call does not go through.
double signOutStall(Bench &b) {
    b.calls = std::make_unique<CallService>(*b.api, b.media.get());
    const QString callId = b.ring();
    if (callId.isEmpty())
        return -1;
    runToEnd(b.calls->answer());
    if (b.calls->state() != State::active ||
        !runUntil([&] { return b.webrtc->receivedLevel() > kHeard; }))
        return -1;
    Heartbeat heartbeat;
    heartbeat.start();
    b.calls->dispose();
    b.calls.reset();
    QEventLoop wait;
    QTimer::singleShot(500, &wait, &QEventLoop::quit);
    wait.exec();
    const double stall = heartbeat.stop();
    b.service.control("POST", "/control/call-end", {{"callId", callId}});
    return b.webrtc->packetsReceived() == 0 ? stall : -1;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("palvio.*.info=false\npalvio.*.debug=false"));
    gst_init(nullptr, nullptr);
    Bench b;
    if (!b.start())
        return 1;
    // One whole call, not counted: the first pipeline of the process loads what the warm-up
    // did not touch (the microphone's and the output's elements).
    if (!oneCall(b, nullptr, false))
        return 1;

    CallFigures f;
    Figures bare, post;
    for (int sample = 0; sample < kSamples; ++sample) {
        if (!oneCall(b, &f, sample < kCpuSamples))
            return 1;
        bare.values << bareNegotiation();
        QElapsedTimer clock;
        clock.start();
        QString failure;
        runToEnd(terminate(b.api.get(), QStringLiteral("bare-%1").arg(sample), failure));
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "the bare POST failed: %s\n", qPrintable(failure));
            return 1;
        }
        post.values << since(clock);
        if (sample < kCpuSamples) {
            const auto [appIdle, serviceIdle] = cpuOver(b.service.pid(), kCpuWindowMs / 2);
            f.appIdleCpu.values << appIdle;
            f.serviceIdleCpu.values << serviceIdle;
        }
    }

    // Sign-out mid-call, last: each ends with the call service gone.
    Figures signOut, signOutIdle;
    for (int sample = 0; sample < kSignOutSamples; ++sample) {
        const double stall = signOutStall(b);
        if (stall < 0) {
            std::fprintf(stderr, "the call ended by sign-out did not go through\n");
            return 1;
        }
        signOut.values << stall;
        signOutIdle.values << bench::idleStall(500);
    }

    std::printf("Calls against the stand-in service's simulated caller (loopback host candidates, "
                "no STUN; tone microphone, fake output); figures are min / median / max (count), "
                "after the session's warm-up and one uncounted call\n\n");
    std::printf("Answer pressed until the answer is posted (goal <= 300 ms):\n");
    std::printf("  %-66s %s\n", "answer made, with its candidates (posted next)",
                qPrintable(f.ready.text()));
    std::printf("  %-66s %s\n", "answer accepted by the service (POST and caller included)",
                qPrintable(f.accepted.text()));
    std::printf("  %-66s %s\n", "bare: two webrtcbins, offer/answer until ICE gathering done",
                qPrintable(bare.text()));
    std::printf("  %-66s %s\n\n", "bare: POST /api/calls/<id> round trip (terminate)",
                qPrintable(post.text()));
    std::printf("CPU during a running call, %d s windows, %% of one core (goal <= 15 %% each):\n",
                kCpuWindowMs / 1000);
    std::printf("  %-66s %s\n", "the app (this process)", qPrintable(f.appCpu.text("%", 1)));
    std::printf("  %-66s %s\n", "the caller (the service's process)",
                qPrintable(f.serviceCpu.text("%", 1)));
    std::printf("  %-66s %s\n", "idle: this process, no call",
                qPrintable(f.appIdleCpu.text("%", 1)));
    std::printf("  %-66s %s\n\n", "idle: the service's process, no call",
                qPrintable(f.serviceIdleCpu.text("%", 1)));
    std::printf("Longest UI-thread stall (1 ms heartbeat, less 1 ms; goal <= 16 ms):\n");
    std::printf("  %-66s %s\n", "set-up: Answer pressed until the caller's tone is heard",
                qPrintable(f.setupStall.text()));
    std::printf("  %-66s %s\n", "idle heartbeat over the same time",
                qPrintable(f.setupIdle.text()));
    std::printf("  %-66s %s\n", "teardown: hang up until the service was told",
                qPrintable(f.teardownStall.text()));
    std::printf("  %-66s %s\n", "idle heartbeat over the same time",
                qPrintable(f.teardownIdle.text()));
    std::printf("  %-66s %s\n", "sign-out mid-call: dispose() and 500 ms after",
                qPrintable(signOut.text()));
    std::printf("  %-66s %s\n", "idle heartbeat over 500 ms", qPrintable(signOutIdle.text()));
    std::printf("  %-66s %s\n", "(set-up: Answer pressed until the tone is heard)",
                qPrintable(f.heard.text()));
    std::printf("  %-66s %s\n\n", "(teardown: hang up until the service was told)",
                qPrintable(f.hangUp.text()));
    return 0;
}
