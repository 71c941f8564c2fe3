// The call log against a real stand-in service: the read conventions and the reply shapes that
// fail, and the log itself, where calls rung through the service join with what happened to them.

#include "core/api/api_client.h"
#include "core/calls/calls_api.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"

#include <QTest>

using namespace palvio;
using namespace palvio::test;

namespace {

// A conversation of the agent's workspace.
const QString kConversation = QStringLiteral("cv-1-3");

// Defined after the class: moc cannot read raw strings.
void replyCases();

// Keeps the order of the log, so comparing the names also checks the sorting.
QStringList namesOf(const CallHistory &history) {
    QStringList names;
    for (const CallRecord &record : history.calls)
        names << record.customerName;
    return names;
}

} // namespace

class CallsApiTest : public QObject {
    Q_OBJECT

    DevService m_service;
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;
    std::unique_ptr<ApiClient> m_api;

    // Aborts the run when the load fails. The QVERIFY family expands to a bare return, which a
    // function with a return value cannot use.
    CallHistory log() {
        auto settled = settle(CallsApi::calls(m_api.get()));
        if (!settled.value)
            qFatal("the call log did not load");
        return *settled.value;
    }
private slots:
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.error())); }
    void init() {
        m_service.reset();
        m_api = std::make_unique<ApiClient>(m_service.baseUrl(), m_prefs, m_secrets);
        QCOMPARE(settleVoid(m_api->signIn("agent@palvio.test", DevService::password)).kind,
                 Ending::ok);
    }
    void cleanup() { m_api.reset(); }

    // What each reply gives: the calls read, the status, or the failure.
    void reply_data() { replyCases(); }
    // Scripts one reply for the log, then checks the kind of ending. The text matters for api
    // endings and the parsed log for ok endings, so expired and transport rows leave the expected
    // column empty.
    void reply() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, expected);
        m_service.fail("/api/calls", status, 1, body);
        const auto settled = settle(CallsApi::calls(m_api.get()));
        // Compared as int because the column holds plain ints, which need no metatype for the
        // enum.
        QCOMPARE(int(settled.ending.kind), kind);
        if (kind == Ending::api)
            QCOMPARE(settled.ending.text, expected);
        if (kind != Ending::ok)
            return;
        const CallHistory &history = *settled.value;
        // Flattens the log to names|on or off|reason. Two calls with calling enabled and no reason
        // give "Ana,Unknown|on|-", where the dash marks a missing reason as distinct from an empty
        // one.
        const QString seen = namesOf(history).join(',') + '|' +
                             (history.status.enabled ? "on" : "off") + '|' +
                             history.status.reason.value_or("-");
        QCOMPARE(seen, expected);
    }

    // The service's log: its own entries with both directions and one without, the calling
    // status as the control sets it.
    void serviceLog() {
        const CallHistory history = log();
        QCOMPARE(namesOf(history),
                 QStringList({"Layla Haddad", "Omar Khalil", "Sara Mansour", "Daniel Brooks"}));
        QList<bool> inbound;
        for (const CallRecord &record : history.calls)
            inbound << record.inbound;
        QCOMPARE(inbound, QList<bool>({true, false, true, true}));
        QCOMPARE(history.calls[1].customerPhone, QString("+971552223344"));
        QCOMPARE(history.calls[1].summary, QString("Answered · 12 min"));
        // Newest first: the entry at the front is later than the one behind it.
        QVERIFY(history.calls[0].at > history.calls[1].at);
        QVERIFY(history.status.enabled);
        QVERIFY(!history.status.reason);

        QCOMPARE(m_service
                     .control("POST", "/control/calling",
                              {{"enabled", false}, {"reason", "The number is not verified."}})
                     .status,
                 200);
        const CallHistory off = log();
        QVERIFY(!off.status.enabled);
        QCOMPARE(off.status.reason, std::optional<QString>("The number is not verified."));
        // With omit set, what the client reads must equal a default-built CallingStatus, so the
        // reason set just before is gone as well.
        QCOMPARE(m_service.control("POST", "/control/calling", {{"enabled", false}, {"omit", true}})
                     .status,
                 200);
        QCOMPARE(log().status, CallingStatus{});
    }

    // A call rung through the service leads the log, and its summary follows what staff and the
    // caller did: declined, missed, answered and ended.
    void rungCallsJoinTheLog() {
        const QString conversationId = kConversation;
        // The ids given here are the ones that rejectCall(), answerCall() and terminateCall() use
        // below.
        m_service.ringCall("ring-declined", conversationId, "Mary", "+96890001111", "v=0");
        QCOMPARE(log().calls.first().summary, QString("Ringing"));
        QCOMPARE(settleVoid(CallsApi::rejectCall(m_api.get(), "ring-declined")).kind, Ending::ok);
        m_service.ringCall("ring-missed", conversationId, "Ali", "+96890002222", "v=0");
        // Ended without having been answered, which the log shows as "Missed".
        m_service.endCall("ring-missed");
        m_service.ringCall("ring-answered", conversationId, "Huda", "+96890003333", "v=0");
        QCOMPARE(settleVoid(CallsApi::answerCall(m_api.get(), "ring-answered", "v=0 answer")).kind,
                 Ending::ok);
        // A running call has no length yet. After the terminate the same entry reads "Answered · 1
        // min".
        QCOMPARE(log().calls.first().summary, QString("Answered"));
        QCOMPARE(settleVoid(CallsApi::terminateCall(m_api.get(), "ring-answered")).kind,
                 Ending::ok);

        const CallHistory history = log();
        // The four entries of the service's own log plus the three rung here.
        QCOMPARE(history.calls.size(), 7);
        QStringList rung;
        // The newest call leads, so the names come out in the reverse of the order they were rung:
        // Huda, Ali, Mary.
        for (int i = 0; i < 3; ++i)
            rung << history.calls[i].customerName + ' ' + history.calls[i].customerPhone + ' ' +
                        history.calls[i].summary + (history.calls[i].inbound ? " in" : " out");
        QCOMPARE(rung,
                 QStringList({"Huda +96890003333 Answered · 1 min in", "Ali +96890002222 Missed in",
                              "Mary +96890001111 Declined in"}));
        // The difference is taken without its sign, so a time slightly before or after this clock
        // passes, up to a minute.
        QVERIFY(std::abs(history.calls[0].at.secsTo(QDateTime::currentDateTime())) < 60);

        // A reset forgets rung calls.
        m_service.reset();
        QCOMPARE(log().calls.size(), 4);
    }
};

namespace {

// One row for each reply shape. Null or absent parts read as empty, while a part of the wrong JSON
// type fails the whole load with a transport ending.
void replyCases() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
    // A 401 has its own kind, apart from other error statuses, so callers can tell an ended
    // session from a failed request.
    QTest::newRow("401") << 401 << QByteArray(R"({"error": "expired"})") << int(Ending::expired)
                         << "";
    QTest::newRow("500") << 500 << QByteArray() << int(Ending::api) << "Request failed (500)";
    // The reply carries its own error text, but the log's failure is worded from the status alone.
    QTest::newRow("403 with error") << 403 << QByteArray(R"({"error": "No access"})")
                                    << int(Ending::api) << "Request failed (403)";
    QTest::newRow("empty object") << 200 << QByteArray("{}") << int(Ending::ok) << "|off|-";
    // A 200 whose body cannot be parsed reads like an empty object: no calls and calling off, not
    // a failure.
    QTest::newRow("not json") << 200 << QByteArray("<html>") << int(Ending::ok) << "|off|-";
    QTest::newRow("nulls") << 200 << QByteArray(R"({"calls": null, "calling": null})")
                           << int(Ending::ok) << "|off|-";
    // The number, the null and the text are dropped. The empty object stays and is named
    // "Unknown", so five entries give two calls. Extra keys under calling do no harm.
    QTest::newRow("only objects kept")
        << 200 << QByteArray(R"({"calls": [1, {"customerName": "Ana"}, null, "x", {}],
                          "calling": {"enabled": true, "known": true, "fallbackNumber": "+1"}})")
        << int(Ending::ok) << "Ana,Unknown|on|-";
    // The text "true" is not a boolean, so calling stays off, yet the reason beside it is still
    // read.
    QTest::newRow("enabled as text") << 200 << QByteArray(R"({"calling": {"enabled": "true",
                                                       "reason": "Not yet"}})")
                                     << int(Ending::ok) << "|off|Not yet";
    // An object where the list belongs is an error, unlike null in the row above, which counts as
    // absent.
    QTest::newRow("calls not a list")
        << 200 << QByteArray(R"({"calls": {"0": {}}})") << int(Ending::transport) << "";
    QTest::newRow("calls a number")
        << 200 << QByteArray(R"({"calls": 5})") << int(Ending::transport) << "";
    QTest::newRow("calling a list")
        << 200 << QByteArray(R"({"calling": []})") << int(Ending::transport) << "";
    QTest::newRow("calling text") << 200 << QByteArray(R"({"calling": "on"})")
                                  << int(Ending::transport) << "";
    // A wrong type one level down fails the load too. It is not skipped the way a wrong enabled
    // value is.
    QTest::newRow("reason not text")
        << 200 << QByteArray(R"({"calling": {"reason": 7}})") << int(Ending::transport) << "";
}

} // namespace

// Runs under a QCoreApplication, so no display is needed while the awaited replies still get an
// event loop.
QTEST_GUILESS_MAIN(CallsApiTest)
#include "test_calls_api.moc"
