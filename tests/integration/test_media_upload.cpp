// Uploading files and sending media and location messages, against a real stand-in service.

#include "core/api/api_client.h"
#include "core/chat/chat_api.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace palvio;
using namespace palvio::test;

namespace {

const QString kOwner = QStringLiteral("owner@palvio.test");
// The tests post to this conversation without creating it, so the service has to contain it after
// each reset.
const QString kConversation = QStringLiteral("cv-1-2");
const QString kUploadPath = QStringLiteral("/api/media/upload");

// Bytes that are not text, so nothing along the way can treat them as such.
QByteArray binary(int size) {
    // The same size gives the same bytes, so a test can call this again instead of keeping a copy.
    // Byte 1 is 131 and byte 7 is (917 + 1) & 0xff = 150. The `i / 7` term matters: `i * 131`
    // alone repeats every 256 bytes, and a slice served from an offset wrong by 256 would look
    // right.
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 7) & 0xff);
    return bytes;
}

// What the tests compare of an HTTP answer. The status stays 0 when no answer came.
struct Fetched {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QByteArray contentRange;
};

} // namespace

// One service process serves the whole class and is reset before each test and data row, while the
// client, its preferences and its secrets are built anew. Tests therefore start signed in, with no
// workspace chosen and no earlier requests recorded.
class MediaUploadTest : public QObject {
    Q_OBJECT

    DevService m_service;
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;
    QNetworkAccessManager m_network;
    // Declared after the preferences and secrets it is constructed with, so it is destroyed before
    // them.
    std::unique_ptr<ApiClient> m_api;

    // A GET of a served address as a media player makes it: no credentials.
    Fetched fetch(const QString &path, const QByteArray &range = {}) {
        QNetworkRequest request(QUrl(m_service.baseUrl() + path));
        if (!range.isEmpty())
            request.setRawHeader("Range", range);
        std::unique_ptr<QNetworkReply> reply(m_network.get(request));
        // Waits by running the event loop, which the reply needs to make progress. A timeout only
        // warns; the status then reads as 0 and the caller's comparison fails.
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 30000))
            qWarning() << "fetch did not finish" << path;
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                reply->readAll(), reply->rawHeader("Content-Type"),
                reply->rawHeader("Content-Range")};
    }

    // Reads the thread back through the API as the app would. A failed read gives a warning and an
    // empty array, so the test fails at its own comparison. The read is itself a request to the
    // messages path, which matters to tests that inspect the recorded requests.
    QJsonArray thread() {
        const auto read = settle(m_api->get("/api/conversations/" + kConversation + "/messages"));
        if (!read.value)
            qWarning() << "thread not read:" << read.ending.text;
        return read.value.value_or(QJsonObject())
            .value("conversation")
            .toObject()
            .value("messages")
            .toArray();
    }

private slots:
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.error())); }

    void init() {
        // Reset before signing in, so that the session belongs to the fresh state. Renewing
        // preferences and secrets drops the token and the workspace an earlier test may have left.
        m_service.reset();
        m_prefs = MemoryPreferences();
        m_secrets = MemorySecretStore();
        m_api = std::make_unique<ApiClient>(m_service.baseUrl(), m_prefs, m_secrets);
        QCOMPARE(settleVoid(m_api->signIn(kOwner, DevService::password)).kind, Ending::ok);
    }

    void uploadRoundTrip() {
        // 300 * 1024 = 307200 bytes, the total that the content range further down must name.
        const QByteArray bytes = binary(300 * 1024);
        // Despite its name, `uploadImage` takes any type of file; the tests use it for audio,
        // video and text too.
        const auto uploaded = settle(ChatApi::uploadImage(m_api.get(), QStringLiteral("clip.m4a"),
                                                          bytes, QStringLiteral("audio/mp4")));
        QVERIFY2(uploaded.value, qPrintable(uploaded.ending.text));
        const QString url = *uploaded.value;
        // The address is relative to the service, with 32 hex digits before the file name. This
        // name has only safe characters and so comes back unchanged.
        QVERIFY2(QRegularExpression(QStringLiteral("^/media/uploads/[0-9a-f]{32}/clip\\.m4a$"))
                     .match(url)
                     .hasMatch(),
                 qPrintable(url));

        const Fetched whole = fetch(url);
        QCOMPARE(whole.status, 200);
        // The type given at upload is the one served, which a player relies on.
        QCOMPARE(whole.contentType, QByteArray("audio/mp4"));
        QCOMPARE(whole.body, bytes);

        // A player seeking into the file.
        const Fetched slice = fetch(url, "bytes=1000-1999");
        // Both ends of a byte range are included, so 1000-1999 is 1000 bytes, starting at offset
        // 1000.
        QCOMPARE(slice.status, 206);
        QCOMPARE(slice.body, bytes.mid(1000, 1000));
        QCOMPARE(slice.contentRange, QByteArray("bytes 1000-1999/307200"));

        // Another id or name is nothing.
        QCOMPARE(fetch(QString(url).replace("clip.m4a", "other.m4a")).status, 404);
        QCOMPARE(fetch(QStringLiteral("/media/uploads/00000000000000000000000000000000/clip.m4a"))
                     .status,
                 404);
    }

    // Only the token goes along (no workspace, no JSON content type), the file as the form field
    // "file" with its name and type; the client's name never shapes the address beyond safe
    // characters.
    void uploadRequestShapeAndNames() {
        // A workspace is chosen on purpose: without one, the missing workspace header checked at
        // the end would prove nothing.
        QCOMPARE(settleVoid(m_api->useWorkspace(QStringLiteral("oman-tours"))).kind, Ending::ok);
        // Joins the awkward cases in one name: steps to a parent directory, letters outside ASCII,
        // a space and quotation marks.
        const QString name = QStringLiteral("../../صورة الرحلة \"1\".jpg");
        // Calls `upload` directly because it hands back the raw status and body, while
        // `uploadImage` gives only the address.
        const auto reply =
            settle(m_api->upload(kUploadPath, name, binary(2000), QStringLiteral("image/jpeg")));
        QVERIFY(reply.value);
        QCOMPARE(reply.value->status, 200);
        const QJsonObject answer = ApiClient::decode(reply.value->body);
        // Quotation marks would end the quoted file name in the form header, so they travel as
        // %22. The rest of the name arrives as it was.
        QCOMPARE(answer.value("name").toString(), QStringLiteral("../../صورة الرحلة %221%22.jpg"));
        QCOMPARE(answer.value("contentType").toString(), QStringLiteral("image/jpeg"));
        const QString url = answer.value("url").toString();
        QVERIFY2(QRegularExpression(QStringLiteral("^/media/uploads/[0-9a-f]{32}/[A-Za-z0-9._-]+$"))
                     .match(url)
                     .hasMatch(),
                 qPrintable(url));
        // Traces the tail of the name: `"1".jpg` is sent as `%221%22.jpg`, then each `%` becomes
        // `_`, which gives `_221_22.jpg`.
        QVERIFY2(url.endsWith(QStringLiteral("_221_22.jpg")), qPrintable(url));
        QCOMPARE(fetch(url).body, binary(2000));

        const QJsonArray requests = m_service.requests(kUploadPath);
        // Counted since the reset in init: one upload must cause exactly one request.
        QCOMPARE(requests.size(), 1);
        const QJsonObject headers = requests.first().toObject().value("headers").toObject();
        QCOMPARE(headers.value("authorization").toString(), "Bearer " + *m_api->token());
        QVERIFY(!headers.contains("x-palvio-workspace"));
        QVERIFY(headers.value("content-type").toString().startsWith("multipart/form-data"));
    }

    void uploadRefusals_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("sentence");
        // This sentence is the fallback for a refusal whose body holds no readable error text, be
        // it empty or not JSON. An error text from the service takes its place.
        QTest::newRow("413 without a body") << 413 << QByteArray() << "That image was not accepted";
        QTest::newRow("500 not JSON")
            << 500 << QByteArray("<html>oops</html>") << "That image was not accepted";
        QTest::newRow("error text")
            << 422 << QByteArray(R"({"error": "Pictures only"})") << "Pictures only";
        // The 401 must end as an ordinary API error carrying the service's text, not as the end of
        // the session.
        QTest::newRow("401 is a refusal, not an expiry")
            << 401 << QByteArray(R"({"error": "Unauthorized"})") << "Unauthorized";
        // A successful status is not enough: without an address there is nothing to send, so an
        // empty and a missing url both count as failures.
        QTest::newRow("empty url")
            << 200 << QByteArray(R"({"url": ""})") << "The upload returned no address";
        QTest::newRow("no url") << 201 << QByteArray("{}") << "The upload returned no address";
    }

    void uploadRefusals() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, sentence);
        // The fault is set after init has signed in and on the upload path only, so the session
        // itself is intact.
        m_service.fail(kUploadPath, status, 1, body);
        const auto ended = settle(ChatApi::uploadImage(m_api.get(), QStringLiteral("a.jpg"),
                                                       binary(100), QStringLiteral("image/jpeg")));
        QCOMPARE(ended.ending.kind, Ending::api);
        QCOMPARE(ended.ending.text, sentence);
    }

    // The service's own refusals, without any injected fault.
    void serviceRefusals() {
        // One byte over the limit: 16 * 1024 * 1024 + 1 = 16777217. The next upload has exactly
        // 16777216 bytes and must pass, so the limit itself is allowed.
        const auto tooBig = settle(ChatApi::uploadImage(m_api.get(), QStringLiteral("film.mov"),
                                                        QByteArray(16 * 1024 * 1024 + 1, 'x'),
                                                        QStringLiteral("video/quicktime")));
        QCOMPARE(tooBig.ending.kind, Ending::api);
        QCOMPARE(tooBig.ending.text, QStringLiteral("The file is larger than 16 MB"));

        const auto exactlyTheLimit = settle(ChatApi::uploadImage(
            m_api.get(), QStringLiteral("film.mov"), QByteArray(16 * 1024 * 1024, 'x'),
            QStringLiteral("video/quicktime")));
        QVERIFY2(exactlyTheLimit.value, qPrintable(exactlyTheLimit.ending.text));

        const auto empty = settle(ChatApi::uploadImage(m_api.get(), QStringLiteral("a.txt"),
                                                       QByteArray(), QStringLiteral("text/plain")));
        QCOMPARE(empty.ending.kind, Ending::api);
        QCOMPARE(empty.ending.text, QStringLiteral("The file is empty"));

        // A token the service does not know.
        const auto refused =
            m_service.call("POST", kUploadPath, {}, {{"Authorization", "Bearer nope"}});
        QCOMPARE(refused.status, 401);
        // Only the presence of an error text is checked, not its wording. The call goes straight
        // to the service, so the client's own token is not touched.
        QVERIFY(!refused.json().value("error").toString().isEmpty());
    }

    void sentMediaComesBackInTheThread() {
        const QByteArray picture = binary(5000);
        const Ending sent = settleVoid(
            ChatApi::sendMedia(m_api.get(), picture, QStringLiteral("image/jpeg"), kConversation,
                               QStringLiteral("beach.jpg"), QStringLiteral("IMAGE")));
        QCOMPARE(sent.kind, Ending::ok);

        // The message just sent is expected at the end of the thread.
        const QJsonObject last = thread().last().toObject();
        QCOMPARE(last.value("type").toString(), QStringLiteral("IMAGE"));
        // A media message has no text of its own; the content is empty and the address carries the
        // picture.
        QCOMPARE(last.value("content").toString(), QString());
        QCOMPARE(last.value("direction").toString(), QStringLiteral("OUTBOUND"));
        const QString mediaUrl = last.value("mediaUrl").toString();
        QVERIFY2(mediaUrl.startsWith("/media/uploads/") && mediaUrl.endsWith("/beach.jpg"),
                 qPrintable(mediaUrl));
        QCOMPARE(fetch(mediaUrl).body, picture);

        // The message post itself carries the common headers and the body as given.
        const QJsonArray posts =
            m_service.requests("/api/conversations/" + kConversation + "/messages");
        QJsonObject post;
        // The list also holds the GET made by `thread()` above, since it uses the same path. Only
        // POSTs are taken, and the last one wins.
        for (const auto &entry : posts) {
            if (entry.toObject().value("method").toString() == QLatin1String("POST"))
                post = entry.toObject();
        }
        // Compared as parsed objects, so the order of the keys in the body does not matter.
        QCOMPARE(QJsonDocument::fromJson(post.value("body").toString().toUtf8()).object(),
                 QJsonObject({{"content", ""}, {"type", "IMAGE"}, {"mediaUrl", mediaUrl}}));
        QCOMPARE(post.value("headers").toObject().value("content-type").toString(),
                 QStringLiteral("application/json"));
    }

    void mediaPostFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("no body") << 500 << QByteArray() << "That attachment was not sent";
        // As with uploads, a 401 here is reported as a failed send and not as an expired session.
        QTest::newRow("401") << 401 << QByteArray() << "That attachment was not sent";
        QTest::newRow("error text")
            << 400 << QByteArray(R"({"error": "Outside the 24-hour window"})")
            << "Outside the 24-hour window";
    }

    void mediaPostFailures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, sentence);
        // Only the message post is made to fail. The upload before it succeeds, so the error must
        // come from the second step of `sendMedia`.
        m_service.fail("/api/conversations/" + kConversation + "/messages", status, 1, body);
        const Ending sent = settleVoid(ChatApi::sendMedia(
            m_api.get(), binary(100), QStringLiteral("application/pdf"), kConversation,
            QStringLiteral("terms.pdf"), QStringLiteral("DOCUMENT")));
        QCOMPARE(sent.kind, Ending::api);
        QCOMPARE(sent.text, sentence);
    }

    void sentLocationIsAMapLink() {
        // The longitude is a whole number on purpose: 58 must be written as `58.0` in the link,
        // while 23.588 keeps its digits. The location travels as an ordinary TEXT message.
        const Ending sent =
            settleVoid(ChatApi::sendLocation(m_api.get(), kConversation, 23.588, 58));
        QCOMPARE(sent.kind, Ending::ok);
        const QJsonObject last = thread().last().toObject();
        QCOMPARE(last.value("type").toString(), QStringLiteral("TEXT"));
        QCOMPARE(last.value("content").toString(),
                 QStringLiteral("📍 Our location: https://maps.google.com/?q=23.588,58.0"));
    }
};

// The macro creates the application object before the test object, which the QNetworkAccessManager
// member needs.
QTEST_MAIN(MediaUploadTest)
#include "test_media_upload.moc"
