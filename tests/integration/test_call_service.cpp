// The call state machine against a real stand-in service. The media side is a stand-in written
// from what the call service asks of it (an answer SDP, a teardown, mute and speaker).

#include "core/api/api_client.h"
#include "core/calls/call_media.h"
#include "core/calls/call_service.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"

#include <QCoroTimer>
#include <QJsonDocument>
#include <QTest>

using namespace palvio;
using namespace palvio::test;
using namespace std::chrono_literals;
using State = CallService::State;

namespace {

// Tests set the public fields, then read the counters and flags back. answerDelay is read when
// answer() starts and failAnswer after the sleep, so both belong before the call is answered.
class ScriptedMedia final : public CallMedia {
public:
    std::chrono::milliseconds answerDelay{0};
    bool failAnswer = false;
    int answers = 0;
    int teardowns = 0;
    bool muted = false;
    // Empty until setSpeaker() has run, which tells "not told yet" apart from an explicit off.
    std::optional<bool> speaker;

    QCoro::Task<QString> answer(QString offer) override {
        // Counted before the sleep and the throw, so a pending or failed answer is counted too.
        ++answers;
        if (answerDelay.count() > 0)
            co_await QCoro::sleepFor(answerDelay);
        // Thrown inside the coroutine, so it surfaces where the task is awaited and not where
        // answer() is called.
        if (failAnswer)
            throw std::runtime_error("no microphone");
        // Echoing the offer ties the posted SDP to this call: "v=0 offer" comes back as "v=0
        // answer-to v=0 offer".
        co_return QStringLiteral("v=0 answer-to ") + offer;
    }
    QCoro::Task<> teardown() override {
        ++teardowns;
        co_return;
    }
    void setMuted(bool m) override { muted = m; }
    QCoro::Task<> setSpeaker(bool s) override {
        speaker = s;
        co_return;
    }
    void drop() { emit dropped(); }
};

} // namespace

class CallServiceTest : public QObject {
    Q_OBJECT

    DevService m_service;
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<ScriptedMedia> m_media;
    // Built on the client and the media above it. Declared last, it is also destroyed before them.
    std::unique_ptr<CallService> m_calls;

    QJsonArray posted(const QString &callId) { return m_service.requests("/api/calls/" + callId); }
    // The recorded body is text inside JSON, hence the second parse. A body that is no JSON object
    // gives an empty string, which fails the comparison instead of crashing.
    QString actionOf(const QJsonValue &request) {
        return QJsonDocument::fromJson(request.toObject().value("body").toString().toUtf8())
            .object()
            .value("action")
            .toString();
    }
    void ring(const QString &callId = "call-1") {
        m_calls->incoming(callId, "conv-1", "Mary", QString("+96890001111"), "v=0 offer");
    }

private slots:
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.error())); }

    void init() {
        // The tests reuse call-1 and count its posts from zero, so whatever an earlier test left
        // has to go first.
        m_service.reset();
        m_api = std::make_unique<ApiClient>(m_service.baseUrl(), m_prefs, m_secrets);
        QCOMPARE(settleVoid(m_api->signIn("agent@palvio.test", DevService::password)).kind,
                 Ending::ok);
        m_media = std::make_unique<ScriptedMedia>();
        // The short timing lets an unanswered ring give up well inside the 3000 ms that the
        // ringing tests wait.
        m_calls = std::make_unique<CallService>(*m_api, m_media.get(), CallTimings{300ms});
    }

    void cleanup() {
        // Reverse order of creation: the call service goes before the media and the client it was
        // given.
        m_calls.reset();
        m_media.reset();
        m_api.reset();
    }

    void answerConnects() {
        m_service.fail("/api/calls/call-1", 200, 1, "{}");
        ring();
        // No event loop turn lies between the offer and this check, so incoming() must set the
        // state before it returns.
        QCOMPARE(m_calls->state(), State::ringing);
        QCOMPARE(m_calls->customerNameText(), QString("Mary"));
        QCOMPARE(settleVoid(m_calls->answer()).kind, Ending::ok);
        QCOMPARE(m_calls->state(), State::active);
        QVERIFY(m_calls->startedAt());
        QCOMPARE(m_media->speaker, std::optional<bool>(true));
        const QJsonArray sent = posted("call-1");
        QCOMPARE(sent.size(), 1);
        const QJsonObject body =
            QJsonDocument::fromJson(sent[0].toObject().value("body").toString().toUtf8()).object();
        // The whole object is compared, so a missing field and an extra one both fail.
        QCOMPARE(body, QJsonObject({{"action", "answer"}, {"sdp", "v=0 answer-to v=0 offer"}}));

        // The service ends it: torn down, terminated, back to idle.
        m_calls->endedElsewhere("someone-else");
        // The id belongs to another call, so this one has to stay active.
        QCOMPARE(m_calls->state(), State::active);
        // The answer used up the first scripted reply, so the terminate needs one of its own.
        m_service.fail("/api/calls/call-1", 200, 1, "{}");
        m_calls->endedElsewhere("call-1");
        QTRY_COMPARE(m_calls->state(), State::idle);
        QCOMPARE(actionOf(posted("call-1").last()), QString("terminate"));
        QCOMPARE(m_media->teardowns, 1);
    }

    // Only one call at a time: a second offer while one rings, is being answered or runs
    // changes nothing, and the first goes on (rings on to its own limit, or is answered).
    void aSecondOfferIsIgnored_data() {
        QTest::addColumn<State>("during");
        QTest::newRow("ringing") << State::ringing;
        QTest::newRow("connecting") << State::connecting;
        QTest::newRow("active") << State::active;
    }
    void aSecondOfferIsIgnored() {
        QFETCH(State, during);
        // Keeps the answer pending long enough for the connecting row to see that state. The
        // active row waits it out.
        m_media->answerDelay = 200ms;
        m_service.fail("/api/calls/call-1", 200, 2, "{}");
        int notices = 0;
        connect(m_calls.get(), &CallService::changed, this, [&notices] { ++notices; });
        ring("call-1");
        // Holds the running answer without awaiting it, so the second offer can arrive meanwhile.
        // The ringing row leaves it empty.
        std::optional<QCoro::Task<>> answering;
        if (during != State::ringing)
            answering.emplace(m_calls->answer());
        if (during == State::active)
            QTRY_COMPARE(m_calls->state(), State::active);
        QCOMPARE(m_calls->state(), during);
        // Taken once the wanted state is reached, so signals from the first call's own progress
        // are not blamed on the second offer.
        const int before = notices;
        m_calls->incoming("call-2", "conv-2", "Ali", std::nullopt, "v=0 other");
        QCOMPARE(notices, before);
        QCOMPARE(m_calls->state(), during);
        QCOMPARE(*m_calls->callId(), QString("call-1"));
        QCOMPARE(m_calls->customerNameText(), QString("Mary"));
        QCOMPARE(*m_calls->offer(), QString("v=0 offer"));
        if (during == State::ringing) {
            // The first call rings on until its ring limit gives it up.
            QTRY_COMPARE_WITH_TIMEOUT(m_calls->state(), State::idle, 3000);
            QCOMPARE(m_calls->lastReason(), QString("The caller gave up"));
        } else {
            // The connecting row still has the rest of the 200 ms to run here. The active row
            // passes at once.
            QTRY_COMPARE(m_calls->state(), State::active);
            QCOMPARE(m_media->answers, 1);
            const QJsonArray sent = posted("call-1");
            QCOMPARE(sent.size(), 1);
            QCOMPARE(actionOf(sent[0]), QString("answer"));
        }
        QVERIFY(posted("call-2").isEmpty());
    }

    void ringingGivesUp() {
        ring();
        QTRY_COMPARE_WITH_TIMEOUT(m_calls->state(), State::idle, 3000);
        QCOMPARE(m_calls->lastReason(), QString("The caller gave up"));
        QVERIFY(posted("call-1").isEmpty()); // nothing is sent to the service
        QVERIFY(!m_calls->callId());
    }

    void refusedAnswerReturnsToIdle_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason");
        QTest::newRow("refused with error")
            << 409 << QByteArray("{\"error\":\"Call is over\"}") << "Call is over";
        QTest::newRow("refused without")
            << 500 << QByteArray("oops") << "That call could not be answered";
        // Status 0 is a marker, not a reply: nothing is scripted and the media is made to throw
        // instead.
        QTest::newRow("media fails") << 0 << QByteArray() << "That call could not be connected";
    }
    void refusedAnswerReturnsToIdle() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        if (status)
            m_service.fail("/api/calls/call-1", status, 1, body);
        else
            m_media->failAnswer = true;
        ring();
        settleVoid(m_calls->answer());
        QCOMPARE(m_calls->state(), State::idle);
        QCOMPARE(m_calls->lastReason(), reason);
        // One teardown in all three rows, whether the service refused the answer or the media
        // failed to produce one.
        QCOMPARE(m_media->teardowns, 1);
        // No reject or terminate follows a failed answer.
        for (const QJsonValue &r : posted("call-1"))
            QCOMPARE(actionOf(r), QString("answer"));
    }

    void declineWhileConnectingStopsTheAnswer() {
        m_media->answerDelay = 300ms;
        m_service.fail("/api/calls/call-1", 200, 2, "{}");
        ring();
        bool answered = false;
        // The lambda needs a name that outlives the coroutine. Its captures live in the lambda
        // object, and the coroutine reads them again after it resumes.
        auto answeringBody = [&]() -> QCoro::Task<> {
            co_await m_calls->answer();
            answered = true;
        };
        // A QCoro task runs up to its first suspension when called, so the state is already
        // connecting on the next line.
        auto answering = answeringBody();
        QCOMPARE(m_calls->state(), State::connecting);
        QCOMPARE(settleVoid(m_calls->decline()).kind, Ending::ok);
        QCOMPARE(m_calls->state(), State::idle);
        // Waits until the delayed answer has resumed. Checking idle again after that shows the
        // late answer does not revive the declined call.
        QTRY_VERIFY(answered);
        QCOMPARE(m_calls->state(), State::idle);
        const QJsonArray sent = posted("call-1");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(actionOf(sent[0]), QString("reject"));
    }

    void declineWhileRinging() {
        ring();
        // A failing reject still ends the call here.
        m_service.fail("/api/calls/call-1", 500, 1);
        QCOMPARE(settleVoid(m_calls->decline()).kind, Ending::ok);
        QCOMPARE(m_calls->state(), State::idle);
        QCOMPARE(actionOf(posted("call-1").last()), QString("reject"));
    }

    void droppedConnectionHangsUp() {
        // Two replies: one for the answer, one for the terminate that follows the drop.
        m_service.fail("/api/calls/call-1", 200, 2, "{}");
        ring();
        settleVoid(m_calls->answer());
        QCOMPARE(m_calls->state(), State::active);
        m_media->drop();
        QTRY_COMPARE(m_calls->state(), State::idle);
        QCOMPARE(m_calls->lastReason(), QString("The connection dropped"));
        QCOMPARE(actionOf(posted("call-1").last()), QString("terminate"));
    }

    void muteAndSpeaker() {
        m_service.fail("/api/calls/call-1", 200, 2, "{}");
        ring();
        settleVoid(m_calls->answer());
        m_calls->toggleMute();
        QVERIFY(m_calls->muted());
        QVERIFY(m_media->muted);
        m_calls->toggleMute();
        QVERIFY(!m_calls->muted());
        QVERIFY(!m_media->muted);
        m_calls->toggleSpeaker();
        // The speaker is set through a task, so the result is polled, unlike the mute flag, which
        // is checked at once.
        QTRY_COMPARE(m_media->speaker, std::optional<bool>(false));
        // Leaves mute on, so that the hang-up has something to reset.
        m_calls->toggleMute();
        settleVoid(m_calls->hangUp());
        QVERIFY(!m_calls->muted());   // reset unmutes
        QVERIFY(!m_calls->speaker()); // the speaker choice stays for the next call
        m_service.fail("/api/calls/call-2", 200, 1, "{}");
        ring("call-2");
        settleVoid(m_calls->answer());
        // Had the choice been reset, this answer would have turned the speaker on, as the first
        // call's did.
        QCOMPARE(m_media->speaker, std::optional<bool>(false));
    }

    void withoutMedia() {
        // A separate service with null media. Answering ends with the same reason as media that
        // throws.
        CallService calls(*m_api, nullptr, CallTimings{300ms});
        calls.incoming("call-9", "c", "X", std::nullopt, "offer");
        settleVoid(calls.answer());
        QCOMPARE(calls.state(), State::idle);
        QCOMPARE(calls.lastReason(), QString("That call could not be connected"));
    }
};

QTEST_GUILESS_MAIN(CallServiceTest)
#include "test_call_service.moc"
