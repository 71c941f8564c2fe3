// The composer's rules (quick texts, the send/microphone switch, the payment message and its
// checks, the role rule) and its model against a real stand-in service: payment links for a
// viewer and an agent, the microphone's notices, voice notes recorded from a test source, and
// pictures and documents from files arriving at the service.

#include "core/api/api_client.h"
#include "core/chat/chat_store.h"
#include "core/session/session.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"
#include "ui/thread/composer_model.h"
#include "ui/thread/composer_rules.h"

#include <QImage>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace palvio;
using namespace palvio::test;

namespace {

// Dropping the first five digits, 17658, leaves 70123456, the reference that paymentMessageExact
// spells out in both the message and the link. Another value here means another expected text
// there.
constexpr qint64 kFixedClock = 1765870123456; // 13 digits: the reference keeps the last 8

// Keeps the order in which the matches come back, so comparing the result with a list checks the
// table order as well as which commands matched.
QStringList commandsFor(const QString &text) {
    QStringList cmds;
    for (const composer::QuickText &q : composer::matchingQuickTexts(text))
        cmds << q.cmd;
    return cmds;
}

// Sets the role and leaves the other fields at their defaults, so a refusal seen in paymentRole
// comes from the role text.
Staff staffWithRole(const QString &role) {
    Staff staff;
    staff.role = role;
    return staff;
}

// What the service was asked to post as messages to `conversationId`, oldest first.
QList<QJsonObject> postedMessages(DevService &service, const QString &conversationId) {
    // Returns the decoded bodies, so a test can count the posts and read their fields. A body that
    // is not a JSON object still counts, as an empty object.
    QList<QJsonObject> bodies;
    const QJsonArray asked =
        service.requests(QStringLiteral("/api/conversations/%1/messages").arg(conversationId));
    for (const QJsonValue &request : asked) {
        const QJsonObject o = request.toObject();
        // The service's record is looked up by path, and the same path can be asked with other
        // methods, so anything but a POST is left out. The body is recorded as text and has to be
        // parsed a second time.
        if (o.value("method").toString() == "POST")
            bodies << QJsonDocument::fromJson(o.value("body").toString().toUtf8()).object();
    }
    return bodies;
}

} // namespace

// Exercises the composer's free functions through data tables and the model end to end. One
// service, two signed-in clients and their sessions live for the whole run; init() puts the
// service and the open conversation back to a known start before each test, and each test that
// needs a model builds its own. What a model did is then judged from outside: by its signals, and
// by what the service recorded.
class ComposerTest : public QObject {
    Q_OBJECT

    DevService m_service;
    QTemporaryDir m_dir;
    // Members are destroyed in reverse order of declaration, so the stores outlive the clients
    // built on them, and the clients outlive the chat store and the sessions.
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;
    // The viewer has stores of its own, so the second sign-in cannot disturb what the first one
    // left for the agent.
    MemoryPreferences m_viewerPrefs;
    MemorySecretStore m_viewerSecrets;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<ApiClient> m_viewerApi;
    std::unique_ptr<ChatStore> m_chat;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<Session> m_viewerSession;
    // Set afresh by init(). Tests need it both to find the posts of the open conversation and to
    // name the path they slow down.
    QString m_conversation;

    // A composer for the agent's session, recording from a test tone into the scratch folder.
    std::unique_ptr<ComposerModel> makeComposer(Session *session, qint64 minimumMs = 700) {
        // Builds a model that depends on neither a real microphone nor the time of day.
        // `minimumMs` is the shortest note accepted: tests pass 0 to have any note kept, or an
        // hour to have any note refused.
        auto model = std::make_unique<ComposerModel>();
        AttachmentOptions attachments;
        attachments.recordingsFolder = m_dir.filePath("voice");
        // The recorder records into the attachments' private folder, which they create.
        VoiceRecorderOptions recorder;
        // A GStreamer test tone. Being live, it delivers samples at the pace of real time, as a
        // microphone would, so the elapsed time grows while a test waits.
        recorder.source = QStringLiteral("audiotestsrc is-live=true");
        recorder.minimumMs = minimumMs;
        model->setMediaOptions(attachments, recorder);
        // Payment references are cut from the clock, so a fixed one is what lets a test compare
        // the whole message literally.
        model->setClock([] { return kFixedClock; });
        model->setSession(session);
        return model;
    }

private slots:
    // Runs once, ahead of the first init(). If a step here fails, Qt Test runs none of the tests
    // but still calls cleanupTestCase(), possibly with some of the pointers still null.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_service.start(), qPrintable(m_service.error()));
        m_api = std::make_unique<ApiClient>(m_service.baseUrl(), m_prefs, m_secrets);
        QCOMPARE(settleVoid(m_api->signIn("agent@palvio.test", DevService::password)).kind,
                 Ending::ok);
        m_viewerApi =
            std::make_unique<ApiClient>(m_service.baseUrl(), m_viewerPrefs, m_viewerSecrets);
        QCOMPARE(settleVoid(m_viewerApi->signIn("viewer@palvio.test", DevService::password)).kind,
                 Ending::ok);
        m_chat = std::make_unique<ChatStore>(*m_api, nullptr, nullptr);
        // The session is given raw pointers; the engines stay owned by this class and have to
        // outlive it.
        m_session =
            std::make_unique<Session>(Session::Engines{.api = m_api.get(), .chat = m_chat.get()});
        // The viewer's session gets no chat engine, since its one use is the role check in
        // paymentChoiceByRole, which sends nothing.
        m_viewerSession = std::make_unique<Session>(Session::Engines{.api = m_viewerApi.get()});
    }
    // Qt Test calls this before each test function and again before each row of a data table.
    void init() {
        // Several tests count posts to the same conversation from zero, so nothing recorded or set
        // up in an earlier test may carry over.
        m_service.reset();
        QCOMPARE(settleVoid(m_chat->loadConversations()).kind, Ending::ok);
        QVERIFY(!m_chat->conversations().isEmpty());
        m_conversation = m_chat->conversations().first().id;
        // Sending goes to the open conversation, so opening has to be finished before a test sends
        // anything.
        QCOMPARE(settleVoid(m_chat->open(m_conversation)).kind, Ending::ok);
    }
    // The session points at the chat store, so it goes first. The null check covers an
    // initTestCase() that stopped before the store was made.
    void cleanupTestCase() {
        m_session.reset();
        if (m_chat)
            m_chat->dispose();
    }

    // Quick texts match on the start of the command or anywhere in the title, in table order.
    void quickTexts_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("commands");
        const QStringList all{"/welcome", "/bank", "/hours", "/location", "/safari", "/thanks"};
        // With nothing after the slash there is nothing to narrow the table, so all six entries
        // match.
        QTest::newRow("slash alone lists all") << "/" << all;
        // "Wahiba" holds "ba" too.
        QTest::newRow("command start") << "/ba" << QStringList{"/bank", "/safari"};
        // One more letter than "/ba" drops "/safari": its title holds "ba" through "Wahiba", but
        // not "ban".
        QTest::newRow("command start only") << "/ban" << QStringList{"/bank"};
        // No command starts with "/pay"; the match comes from the title "Payment Info" of "/bank".
        // The slash therefore takes no part in the title search.
        QTest::newRow("title contains") << "/pay" << QStringList{"/bank"};
        QTest::newRow("upper case typed") << "/WEL" << QStringList{"/welcome"};
        // No command starts with "/o", so these five are found by their titles alone, and
        // "/safari" is missing because its title has no such letter.
        QTest::newRow("letter in many titles")
            << "/o" << QStringList{"/welcome", "/bank", "/hours", "/location", "/thanks"};
        QTest::newRow("whole command") << "/safari" << QStringList{"/safari"};
        QTest::newRow("no command or title") << "/zzq" << QStringList{};
        QTest::newRow("no slash") << "bank" << QStringList{};
        // The text is not trimmed first: a slash after a space is ordinary text and brings up no
        // quick texts.
        QTest::newRow("slash not first") << " /bank" << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void quickTexts() {
        QFETCH(QString, typed);
        QFETCH(QStringList, commands);
        QCOMPARE(commandsFor(typed), commands);
    }

    // The positions follow the table order that the "/" row of quickTexts expects: 0 is
    // "/welcome", 1 is "/bank" and 3 is "/location". Moving an entry in the table breaks both
    // tests.
    void quickTextContents() {
        const QList<composer::QuickText> &all = composer::quickTexts();
        QCOMPARE(all.size(), 6);
        QCOMPARE(all.at(1).title, QString("Payment Info"));
        QCOMPARE(all.at(3).text, QString("Our office is located in Muscat, Sultanate of Oman. "
                                         "Google Maps: https://maps.google.com/?q=Muscat"));
        QCOMPARE(all.at(0).text, QString("Hello! Thank you for contacting Palvio. How can we "
                                         "assist you today? 😊"));
    }

    void sendOrMicrophone_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("send");
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("spaces keep the microphone") << "   " << false << false;
        QTest::newRow("line breaks and tabs") << "\n\t \n" << false << false;
        QTest::newRow("one letter") << "a" << false << true;
        QTest::newRow("letter among spaces") << "  a " << false << true;
        // Being busy wins over the empty text, which alone would give the microphone.
        // busyFollowsTheChatEngine sees the same rule through the model.
        QTest::newRow("busy with nothing typed") << "" << true << true;
    }
    void sendOrMicrophone() {
        QFETCH(QString, text);
        QFETCH(bool, busy);
        QFETCH(bool, send);
        QCOMPARE(composer::showsSend(text, busy), send);
    }

    void elapsedText_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00";
        QTest::newRow("part of a second") << qint64(999) << "00:00";
        // Parts of a second are cut off, not rounded: 5999 ms is one millisecond short of six
        // seconds and still reads 00:05.
        QTest::newRow("seconds") << qint64(5999) << "00:05";
        QTest::newRow("a minute and more") << qint64(65000) << "01:05";
        // 3725000 ms is 3725 s, or 62 minutes and 5 seconds. Minutes run on past 59 instead of
        // turning into an hour.
        QTest::newRow("seconds wrap at 60") << qint64(3725000) << "62:05";
    }
    void elapsedText() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(composer::elapsedText(ms), text);
    }

    // Finance and agents (with admins and owners) may; viewers and roles nobody named may not.
    void paymentRole_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("agent") << "AGENT"
                               << "";
        QTest::newRow("finance") << "FINANCE"
                                 << "";
        QTest::newRow("admin") << "ADMIN"
                               << "";
        QTest::newRow("owner lower case") << "owner"
                                          << "";
        QTest::newRow("viewer") << "VIEWER"
                                << "Payment link generation requires Finance, Agent or Admin "
                                   "role (viewer)";
        // The role is quoted in lower case however it was written, so "Receptionist" comes back as
        // "(receptionist)".
        QTest::newRow("unknown role") << "Receptionist"
                                      << "Payment link generation requires Finance, Agent or "
                                         "Admin role (receptionist)";
    }
    void paymentRole() {
        QFETCH(QString, role);
        QFETCH(QString, refusal);
        // No refusal means the role may create payment links; value_or turns that into the empty
        // string used in the table.
        QCOMPARE(composer::paymentRefusal(staffWithRole(role)).value_or(QString()), refusal);
    }

    void paymentFields_data() {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("amountError");
        QTest::addColumn<QString>("descriptionError");
        const QString valid = "Enter a valid amount";
        const QString desc = "Desert Safari Deposit";
        QTest::newRow("whole number") << "25" << desc << ""
                                      << "";
        QTest::newRow("decimal with spaces") << " 12.5 " << desc << ""
                                             << "";
        QTest::newRow("blank amount") << "" << desc << "Enter an amount"
                                      << "";
        QTest::newRow("spaces only") << "   " << desc << "Enter an amount"
                                     << "";
        QTest::newRow("zero") << "0" << desc << valid << "";
        QTest::newRow("negative") << "-5" << desc << valid << "";
        QTest::newRow("letters") << "abc" << desc << valid << "";
        // NaN compares false with any number, so a check that merely refuses amounts of zero or
        // less would let it through. It needs a refusal of its own, as infinity does.
        QTest::newRow("NaN") << "NaN" << desc << valid << "";
        QTest::newRow("infinity") << "inf" << desc << valid << "";
        // The largest double is about 1.8e308, so this text looks like a number but has no finite
        // value.
        QTest::newRow("overflow") << "1e400" << desc << valid << "";
        // A comma is not taken as a decimal sign, nor is the text read as far as the comma and
        // accepted as 25.
        QTest::newRow("comma decimal") << "25,5" << desc << valid << "";
        QTest::newRow("blank description") << "25"
                                           << "  "
                                           << ""
                                           << "Enter a description";
        // Both fields are checked in one call: a bad amount does not hide the error for the
        // description.
        QTest::newRow("both refused") << "x"
                                      << "" << valid << "Enter a description";
    }
    void paymentFields() {
        QFETCH(QString, amount);
        QFETCH(QString, description);
        QFETCH(QString, amountError);
        QFETCH(QString, descriptionError);
        auto model = makeComposer(m_session.get());
        const QVariantMap checked = model->checkPayment(amount, description);
        QCOMPARE(checked.value("amountError").toString(), amountError);
        QCOMPARE(checked.value("descriptionError").toString(), descriptionError);
        // A message only when both pass.
        QCOMPARE(checked.value("message").toString().isEmpty(),
                 !amountError.isEmpty() || !descriptionError.isEmpty());
    }

    // Compares the message character by character, since customers receive it exactly as built.
    // Amounts carry three decimals, so 25 becomes 25.000 in the text and in the link alike.
    void paymentMessageExact() {
        auto model = makeComposer(m_session.get());
        // The link starts with the address of the service that the session's client talks to,
        // which differs from run to run and so cannot be a literal.
        const QString link =
            m_service.baseUrl() + "/api/amwalpay/hosted-checkout?ref=PAY-70123456&amount=25.000";
        const QString expected = "💳 *Payment Request from Palvio*\n\n"
                                 "• *Description:* Desert Safari Deposit\n"
                                 "• *Amount Due:* 25.000 OMR\n"
                                 "• *Reference:* #PAY-70123456\n\n"
                                 "👉 *Tap here to pay securely via AmwalPay (Card / Apple Pay):*\n" +
                                 link;
        // The spaces around both inputs are dropped before the message is built; otherwise they
        // would show up in the description and the amount.
        QCOMPARE(
            model->checkPayment(" 25 ", "  Desert Safari Deposit ").value("message").toString(),
            expected);
        QCOMPARE(composer::paymentAmount("12.5"), QString("12.500"));
        // Half of the smallest step rounds up, so a tiny positive amount does not turn into 0.000.
        QCOMPARE(composer::paymentAmount("0.0005"), QString("0.001"));
        // A shorter clock keeps everything after its fifth digit.
        QCOMPARE(composer::paymentReference(123456789), QString("PAY-6789"));
    }

    // The payment kind opens the dialog for an agent; a viewer gets the role notice instead.
    void paymentChoiceByRole() {
        auto agent = makeComposer(m_session.get());
        QSignalSpy agentNotices(agent.get(), &ComposerModel::notice);
        // choose() answers with the name of what should open. An empty string, as the viewer gets
        // below, means that nothing opens.
        QCOMPARE(agent->choose("payment"), QString("payment"));
        QCOMPARE(agentNotices.count(), 0);

        auto viewer = makeComposer(m_viewerSession.get());
        QSignalSpy notices(viewer.get(), &ComposerModel::notice);
        QCOMPARE(viewer->choose("payment"), QString());
        QCOMPARE(notices.count(), 1);
        QVERIFY2(notices.first().at(0).toString().endsWith("(viewer)"),
                 qPrintable(notices.first().at(0).toString()));
        QCOMPARE(notices.first().at(1).toInt(), 4000);
    }

    void choicesOpenTheirPickers() {
        auto model = makeComposer(m_session.get());
        QCOMPARE(model->choose("gallery"), QString("photo"));
        QCOMPARE(model->choose("document"), QString("document"));
        // The expected answer depends on the machine running the test: without a camera, this
        // choice opens nothing, just like an unknown one.
        QCOMPARE(model->choose("camera"),
                 Attachments::cameraAvailable() ? QString("camera") : QString());
        QCOMPARE(model->choose("nonsense"), QString());
    }

    // The payment message goes out as an ordinary text, exactly as built.
    void paymentSentAsText() {
        auto model = makeComposer(m_session.get());
        const QString message = model->checkPayment("25", "Deposit").value("message").toString();
        QCOMPARE(settleVoid(model->sendText(message)).kind, Ending::ok);
        const QList<QJsonObject> posted = postedMessages(m_service, m_conversation);
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted.first().value("content").toString(), message);
    }

    void busyFollowsTheChatEngine() {
        auto model = makeComposer(m_session.get());
        QSignalSpy busy(model.get(), &ComposerModel::busyChanged);
        // The delay holds the reply back long enough for the waiting check below to catch the
        // model while it is busy.
        m_service.delay(QStringLiteral("/api/conversations/%1/messages").arg(m_conversation), 300);
        // Sent through the chat store, not the model, and not waited for: the model has to notice
        // by itself that the engine is sending.
        m_chat->sendText("hello");
        QTRY_VERIFY(model->busy());
        QVERIFY(model->showSend());
        QTRY_VERIFY(!model->busy());
        QVERIFY(!model->showSend());
        // One change to busy and one back. A third would mean the model announced a value it
        // already had.
        QCOMPARE(busy.count(), 2);
    }

    void textDrivesStripAndButton() {
        auto model = makeComposer(m_session.get());
        QSignalSpy strip(model.get(), &ComposerModel::quickTextsChanged);
        QSignalSpy button(model.get(), &ComposerModel::showSendChanged);
        model->setText("/");
        QCOMPARE(model->quickTextList().size(), 6);
        QCOMPARE(model->quickTextList().at(2).toMap().value("label").toString(),
                 QString("/hours · Working Hours"));
        model->setText("/ban");
        QCOMPARE(model->quickTextList().size(), 1);
        model->setText("/bank"); // the same single match: not told again
        // "/" fills the strip and "/ban" narrows it to one, which makes two. This is counted
        // before the spaces below empty the strip again.
        QCOMPARE(strip.count(), 2);
        model->setText("   ");
        QVERIFY(model->quickTextList().isEmpty());
        QVERIFY(!model->showSend());
        // "/" showed send, spaces took it back.
        QCOMPARE(button.count(), 2);
    }

    void microphoneTapOnlyExplains() {
        auto model = makeComposer(m_session.get());
        QSignalSpy notices(model.get(), &ComposerModel::notice);
        model->micTapped();
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().at(0).toString(), QString("Hold to record a voice note"));
        QCOMPARE(notices.first().at(1).toInt(), 2000);
        QVERIFY(!model->recording());
    }

    // A note under the minimum is not sent and says so; its file is gone.
    void shortVoiceNoteRefused() {
        // Every note counts as short here: no waiting for a real length.
        auto model = makeComposer(m_session.get(), 3600 * 1000);
        // Connected before recording starts, so a notice about a failed start is caught too and
        // can serve as the failure text below.
        QSignalSpy notices(model.get(), &ComposerModel::notice);
        model->startRecording();
        QVERIFY2(model->recording(),
                 notices.isEmpty() ? "" : qPrintable(notices.first().at(0).toString()));
        // Taken while the recorder still runs, as the file has to be looked for after the note is
        // finished. The check that it is not empty matters: an empty path never exists, and the
        // last check would pass without proving anything.
        const QString path = model->recorder()->path().value_or(QString());
        QVERIFY(!path.isEmpty());
        model->finishRecording();
        QVERIFY(!model->recording());
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().at(0).toString(),
                 QString("Too short — hold the button to record"));
        QCOMPARE(notices.first().at(1).toInt(), 4000);
        QVERIFY(!QFile::exists(path));
        QVERIFY(postedMessages(m_service, m_conversation).isEmpty());
    }

    void discardedVoiceNoteNotSent() {
        auto model = makeComposer(m_session.get(), 0);
        QSignalSpy notices(model.get(), &ComposerModel::notice);
        model->startRecording();
        QVERIFY(model->recording());
        QTRY_VERIFY(model->elapsed() > 0); // the ticker copies the recorder's time
        // Leaves room for a slow machine: anything under ten seconds passes.
        QVERIFY(model->elapsedText().startsWith("00:0"));
        const QString path = model->recorder()->path().value_or(QString());
        model->discardRecording();
        QVERIFY(!model->recording());
        // Throwing a note away is the user's own choice, so it stays silent, unlike a note refused
        // for being too short.
        QVERIFY(notices.isEmpty());
        QVERIFY(!QFile::exists(path));
        QVERIFY(postedMessages(m_service, m_conversation).isEmpty());
    }

    // A kept note is uploaded and sent as an AUDIO message.
    void voiceNoteSent() {
        auto model = makeComposer(m_session.get(), 0);
        QSignalSpy notices(model.get(), &ComposerModel::notice);
        model->startRecording();
        QVERIFY(model->recording());
        // Waits until the recorder has counted some time, so that there is a note to finish.
        QTRY_VERIFY(model->elapsed() > 0);
        model->finishRecording();
        QVERIFY(!model->recording());
        // finishRecording() ends the recording at once, but the upload and the message follow
        // later, so the post has to be waited for.
        QTRY_COMPARE(postedMessages(m_service, m_conversation).size(), 1);
        QCOMPARE(postedMessages(m_service, m_conversation).first().value("type").toString(),
                 QString("AUDIO"));
        // The service records the post before the model has finished with the reply. Waiting for
        // the end of busy lets a late failure still show up among the notices.
        QTRY_VERIFY(!model->busy());
        QVERIFY(notices.isEmpty());
    }

    void microphoneUnavailable() {
        auto model = std::make_unique<ComposerModel>();
        AttachmentOptions attachments;
        attachments.recordingsFolder = m_dir.filePath("voice");
        VoiceRecorderOptions recorder;
        // GStreamer has no element of this name, so the recording cannot start. The model reports
        // that with the microphone permission notice and stays out of the recording state.
        recorder.source = QStringLiteral("no-such-element-here");
        model->setMediaOptions(attachments, recorder);
        model->setSession(m_session.get());
        QSignalSpy notices(model.get(), &ComposerModel::notice);
        model->startRecording();
        QVERIFY(!model->recording());
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().at(0).toString(),
                 QString("Microphone permission is off. Turn it on in Settings."));
    }

    // A picture and a document chosen as files arrive at the service as media messages.
    void pictureAndDocumentArrive() {
        const QString picture = m_dir.filePath("beach.png");
        // Wider than the 1600 pixels that pictures are scaled down to and twice as wide as high,
        // so the stored 1600 by 800 proves both the limit and the kept proportions.
        QImage image(2400, 1200, QImage::Format_RGB32);
        image.fill(QColor(0x2563EB));
        QVERIFY(image.save(picture));
        const QString document = m_dir.filePath("itinerary.txt");
        {
            // The inner block closes the file, which writes out its buffer; the model would
            // otherwise read a file that may still be empty.
            QFile file(document);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Day 1: Wahiba Sands\n");
        }
        auto model = makeComposer(m_session.get());
        QSignalSpy notices(model.get(), &ComposerModel::notice);
        QCOMPARE(settleVoid(model->sendImage(picture)).kind, Ending::ok);
        QCOMPARE(settleVoid(model->sendDocument(document)).kind, Ending::ok);
        QVERIFY2(notices.isEmpty(),
                 notices.isEmpty() ? "" : qPrintable(notices.first().at(0).toString()));

        const QList<QJsonObject> posted = postedMessages(m_service, m_conversation);
        QCOMPARE(posted.size(), 2);
        QCOMPARE(posted.at(0).value("type").toString(), QString("IMAGE"));
        QCOMPARE(posted.at(1).value("type").toString(), QString("DOCUMENT"));
        // The message itself carries only the address of the uploaded file, which is then used to
        // fetch the stored bytes back.
        for (const QJsonObject &body : posted)
            QVERIFY(!body.value("mediaUrl").toString().isEmpty());
        QCOMPARE(m_service.requests("/api/media/upload").size(), 2);
        // What the service keeps: the picture as a JPEG scaled to 1600 wide, the document as it
        // was.
        const DevService::Result stored =
            m_service.call("GET", posted.at(0).value("mediaUrl").toString());
        QCOMPARE(stored.status, 200);
        // Every JPEG starts with these two bytes, so the PNG was really converted and not just
        // sent under another type.
        QVERIFY(stored.body.startsWith("\xFF\xD8"));
        const QImage jpeg = QImage::fromData(stored.body);
        QCOMPARE(jpeg.size(), QSize(1600, 800));
        const DevService::Result text =
            m_service.call("GET", posted.at(1).value("mediaUrl").toString());
        QCOMPARE(text.status, 200);
        QCOMPARE(text.body, QByteArray("Day 1: Wahiba Sands\n"));
    }

    // A refusal says its own sentence; a failed upload says the general one. The typed text
    // stays as it was either way.
    void failuresBecomeNotices() {
        auto model = makeComposer(m_session.get());
        model->setText("half-typed reply");
        QSignalSpy notices(model.get(), &ComposerModel::notice);

        // The operation ends as ok even though nothing was sent, because the model has already
        // turned the failure into a notice. A caller cannot tell success from failure by the
        // ending.
        QCOMPARE(settleVoid(model->sendImage(m_dir.filePath("missing.png"))).kind, Ending::ok);
        QCOMPARE(notices.count(), 1);
        QVERIFY(!notices.at(0).at(0).toString().isEmpty());
        // A file that cannot be read has a sentence of its own; the general one is kept for the
        // failed upload below.
        QVERIFY(notices.at(0).at(0).toString() != "That attachment could not be sent");

        const QString document = m_dir.filePath("notes.txt");
        {
            QFile file(document);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("notes");
        }
        m_service.fail("/api/media/upload", 500);
        QCOMPARE(settleVoid(model->sendDocument(document)).kind, Ending::ok);
        QCOMPARE(notices.count(), 2);
        QCOMPARE(notices.at(1).at(0).toString(), QString("That attachment could not be sent"));
        QCOMPARE(notices.at(1).at(1).toInt(), 4000);
        QCOMPARE(model->text(), QString("half-typed reply"));
        QVERIFY(!model->busy());
    }

    // A file over the service's limit is refused before anything is uploaded.
    void oversizedFileRefused() {
        // Built by hand because makeComposer() has no parameter for the upload limit. The recorder
        // options stay at their defaults, as nothing is recorded.
        auto model = std::make_unique<ComposerModel>();
        AttachmentOptions attachments;
        attachments.maxUploadBytes = 1024;
        model->setMediaOptions(attachments, {});
        model->setSession(m_session.get());
        const QString document = m_dir.filePath("big.bin");
        {
            QFile file(document);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Four times the limit of 1024 bytes set above.
            file.write(QByteArray(4096, 'x'));
        }
        QSignalSpy notices(model.get(), &ComposerModel::notice);
        QCOMPARE(settleVoid(model->sendDocument(document)).kind, Ending::ok);
        QCOMPARE(notices.count(), 1);
        QVERIFY(notices.first().at(0).toString() != "That attachment could not be sent");
        // An empty record shows that the size was checked locally, before any request to the
        // upload address.
        QVERIFY(m_service.requests("/api/media/upload").isEmpty());
    }
};

QTEST_MAIN(ComposerTest)
#include "test_composer.moc"
