// The app's end of the launcher channel: permission, notifications and the badge, with and
// without a launcher side answering.

#include "core/notify/method_channel.h"
#include "core/notify/notifier.h"
#include "support/settle.h"

#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>

using namespace palvio;
using namespace palvio::test;

// Checks Notifier through a pair of joined MethodChannels: it works on the app end, while a
// handler on the launcher end records what arrives and gives a fixed answer. The tests follow a
// permission request to enabled() and its change signal, and notifications and badge counts to the
// launcher. Two cases have nobody to answer, either because no launcher end was joined or because
// it was destroyed first.
class NotifierTest : public QObject {
    Q_OBJECT

private slots:
    void permission_data() {
        QTest::addColumn<int>("kind"); // ChannelReply::Kind
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("enabled");

        // Of the values listed, only the text "granted" and a true boolean turn notifications on.
        // A null or false value is a successful reply that still means refusal.
        QTest::newRow("granted") << int(ChannelReply::Kind::value) << QVariant("granted") << true;
        QTest::newRow("refused (null)") << int(ChannelReply::Kind::value) << QVariant() << false;
        QTest::newRow("false") << int(ChannelReply::Kind::value) << QVariant(false) << false;
        QTest::newRow("true") << int(ChannelReply::Kind::value) << QVariant(true) << true;
        QTest::newRow("error") << int(ChannelReply::Kind::error) << QVariant() << false;
        QTest::newRow("not implemented")
            << int(ChannelReply::Kind::notImplemented) << QVariant() << false;
    }
    void permission() {
        QFETCH(int, kind);
        QFETCH(QVariant, value);
        QFETCH(bool, enabled);

        MethodChannel app(Notifier::channelName), launcher(Notifier::channelName);
        MethodChannel::join(app, launcher);
        QStringList calls;
        // `kind` and `value` come from the current row, so one handler plays every kind of answer.
        launcher.setHandler([&](QString method, QVariant) -> QCoro::Task<ChannelReply> {
            calls << method;
            co_return ChannelReply{ChannelReply::Kind(kind), value, "boom"};
        });
        Notifier notifier(app);
        // The spy must be connected before the request, or it would miss the signal.
        QSignalSpy changed(&notifier, &Notifier::enabledChanged);
        // The request has to end normally in the error and "not implemented" rows too; a failed
        // reply shows only as enabled() staying false.
        QCOMPARE(settleVoid(notifier.requestPermission()).kind, Ending::ok);
        QCOMPARE(calls, QStringList{"register"});
        QCOMPARE(notifier.enabled(), enabled);
        // One signal on a grant, and none on a refusal, which changes nothing.
        QCOMPARE(changed.size(), enabled ? 1 : 0);
    }

    void withoutALauncherSide() {
        MethodChannel app(Notifier::channelName);
        Notifier notifier(app);
        QCOMPARE(settleVoid(notifier.requestPermission()).kind, Ending::ok);
        QVERIFY(!notifier.enabled());
        notifier.show("t", "b", "c1"); // dropped quietly
        notifier.badge(3);
        // Lets work that the two calls may have queued run while the notifier and its channel
        // still exist.
        QCoreApplication::processEvents();
    }

    void notificationsAndBadge() {
        MethodChannel app(Notifier::channelName), launcher(Notifier::channelName);
        MethodChannel::join(app, launcher);
        QList<std::pair<QString, QVariant>> received;
        launcher.setHandler([&](QString method, QVariant arg) -> QCoro::Task<ChannelReply> {
            received.append({method, arg});
            // Each call is answered with a failure, yet all three must arrive: one failed call may
            // not stop the next.
            co_return ChannelReply::failure("the launcher's trouble is not the app's");
        });
        Notifier notifier(app);
        notifier.show("Mary (+968 9000)", "Hello", "c1");
        notifier.badge(120);
        notifier.badge(0);
        // Runs the event loop until three calls have arrived or the wait times out. The indexed
        // reads below depend on it.
        QTRY_COMPARE(received.size(), 3);
        QCOMPARE(received[0].first, QString("showNotification"));
        QCOMPARE(received[0].second.toMap(),
                 QVariantMap(
                     {{"title", "Mary (+968 9000)"}, {"body", "Hello"}, {"conversationId", "c1"}}));
        // The count is passed on as given, with 120 not cut to a smaller limit, and 0 is sent as a
        // call of its own.
        QCOMPARE(received[1].second.toMap(), QVariantMap({{"count", 120}}));
        QCOMPARE(received[2].second.toMap(), QVariantMap({{"count", 0}}));
    }

    void theLauncherMayGoFirst() {
        MethodChannel app(Notifier::channelName);
        {
            // This end is destroyed at the closing brace while `app` lives on. Its handler would
            // have granted permission, so enabled() staying false shows that no answer came from
            // it.
            MethodChannel launcher(Notifier::channelName);
            MethodChannel::join(app, launcher);
            launcher.setHandler([](QString, QVariant) -> QCoro::Task<ChannelReply> {
                co_return ChannelReply::of("granted");
            });
        }
        Notifier notifier(app);
        QCOMPARE(settleVoid(notifier.requestPermission()).kind, Ending::ok);
        QVERIFY(!notifier.enabled());
    }
};

QTEST_GUILESS_MAIN(NotifierTest)
#include "test_notifier.moc"
