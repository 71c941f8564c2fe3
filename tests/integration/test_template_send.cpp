// The chat engine sending approved WhatsApp templates to a real stand-in service: the request as
// the service receives it (its keys in their order, header and card parts only when there are
// some), the thread and the reply window read again afterwards, and every way a send fails
// coming back as one sentence, with nothing left queued for later.

#include "core/api/api_client.h"
#include "core/chat/chat_api.h"
#include "core/chat/chat_store.h"
#include "core/replies/replies_api.h"
#include "core/store/local_store.h"
#include "core/store/queued_message.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cctype>

using namespace palvio;
using namespace palvio::test;

namespace {

const QString kAgent = QStringLiteral("agent@palvio.test");

QString messagesPath(const QString &conversationId) {
    return QStringLiteral("/api/conversations/") + conversationId + QStringLiteral("/messages");
}

// The keys of a JSON object's text in the order they are written there; a parsed QJsonObject
// has already sorted them.
QStringList keysInOrder(const QByteArray &text) {
    QStringList keys;
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == '"') {
            const qsizetype start = i;
            for (++i; i < text.size() && text.at(i) != '"'; ++i) {
                if (text.at(i) == '\\')
                    ++i;
            }
            qsizetype next = i + 1;
            while (next < text.size() && std::isspace(static_cast<unsigned char>(text.at(next))))
                ++next;
            if (depth == 1 && next < text.size() && text.at(next) == ':') {
                const QByteArray quoted = text.mid(start, i - start + 1);
                keys << QJsonDocument::fromJson("[" + quoted + "]").array().first().toString();
            }
        }
    }
    return keys;
}

// How a failure row sets the scene.
enum Scene {
    replyPlayed,    // the service answers the send with the row's status and body
    serviceRefuses, // the service itself refuses what was sent
    serviceStopped, // nothing listens on the service's port
    nothingOpen,    // no conversation is open
    anotherSending, // a template to the same conversation is still on its way
};

} // namespace

class TemplateSendTest : public QObject {
    Q_OBJECT

    DevService m_service;
    bool m_serviceStopped = false;
    QTemporaryDir m_dir;
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;
    std::unique_ptr<ApiClient> m_api;
    std::shared_ptr<LocalStore> m_store;
    std::unique_ptr<ChatStore> m_chat;

    // The approved template of that name, as the reply library lists it.
    MessageTemplate listed(const QString &name) {
        const auto templates = settle(RepliesApi::templates(m_api.get()));
        if (!templates.value)
            qWarning() << "templates not listed:" << templates.ending.text;
        for (const MessageTemplate &t : templates.value.value_or(QList<MessageTemplate>())) {
            if (t.name == name)
                return t;
        }
        qWarning() << "no approved template" << name;
        return {};
    }

    // An address on the service for a small file, uploaded as the composer uploads a pick.
    QString upload(const QString &fileName, const QString &mimeType) {
        const auto uploaded = settle(ChatApi::uploadImage(
            m_api.get(), fileName, QByteArray("bytes of ") + fileName.toUtf8(), mimeType));
        if (!uploaded.value)
            qWarning() << "upload refused:" << uploaded.ending.text;
        return uploaded.value.value_or(QString());
    }

    // The template sends this client posted to a conversation, as the service received them.
    QList<QByteArray> postedBodies(const QString &conversationId) {
        QList<QByteArray> bodies;
        for (const QJsonValue &request : m_service.requests(messagesPath(conversationId))) {
            if (request.toObject().value("method").toString() == QLatin1String("POST"))
                bodies << request.toObject().value("body").toString().toUtf8();
        }
        return bodies;
    }

    QStringList threadIds() const {
        QStringList ids;
        for (const Message &m : m_chat->messages())
            ids << m.id;
        return ids;
    }

    // Nothing of a template is kept on this machine: no outbox row, no refused row, no bubble
    // waiting in the thread.
    void nothingKeptLocally() {
        QVERIFY(settle(m_store->outbox()).value.value_or(QList<QueuedMessage>{{}}).isEmpty());
        QVERIFY(settle(m_store->refused()).value.value_or(QList<QueuedMessage>{{}}).isEmpty());
        QVERIFY(m_chat->threadModel()->local().isEmpty());
    }

private slots:
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.error())); }

    void init() {
        m_service.reset();
        static int serial = 0;
        m_store =
            *settle(LocalStore::openAt(m_dir.filePath(QStringLiteral("inbox_%1.db").arg(++serial))))
                 .value;
        QVERIFY(m_store);
        m_api = std::make_unique<ApiClient>(m_service.baseUrl(), m_prefs, m_secrets);
        QCOMPARE(settleVoid(m_api->signIn(kAgent, DevService::password)).kind, Ending::ok);
        m_api->setStore(m_store);
        m_chat = std::make_unique<ChatStore>(*m_api, nullptr, nullptr);
    }

    void cleanup() {
        if (m_serviceStopped)
            QVERIFY(m_service.restart());
        m_serviceStopped = false;
        if (m_chat)
            m_chat->dispose();
        m_chat.reset();
        m_api.reset();
        if (m_store)
            settleVoid(m_store->close());
        m_store.reset();
    }

    // Filled as the template composer fills it: body values, the header file picked and
    // uploaded when the template has header media, and per card an uploaded image and its
    // values.
    void sendsWhatWasFilledIn_data() {
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("headerFile"); // empty: the template has no header media
        QTest::addColumn<QString>("headerFileType");
        QTest::addColumn<QList<QStringList>>("cardValues");

        QTest::newRow("carousel") << "cv-1-60"
                                  << "weekly_trips" << QStringList{"Mary"} << QString() << QString()
                                  << QList<QStringList>{{"65"}, {"4", "Friday"}, {}};
        QTest::newRow("image header")
            << "cv-1-59"
            << "trip_reminder_photo" << QStringList{"Wadi Shab Day Trip", "07:30"} << "wadi.jpg"
            << "image/jpeg" << QList<QStringList>();
        QTest::newRow("document header")
            << "cv-1-58"
            << "booking_invoice" << QStringList{"PV-110004"} << "invoice.pdf"
            << "application/pdf" << QList<QStringList>();
        // Values that JSON must escape reach the service as typed.
        QTest::newRow("no header, no cards")
            << "cv-1-57"
            << "booking_confirmation"
            << QStringList{"Mary \"M\" O'Neil", "Wahiba Sands\\Camp", "Friday ☀"} << QString()
            << QString() << QList<QStringList>();
    }

    void sendsWhatWasFilledIn() {
        QFETCH(QString, conversation);
        QFETCH(QString, name);
        QFETCH(QStringList, values);
        QFETCH(QString, headerFile);
        QFETCH(QString, headerFileType);
        QFETCH(QList<QStringList>, cardValues);

        const MessageTemplate approved = listed(name);
        QCOMPARE(approved.name, name);
        QCOMPARE(approved.cards.size(), cardValues.size());
        QCOMPARE(approved.needsHeaderMedia(), !headerFile.isEmpty());

        TemplateSend send;
        send.name = approved.name;
        send.variables = values;
        send.language = approved.language;
        if (!headerFile.isEmpty()) {
            send.headerMediaUrl = upload(headerFile, headerFileType);
            send.headerMediaType = approved.headerMediaType();
            send.headerDocumentName = headerFile;
        }
        for (qsizetype i = 0; i < cardValues.size(); ++i)
            send.cards.append(
                {upload(QStringLiteral("card-%1.jpg").arg(i + 1), QStringLiteral("image/jpeg")),
                 cardValues.at(i)});
        send.content = approved.filled(values);

        // The reply window is closed when staff open the thread; the customer writes while the
        // template is being filled in, which this client does not hear of (no event stream).
        QCOMPARE(settleVoid(m_chat->open(conversation)).kind, Ending::ok);
        QCOMPARE(m_chat->sessionOpen(), false);
        QCOMPARE(m_chat->hoursLeft(), 0);
        const QStringList before = threadIds();
        QVERIFY(!before.isEmpty());
        m_service.inbound(conversation, QStringLiteral("Is there still room on Friday?"));

        QSignalSpy sendingChanges(m_chat.get(), &ChatStore::sendingChanged);
        ChatStore::TemplateRequest request = [send](ApiClient &api, QString id) {
            return ChatApi::sendTemplate(&api, id, send);
        };
        auto sending = m_chat->sendTemplate(std::move(request));
        QVERIFY(m_chat->sending());
        const auto sent = settle(std::move(sending));
        QCOMPARE(sent.ending.kind, Ending::ok);
        QVERIFY(sent.value);
        QVERIFY2(!sent.value->has_value(), qPrintable(sent.value->value_or(QString())));
        QVERIFY(!m_chat->sending());
        QCOMPARE(sendingChanges.size(), 2);

        // What the service received: the keys in their order, each with what was filled in.
        const QList<QByteArray> bodies = postedBodies(conversation);
        QCOMPARE(bodies.size(), 1);
        QStringList order{"type", "templateName", "templateVariables", "language"};
        QJsonObject expected{{"type", "TEMPLATE"},
                             {"templateName", name},
                             {"templateVariables", QJsonArray::fromStringList(values)},
                             {"language", "en_US"},
                             {"content", approved.filled(values)}};
        if (!headerFile.isEmpty()) {
            order << "headerMediaUrl"
                  << "headerMediaType"
                  << "headerDocumentName";
            QVERIFY(send.headerMediaUrl->startsWith("/media/uploads/"));
            expected.insert("headerMediaUrl", *send.headerMediaUrl);
            expected.insert("headerMediaType", headerFileType.section('/', 0, 0) == "image"
                                                   ? QStringLiteral("image")
                                                   : QStringLiteral("document"));
            expected.insert("headerDocumentName", headerFile);
        }
        if (!cardValues.isEmpty()) {
            order << "cards";
            QJsonArray cards;
            for (const TemplateSend::Card &card : send.cards) {
                QVERIFY(card.imageUrl.startsWith("/media/uploads/"));
                cards.append(
                    QJsonObject{{"imageUrl", card.imageUrl},
                                {"variables", QJsonArray::fromStringList(card.variables)}});
            }
            expected.insert("cards", cards);
        }
        order << "content";
        QCOMPARE(keysInOrder(bodies.first()), order);
        QCOMPARE(QJsonDocument::fromJson(bodies.first()).object(), expected);

        // The thread and the reply window were read again: the customer's new message, then the
        // template as the service stored it; the window is open again for a day.
        QCOMPARE(m_chat->openIdText(), conversation);
        const QList<Message> &now = m_chat->messages();
        QCOMPARE(now.size(), before.size() + 2);
        QCOMPARE(threadIds().mid(0, before.size()), before);
        QVERIFY(now.at(now.size() - 2).isInbound());
        const Message &shown = now.last();
        QCOMPARE(shown.kind(), QStringLiteral("TEMPLATE"));
        QVERIFY(shown.isOutbound());
        QCOMPARE(shown.content, approved.filled(values));
        QCOMPARE(m_chat->threadModel()->count(), now.size());
        const QList<PayloadCard> shownCards = shown.templateCardsList();
        QCOMPARE(shownCards.size(), cardValues.size());
        for (qsizetype i = 0; i < shownCards.size(); ++i) {
            QCOMPARE(shownCards.at(i).image, std::optional(send.cards.at(i).imageUrl));
            QCOMPARE(shownCards.at(i).body, approved.cards.at(i).filled(cardValues.at(i)));
        }
        if (approved.headerType == QLatin1String("IMAGE"))
            QCOMPARE(shown.templateHeaderImage(), send.headerMediaUrl);
        QCOMPARE(m_chat->sessionOpen(), true);
        QCOMPARE(m_chat->hoursLeft(), 23);
        nothingKeptLocally();
    }

    void failuresComeBackAsOneSentence_data() {
        QTest::addColumn<int>("scene");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("sentence"); // empty: the send went through

        QTest::newRow("service refuses, with its reason")
            << int(serviceRefuses) << 0 << QByteArray()
            << "The template \"summer_offer\" is pending; only approved templates can be sent";
        QTest::newRow("service refuses, without a reason")
            << int(replyPlayed) << 422 << QByteArray("{}") << "The template was not sent";
        QTest::newRow("service refuses, with a blank reason")
            << int(replyPlayed) << 400 << QByteArray(R"({"error":"  "})")
            << "The template was not sent";
        QTest::newRow("service fails, with a page")
            << int(replyPlayed) << 502 << QByteArray("<html>Bad gateway</html>")
            << "The template was not sent";
        QTest::newRow("Meta refuses, with its reason")
            << int(replyPlayed) << 200
            << QByteArray(R"({"delivered":false,"error":"Meta could not download the image"})")
            << "Meta could not download the image";
        QTest::newRow("Meta refuses, without a reason")
            << int(replyPlayed) << 201 << QByteArray(R"({"delivered":false})")
            << "Meta rejected that template";
        // Only an explicit false is Meta's refusal.
        QTest::newRow("an answer without \"delivered\" is a send")
            << int(replyPlayed) << 200 << QByteArray("{}") << QString();
        QTest::newRow("service unreachable")
            << int(serviceStopped) << 0 << QByteArray() << "The template was not sent";
        QTest::newRow("no conversation open")
            << int(nothingOpen) << 0 << QByteArray() << "No conversation is open";
        QTest::newRow("another template on its way")
            << int(anotherSending) << 0 << QByteArray() << "No conversation is open";
    }

    void failuresComeBackAsOneSentence() {
        QFETCH(int, scene);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, sentence);
        const QString conversation = QStringLiteral("cv-1-56");

        const MessageTemplate approved = listed(QStringLiteral("booking_confirmation"));
        TemplateSend send;
        send.name = approved.name;
        send.variables = {"Mary", "Wahiba Sands Overnight Camp", "Friday"};
        send.language = approved.language;
        send.content = approved.filled(send.variables);
        if (scene == serviceRefuses) {
            // Listed as approved a moment ago, back under review by the time it is sent.
            send.name = QStringLiteral("summer_offer");
            send.variables = {"Mary", "20"};
        }
        ChatStore::TemplateRequest request = [send](ApiClient &api, QString id) {
            return ChatApi::sendTemplate(&api, id, send);
        };

        if (scene != nothingOpen) {
            QCOMPARE(settleVoid(m_chat->open(conversation)).kind, Ending::ok);
            QVERIFY(!m_chat->messages().isEmpty());
        }
        const QStringList before = threadIds();
        if (scene == replyPlayed)
            m_service.fail(messagesPath(conversation), status, 1, reply,
                           QStringLiteral("application/json"), QStringLiteral("POST"));
        if (scene == serviceStopped) {
            m_service.stop();
            m_serviceStopped = true;
        }

        std::optional<QCoro::Task<std::optional<QString>>> first;
        if (scene == anotherSending) {
            first = m_chat->sendTemplate(request);
            QVERIFY(m_chat->sending());
        }
        auto sending = m_chat->sendTemplate(request);
        // A send that starts holds `sending` until it ends; one that is turned away leaves it.
        QCOMPARE(m_chat->sending(), scene != nothingOpen);
        const auto ended = settle(std::move(sending));
        QCOMPARE(ended.ending.kind, Ending::ok);
        QVERIFY(ended.value);
        QCOMPARE(ended.value->value_or(QString()), sentence);
        QCOMPARE(ended.value->has_value(), !sentence.isEmpty());
        if (first) {
            const auto firstEnded = settle(std::move(*first));
            QVERIFY(firstEnded.value);
            QVERIFY2(!firstEnded.value->has_value(),
                     qPrintable(firstEnded.value->value_or(QString())));
        }
        QVERIFY(!m_chat->sending());

        if (m_serviceStopped) {
            QVERIFY(m_service.restart());
            m_serviceStopped = false;
        }
        // A failed send changes nothing in the thread; a turned-away one reached nobody.
        const int posted = int(postedBodies(conversation).size());
        if (scene == nothingOpen) {
            QCOMPARE(posted, 0);
            QVERIFY(m_chat->messages().isEmpty());
        } else if (scene == anotherSending) {
            QCOMPARE(posted, 1);
            QCOMPARE(m_chat->messages().size(), before.size() + 1);
        } else if (sentence.isEmpty()) {
            QCOMPARE(posted, 1);
        } else {
            QCOMPARE(posted, scene == serviceStopped ? 0 : 1);
            QCOMPARE(threadIds(), before);
        }
        nothingKeptLocally();
    }
};

QTEST_GUILESS_MAIN(TemplateSendTest)
#include "test_template_send.moc"
