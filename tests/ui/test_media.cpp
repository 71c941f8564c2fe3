// Media display: the avatar's address and initials rules, the voice note's clock, rate cycle
// and fallback, the viewer's zoom limits as tables, a real voice note played from the stand-in
// service (which serves byte ranges), and the picture cache surviving a restart of the app
// while the service is down.

#include "core/media/audio_player.h"
#include "core/media/media_address.h"
#include "core/platform/url_opener.h"
#include "support/dev_service.h"
#include "ui/media/audio_bubble_state.h"
#include "ui/media/media_network.h"
#include "ui/media/pan_zoom.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace palvio;
using namespace palvio::test;

namespace {

// Has no trailing slash, so the expected addresses below add one between base and path. The
// address tables only build strings from it; no request goes there.
const QString kBase = QStringLiteral("https://api.palvio.app");

// A player that records what it was told and reports what the test makes it report.
class FakePlayer final : public AudioPlayer {
public:
    // One string per call in the order received, so a single list comparison checks arguments and
    // order together.
    QStringList calls;
    // Recording is all that happens: nothing plays and no signal follows. A test has to emit
    // playingChanged, durationChanged, positionChanged or failed itself before the bubble sees a
    // change.
    void play(const QUrl &url) override { calls << "play " + url.toString(); }
    void pause() override { calls << "pause"; }
    void stop() override { calls << "stop"; }
    void setRate(qreal rate) override { calls << "rate " + QString::number(rate); }
    void seek(qint64 ms) override { calls << "seek " + QString::number(ms); }
};

// Notes each address before deciding on it, so a refused address still counts in opened. The
// return value follows isOpenable, which lets a test see what was asked for without anything
// leaving the process.
class RecordingOpener final : public UrlOpener {
public:
    QList<QUrl> opened;
    bool open(const QUrl &url) override {
        opened << url;
        return isOpenable(url);
    }
};

} // namespace

// Qt Test runs the private slots in order and feeds each _data table to the slot of the same name.
// The table tests need only plain functions, while realVoiceNote and cacheSurvivesRestart use the
// shared m_service, so a test that stops it has to bring it back.
class MediaTest : public QObject {
    Q_OBJECT

    DevService m_service;

private slots:
    // When this check fails, Qt Test skips the tests that follow instead of letting each one time
    // out against a service that is not there.
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.error())); }

    void avatarAddress_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected"); // "" for none
        QTest::newRow("path") << "uploads/a.png" << kBase + "/uploads/a.png";
        QTest::newRow("file leftover") << "file:///uploads/a.png" << kBase + "/uploads/a.png";
        // Parsed as a URL, "uploads" would be the host and the path only /a.png. The expected
        // address keeps "uploads" as the first folder, so this form needs different handling from
        // the one with three slashes.
        QTest::newRow("file, two slashes") << "file://uploads/a.png" << kBase + "/uploads/a.png";
        QTest::newRow("absolute path") << "/media/x.bmp" << kBase + "/media/x.bmp";
        // The spaces around the address are trimmed, but an absolute web address is otherwise left
        // alone and the base is not used.
        QTest::newRow("https unchanged") << " https://cdn.example.com/a.png "
                                         << "https://cdn.example.com/a.png";
        QTest::newRow("http unchanged") << "http://10.0.0.2/a.png"
                                        << "http://10.0.0.2/a.png";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blank") << "   "
                               << "";
    }
    void avatarAddress() {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        // No address is folded into an empty string, which is how the "empty" and "blank" rows can
        // state their result in a QString column.
        QCOMPARE(media::avatarAddress(url, kBase).value_or(QString()), expected);
    }

    void initials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("only spaces") << "   "
                                     << "?";
        QTest::newRow("empty") << ""
                               << "?";
        QTest::newRow("one word") << "maryam"
                                  << "MA";
        // A comes from "Al" and L from "LLC"; the words between them do not count. A single word
        // gives its first two letters instead, as "maryam" gives MA.
        QTest::newRow("first and last") << "Al Said Trading LLC"
                                        << "AL";
        QTest::newRow("one letter") << "x"
                                    << "X";
        // Spaces and a tab in a row act as one gap, and those at the ends make no empty words, so
        // this is still two words: M and A.
        QTest::newRow("runs of space") << "  mary \t ann  "
                                       << "MA";
        QTest::newRow("Arabic") << QString::fromUtf8("سالم الحارثي") << QString::fromUtf8("سا");
    }
    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(media::initials(name), expected);
    }

    void clock_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("expected");
        // The column is qint64 and Qt Test wants the exact type in each row, so a plain int
        // literal would not do here.
        QTest::newRow("zero") << qint64(0) << "00:00";
        QTest::newRow("65 s") << qint64(65'000) << "01:05";
        // 125'999 ms is 125 whole seconds, shown as 2 min 5 s. The remainder is dropped; rounding
        // would give 02:06.
        QTest::newRow("2 min 5 s") << qint64(125'999) << "02:05";
        // 3725 s is 1 h 2 min 5 s. The hour is left out and the minutes do not run on to 62.
        QTest::newRow("hours are not shown") << qint64(3'725'000) << "02:05";
        QTest::newRow("negative") << qint64(-5) << "00:00";
    }
    void clock() {
        QFETCH(qint64, ms);
        QFETCH(QString, expected);
        QCOMPARE(media::clockText(ms), expected);
    }

    void fetchable_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("expected");
        QTest::newRow("https") << "https://cdn.example.com/a.png" << true;
        QTest::newRow("http") << "http://127.0.0.1:8080/a.png" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("data") << "data:image/png;base64,AAAA" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("no host") << "https:///a.png" << false;
        QTest::newRow("path") << "/uploads/a.png" << false;
        QTest::newRow("broken") << "ht!tp://x" << false;
    }
    void fetchable() {
        QFETCH(QString, address);
        QFETCH(bool, expected);
        QCOMPARE(media::isFetchable(address), expected);
    }

    void rateCycleAndPlaying() {
        auto player = std::make_unique<FakePlayer>();
        // The bubble takes ownership of the player in the move below, so the plain pointer is
        // taken beforehand and is good only while the bubble lives.
        FakePlayer *fake = player.get();
        // Declared before the bubble, which holds a pointer to it, so it is destroyed after the
        // bubble.
        RecordingOpener opener;
        AudioBubbleState bubble(std::move(player), &opener);
        bubble.setUrl("http://127.0.0.1:1/voice.wav");
        QCOMPARE(bubble.rateText(), QString("1x"));
        QCOMPARE(bubble.positionText(), QString("00:00"));
        // A maximum of 1 keeps the slider's range from being empty until durationChanged brings a
        // real length.
        QCOMPARE(bubble.sliderMax(), 1.0); // length unknown
        bubble.cycleRate();
        QCOMPARE(bubble.rateText(), QString("1.5x"));
        QVERIFY(bubble.faster());
        bubble.cycleRate();
        QCOMPARE(bubble.rateText(), QString("2x"));
        bubble.cycleRate();
        QCOMPARE(bubble.rate(), 1.0); // three taps: back to 1
        // Applied at once, playing or not.
        QCOMPARE(fake->calls, (QStringList{"rate 1.5", "rate 2", "rate 1"}));

        // Clearing the list makes the next calls count from zero: the rate tap, then play, then
        // the rate once more. The rate is sent again after play so that the playback just started
        // runs at the chosen speed.
        fake->calls.clear();
        bubble.cycleRate();
        bubble.toggle();
        QCOMPARE(fake->calls,
                 (QStringList{"rate 1.5", "play http://127.0.0.1:1/voice.wav", "rate 1.5"}));
        // The bubble takes its playing state from this signal, not from its own call to play.
        // Without it the second toggle below would not be a pause.
        emit fake->playingChanged(true);
        emit fake->durationChanged(125'000);
        emit fake->positionChanged(200'000); // past the end: the slider stays within
        QVERIFY(bubble.playing());
        QCOMPARE(bubble.durationText(), QString("02:05"));
        QCOMPARE(bubble.sliderValue(), 125'000.0);
        // The slider works in fractions and the player in whole milliseconds; 60'500.7 is cut to
        // 60500, not rounded up to 60501.
        bubble.seek(60'500.7);
        bubble.toggle();
        // Skips the three calls already compared above.
        QCOMPARE(fake->calls.mid(3), (QStringList{"seek 60500", "pause"}));
        QVERIFY(opener.opened.isEmpty());
    }

    void fallbackWhenPlayingCannotStart() {
        auto player = std::make_unique<FakePlayer>();
        FakePlayer *fake = player.get();
        RecordingOpener opener;
        AudioBubbleState bubble(std::move(player), &opener);
        QSignalSpy external(&bubble, &AudioBubbleState::openedExternally);
        bubble.setUrl("https://cdn.example.com/v.m4a");
        bubble.toggle();
        // No playingChanged(true) has come since the toggle, so this counts as a failure to start:
        // the address goes to the opener and openedExternally is emitted once.
        emit fake->failed("no decoder");
        QCOMPARE(opener.opened, QList<QUrl>{QUrl("https://cdn.example.com/v.m4a")});
        QCOMPARE(external.size(), 1);
        // A failure after playing began is not a failure to start.
        bubble.toggle();
        // This signal is the whole difference from the first attempt. The failure that follows it
        // must leave the opener's list at one entry.
        emit fake->playingChanged(true);
        emit fake->failed("network gone");
        QCOMPARE(opener.opened.size(), 1);
        // An address the app never plays goes to the system, which refuses it too.
        AudioBubbleState odd(std::make_unique<FakePlayer>(), &opener);
        odd.setUrl("file:///tmp/x.m4a");
        odd.toggle();
        // The count rises to two although the file address is refused, because RecordingOpener
        // notes the address before it answers.
        QCOMPARE(opener.opened.size(), 2);
        QVERIFY(!odd.playing());
    }

    void realVoiceNote() {
        // Built without a player or opener, so the bubble uses its own defaults and the signals
        // come from real playback. That is why the checks below wait instead of comparing at once.
        AudioBubbleState bubble;
        bubble.setUrl(m_service.baseUrl() + "/media/demo/voice-1.wav");
        bubble.toggle();
        QTRY_VERIFY_WITH_TIMEOUT(bubble.playing(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(bubble.durationText(), QString("02:05"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(bubble.position() > 0, 10000);
        bubble.cycleRate();
        QCOMPARE(bubble.rate(), 1.5);
        // Seeking asks the service for a byte range.
        bubble.seek(90'000);
        QTRY_VERIFY_WITH_TIMEOUT(bubble.position() >= 90'000, 10000);
        // 90'000 ms is 01:30, but playback goes on at 1.5 times the speed while the test waits, so
        // only the minutes are compared.
        QCOMPARE(bubble.positionText().left(3), QString("01:"));
        bool ranged = false;
        for (const QJsonValue &request : m_service.requests("/media/demo/voice-1.wav")) {
            const QString range =
                request.toObject().value("headers").toObject().value("range").toString();
            // A range from byte 0 may just be the player opening the file. Only one that starts
            // further in shows that the seek was answered by a partial read.
            ranged = ranged || (range.startsWith("bytes=") && !range.startsWith("bytes=0-"));
        }
        QVERIFY(ranged);
        bubble.toggle();
        QTRY_VERIFY_WITH_TIMEOUT(!bubble.playing(), 5000);
    }

    void zoomLimits_data() {
        QTest::addColumn<QList<qreal>>("wheel"); // notches, + in, - out
        QTest::addColumn<qreal>("scale");
        QTest::newRow("one notch") << QList<qreal>{120} << 1.2;
        // 120 is one notch and gives 1.2, so ten notches at once followed by ten more go well past
        // the limit. The last single notch checks that the scale stays at 4 once it is there.
        QTest::newRow("four times and no further") << QList<qreal>{1200, 1200, 120} << 4.0;
        QTest::newRow("never below fitted") << QList<qreal>{-1200} << 1.0;
        // Two notches in and two out must cancel exactly, so a step out divides by what a step in
        // multiplied by.
        QTest::newRow("in and back out") << QList<qreal>{240, -240} << 1.0;
    }
    void zoomLimits() {
        QFETCH(QList<qreal>, wheel);
        QFETCH(qreal, scale);
        PanZoom zoom;
        zoom.setViewport({800, 600});
        zoom.setFitted({800, 400});
        for (const qreal delta : wheel)
            zoom.wheel(delta, {400, 300});
        // Rounding to three decimals hides the small floating-point error left by repeated
        // scaling.
        QCOMPARE(qRound(zoom.scale() * 1000) / 1000.0, scale);
    }

    void panStaysWithinThePicture() {
        PanZoom zoom;
        zoom.setViewport({800, 600});
        zoom.setFitted({800, 400});
        zoom.pan(100, 100);
        // At scale 1 the picture is 800 by 400 in a viewport of 800 by 600, so it sticks out on
        // neither axis and the pan is held at 0.
        QCOMPARE(zoom.offsetX(), 0.0); // not zoomed: nothing to move
        // The point is the centre of the viewport, so doubling to 1600 by 800 adds no offset and
        // the limits below come from the pan alone.
        zoom.zoomBy(2, {400, 300});
        zoom.pan(1000, -1000);
        QCOMPARE(zoom.offsetX(), 400.0);  // (1600 - 800) / 2
        QCOMPARE(zoom.offsetY(), -100.0); // (800 - 600) / 2
        // Zooming at a point keeps the point where it is.
        PanZoom at;
        at.setViewport({800, 600});
        at.setFitted({800, 600});
        // The point lies 200 right of the centre at 400. Doubling would push it to 400 right, so
        // an offset of -200 brings it back, well within the limit of 400.
        at.zoomBy(2, {600, 300});
        QCOMPARE(at.offsetX(), -200.0); // 200 right of centre stays under the pointer
    }

    void credentialsOnlyForTheService() {
        MediaCredentials credentials;
        // Content-Type is put in but is not expected back: it describes a request body, and a
        // picture request has none.
        credentials.set(QUrl("http://127.0.0.1:8080"), {{"Content-Type", "application/json"},
                                                        {"Authorization", "Bearer t"},
                                                        {"x-palvio-workspace", "w"}});
        const auto names = [&](const QString &url) {
            QStringList list;
            for (const auto &header : credentials.headersFor(QUrl(url)))
                list << QString::fromLatin1(header.first);
            return list;
        };
        QCOMPARE(names("http://127.0.0.1:8080/media/a.bmp"),
                 (QStringList{"Authorization", "x-palvio-workspace"}));
        // Each of these three differs from the service in one respect or more: the port, then the
        // scheme, then the host. One difference is enough to hold back every header.
        QCOMPARE(names("http://127.0.0.1:9090/media/a.bmp"), QStringList{});
        QCOMPARE(names("https://127.0.0.1:8080/media/a.bmp"), QStringList{});
        QCOMPARE(names("http://cdn.example.com/a.png"), QStringList{});
    }

    void cacheSurvivesRestart() {
        QTemporaryDir dir;
        const QUrl picture(m_service.baseUrl() + "/media/demo/photo-3.bmp");
        QByteArray first;
        {
            MediaNetworkFactory factory(dir.filePath("media"));
            // Created without a parent, so this pointer is the only owner. It is declared after
            // the factory and therefore goes first.
            std::unique_ptr<QNetworkAccessManager> network(factory.create(nullptr));
            QNetworkReply *reply = network->get(QNetworkRequest(picture));
            QSignalSpy done(reply, &QNetworkReply::finished);
            QVERIFY(done.wait(10000));
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            first = reply->readAll();
            delete reply;
        }
        // "BM" opens every BMP file, so this shows that a picture was stored and not an error
        // page.
        QVERIFY(first.startsWith("BM"));
        // The next run of the app, while the service cannot be reached.
        m_service.stop();
        {
            MediaNetworkFactory factory(dir.filePath("media"));
            std::unique_ptr<QNetworkAccessManager> network(factory.create(nullptr));
            QNetworkReply *reply = network->get(QNetworkRequest(picture));
            QSignalSpy done(reply, &QNetworkReply::finished);
            // A reply served from the cache may have finished before the spy was attached. Waiting
            // alone would then miss the signal and time out.
            QVERIFY(reply->isFinished() || done.wait(10000));
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            QVERIFY(reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool());
            QCOMPARE(reply->readAll(), first);
            delete reply;
        }
        // The service belongs to the whole class, so it is brought back up for whatever runs next.
        QVERIFY(m_service.restart());
    }

    void onlyHttpIsFetched() {
        QTemporaryDir dir;
        MediaNetworkFactory factory(dir.filePath("media"));
        std::unique_ptr<QNetworkAccessManager> network(factory.create(nullptr));
        // QNetworkAccessManager would by itself serve file and data addresses without any server,
        // so the refusal has to come from the manager the factory makes.
        for (const QString &address :
             {QString("file:///etc/hostname"), QString("ftp://example.com/a.png"),
              QString("data:text/plain,hello")}) {
            QNetworkReply *reply = network->get(QNetworkRequest(QUrl(address)));
            QSignalSpy done(reply, &QNetworkReply::finished);
            // The spy is attached after get returns, so the refusal has to arrive later through
            // the event loop, as an ordinary network error does.
            QVERIFY(done.wait(2000));
            QCOMPARE(reply->error(), QNetworkReply::ContentAccessDenied);
            QVERIFY(reply->readAll().isEmpty());
            delete reply;
        }
    }
};

QTEST_MAIN(MediaTest)
#include "test_media.moc"
