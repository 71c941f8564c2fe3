// The template composer's form: what counts as complete, the preview with blank values in their
// compact form, card pictures the template brings, and header files uploaded to a real stand-in
// service and named in the send; a refused file leaves the earlier one in place.

#include "core/api/api_client.h"
#include "core/chat/chat_store.h"
#include "core/records/reply_records.h"
#include "core/session/session.h"
#include "core/store/local_store.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"
#include "ui/replies/template_composer.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Lets a template travel in a QVariant, which the test table's column and QFETCH need. It has to
// stand outside any namespace and before the first such use.
Q_DECLARE_METATYPE(palvio::MessageTemplate)

using namespace palvio;
using namespace palvio::test;

namespace {

// Builds an approved template with just the parts a test varies. "NONE" means no header; "IMAGE"
// and "DOCUMENT" make the form ask for a file as well.
MessageTemplate templateWith(const QString &body, const QString &header = "NONE",
                             const QList<TemplateCard> &cards = {}) {
    MessageTemplate t;
    t.name = "t";
    t.status = "APPROVED";
    t.bodyContent = body;
    t.headerType = header;
    t.cards = cards;
    return t;
}

} // namespace

// The form tests use a bare composer with no session, since filling in and previewing need no
// service. documentHeader() builds the whole chain of service, client, store, chat and session
// around it. The temporary folder holds that test's database and files and is deleted along with
// this object.
class TemplateComposerTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // A failure here makes Qt Test skip the remaining tests, so none runs without a folder to
    // write to.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Values typed (trimmed) against what the form needs before it may go.
    void form_data() {
        QTest::addColumn<MessageTemplate>("t");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("preview");
        QTest::newRow("nothing to fill")
            << templateWith("See you at 7.") << QStringList() << true << "See you at 7.";
        // " Salim " loses its outer spaces, while "  " trims to nothing and counts as not filled
        // in, so its placeholder stays visible in the preview.
        QTest::newRow("second value blank")
            << templateWith("Hi {{1}}, your {{2}} is set.") << QStringList{" Salim ", "  "} << false
            << "Hi Salim, your {{2}} is set.";
        QTest::newRow("spaces inside the braces")
            << templateWith("Your {{1}} starts at {{ 2 }}.") << QStringList{"trip", "7:00"} << true
            << "Your trip starts at 7:00.";
        // The only text value is filled in, so the missing picture alone keeps this form
        // incomplete.
        QTest::newRow("header image still missing")
            << templateWith("Hi {{1}}", "IMAGE") << QStringList{"Salim"} << false << "Hi Salim";
    }
    void form() {
        QFETCH(MessageTemplate, t);
        QFETCH(QStringList, values);
        QFETCH(bool, complete);
        QFETCH(QString, preview);
        TemplateComposer composer;
        composer.setTemplate(t);
        // Each row lists one value per placeholder, blank ones included, so the list's length is
        // also the count expected from the body.
        QCOMPARE(composer.valueCount(), values.size());
        // Placeholders are numbered from 1 and the list from 0: values.at(0) fills {{1}}.
        for (int i = 0; i < values.size(); ++i)
            composer.setValue(i + 1, values.at(i));
        QCOMPARE(composer.complete(), complete);
        QCOMPARE(composer.canSend(), complete);
        QCOMPARE(composer.previewBody(), preview);
        // The note is empty exactly when the form is complete, so an incomplete form has to say
        // what it lacks.
        QCOMPARE(composer.incompleteNote().isEmpty(), complete);
    }

    // Only a card picture the template gives as https is taken over; the rest must be chosen.
    void cardPicturesFromTheTemplate() {
        TemplateComposer composer;
        composer.setTemplate(
            templateWith("Trips:", "NONE",
                         {TemplateCard{"Dunes from {{1}} OMR", "https://cdn.example/dunes.jpg"},
                          TemplateCard{"Wadi Shab", "http://cdn.example/wadi.jpg"}}));
        // A copy of the cards as they are now. After setCardValue() the test calls cards() again
        // to see the new text.
        const QVariantList cards = composer.cards();
        QCOMPARE(cards.at(0).toMap()["hasImage"].toBool(), true);
        QCOMPARE(cards.at(0).toMap()["image"].toString(),
                 QStringLiteral("https://cdn.example/dunes.jpg"));
        QCOMPARE(cards.at(0).toMap()["valueCount"].toInt(), 1);
        QCOMPARE(cards.at(1).toMap()["hasImage"].toBool(), false);
        // Cards count from 0 but their values from 1, so this fills {{1}} of the first card.
        composer.setCardValue(0, 1, "40");
        QCOMPARE(composer.cards().at(0).toMap()["body"].toString(),
                 QStringLiteral("Dunes from 40 OMR"));
        // The first card now has its picture and its value; the second, whose http picture was not
        // taken, holds the form back.
        QVERIFY(!composer.complete());
        QVERIFY(composer.incompleteNote().startsWith("Every card needs its image"));

        // Opened again, the form starts empty.
        composer.setTemplate(composer.messageTemplate());
        // The 40 is gone, yet the list still has one blank entry for the card's one placeholder.
        QCOMPARE(composer.cards().at(0).toMap()["values"].toStringList(), QStringList({""}));
    }

    // A document header uploaded, named, and sent with its type and file name; a refused file
    // keeps the earlier one.
    void documentHeader() {
        // The locals are declared in the order they build on each other. C++ destroys them in
        // reverse, so the composer goes first, then the session and the chat, with the client and
        // the service after them.
        DevService service;
        QVERIFY2(service.start(), qPrintable(service.error()));
        MemoryPreferences prefs;
        MemorySecretStore secrets;
        ApiClient api(service.baseUrl(), prefs, secrets);
        QCOMPARE(settleVoid(api.signIn("agent@palvio.test", DevService::password)).kind,
                 Ending::ok);
        std::shared_ptr<LocalStore> store =
            *settle(LocalStore::openAt(m_dir.filePath("composer.db"))).value;
        QVERIFY(store);
        api.setStore(store);
        ChatStore chat(api, nullptr, nullptr, ChatOptions{});
        QCOMPARE(settleVoid(chat.start()).kind, Ending::ok);
        // Connecting reads the lists again and flushes the outbox; a template waits for neither.
        QVERIFY(QTest::qWaitFor([&] { return chat.connected(); }));
        const QString id = chat.conversations().value(0).id;
        QCOMPARE(settleVoid(chat.open(id)).kind, Ending::ok);
        Session session(Session::Engines{.api = &api, .chat = &chat});

        TemplateComposer composer;
        composer.setSession(&session);
        MessageTemplate invoice = templateWith("Invoice for booking {{1}}.", "DOCUMENT");
        invoice.name = "booking_invoice";
        composer.setTemplate(invoice);
        // The template's upper-case DOCUMENT comes out as the lower-case kind, the same word the
        // request carries as headerMediaType further down.
        QVERIFY(composer.headerIsDocument());
        QCOMPARE(composer.headerKind(), QStringLiteral("document"));

        const QString pdf = m_dir.filePath("invoice-1042.pdf");
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n% a small invoice\n%%EOF\n");
        // Closing writes out the buffered bytes, so the file is complete on disk before the
        // composer is given it.
        file.close();
        // The slot counts as uploading from the moment the chooser opens, before a file is known.
        // Each startPicking() is therefore followed by a pickHeader(), which also has to be called
        // when nothing was chosen.
        composer.startPicking();
        QVERIFY(composer.uploading());
        composer.pickHeader(QUrl::fromLocalFile(pdf));
        // Uploading ends on success and on refusal alike, so the error text has to be checked to
        // tell which it was.
        QTRY_VERIFY(!composer.uploading());
        QVERIFY2(composer.error().isEmpty(), qPrintable(composer.error()));
        // Kept for two later comparisons: after the refused file, and against the address named in
        // the request.
        const QString uploaded = composer.headerMedia();
        QVERIFY(!uploaded.isEmpty());
        QCOMPARE(composer.headerDocumentName(), QStringLiteral("invoice-1042.pdf"));
        // A document is no picture: the preview shows none.
        QVERIFY(composer.previewImage().isEmpty());

        // An empty file is refused with its sentence; the invoice stays.
        const QString empty = m_dir.filePath("empty.pdf");
        // The unnamed QFile creates the file and closes it again at the end of the statement,
        // leaving zero bytes.
        QFile(empty).open(QIODevice::WriteOnly);
        composer.startPicking();
        composer.pickHeader(QUrl::fromLocalFile(empty));
        QTRY_VERIFY(!composer.uploading());
        QVERIFY(!composer.error().isEmpty());
        QCOMPARE(composer.headerMedia(), uploaded);
        // Nothing chosen in the file chooser: the slot is free again.
        composer.startPicking();
        // An empty address ends the pick at once, so the next check needs no waiting.
        composer.pickHeader(QUrl());
        QVERIFY(!composer.uploading());

        composer.setValue(1, "1042");
        // With the booking number filled in, the invoice kept through the refusal and the
        // cancelled pick still satisfies the header.
        QVERIFY(composer.canSend());
        // Both spies are in place before send(), so a signal emitted during the call is counted
        // too.
        QSignalSpy sent(&composer, &TemplateComposer::sent);
        QSignalSpy failed(&composer, &TemplateComposer::sendFailed);
        composer.send();
        // Whichever signal comes first ends the wait, so a failed send is reported below with its
        // own message instead of as a timeout.
        QTRY_COMPARE_WITH_TIMEOUT(sent.size() + failed.size(), 1, 10000);
        // The message is guarded because at(0) must not be called on an empty list, and the macro
        // may evaluate its text even when the check passes.
        QVERIFY2(failed.isEmpty(),
                 failed.isEmpty() ? "" : qPrintable(failed.at(0).at(0).toString()));
        QCOMPARE(sent.size(), 1);
        QVERIFY(!composer.sending());
        QJsonObject body;
        // Requests with other methods are passed over and the last POST wins. If there were none,
        // the body would stay empty and the first comparison below would fail.
        for (const QJsonValue &request : service.requests("/api/conversations/" + id + "/messages"))
            if (request["method"].toString() == "POST")
                body = QJsonDocument::fromJson(request["body"].toString().toUtf8()).object();
        QCOMPARE(body["templateName"].toString(), QStringLiteral("booking_invoice"));
        QCOMPARE(body["headerMediaUrl"].toString(), uploaded);
        QCOMPARE(body["headerMediaType"].toString(), QStringLiteral("document"));
        QCOMPARE(body["headerDocumentName"].toString(), QStringLiteral("invoice-1042.pdf"));
        // The content is the filled-in text, 1042 in place of {{1}}, not the template's raw body.
        QCOMPARE(body["content"].toString(), QStringLiteral("Invoice for booking 1042."));
        // The chat is shut down before the store beneath it is closed, and the close is waited
        // for, so the database is released before the locals are destroyed.
        chat.dispose();
        settleVoid(store->close());
    }
};

QTEST_MAIN(TemplateComposerTest)
#include "test_template_composer.moc"
