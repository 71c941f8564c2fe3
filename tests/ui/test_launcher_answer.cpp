// The program as staff use it to answer a customer: the real app under Xvfb against a real
// stand-in service, driven with the mouse and the keyboard (xdotool) at the places the screen
// reader finds the controls (AT-SPI). Staff sign in, open a conversation and send a text, a
// picture and a document through the file chooser, a location (Qt Positioning's NMEA plug-in fed
// from a file), a voice note (a test tone) and a payment link. Then the service goes away: a text
// waits to be sent, the app is killed and started again, shows the cached thread, and when the
// service is back the text is delivered once, after the others.

#include "launcher_session.h"
#include "support/dev_service.h"
#include "support/nmea.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace palvio;
using namespace palvio::test;

namespace {

const QString kStaff = QStringLiteral("agent@palvio.test");
const QString kCustomer = QStringLiteral("Mary Ann Smith");

} // namespace

class LauncherAnswerTest : public QObject {
    Q_OBJECT

    LauncherSession m_launcher;
    DevService m_service;
    QString m_token;
    QString m_conversation;
    QByteArray m_document;
    bool m_answered = false;

    void startApp() {
        QProcessEnvironment env;
        env.insert("PALVIO_POSITION_SOURCE", "nmea:" + m_launcher.home("muscat.nmea"));
        env.insert("PALVIO_AUDIO_SOURCE", "audiotestsrc is-live=true wave=sine");
        const QString failure = m_launcher.start(m_service.baseUrl(), env);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // The conversation's messages as the service holds them, oldest first.
    QJsonArray thread() {
        return m_service
            .call("GET", "/api/conversations/" + m_conversation + "/messages", {},
                  {{"Authorization", "Bearer " + m_token.toUtf8()}})
            .json()["conversation"]
            .toObject()["messages"]
            .toArray();
    }
    QJsonObject newestOutbound() {
        const QJsonArray all = thread();
        for (qsizetype i = all.size() - 1; i >= 0; --i) {
            if (all[i]["direction"].toString() == "OUTBOUND")
                return all[i].toObject();
        }
        return {};
    }
    int outboundCount() {
        int n = 0;
        for (const QJsonValue &m : thread())
            n += m["direction"].toString() == "OUTBOUND";
        return n;
    }
    QByteArray download(const QString &url) {
        const QString path = url.startsWith("http") ? QUrl(url).path() : url;
        return m_service.call("GET", path).body;
    }

    // Sends through one row of the attachment sheet.
    bool attach(const QString &row) {
        return m_launcher.click("push button", "Attach") && m_launcher.click("list item", row);
    }

private slots:
    void initTestCase() {
        const QString unavailable = m_launcher.prepare();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        QVERIFY(m_launcher.unlockKeyring());

        // What the user has on disk: a photo larger than what is sent, a document and a
        // position log.
        QVERIFY(QDir().mkpath(m_launcher.home("Pictures")) &&
                QDir().mkpath(m_launcher.home("Documents")));
        QImage photo(2400, 1800, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
            for (int x = 0; x < photo.width(); ++x)
                line[x] = qRgb(x * 255 / photo.width(), y * 255 / photo.height(), 140);
        }
        QVERIFY(photo.save(m_launcher.home("Pictures/sunset.png")));
        m_document = "%PDF-1.4\n% Wahiba Sands itinerary\n" + QByteArray(20000, 'x');
        QVERIFY(writeFile(m_launcher.home("Documents/itinerary.pdf"), m_document));
        QByteArray track;
        for (int s = 0; s < 10; ++s) {
            const QByteArray time = "08300" + QByteArray::number(s) + ".00";
            track += nmea("GPGGA," + time + ",2335.280,N,05822.974,E,1,08,0.9,15.0,M,0.0,M,,");
            track += nmea("GPRMC," + time + ",A,2335.280,N,05822.974,E,0.0,0.0,161226,,,A");
        }
        QVERIFY(writeFile(m_launcher.home("muscat.nmea"), track));

        QVERIFY2(m_service.start({"--db", m_launcher.home("service.sqlite")}),
                 qPrintable(m_service.error()));
        m_token = m_service.signInToken(kStaff);
        QVERIFY(!m_token.isEmpty());
        const QJsonArray list = m_service
                                    .call("GET", "/api/conversations", {},
                                          {{"Authorization", "Bearer " + m_token.toUtf8()}})
                                    .json()["conversations"]
                                    .toArray();
        // Newest first, as the inbox lists them: the first of Mary's is the tile clicked below.
        for (const QJsonValue &c : list) {
            if (m_conversation.isEmpty() && c["customer"]["name"].toString() == kCustomer)
                m_conversation = c["id"].toString();
        }
        QVERIFY2(!m_conversation.isEmpty(), "the demo data has no conversation with Mary");
    }

    // What the screen showed when a step failed, for whoever reads the failure.
    void cleanup() {
        if (QTest::currentTestFailed())
            m_launcher.screenshot(QStringLiteral("launcher-answer-") +
                                  QTest::currentTestFunction());
    }

    void cleanupTestCase() { m_launcher.finish(); }

    void staffAnswerWithEveryKind() {
        startApp();
        QVERIFY(m_launcher.signIn(kStaff, DevService::password));

        QVERIFY2(m_launcher.click("push button", kCustomer + ","),
                 "the inbox shows no conversation with Mary");
        QVERIFY(!m_launcher.reader->locate("list item", "Customer, ").first.isEmpty());

        // Text, sent with Enter.
        int sent = outboundCount();
        QVERIFY(m_launcher.click("text", "Message"));
        m_launcher.type("Hello from the desktop app");
        m_launcher.key("Return");
        QTRY_COMPARE_WITH_TIMEOUT(outboundCount(), sent + 1, 20000);
        QCOMPARE(newestOutbound()["content"].toString(), QString("Hello from the desktop app"));
        QCOMPARE(newestOutbound()["type"].toString(), QString("TEXT"));

        // A picture from the library: scaled to 1600 wide and sent as a JPEG.
        sent = outboundCount();
        QVERIFY(attach("Photo"));
        QVERIFY(m_launcher.choose("sunset.png"));
        QTRY_COMPARE_WITH_TIMEOUT(outboundCount(), sent + 1, 30000);
        QJsonObject message = newestOutbound();
        QCOMPARE(message["type"].toString(), QString("IMAGE"));
        {
            QByteArray bytes = download(message["mediaUrl"].toString());
            QBuffer buffer(&bytes);
            QImageReader reader(&buffer);
            QCOMPARE(reader.format(), QByteArray("jpeg"));
            QCOMPARE(reader.size(), QSize(1600, 1200));
        }
        QVERIFY(!m_launcher.reader->locate("list item", "You, Picture").first.isEmpty());

        // A document, byte for byte.
        sent = outboundCount();
        QVERIFY(attach("Document"));
        QVERIFY(m_launcher.choose("itinerary.pdf"));
        QTRY_COMPARE_WITH_TIMEOUT(outboundCount(), sent + 1, 30000);
        message = newestOutbound();
        QCOMPARE(message["type"].toString(), QString("DOCUMENT"));
        QCOMPARE(download(message["mediaUrl"].toString()), m_document);

        // Where staff are, from the position log.
        sent = outboundCount();
        QVERIFY(attach("Location"));
        QTRY_COMPARE_WITH_TIMEOUT(outboundCount(), sent + 1, 30000);
        QVERIFY2(newestOutbound()["content"].toString().startsWith(
                     QStringLiteral("📍 Our location: https://maps.google.com/?q=23.588")),
                 qPrintable(newestOutbound()["content"].toString()));

        // A voice note: the microphone held down for two seconds.
        sent = outboundCount();
        {
            const auto [name, box] =
                m_launcher.reader->locate("push button", "Record a voice note");
            QVERIFY(!name.isEmpty());
            xdotool({"mousemove", QString::number(box.center().x()),
                     QString::number(box.center().y()), "mousedown", "1"});
            QVERIFY(!m_launcher.reader->locate("panel", "Recording a voice note").first.isEmpty());
            QTest::qWait(2000);
            xdotool({"mouseup", "1"});
        }
        QTRY_COMPARE_WITH_TIMEOUT(outboundCount(), sent + 1, 30000);
        message = newestOutbound();
        QCOMPARE(message["type"].toString(), QString("AUDIO"));
        if (QFileInfo::exists("/usr/bin/gst-discoverer-1.0")) {
            const QString file = m_launcher.home("voice-note.m4a");
            QVERIFY(writeFile(file, download(message["mediaUrl"].toString())));
            const QString found = output("/usr/bin/gst-discoverer-1.0", {"-v", file});
            for (const char *fact : {"mpegversion=(int)4", "rate=(int)44100", "channels=(int)2"})
                QVERIFY2(found.contains(QLatin1String(fact)), qPrintable(fact + ("\n" + found)));
        }

        // A payment link for 25.
        sent = outboundCount();
        QVERIFY(attach("Payment Link"));
        QVERIFY(m_launcher.click("text", "Amount (OMR)"));
        m_launcher.type("25");
        QVERIFY(m_launcher.click("push button", "Send Link"));
        QTRY_COMPARE_WITH_TIMEOUT(outboundCount(), sent + 1, 30000);
        const QString payment = newestOutbound()["content"].toString();
        const QRegularExpression exact(
            QStringLiteral("^💳 \\*Payment Request from Palvio\\*\n\n"
                           "• \\*Description:\\* Service & Booking Payment\n"
                           "• \\*Amount Due:\\* 25\\.000 OMR\n"
                           "• \\*Reference:\\* #(PAY-\\d+)\n\n"
                           "👉 \\*Tap here to pay securely via AmwalPay \\(Card / Apple Pay\\):\\*\n"
                           "(.+)$"));
        const auto match = exact.match(payment);
        QVERIFY2(match.hasMatch(), qPrintable(payment));
        QCOMPARE(match.captured(2), m_service.baseUrl() + "/api/amwalpay/hosted-checkout?ref=" +
                                        match.captured(1) + "&amount=25.000");
        m_answered = true;
    }

    void aTextWrittenDuringAnOutageSurvivesARestart() {
        QVERIFY2(m_answered, "the app did not get this far");
        const int before = outboundCount();
        const QString last = newestOutbound()["id"].toString();
        m_service.stop();

        const QString text = QStringLiteral("Sent while the service is down");
        QVERIFY(m_launcher.click("text", "Message"));
        m_launcher.type(text);
        m_launcher.key("Return");
        QTRY_VERIFY_WITH_TIMEOUT(m_launcher.reader->locate("list item", "You, " + text)
                                     .first.contains("Waiting to send"),
                                 20000);

        // Killed as a crash would end it, then started again while the service is still away:
        // the stored session and the cached thread come back without it.
        QVERIFY(m_launcher.kill());
        startApp();
        QVERIFY2(m_launcher.click("push button", kCustomer + ","), "the cached inbox did not show");
        QVERIFY(!m_launcher.reader->locate("list item", "You, 📍 Our location").first.isEmpty());
        QVERIFY(m_launcher.reader->locate("list item", "You, " + text)
                    .first.contains("Waiting to send"));

        // The service is back: the text goes out once, after everything sent before the outage.
        QVERIFY(m_service.restart());
        QTRY_COMPARE_WITH_TIMEOUT(outboundCount(), before + 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_launcher.reader->locate("list item", "You, " + text)
                                      .first.contains("Waiting to send"),
                                 30000);
        const QJsonArray all = thread();
        int atLast = -1;
        int atText = -1;
        int copies = 0;
        for (int i = 0; i < all.size(); ++i) {
            if (all[i]["id"].toString() == last)
                atLast = i;
            if (all[i]["content"].toString() == text) {
                atText = i;
                ++copies;
            }
        }
        QCOMPARE(copies, 1);
        QVERIFY2(atLast >= 0 && atText > atLast, "the text arrived out of order");
    }
};

QTEST_GUILESS_MAIN(LauncherAnswerTest)
#include "test_launcher_answer.moc"
