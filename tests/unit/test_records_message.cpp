// Messages built from the service's JSON and on this machine: direction, defaults, the
// createdAt fallback, the kinds and the media address rule.

#include "core/records/message.h"
#include "core/records/note.h"

#include <QJsonDocument>
#include <QTest>

#include <initializer_list>

using namespace palvio;
using namespace Qt::StringLiterals;

namespace {

QJsonObject obj(const char *jsonText) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(jsonText, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qFatal("bad JSON object in test table: %s", jsonText);
    return document.object();
}

// Takes code units and not a literal, so that a test can build text with an unpaired surrogate in
// it.
QString units(std::initializer_list<char16_t> codeUnits) {
    QString text;
    for (char16_t unit : codeUnits)
        text.append(QChar(unit));
    return text;
}

} // namespace

// Covers both ways a message comes into being: fromJson() for those the service sends, and
// pending() and queued() for those made locally. Slots with a _data partner run once per row of
// its table.
class TestRecordsMessage : public QObject {
    Q_OBJECT

private slots:
    void messageDirection_data();
    void messageDirection();
    void messageFromFullJson();
    void messageDefaults();
    void messageCreatedAtFallback_data();
    void messageCreatedAtFallback();
    void messageCleansTextButNotMediaUrl();
    void messagePending();
    void messageQueued();
    void messageWithTranslation();
    void messageKinds_data();
    void messageKinds();
    void resolvedMedia_data();
    void resolvedMedia();
};

// A missing or null direction means inbound. A present one is matched without regard to case
// against inbound and bot, and whatever matches neither is outbound.
void TestRecordsMessage::messageDirection_data() {
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<MessageDirection>("expected");

    QTest::newRow("missing") << obj("{}") << MessageDirection::inbound;
    QTest::newRow("null") << obj(R"({"direction": null})") << MessageDirection::inbound;
    QTest::newRow("INBOUND") << obj(R"({"direction": "INBOUND"})") << MessageDirection::inbound;
    QTest::newRow("inbound lower")
        << obj(R"({"direction": "inbound"})") << MessageDirection::inbound;
    QTest::newRow("bot") << obj(R"({"direction": "bot"})") << MessageDirection::bot;
    QTest::newRow("BOT") << obj(R"({"direction": "BOT"})") << MessageDirection::bot;
    QTest::newRow("Outbound") << obj(R"({"direction": "Outbound"})") << MessageDirection::outbound;
    QTest::newRow("agent") << obj(R"({"direction": "agent"})") << MessageDirection::outbound;
    // An empty text is present, so it misses the inbound default and falls through to outbound.
    QTest::newRow("empty text") << obj(R"({"direction": ""})") << MessageDirection::outbound;
    // The value is not trimmed before it is matched: one trailing blank is enough to turn an
    // inbound message into an outbound one.
    QTest::newRow("inbound with blank")
        << obj(R"({"direction": "inbound "})") << MessageDirection::outbound;
    QTest::newRow("number") << obj(R"({"direction": 1})") << MessageDirection::outbound;
}

void TestRecordsMessage::messageDirection() {
    QFETCH(QJsonObject, json);
    QFETCH(MessageDirection, expected);
    QCOMPARE(Message::fromJson(json).direction, expected);
}

void TestRecordsMessage::messageFromFullJson() {
    const QJsonObject json = obj(R"({
        "id": "m1", "content": "Hello", "direction": "OUTBOUND", "type": "image",
        "status": "DELIVERED", "createdAt": "2024-05-01T10:20:30.250Z",
        "mediaUrl": "/uploads/a.jpg", "extra": {"k": 1}
    })");
    const Message message = Message::fromJson(json);
    QCOMPARE(message.id, u"m1"_s);
    QCOMPARE(message.content, u"Hello"_s);
    QCOMPARE(message.direction, MessageDirection::outbound);
    QCOMPARE(message.type, u"image"_s); // kept in the service's case
    QCOMPARE(message.kind(), u"IMAGE"_s);
    QCOMPARE(message.status, u"DELIVERED"_s);
    // The milliseconds must survive the parse: ".250" has to arrive as 250 and not be dropped.
    QCOMPARE(message.createdAt, QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30, 250), Qt::UTC));
    // The comparison above ignores the time zone, so the conversion to local time is checked
    // separately.
    QCOMPARE(message.createdAt.timeSpec(), Qt::LocalTime);
    QCOMPARE(message.mediaUrl, std::optional<QString>(u"/uploads/a.jpg"_s));
    QVERIFY(!message.translation);
    // raw holds the whole object as received, including keys such as "extra" that these checks
    // find in no field of their own.
    QCOMPARE(message.raw, std::optional<QJsonObject>(json));
}

void TestRecordsMessage::messageDefaults() {
    // One key is null and the others are missing; both cases must lead to the same defaults.
    const Message message = Message::fromJson(obj(R"({"id": null, "type": null})"));
    QCOMPARE(message.id, QString());
    QCOMPARE(message.content, QString());
    QCOMPARE(message.direction, MessageDirection::inbound);
    QCOMPARE(message.type, u"TEXT"_s);
    QCOMPARE(message.status, u"SENT"_s);
    QVERIFY(!message.mediaUrl);
    QVERIFY(!message.translation);
    QVERIFY(message.raw); // even an almost empty object is kept
}

// Every row must end with the current time in createdAt, so a message always has a valid date to
// be ordered by or shown with.
void TestRecordsMessage::messageCreatedAtFallback_data() {
    QTest::addColumn<QJsonObject>("json");
    QTest::newRow("missing") << obj("{}");
    QTest::newRow("null") << obj(R"({"createdAt": null})");
    QTest::newRow("unreadable") << obj(R"({"createdAt": "last tuesday"})");
    // A number is not read as seconds since 1970; only text is parsed as a date.
    QTest::newRow("number") << obj(R"({"createdAt": 1714558830})");
    // Well formed, but February has no 30th, not even in the leap year 2024, so it counts as
    // unreadable and is not moved to 1 March.
    QTest::newRow("impossible date") << obj(R"({"createdAt": "2024-02-30T10:00:00Z"})");
}

void TestRecordsMessage::messageCreatedAtFallback() {
    QFETCH(QJsonObject, json);
    // The fallback time cannot be known in advance, so it is enclosed between two clock readings.
    // The bounds are inclusive because all three readings can fall in the same millisecond.
    const QDateTime before = QDateTime::currentDateTime();
    const Message message = Message::fromJson(json);
    const QDateTime after = QDateTime::currentDateTime();
    QVERIFY(message.createdAt.isValid());
    QVERIFY(message.createdAt >= before);
    QVERIFY(message.createdAt <= after);

    // A note follows the same fallback rule. It gets its own lower bound, taken right before it is
    // built, which keeps the window narrow.
    const QDateTime noteBefore = QDateTime::currentDateTime();
    const Note note = Note::fromJson(json);
    QVERIFY(note.createdAt >= noteBefore);
    QVERIFY(note.createdAt <= QDateTime::currentDateTime());
}

void TestRecordsMessage::messageCleansTextButNotMediaUrl() {
    const QString broken = units({'h', 'i', 0xD83D});
    QJsonObject json;
    json.insert(u"content"_s, broken);
    json.insert(u"mediaUrl"_s, broken);
    const Message message = Message::fromJson(json);
    // The unpaired half is replaced by one U+FFFD, so the length stays three and the text becomes
    // valid to display.
    QCOMPARE(message.content, units({'h', 'i', 0xFFFD}));
    // The address is compared unit for unit with the input, since changing a character in it would
    // point to something else.
    QCOMPARE(message.mediaUrl, std::optional<QString>(broken));
}

void TestRecordsMessage::messagePending() {
    const qint64 beforeMicros = QDateTime::currentMSecsSinceEpoch() * 1000;
    const QDateTime before = QDateTime::currentDateTime();
    const Message message = Message::pending(u"On my way"_s);
    // The millisecond clock cuts off the fraction, so one is added for the upper bound. If it
    // reads 5000 while the id was made at 5000700 microseconds, 5000 * 1000 would be too small and
    // 5001 * 1000 is not.
    const qint64 afterMicros = (QDateTime::currentMSecsSinceEpoch() + 1) * 1000;

    QVERIFY2(message.id.startsWith(u"pending-"_s), qPrintable(message.id));
    bool ok = false;
    // "pending-" is 8 characters long, and what follows must be a plain number: the creation time
    // in microseconds.
    const qint64 micros = message.id.mid(8).toLongLong(&ok);
    QVERIFY2(ok, qPrintable(message.id));
    QVERIFY(micros >= beforeMicros && micros <= afterMicros);
    QCOMPARE(message.content, u"On my way"_s);
    QCOMPARE(message.direction, MessageDirection::outbound);
    QCOMPARE(message.type, u"TEXT"_s);
    QCOMPARE(message.status, u"PENDING"_s);
    QVERIFY(message.createdAt >= before && message.createdAt <= QDateTime::currentDateTime());
    QVERIFY(!message.mediaUrl);
    // A message made on this machine has no service object behind it, so raw stays empty, while
    // fromJson fills it even from a nearly empty one.
    QVERIFY(!message.raw);
}

void TestRecordsMessage::messageQueued() {
    // Unlike pending(), queued() takes its id and time from the caller, so both can be compared
    // exactly without reading the clock.
    const QDateTime at(QDate(2024, 5, 1), QTime(9, 0), Qt::LocalTime);
    const Message message = Message::queued(u"queued-7"_s, u"Hi"_s, at);
    QCOMPARE(message.id, u"queued-7"_s);
    QCOMPARE(message.content, u"Hi"_s);
    QCOMPARE(message.createdAt, at);
    QCOMPARE(message.direction, MessageDirection::outbound);
    QCOMPARE(message.type, u"TEXT"_s);
    // The status differs from the "PENDING" that pending() sets, which keeps the two kinds of
    // local message apart.
    QCOMPARE(message.status, u"QUEUED"_s);
    QVERIFY(!message.raw);
}

void TestRecordsMessage::messageWithTranslation() {
    const Message original = Message::fromJson(obj(R"({
        "id": "m2", "content": "مرحبا", "direction": "INBOUND", "type": "TEXT",
        "status": "READ", "createdAt": "2024-05-01T10:00:00Z", "mediaUrl": "x.jpg"
    })"));
    const Message translated = original.withTranslation(u"Hello"_s);

    // withTranslation() works on a copy. The remaining checks go through the other fields one by
    // one, so a field added to Message needs a line here as well.
    QVERIFY(!original.translation);
    QCOMPARE(translated.translation, std::optional<QString>(u"Hello"_s));
    QCOMPARE(translated.id, original.id);
    QCOMPARE(translated.content, original.content);
    QCOMPARE(translated.direction, original.direction);
    QCOMPARE(translated.type, original.type);
    QCOMPARE(translated.status, original.status);
    QCOMPARE(translated.createdAt, original.createdAt);
    QCOMPARE(translated.mediaUrl, original.mediaUrl);
    QCOMPARE(translated.raw, original.raw);
}

// kind() is the type in upper case, and the three predicates sort it: stickers count as images,
// voice and ptt as audio. At most one of them is true for a type.
void TestRecordsMessage::messageKinds_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("image");
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("audio");

    QTest::newRow("image lower") << u"image"_s << u"IMAGE"_s << true << false << false;
    QTest::newRow("sticker") << u"STICKER"_s << u"STICKER"_s << true << false << false;
    QTest::newRow("video mixed") << u"Video"_s << u"VIDEO"_s << false << true << false;
    QTest::newRow("audio") << u"audio"_s << u"AUDIO"_s << false << false << true;
    QTest::newRow("voice") << u"VOICE"_s << u"VOICE"_s << false << false << true;
    QTest::newRow("ptt") << u"ptt"_s << u"PTT"_s << false << false << true;
    QTest::newRow("text") << u"TEXT"_s << u"TEXT"_s << false << false << false;
    QTest::newRow("document") << u"document"_s << u"DOCUMENT"_s << false << false << false;
    // The whole word must match; a type that merely begins with "IMAGE" is not an image.
    QTest::newRow("images plural") << u"IMAGES"_s << u"IMAGES"_s << false << false << false;
    // An empty type stays empty and does not become TEXT, which is the default for a missing or
    // null one.
    QTest::newRow("empty") << QString() << QString() << false << false << false;
}

void TestRecordsMessage::messageKinds() {
    QFETCH(QString, type);
    QFETCH(QString, kind);
    QFETCH(bool, image);
    QFETCH(bool, video);
    QFETCH(bool, audio);
    QJsonObject json;
    json.insert(u"type"_s, type);
    const Message message = Message::fromJson(json);
    QCOMPARE(message.kind(), kind);
    QCOMPARE(message.isImage(), image);
    QCOMPARE(message.isVideo(), video);
    QCOMPARE(message.isAudio(), audio);
}

void TestRecordsMessage::resolvedMedia_data() {
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("expected"); // null: none

    const QString base = u"https://svc.example.com/"_s;
    const auto media = [](const char *url) {
        QJsonObject json;
        json.insert(u"mediaUrl"_s, QString::fromUtf8(url));
        return json;
    };
    QTest::newRow("file url to service path")
        << media("file:///uploads/a.jpg") << base << u"https://svc.example.com/uploads/a.jpg"_s;
    QTest::newRow("file url with many slashes")
        << media("file:////uploads/a.jpg") << base << u"https://svc.example.com/uploads/a.jpg"_s;
    // By URL rules "uploads" would be the host here, but it is kept as the first part of the path.
    QTest::newRow("file url, two slashes")
        << media("file://uploads/a.jpg") << base << u"https://svc.example.com/uploads/a.jpg"_s;
    QTest::newRow("relative path")
        << media("uploads/a.jpg") << base << u"https://svc.example.com/uploads/a.jpg"_s;
    QTest::newRow("absolute path")
        << media("/uploads/a.jpg") << base << u"https://svc.example.com/uploads/a.jpg"_s;
    // All trailing slashes of the base are reduced to one, while its own path "/api" is kept.
    // Resolving it as a relative URL could have dropped that part.
    QTest::newRow("base with path and slashes")
        << media("uploads/a.jpg") << u"http://127.0.0.1:8080/api//"_s
        << u"http://127.0.0.1:8080/api/uploads/a.jpg"_s;
    QTest::newRow("https unchanged") << media("https://cdn.example.com/a.jpg?x=1") << base
                                     << u"https://cdn.example.com/a.jpg?x=1"_s;
    QTest::newRow("http unchanged")
        << media("http://cdn.example.com/a.jpg") << base << u"http://cdn.example.com/a.jpg"_s;
    QTest::newRow("trimmed") << media("  https://cdn.example.com/a.jpg \n") << base
                             << u"https://cdn.example.com/a.jpg"_s;
    // The scheme is recognised in any case, but the address is returned as written and not
    // lower-cased.
    QTest::newRow("upper-case scheme")
        << media("HTTPS://cdn.example.com/a.jpg") << base << u"HTTPS://cdn.example.com/a.jpg"_s;
    QTest::newRow("https without host") << media("https:///a.jpg") << base << QString();
    QTest::newRow("https nothing after") << media("https://") << base << QString();
    QTest::newRow("file: in the middle") << media("/uploads/file:a.jpg") << base << QString();
    // After the prefix is removed, "x/file:/y.jpg" still contains "file:", so the result is
    // refused and not joined to the base.
    QTest::newRow("file url leaving file: behind")
        << media("file:///x/file:/y.jpg") << base << QString();
    QTest::newRow("local file path scheme") << media("file:/uploads/a.jpg") << base << QString();
    QTest::newRow("only spaces") << media("   ") << base << QString();
    QTest::newRow("empty") << media("") << base << QString();
    QTest::newRow("absent") << QJsonObject() << base << QString();
    // A relative path cannot be completed without a base, so the result is none and not the bare
    // path.
    QTest::newRow("path without base") << media("uploads/a.jpg") << QString() << QString();
}

void TestRecordsMessage::resolvedMedia() {
    QFETCH(QJsonObject, json);
    QFETCH(QString, base);
    QFETCH(QString, expected);
    const std::optional<QString> resolved = Message::fromJson(json).resolvedMedia(base);
    // A null expected text asks for an empty optional. If there is an address after all,
    // value_or() puts it into the failure message, and it stays harmless when there is none.
    if (expected.isNull())
        QVERIFY2(!resolved, qPrintable(resolved.value_or(QString())));
    else
        QCOMPARE(resolved, std::optional<QString>(expected));
}

QTEST_GUILESS_MAIN(TestRecordsMessage)
#include "test_records_message.moc"
