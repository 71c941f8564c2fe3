// The program as staff use it to answer a customer: the real app under Xvfb against a real
// stand-in service, driven with the mouse and the keyboard (xdotool) at the places the screen
// reader finds the controls (AT-SPI). Staff sign in, open a conversation and send a text, a
// picture and a document through the file chooser, a location (Qt Positioning's NMEA plug-in fed
// from a file), a voice note (a test tone) and a payment link. Then the service goes away: a text
// waits to be sent, the app is killed and started again, shows the cached thread, and when the
// service is back the text is delivered once, after the others.

#include "atspi_desktop.h"
#include "support/dev_service.h"
#include "support/nmea.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace palvio;
using namespace palvio::test;

namespace {

const QString kStaff = QStringLiteral("agent@palvio.test");
const QString kCustomer = QStringLiteral("Mary Ann Smith");

QString appPath() {
    return QFileInfo(QStringLiteral(PALVIO_DEVSERVICE_PATH)).absolutePath() +
           QStringLiteral("/../launcher/palvio");
}

// What a program prints; empty when it could not run.
QString output(const QString &program, const QStringList &args, int timeoutMs = 20000) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs))
        p.kill();
    return QString::fromUtf8(p.readAllStandardOutput());
}

void xdotool(const QStringList &args) {
    output(QStringLiteral("/usr/bin/xdotool"), args);
}

bool write(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class LauncherAnswerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Desktop> m_desktop;
    QTemporaryDir m_home;
    QTemporaryDir m_runtime;
    DevService m_service;
    QProcess m_app;
    std::unique_ptr<Reader> m_reader;
    QString m_token;
    QString m_conversation;
    QByteArray m_document;
    bool m_answered = false;

    QString home(const QString &path) const { return m_home.filePath(path); }

    void startApp() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_home.path());
        env.insert("XDG_CONFIG_HOME", home(".config"));
        env.insert("XDG_DATA_HOME", home(".local/share"));
        env.insert("XDG_CACHE_HOME", home(".cache"));
        env.insert("XDG_RUNTIME_DIR", m_runtime.path());
        env.insert("PALVIO_SERVICE_URL", m_service.baseUrl());
        env.insert("PALVIO_POSITION_SOURCE", "nmea:" + home("muscat.nmea"));
        env.insert("PALVIO_AUDIO_SOURCE", "audiotestsrc is-live=true wave=sine");
        // Set by the test library for this process; Qt Positioning hides the plug-ins that may
        // reach real hardware (NMEA among them) from any process that carries it.
        env.remove("QT_QTESTLIB_RUNNING");
        m_app.setProcessEnvironment(env);
        m_app.setProcessChannelMode(QProcess::ForwardedChannels);
        m_app.start(appPath(), {});
        QVERIFY2(m_app.waitForStarted(10000), qPrintable(m_app.errorString()));
        m_reader = std::make_unique<Reader>();
        m_reader->start(QStringLiteral("palvio"));
    }

    // Clicks the middle of the first showing node of `role` whose name starts with `text`.
    // A sheet or a dialog may still be moving in: the click waits until the node stands still.
    bool click(const QString &role, const QString &text, const QStringList &button = {"1"}) {
        auto [name, box] = m_reader->locate(role, text);
        for (int i = 0; i < 20 && !name.isEmpty(); ++i) {
            QTest::qWait(100);
            const auto again = m_reader->locate(role, text);
            if (again.second == box)
                break;
            std::tie(name, box) = again;
        }
        if (name.isEmpty())
            return false;
        const QPoint middle = box.center();
        xdotool(QStringList{"mousemove", QString::number(middle.x()), QString::number(middle.y()),
                            "click"} +
                button);
        return true;
    }
    void type(const QString &text) { xdotool({"type", "--delay", "12", text}); }
    void key(const QString &name) { xdotool({"key", name}); }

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
        return click("push button", "Attach") && click("list item", row);
    }
    // Picks the only file of the chooser's folder and opens it.
    bool choose(const QString &fileName) {
        return click("label", fileName) && click("push button", "Open");
    }

private slots:
    void initTestCase() {
        m_desktop = std::make_unique<Desktop>();
        if (!m_desktop->reason.isEmpty())
            QSKIP(qPrintable(m_desktop->reason));
        for (const char *tool : {"/usr/bin/xdotool", "/usr/bin/gnome-keyring-daemon"}) {
            if (!QFileInfo::exists(tool))
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(tool)));
        }
        QVERIFY(m_home.isValid() && m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner);
        // A keyring of its own on this desktop's bus, so the session survives a restart.
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        qputenv("XDG_DATA_HOME", home(".local/share").toUtf8());
        QProcess keyring;
        keyring.start("/usr/bin/gnome-keyring-daemon",
                      {"--unlock", "--components=secrets", "--daemonize"});
        QVERIFY(keyring.waitForStarted(5000));
        keyring.write("test-keyring");
        keyring.closeWriteChannel();
        QVERIFY(keyring.waitForFinished(10000));

        // What the user has on disk: a photo larger than what is sent, a document and a
        // position log.
        QVERIFY(QDir().mkpath(home("Pictures")) && QDir().mkpath(home("Documents")));
        QImage photo(2400, 1800, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
            for (int x = 0; x < photo.width(); ++x)
                line[x] = qRgb(x * 255 / photo.width(), y * 255 / photo.height(), 140);
        }
        QVERIFY(photo.save(home("Pictures/sunset.png")));
        m_document = "%PDF-1.4\n% Wahiba Sands itinerary\n" + QByteArray(20000, 'x');
        QVERIFY(write(home("Documents/itinerary.pdf"), m_document));
        QByteArray track;
        for (int s = 0; s < 10; ++s) {
            const QByteArray time = "08300" + QByteArray::number(s) + ".00";
            track += nmea("GPGGA," + time + ",2335.280,N,05822.974,E,1,08,0.9,15.0,M,0.0,M,,");
            track += nmea("GPRMC," + time + ",A,2335.280,N,05822.974,E,0.0,0.0,161226,,,A");
        }
        QVERIFY(write(home("muscat.nmea"), track));

        QVERIFY2(m_service.start({"--db", home("service.sqlite")}), qPrintable(m_service.error()));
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
        if (QTest::currentTestFailed() && QFileInfo::exists("/usr/bin/import")) {
            const QString dir = qEnvironmentVariable("PALVIO_TEST_OUTPUT", QDir::tempPath());
            output("/usr/bin/import",
                   {"-window", "root",
                    dir + "/launcher-answer-" + QTest::currentTestFunction() + ".png"});
        }
    }

    void cleanupTestCase() {
        m_reader.reset();
        if (m_app.state() != QProcess::NotRunning) {
            m_app.terminate();
            if (!m_app.waitForFinished(10000))
                m_app.kill();
        }
        m_desktop.reset();
    }

    void staffAnswerWithEveryKind() {
        startApp();
        QVERIFY(m_reader->wait("text", "Email or phone number"));
        QVERIFY(click("text", "Email or phone number"));
        type(kStaff);
        key("Tab");
        type(DevService::password);
        key("Return");

        QVERIFY2(click("push button", kCustomer + ","),
                 "the inbox shows no conversation with Mary");
        QVERIFY(!m_reader->locate("list item", "Customer, ").first.isEmpty());

        // Text, sent with Enter.
        int sent = outboundCount();
        QVERIFY(click("text", "Message"));
        type("Hello from the desktop app");
        key("Return");
        QTRY_COMPARE_WITH_TIMEOUT(outboundCount(), sent + 1, 20000);
        QCOMPARE(newestOutbound()["content"].toString(), QString("Hello from the desktop app"));
        QCOMPARE(newestOutbound()["type"].toString(), QString("TEXT"));

        // A picture from the library: scaled to 1600 wide and sent as a JPEG.
        sent = outboundCount();
        QVERIFY(attach("Photo"));
        QVERIFY(choose("sunset.png"));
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
        QVERIFY(!m_reader->locate("list item", "You, Picture").first.isEmpty());

        // A document, byte for byte.
        sent = outboundCount();
        QVERIFY(attach("Document"));
        QVERIFY(choose("itinerary.pdf"));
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
            const auto [name, box] = m_reader->locate("push button", "Record a voice note");
            QVERIFY(!name.isEmpty());
            xdotool({"mousemove", QString::number(box.center().x()),
                     QString::number(box.center().y()), "mousedown", "1"});
            QVERIFY(!m_reader->locate("panel", "Recording a voice note").first.isEmpty());
            QTest::qWait(2000);
            xdotool({"mouseup", "1"});
        }
        QTRY_COMPARE_WITH_TIMEOUT(outboundCount(), sent + 1, 30000);
        message = newestOutbound();
        QCOMPARE(message["type"].toString(), QString("AUDIO"));
        if (QFileInfo::exists("/usr/bin/gst-discoverer-1.0")) {
            const QString file = home("voice-note.m4a");
            QVERIFY(write(file, download(message["mediaUrl"].toString())));
            const QString found = output("/usr/bin/gst-discoverer-1.0", {"-v", file});
            for (const char *fact : {"mpegversion=(int)4", "rate=(int)44100", "channels=(int)2"})
                QVERIFY2(found.contains(QLatin1String(fact)), qPrintable(fact + ("\n" + found)));
        }

        // A payment link for 25.
        sent = outboundCount();
        QVERIFY(attach("Payment Link"));
        QVERIFY(click("text", "Amount (OMR)"));
        type("25");
        QVERIFY(click("push button", "Send Link"));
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
        QVERIFY(click("text", "Message"));
        type(text);
        key("Return");
        QTRY_VERIFY_WITH_TIMEOUT(
            m_reader->locate("list item", "You, " + text).first.contains("Waiting to send"), 20000);

        // Killed as a crash would end it, then started again while the service is still away:
        // the stored session and the cached thread come back without it.
        m_reader.reset();
        m_app.kill();
        QVERIFY(m_app.waitForFinished(10000));
        startApp();
        QVERIFY2(click("push button", kCustomer + ","), "the cached inbox did not show");
        QVERIFY(!m_reader->locate("list item", "You, 📍 Our location").first.isEmpty());
        QVERIFY(m_reader->locate("list item", "You, " + text).first.contains("Waiting to send"));

        // The service is back: the text goes out once, after everything sent before the outage.
        QVERIFY(m_service.restart());
        QTRY_COMPARE_WITH_TIMEOUT(outboundCount(), before + 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_reader->locate("list item", "You, " + text).first.contains("Waiting to send"),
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
