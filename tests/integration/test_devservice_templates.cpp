// The stand-in service's ready answers as a process on 127.0.0.1: saved replies and templates
// of the caller's workspace, smart replies with and without an AI key, template sends checked
// against the approved template (a table of refusals), stored sends that carry their parts in
// the thread, Meta's refusal played by a fault, the demo threads' template shapes, and a
// database from before messages had extra fields.

#include "support/dev_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>

using palvio::test::DevService;

namespace {

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// Where a template send goes: a conversation whose customer wrote days ago, so its reply
// window is closed, which is when a business sends a template.
const QString kQuiet = QStringLiteral("/api/conversations/cv-1-60/messages");

QJsonObject cardBody(const QString &imageUrl, const QStringList &variables) {
    return {{"imageUrl", imageUrl}, {"variables", QJsonArray::fromStringList(variables)}};
}

// A body the service accepts, per demo template.
QJsonObject goodBody(const QString &name) {
    QJsonObject body{{"type", "TEMPLATE"},
                     {"templateName", name},
                     {"language", "en_US"},
                     {"content", "as previewed"}};
    const auto values = [&](const QStringList &list) {
        body.insert("templateVariables", QJsonArray::fromStringList(list));
    };
    if (name == "weekly_trips") {
        values({"Mary"});
        body.insert("cards", QJsonArray{cardBody("/media/uploads/u1/dunes.jpg", {"65"}),
                                        cardBody("https://cdn.example/wadi.jpg", {"4", "Friday"}),
                                        cardBody("/media/demo/photo-3.bmp", {})});
    } else if (name == "trip_reminder_photo") {
        values({"Wadi Shab Day Trip", "07:30"});
        body.insert("headerMediaUrl", "/media/uploads/u2/wadi.jpg");
        body.insert("headerMediaType", "image");
        body.insert("headerDocumentName", "wadi.jpg");
    } else if (name == "booking_invoice") {
        values({"PV-110004"});
        body.insert("headerMediaUrl", "/media/uploads/u3/invoice.pdf");
        body.insert("headerMediaType", "document");
        body.insert("headerDocumentName", "invoice.pdf");
    } else if (name == "tour_video_preview") {
        values({"Jebel Shams"});
        body.insert("headerMediaUrl", "https://cdn.example/jebel.mp4");
        body.insert("headerMediaType", "video");
    } else if (name == "payment_reminder") {
        values({"Mary", "65", "PV-110004"});
    } else if (name == "booking_confirmation") {
        values({"Mary", "Wahiba Sands Overnight Camp", "Friday"});
    } else {
        values({});
    }
    return body;
}

// `base` with the keys of `patch` set; a null in the patch removes the key.
QJsonObject patched(QJsonObject base, const QJsonObject &patch) {
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (it.value().isNull())
            base.remove(it.key());
        else
            base.insert(it.key(), it.value());
    }
    return base;
}

QSet<QString> valuesOf(const QJsonArray &list, const QString &key) {
    QSet<QString> values;
    for (const auto &entry : list)
        values << entry.toObject().value(key).toString();
    return values;
}

} // namespace

class DevServiceTemplatesTest : public QObject {
    Q_OBJECT

    DevService m_service;
    QNetworkAccessManager m_network;
    Headers m_owner;

    DevService::Result api(const QByteArray &verb, const QString &path,
                           const QJsonObject &body = {}, Headers headers = {}) {
        return m_service.call(verb, path, body, headers.isEmpty() ? m_owner : headers);
    }

    QJsonObject thread(const QString &id) {
        return api("GET", "/api/conversations/" + id + "/messages").json();
    }

    QJsonArray messagesOf(const QString &id) {
        return thread(id).value("conversation").toObject().value("messages").toArray();
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_service.start(), qPrintable(m_service.error()));
        const auto signIn =
            m_service.call("POST", "/api/auth/admin-login",
                           {{"email", "owner@palvio.test"}, {"password", DevService::password}});
        QCOMPARE(signIn.status, 200);
        m_owner = {{"Authorization", "Bearer " + signIn.json().value("token").toString().toUtf8()}};
    }

    void init() { m_service.reset(); }

    // Each workspace lists its own; templates of every status and every header kind come back,
    // since keeping only the approved ones is the app's job.
    void listsBelongToTheWorkspace() {
        Headers second = m_owner;
        second.append(std::pair<QByteArray, QByteArray>("x-palvio-workspace", "desert-trails"));
        for (const auto &[headers, prefix, business] :
             {std::tuple{m_owner, QStringLiteral("1"), QStringLiteral("Oman Tours")},
              std::tuple{second, QStringLiteral("2"), QStringLiteral("Desert Trails")}}) {
            const auto canned = api("GET", "/api/canned-responses", {}, headers);
            QCOMPARE(canned.status, 200);
            const QJsonArray responses = canned.json().value("responses").toArray();
            QCOMPARE(responses.size(), 8);
            for (const auto &id : valuesOf(responses, "id"))
                QVERIFY2(id.startsWith("cr-" + prefix + "-"), qPrintable(id));
            QVERIFY(responses.first().toObject().value("content").toString().contains(business));
            // Replies saved before titles and categories existed have neither.
            QVERIFY(valuesOf(responses, "title").contains(QString()));
            QVERIFY(valuesOf(responses, "category").contains(QString()));

            const auto listed = api("GET", "/api/templates?channel=WHATSAPP", {}, headers);
            QCOMPARE(listed.status, 200);
            const QJsonArray templates = listed.json().value("templates").toArray();
            QCOMPARE(valuesOf(templates, "status"),
                     QSet<QString>({"APPROVED", "PENDING", "REJECTED"}));
            QCOMPARE(valuesOf(templates, "headerType"),
                     QSet<QString>({"NONE", "TEXT", "IMAGE", "VIDEO", "DOCUMENT"}));
            const QSet<QString> names = valuesOf(templates, "name");
            QVERIFY(names.contains("welcome_" + QString(business).toLower().replace(' ', '_')));
            QCOMPARE(names.contains("welcome_oman_tours"), prefix == "1");
            QCOMPARE(valuesOf(templates, "footerContent"), QSet<QString>{business});
        }

        const QJsonArray templates =
            api("GET", "/api/templates?channel=WHATSAPP").json().value("templates").toArray();
        QJsonObject carousel;
        for (const auto &entry : templates) {
            if (entry.toObject().value("name") == "weekly_trips")
                carousel = entry.toObject();
        }
        const QJsonArray cards = carousel.value("cards").toArray();
        QCOMPARE(cards.size(), 3);
        QVERIFY(carousel.value("bodyContent").toString().contains("{{1}}"));
        QVERIFY(cards.at(1).toObject().value("body").toString().contains("{{2}}"));
        QVERIFY(cards.at(0).toObject().value("imageUrl").toString().startsWith('/'));

        // Only WhatsApp has templates.
        const auto sms = api("GET", "/api/templates?channel=SMS");
        QCOMPARE(sms.status, 200);
        QCOMPARE(sms.json().value("templates").toArray().size(), 0);
    }

    void smartReplies_data() {
        QTest::addColumn<QString>("customerWrites");
        QTest::addColumn<QString>("firstReply");
        QTest::newRow("price") << "How MUCH for two?"
                               << "It is 65 OMR per adult and 32.5 OMR per child.";
        QTest::newRow("pickup") << "Do you pick up from the Hotel?"
                                << "Yes, we pick you up from any hotel in Muscat.";
        QTest::newRow("anything else") << "Hello there"
                                       << "Thanks for your message! Let me check "
                                          "and get back to you.";
        QTest::newRow("arabic") << "كم السعر؟"
                                << "شكراً لرسالتك، سأتحقق وأعود إليك قريباً.";
    }

    void smartReplies() {
        QFETCH(QString, customerWrites);
        QFETCH(QString, firstReply);
        m_service.inbound("cv-1-5", customerWrites);
        const auto reply = api("GET", "/api/conversations/cv-1-5/smart-replies");
        QCOMPARE(reply.status, 200);
        const QJsonArray replies = reply.json().value("replies").toArray();
        QCOMPARE(replies.size(), 3);
        QCOMPARE(replies.first().toString(), firstReply);
        QVERIFY(!reply.json().contains("error"));
    }

    void smartRepliesWithoutAnAiKey() {
        QCOMPARE(m_service.control("POST", "/control/ai-key", {{"configured", false}}).status, 200);
        const auto without = api("GET", "/api/conversations/cv-1-5/smart-replies");
        QCOMPARE(without.status, 200);
        QCOMPARE(without.json().value("replies").toArray().size(), 0);
        QCOMPARE(without.json().value("error").toString(),
                 QStringLiteral("Smart replies need an AI key, and this business has none"));
        QCOMPARE(m_service.control("POST", "/control/ai-key", {{"configured", "no"}}).status, 400);
        // A reset brings the key back for the next test.
        m_service.reset();
        QCOMPARE(api("GET", "/api/conversations/cv-1-5/smart-replies")
                     .json()
                     .value("replies")
                     .toArray()
                     .size(),
                 3);
        QCOMPARE(api("GET", "/api/conversations/cv-2-1/smart-replies").status, 404);
    }

    void templateSendRefusals_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QJsonObject>("patch");
        QTest::addColumn<QString>("sentence");
        const auto row = [](const char *tag, const QString &name, const QJsonObject &patch,
                            const QString &sentence) {
            QTest::newRow(tag) << name << patch << sentence;
        };
        const QJsonValue drop = QJsonValue::Null;
        const QString plain = "booking_confirmation";
        const QString image = "trip_reminder_photo";
        const QString carousel = "weekly_trips";
        const QJsonArray goodCards = goodBody(carousel).value("cards").toArray();
        const auto cardsWith = [&](int index, const QJsonObject &card) {
            QJsonArray cards = goodCards;
            cards.replace(index, card);
            return cards;
        };

        row("no name", plain, {{"templateName", drop}},
            "Give the \"templateName\" of an approved template");
        row("unknown name", plain, {{"templateName", "no_such"}},
            "This business has no template named \"no_such\"");
        row("another business's", plain, {{"templateName", "welcome_desert_trails"}},
            "This business has no template named \"welcome_desert_trails\"");
        row("pending", "summer_offer", {{"templateVariables", QJsonArray{"a", "b"}}},
            "The template \"summer_offer\" is pending; only approved templates can be sent");
        row("rejected", "last_minute_deal", {},
            "The template \"last_minute_deal\" is rejected; only approved templates can be sent");
        row("other language", plain, {{"language", "ar"}},
            "\"language\" must be the template's language, en_US");
        row("no language", plain, {{"language", drop}},
            "\"language\" must be the template's language, en_US");
        row("content not a text", plain, {{"content", QJsonArray()}}, "\"content\" must be a text");
        row("no content", plain, {{"content", drop}},
            "\"content\" must be the filled template text");
        row("values not a list", plain, {{"templateVariables", "Mary"}},
            "\"templateVariables\" must be a list of texts");
        row("value not a text", plain, {{"templateVariables", QJsonArray{"Mary", 2, "Friday"}}},
            "\"templateVariables\" must be a list of texts");
        // Placeholder 1 appears twice in the body and still counts once.
        row("too few values", plain, {{"templateVariables", QJsonArray{"Mary", "Camp"}}},
            "The template takes 3 values, not 2");
        row("too many values", "booking_invoice",
            {{"templateVariables", QJsonArray{"PV-1", "extra"}}},
            "The template takes 1 value, not 2");
        row("blank value", plain, {{"templateVariables", QJsonArray{"Mary", " ", "Friday"}}},
            "Value 2 of the template is empty");
        row("no header media", image, {{"headerMediaUrl", drop}},
            "The template needs a header image");
        row("blank header media", "booking_invoice", {{"headerMediaUrl", ""}},
            "The template needs a header document");
        row("header media not an address", image, {{"headerMediaUrl", "file:///etc/passwd"}},
            "\"headerMediaUrl\" must be a web address or a path on this service");
        row("header media of another kind", image, {{"headerMediaType", "video"}},
            "\"headerMediaType\" must be image for this template");
        row("no header media type", "tour_video_preview", {{"headerMediaType", drop}},
            "\"headerMediaType\" must be video for this template");
        row("header media on a template without", plain, {{"headerMediaUrl", "/media/x.jpg"}},
            "The template has no header media");
        row("document name not a text", image, {{"headerDocumentName", 7}},
            "\"headerDocumentName\" must be a text");
        row("no cards", carousel, {{"cards", drop}}, "The carousel takes 3 cards, not 0");
        row("a card missing", carousel, {{"cards", QJsonArray{goodCards[0], goodCards[1]}}},
            "The carousel takes 3 cards, not 2");
        row("card without image", carousel, {{"cards", cardsWith(2, cardBody(QString(), {}))}},
            "Card 3 needs its image");
        row("card not an object", carousel, {{"cards", cardsWith(0, QJsonObject())}},
            "Card 1 needs its image");
        row("card image not an address", carousel,
            {{"cards", cardsWith(1, cardBody("javascript:alert(1)", {"4", "Friday"}))}},
            "The image of card 2 must be a web address or a path on this service");
        row("card values short", carousel, {{"cards", cardsWith(1, cardBody("/b.jpg", {"4"}))}},
            "Card 2 takes 2 values, not 1");
        row("card value blank", carousel, {{"cards", cardsWith(0, cardBody("/a.jpg", {""}))}},
            "Value 1 of card 1 is empty");
        row("card values not texts", carousel,
            {{"cards", cardsWith(0, {{"imageUrl", "/a.jpg"}, {"variables", 65}})}},
            "\"variables\" of card 1 must be a list of texts");
        row("cards on a template without", plain, {{"cards", goodCards}},
            "The template is not a carousel; send it without \"cards\"");
    }

    void templateSendRefusals() {
        QFETCH(QString, name);
        QFETCH(QJsonObject, patch);
        QFETCH(QString, sentence);
        const int before = int(messagesOf("cv-1-60").size());
        const auto reply = api("POST", kQuiet, patched(goodBody(name), patch));
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.json(), QJsonObject({{"error", sentence}}));
        QCOMPARE(messagesOf("cv-1-60").size(), before);
    }

    void templateSendsAreStoredWithTheirParts_data() {
        QTest::addColumn<QString>("name");
        // Keys the stored message must hold with exactly these values; a null: must not hold.
        QTest::addColumn<QJsonObject>("parts");
        QTest::addColumn<QString>("content");
        QTest::newRow("carousel")
            << "weekly_trips"
            << QJsonObject{{"cards",
                            QJsonArray{QJsonObject{{"image", "/media/uploads/u1/dunes.jpg"},
                                                   {"body", "Wahiba Sands overnight from 65 OMR"},
                                                   {"variables", QJsonArray{"65"}}},
                                       QJsonObject{{"image", "https://cdn.example/wadi.jpg"},
                                                   {"body", "Wadi Shab day trip: 4 seats left "
                                                            "on Friday"},
                                                   {"variables", QJsonArray{"4", "Friday"}}},
                                       QJsonObject{{"image", "/media/demo/photo-3.bmp"},
                                                   {"body", "Sunset dhow cruise along the Muscat "
                                                            "coast"},
                                                   {"variables", QJsonArray()}}}},
                           {"buttons", QJsonArray{QJsonObject{{"text", "Tell me more"}}}},
                           {"templateVariables", QJsonArray{"Mary"}},
                           {"headerUrl", QJsonValue::Null}}
            << "Hi Mary, here are this week's favourite trips:";
        QTest::newRow("image header")
            << "trip_reminder_photo"
            << QJsonObject{{"headerUrl", "/media/uploads/u2/wadi.jpg"},
                           {"headerMediaType", "image"},
                           {"cards", QJsonValue::Null}}
            << "Your Wadi Shab Day Trip starts tomorrow at 07:30. We pick you up at your hotel.";
        QTest::newRow("document header")
            << "booking_invoice"
            << QJsonObject{{"headerMediaUrl", "/media/uploads/u3/invoice.pdf"},
                           {"headerDocumentName", "invoice.pdf"},
                           {"headerUrl", QJsonValue::Null}}
            << "The invoice for booking PV-110004 is attached. Thank you for travelling with us.";
        QTest::newRow("text header and buttons")
            << "payment_reminder"
            << QJsonObject{{"headerContent", "Payment reminder"},
                           {"footerContent", "Oman Tours"},
                           {"buttons",
                            QJsonArray{QJsonObject{{"text", "Pay now"},
                                                   {"url", "https://pay.palvio.example/checkout"}},
                                       QJsonObject{{"text", "I have paid"}}}}}
            << "Hi Mary, we have not yet received 65 OMR for booking PV-110004.";
    }

    void templateSendsAreStoredWithTheirParts() {
        QFETCH(QString, name);
        QFETCH(QJsonObject, parts);
        QFETCH(QString, content);

        // The event stream, read raw: the send is announced like a typed one.
        QNetworkRequest streamRequest(QUrl(m_service.baseUrl() + "/api/realtime/stream"));
        for (const auto &[header, value] : m_owner)
            streamRequest.setRawHeader(header, value);
        std::unique_ptr<QNetworkReply> stream(m_network.get(streamRequest));
        QByteArray streamed;
        connect(stream.get(), &QNetworkReply::readyRead, this,
                [&] { streamed += stream->readAll(); });
        QTRY_VERIFY(streamed.contains("event: ready"));

        const auto sent = api("POST", kQuiet, goodBody(name));
        QCOMPARE(sent.status, 201);
        QCOMPARE(sent.json().value("delivered").toBool(), true);
        const QJsonObject message = sent.json().value("message").toObject();
        QCOMPARE(message.value("type").toString(), QStringLiteral("TEMPLATE"));
        QCOMPARE(message.value("direction").toString(), QStringLiteral("OUTBOUND"));
        QCOMPARE(message.value("templateName").toString(), name);
        // The approved text with the values in, not what the app previewed.
        QCOMPARE(message.value("content").toString(), content);
        for (auto it = parts.begin(); it != parts.end(); ++it) {
            if (it.value().isNull())
                QVERIFY2(!message.contains(it.key()), qPrintable(it.key()));
            else
                QCOMPARE(message.value(it.key()), it.value());
        }

        const QJsonObject read = thread("cv-1-60");
        const QJsonArray messages =
            read.value("conversation").toObject().value("messages").toArray();
        QCOMPARE(messages.last().toObject(), message);
        // Only the customer's own message opens the reply window again.
        QCOMPARE(read.value("session").toObject().value("open").toBool(true), false);

        QTRY_VERIFY(streamed.contains(QJsonDocument(QJsonObject{{"conversationId", "cv-1-60"},
                                                                {"direction", "outbound"},
                                                                {"preview", content},
                                                                {"messageId", message.value("id")}})
                                          .toJson(QJsonDocument::Compact)));
        stream->abort();
    }

    // Meta's own refusal comes back as "delivered": false; a fault plays it.
    void metaRefusalIsAFault() {
        const QByteArray refusal =
            R"({"delivered":false,"error":"Meta could not download the header image"})";
        m_service.fail(kQuiet, 200, 1, refusal, QStringLiteral("application/json"),
                       QStringLiteral("POST"));
        const int before = int(messagesOf("cv-1-60").size());
        const auto reply = api("POST", kQuiet, goodBody("trip_reminder_photo"));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json(), QJsonDocument::fromJson(refusal).object());
        QCOMPARE(messagesOf("cv-1-60").size(), before);
        // The fault is used up: the next send goes through.
        QCOMPARE(api("POST", kQuiet, goodBody("trip_reminder_photo")).status, 201);
    }

    // Demo threads far down the list carry every shape a business message arrives in.
    void demoThreadsCarryEveryShape() {
        const auto has = [this](const QString &id,
                                const std::function<bool(const QJsonObject &)> &test) {
            for (const auto &entry : messagesOf(id)) {
                if (test(entry.toObject()))
                    return true;
            }
            return false;
        };
        QVERIFY(
            has("cv-1-53", [](const QJsonObject &m) { return m.value("headerUrl").isString(); }));
        QVERIFY(has("cv-1-53",
                    [](const QJsonObject &m) { return m.value("cards").toArray().size() == 3; }));
        QVERIFY(has("cv-1-50", [](const QJsonObject &m) {
            const QJsonArray components =
                m.value("template").toObject().value("components").toArray();
            return std::any_of(components.begin(), components.end(), [](const QJsonValue &c) {
                return c.toObject().value("type") == "CAROUSEL";
            });
        }));
        QVERIFY(has("cv-1-47", [](const QJsonObject &m) {
            return m.value("type") == "INTERACTIVE" &&
                   m.value("interactive").toObject().value("action").toObject().contains("buttons");
        }));
        QVERIFY(has("cv-1-44", [](const QJsonObject &m) {
            return QJsonDocument::fromJson(m.value("content").toString().toUtf8()).isObject();
        }));
    }

    // A database written before messages had extra fields opens, keeps its data, and takes
    // template sends.
    void aDatabaseFromBeforeExtraFieldsOpens() {
        QTemporaryDir dir;
        const QString path = dir.filePath("old.sqlite");
        DevService old;
        QVERIFY2(old.start({"--db", path}), qPrintable(old.error()));
        old.stop();
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        QCOMPARE(
            sqlite3_exec(db, "ALTER TABLE messages DROP COLUMN extra", nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);

        QVERIFY2(old.start({"--db", path}), qPrintable(old.error()));
        const auto signIn =
            old.call("POST", "/api/auth/admin-login",
                     {{"email", "owner@palvio.test"}, {"password", DevService::password}});
        const Headers owner{
            {"Authorization", "Bearer " + signIn.json().value("token").toString().toUtf8()}};
        const auto before = old.call("GET", "/api/conversations/cv-1-60/messages", {}, owner);
        QCOMPARE(before.status, 200);
        const auto sent = old.call("POST", kQuiet, goodBody("weekly_trips"), owner);
        QCOMPARE(sent.status, 201);
        const QJsonArray messages =
            old.call("GET", "/api/conversations/cv-1-60/messages", {}, owner)
                .json()
                .value("conversation")
                .toObject()
                .value("messages")
                .toArray();
        QCOMPARE(messages.size(),
                 before.json().value("conversation").toObject().value("messages").toArray().size() +
                     1);
        QCOMPARE(messages.last().toObject().value("cards").toArray().size(), 3);
    }
};

QTEST_GUILESS_MAIN(DevServiceTemplatesTest)
#include "test_devservice_templates.moc"
