// The composer's real QML offscreen against a real stand-in service, driven with keys and the
// mouse: Enter asks the thread to send and Shift+Enter breaks the line, "/" offers the quick
// texts, the attachment sheet and the payment dialog, the microphone held, tapped and toggled
// from the keyboard, and the Tab order. PNGs of the composer, the recording bar, the sheet and
// the dialog go to $PALVIO_TEST_OUTPUT.

#include "core/api/api_client.h"
#include "core/chat/chat_store.h"
#include "core/session/session.h"
#include "screen_host.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"
#include "ui/thread/composer_model.h"
#include "ui/thread/composer_rules.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace palvio;
using namespace palvio::test;

namespace {

// The window counts the composer's two requests in sends and replies, which C++ reads back as
// plain properties, so no signal spy is needed. Its dark, session and size are set by load(). With
// holdDelay at 0 a held press starts recording without an extra pause.
const QByteArray kHost = "import QtQuick\n"
                         "import Palvio\n"
                         "Window {\n"
                         "    id: window\n"
                         "    property bool dark\n"
                         "    property Session session\n"
                         "    property int sends: 0\n"
                         "    property int replies: 0\n"
                         "    color: kit.background\n"
                         "    PalvioTheme { id: kit; dark: window.dark; stillness: true }\n"
                         "    Composer {\n"
                         "        objectName: \"composer\"\n"
                         "        anchors.left: parent.left\n"
                         "        anchors.right: parent.right\n"
                         "        anchors.bottom: parent.bottom\n"
                         "        theme: kit\n"
                         "        session: window.session\n"
                         "        holdDelay: 0\n"
                         "        onSendRequested: window.sends += 1\n"
                         "        onRepliesRequested: window.replies += 1\n"
                         "    }\n"
                         "}\n";

// Milliseconds since the epoch, handed to the model as its clock. The payment test expects the
// reference PAY-70123456, which is the last eight digits of this value, so changing it changes the
// expected link and message too.
constexpr qint64 kFixedClock = 1765870123456;

// Walks the item tree depth first and returns the visible items whose object name starts with the
// prefix, ordered left to right on screen. The root itself can match. The prefix "quickText_"
// needs its underscore: without it the strip, "quickTextStrip", would be counted among its own
// chips.
QList<QQuickItem *> visibleNamed(QQuickItem *root, const QString &prefix) {
    QList<QQuickItem *> found;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        // A hidden item ends the walk for its whole subtree, since its children cannot be on
        // screen either.
        if (!item->isVisible())
            return;
        if (item->objectName().startsWith(prefix))
            found << item;
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(root);
    // Tree order need not be screen order, and x is relative to each parent, so positions are
    // compared in scene coordinates. Callers rely on this when they take first() as the leftmost
    // chip.
    std::sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene({0, 0}).x() < b->mapToScene({0, 0}).x();
    });
    return found;
}

} // namespace

// Drives one composer per test through real key and mouse events. The service, the engines and the
// session live for the whole run; the window is built by load() and dropped in cleanup(), so a
// test must call load() before it uses composer(), model(), item() or text(). What was sent is
// judged by the service's request log, not by the composer's own state.
class ComposerViewTest : public QObject {
    Q_OBJECT

    DevService m_service;
    QTemporaryDir m_dir;
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;
    // Members are destroyed in reverse order, so the store goes before the client it was built on,
    // and the client before the preferences and secrets it was given. Keep this order when adding
    // members.
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<ChatStore> m_chat;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<ScreenHost> m_host;
    // Id of the conversation opened by init(). It is part of the request path that posted() reads
    // and that screens() slows down.
    QString m_conversation;

    QQuickItem *root() const { return m_host->window()->contentItem(); }
    QQuickItem *composer() const { return m_host->find("composer"); }
    // Looked up afresh on each call because load() replaces the whole window; a pointer kept
    // across two loads would dangle.
    ComposerModel *model() const { return composer()->property("model").value<ComposerModel *>(); }
    QQuickItem *item(const QString &name) const { return findItem(root(), name); }
    // Dialogs and sheets are plain objects rather than visual items, so they are searched for as
    // QObject and not through the item tree that item() walks.
    QObject *popup(const QString &name) const { return m_host->find<QObject>(name); }
    QString text() const { return composer()->property("text").toString(); }
    int sends() const { return m_host->window()->property("sends").toInt(); }
    QQuickItem *focused() const { return m_host->window()->activeFocusItem(); }

    // Builds a fresh window and makes it repeatable: recordings go to the temporary folder, sound
    // comes from a generator and the clock stands still. It returns a bool because QVERIFY expands
    // to a bare return, which does not compile in a function with a result; callers wrap the call
    // in QVERIFY instead. A second call within a test replaces the earlier window.
    bool load(bool dark = false, QSize size = {420, 700}) {
        m_host = std::make_unique<ScreenHost>();
        QQuickWindow *window =
            m_host->load(kHost, {{"dark", dark},
                                 {"width", size.width()},
                                 {"height", size.height()},
                                 {"session", QVariant::fromValue(m_session.get())}});
        if (!window) {
            qWarning() << m_host->error();
            return false;
        }
        AttachmentOptions attachments;
        attachments.recordingsFolder = m_dir.filePath("voice");
        VoiceRecorderOptions recorder;
        // A GStreamer test tone takes the place of a microphone, so no sound hardware is needed.
        // As a live source it delivers sound in real time, which lets the tests wait for elapsed()
        // to grow.
        recorder.source = QStringLiteral("audiotestsrc is-live=true");
        // With no minimum length, a note released right after its first measured moment still
        // counts as one to send.
        recorder.minimumMs = 0;
        model()->setMediaOptions(attachments, recorder);
        model()->setClock([] { return kFixedClock; });
        // Puts the cursor in the field, so a test can type straight after load() without clicking
        // first.
        QMetaObject::invokeMethod(composer(), "focusField");
        return true;
    }
    // Saves the window as, for example, composer-row-dark.png. A failed save marks the test as
    // failed but returns only from this helper, so the calling test runs on.
    void shoot(const QString &what, bool dark) {
        QVERIFY(
            m_host->save(m_host->grab(),
                         QStringLiteral("composer-%1-%2.png").arg(what, dark ? "dark" : "light")));
    }
    // Returns the JSON bodies of the messages posted to the open conversation, in the order of the
    // service's log. Other methods on the same path are left out. A body that is not a JSON object
    // would still count, as an empty object. Tests compare absolute sizes such as 1 and 2, which
    // holds because init() resets the service before each of them.
    QList<QJsonObject> posted() {
        QList<QJsonObject> bodies;
        const QJsonArray asked = m_service.requests(
            QStringLiteral("/api/conversations/%1/messages").arg(m_conversation));
        for (const QJsonValue &request : asked) {
            const QJsonObject o = request.toObject();
            if (o.value("method").toString() == "POST")
                bodies << QJsonDocument::fromJson(o.value("body").toString().toUtf8()).object();
        }
        return bodies;
    }
    // Gives an empty string when the notice is missing or hidden, so comparing with a text checks
    // both that it is showing and what it says.
    QString noticeText() const {
        QQuickItem *notice = item("composerNotice");
        return notice && notice->isVisible() ? notice->property("message").toString() : QString();
    }
    // One button serves several roles, and its label tells which is active: "Record a voice note",
    // "Send" or "Send voice note".
    QString buttonLabel() const { return item("actionButton")->property("label").toString(); }

private slots:
    // Runs once. The service has to be up before its address is read, and the sign-in has to
    // succeed before the store loads anything. The session only receives pointers, so the client
    // and the store must outlive it.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_service.start(), qPrintable(m_service.error()));
        m_api = std::make_unique<ApiClient>(m_service.baseUrl(), m_prefs, m_secrets);
        QCOMPARE(settleVoid(m_api->signIn("agent@palvio.test", DevService::password)).kind,
                 Ending::ok);
        m_chat = std::make_unique<ChatStore>(*m_api, nullptr, nullptr);
        m_session =
            std::make_unique<Session>(Session::Engines{.api = m_api.get(), .chat = m_chat.get()});
    }
    // Runs before each test and each data row: resets the service, then reloads the list and opens
    // its first conversation, so no test sees another's messages. The sign-in from initTestCase()
    // is reused.
    void init() {
        m_service.reset();
        QCOMPARE(settleVoid(m_chat->loadConversations()).kind, Ending::ok);
        // Guards the next line, since first() must not be called on an empty list.
        QVERIFY(!m_chat->conversations().isEmpty());
        m_conversation = m_chat->conversations().first().id;
        QCOMPARE(settleVoid(m_chat->open(m_conversation)).kind, Ending::ok);
    }
    // The QML window holds a raw pointer to the session, so it is dropped after each test while
    // the session is still alive.
    void cleanup() { m_host.reset(); }
    // The session goes first because it points at the store and the client. This also runs when
    // initTestCase() failed, possibly before the store was made, hence the null check.
    void cleanupTestCase() {
        m_session.reset();
        if (m_chat)
            m_chat->dispose();
    }

    // Enter asks the thread to send and leaves the text to it; Shift+Enter breaks the line.
    void enterSendsShiftEnterBreaksLine() {
        QVERIFY(load());
        QCOMPARE(buttonLabel(), QString("Record a voice note"));
        // Three spaces are not something to send, so the button stays a microphone. The first
        // letter after them turns it into "Send".
        m_host->typeText("   ");
        QCOMPARE(buttonLabel(), QString("Record a voice note"));
        QTest::keyClick(m_host->window(), Qt::Key_A);
        QCOMPARE(buttonLabel(), QString("Send"));
        QTest::keyClick(m_host->window(), Qt::Key_Return, Qt::ShiftModifier);
        // The leading spaces are still there: blanks decide the button's role but are not trimmed
        // from the text.
        QCOMPARE(text(), QString("   a\n"));
        QCOMPARE(sends(), 0);
        m_host->typeText("b");
        QTest::keyClick(m_host->window(), Qt::Key_Return);
        QCOMPARE(sends(), 1);
        // The text is unchanged after the request. Clearing it is left to whoever handles
        // sendRequested, and this host only counts.
        QCOMPARE(text(), QString("   a\nb"));
        // Keypad Enter too; the send button asks the same.
        QTest::keyClick(m_host->window(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(sends(), 2);
        m_host->click(item("actionButton"));
        QCOMPARE(sends(), 3);
        // The composer never sends text itself.
        QVERIFY(posted().isEmpty());
    }

    // The field grows with its lines up to five, then scrolls.
    void fieldGrowsToFiveLines() {
        QVERIFY(load());
        // Index i holds the height with i + 1 lines: index 0 is the single empty line, index 4 is
        // five lines, and 5 and 6 are the six and seven lines that must not grow further.
        QList<qreal> heights{composer()->height()};
        for (int lines = 2; lines <= 7; ++lines) {
            QTest::keyClick(m_host->window(), Qt::Key_Return, Qt::ShiftModifier);
            m_host->grab(); // lays out
            heights << composer()->height();
        }
        // Each of lines two to five must make the field strictly taller than the one before.
        for (int i = 1; i < 5; ++i)
            QVERIFY2(heights.at(i) > heights.at(i - 1), qPrintable(QString::number(i)));
        QCOMPARE(heights.at(5), heights.at(4));
        QCOMPARE(heights.at(6), heights.at(4));
    }

    // "/" lists all six quick texts; choosing one fills the field without sending.
    void slashOffersQuickTexts() {
        QVERIFY(load());
        QVERIFY(!item("quickTextStrip")->isVisible());
        m_host->typeText("/");
        QTRY_VERIFY(item("quickTextStrip")->isVisible());
        const QList<QQuickItem *> chips = visibleNamed(item("quickTextStrip"), "quickText_");
        QCOMPARE(chips.size(), 6);
        QCOMPARE(chips.first()->property("label").toString(), QString("/welcome · Welcome"));
        shoot("quick-texts", false);

        // The field now reads "/ban", which leaves one chip of the six.
        m_host->typeText("ban");
        QTRY_COMPARE(visibleNamed(item("quickTextStrip"), "quickText_").size(), 1);
        m_host->click(visibleNamed(item("quickTextStrip"), "quickText_").first());
        // The expected text is read from the same table the strip uses, so rewording a quick text
        // does not break the test; moving this entry from the second place does.
        const QString bank = composer::quickTexts().at(1).text;
        QCOMPARE(text(), bank);
        // The cursor ends after the inserted text and the focus is back in the field, so the user
        // can go on typing even though the choice was made with the mouse.
        QCOMPARE(item("composerField")->property("cursorPosition").toInt(), bank.size());
        QCOMPARE(focused(), item("composerField"));
        QVERIFY(!item("quickTextStrip")->isVisible());
        QCOMPARE(sends(), 0);

        // Letters in no command and no title: no strip.
        composer()->setProperty("text", QString());
        m_host->typeText("/zzq");
        QTRY_VERIFY(!item("quickTextStrip")->isVisible());
    }

    // The sheet's rows in order; Escape closes it without a choice.
    void attachmentSheet() {
        QVERIFY(load(false, {1000, 700}));
        QObject *sheet = popup("attachmentSheet");
        m_host->click(item("attachButton"));
        // "opened" becomes true only once the opening transition has finished, so the rows have
        // reached their final places before they are measured or clicked.
        QTRY_VERIFY(sheet->property("opened").toBool());
        const QStringList kinds{"camera", "gallery", "document", "location", "payment"};
        // Starts above the window so that the first row passes; from then on each row must lie
        // strictly below the previous one.
        qreal y = -1;
        for (const QString &kind : kinds) {
            QQuickItem *row = item("attach_" + kind);
            QVERIFY2(row && row->isVisible(), qPrintable(kind));
            QVERIFY(sceneRect(row).y() > y);
            y = sceneRect(row).y();
        }
        // The camera row is shown with or without a camera, but can be chosen only where the model
        // reports one.
        QCOMPARE(item("attach_camera")->isEnabled(), model()->cameraAvailable());
        QTest::keyClick(m_host->window(), Qt::Key_Escape);
        // Waits on "visible" and not on "opened": the latter already turns false when the closing
        // transition begins, while the sheet is still on screen.
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QVERIFY(posted().isEmpty());
    }

    // "Document" opens the file chooser (it needs Qt's folder list module) in the user's own
    // folder; cancelling it sends nothing.
    void documentChooser() {
        QVERIFY(load(false, {1000, 700}));
        m_host->click(item("attachButton"));
        QTRY_VERIFY(popup("attachmentSheet")->property("opened").toBool());
        m_host->click(item("attach_document"));
        QObject *chooser = m_host->find<QObject>("documentDialog");
        QVERIFY(chooser);
        QTRY_VERIFY(chooser->property("visible").toBool());
        QCOMPARE(chooser->property("currentFolder").toUrl(), model()->documentsFolder());
        // Calls the dialog's own reject, which is a cancel, without having to find a button inside
        // the chooser.
        QMetaObject::invokeMethod(chooser, "reject");
        QTRY_VERIFY(!chooser->property("visible").toBool());
        QVERIFY(posted().isEmpty());
    }

    // The payment dialog stays open on a refused amount and sends the exact message once the
    // fields pass.
    void paymentDialog() {
        QVERIFY(load(false, {1000, 700}));
        // Typed before the dialog opens and compared at the very end: the payment message is sent
        // on its own and must not use up or replace a draft.
        m_host->typeText("kept");
        m_host->click(item("attachButton"));
        QTRY_VERIFY(popup("attachmentSheet")->property("opened").toBool());
        m_host->click(item("attach_payment"));
        QObject *dialog = popup("paymentDialog");
        QTRY_VERIFY(dialog->property("opened").toBool());
        // The amount has the focus as soon as the dialog is open, so the Return below reaches the
        // dialog with the amount still empty. That case has its own message, distinct from the one
        // for a wrong amount.
        QTRY_COMPARE(focused(), item("amountField"));
        QCOMPARE(item("descriptionField")->property("text").toString(),
                 QString("Service & Booking Payment"));

        QTest::keyClick(m_host->window(), Qt::Key_Return);
        QTRY_VERIFY(item("amountError")->isVisible());
        QCOMPARE(item("amountError")->property("text").toString(), QString("Enter an amount"));
        // Covers text that is no number, numbers that are not above zero, and "NaN", which common
        // number parsers accept and which therefore needs a refusal of its own.
        for (const QString bad : {"abc", "0", "-5", "NaN"}) {
            item("amountField")->setProperty("text", QString());
            m_host->typeText(bad);
            m_host->click(item("paymentSend"));
            // An empty field would say "Enter an amount" instead, so this text also shows that the
            // typing still reached the amount field after the previous click on the send button.
            QCOMPARE(item("amountError")->property("text").toString(),
                     QString("Enter a valid amount"));
            QVERIFY(dialog->property("opened").toBool());
        }
        // The amount still holds "NaN" at this point, so getting the description's message shows
        // that one press judges both fields instead of stopping at the first bad one.
        item("descriptionField")->setProperty("text", QString());
        m_host->click(item("paymentSend"));
        QCOMPARE(item("descriptionError")->property("text").toString(),
                 QString("Enter a description"));
        shoot("payment-invalid", false);
        QVERIFY(posted().isEmpty());

        item("amountField")->setProperty("text", QString());
        m_host->click(item("amountField"));
        m_host->typeText("25");
        QVERIFY(!item("amountError")->isVisible()); // a shown message follows the text
        m_host->click(item("descriptionField"));
        m_host->typeText("Deposit");
        m_host->click(item("paymentSend"));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QTRY_COMPARE(posted().size(), 1);
        // The typed 25 becomes 25.000 because the Omani rial has three decimals, and the reference
        // comes from the fixed clock. The link starts with the address of the service the client
        // is signed in to.
        const QString link =
            m_service.baseUrl() + "/api/amwalpay/hosted-checkout?ref=PAY-70123456&amount=25.000";
        QCOMPARE(posted().first().value("content").toString(),
                 QString("💳 *Payment Request from Palvio*\n\n• *Description:* Deposit\n"
                         "• *Amount Due:* 25.000 OMR\n• *Reference:* #PAY-70123456\n\n"
                         "👉 *Tap here to pay securely via AmwalPay (Card / Apple Pay):*\n") +
                     link);
        // What was typed in the composer stays.
        QCOMPARE(text(), QString("kept"));
    }

    void microphone() {
        QVERIFY(load());
        QQuickItem *button = item("actionButton");
        // Taken once, before the recording bar replaces the field, and used for the tap, the press
        // and the release alike.
        const QPoint centre = sceneRect(button).center().toPoint();
        // A tap only explains.
        QTest::mouseClick(m_host->window(), Qt::LeftButton, {}, centre);
        QCOMPARE(noticeText(), QString("Hold to record a voice note"));
        QCOMPARE(item("composerNotice")->property("duration").toInt(), 2000);
        shoot("notice", false);
        QVERIFY(!model()->recording());

        // Held: the recording bar, then a release sends the note.
        QTest::mousePress(m_host->window(), Qt::LeftButton, {}, centre);
        QTRY_VERIFY(model()->recording());
        QVERIFY(item("recordingBar")->isVisible());
        QVERIFY(!item("composerField")->isVisible());
        QCOMPARE(buttonLabel(), QString("Send voice note"));
        // Releases only after some sound has been recorded, so there is a note to send.
        QTRY_VERIFY(model()->elapsed() > 0);
        QTest::mouseRelease(m_host->window(), Qt::LeftButton, {}, centre);
        // Checked without waiting: recording ends within the release itself, while the upload
        // checked next arrives later.
        QVERIFY(!model()->recording());
        QTRY_COMPARE(posted().size(), 1);
        QCOMPARE(posted().first().value("type").toString(), QString("AUDIO"));
        // The button is disabled while a send is running, so the keyboard part has to wait until
        // the upload is over.
        QTRY_VERIFY(!model()->busy());

        // From the keyboard: a press starts, a second sends; Discard throws it away.
        QVERIFY(m_host->tabTo(button));
        QTest::keyClick(m_host->window(), Qt::Key_Space);
        QVERIFY(model()->recording());
        QCOMPARE(item("recordingHint")->property("text").toString(),
                 QString("Press Space to send"));
        // The focus stays on the button through its change of role, so the same key starts and
        // then sends without another Tab.
        QTest::keyClick(m_host->window(), Qt::Key_Space);
        QVERIFY(!model()->recording());
        QTRY_COMPARE(posted().size(), 2);
        QTRY_VERIFY(!model()->busy());
        QTest::keyClick(m_host->window(), Qt::Key_Space);
        QVERIFY(model()->recording());
        m_host->click(item("discardButton"));
        QVERIFY(!model()->recording());
        // Still the two notes from before: the discarded one added none.
        QCOMPARE(posted().size(), 2);
    }

    // Every control is a Tab stop, in reading order.
    void tabOrder() {
        QVERIFY(load());
        const QStringList names{"attachButton", "repliesButton", "composerField", "actionButton"};
        const QStringList round = m_host->tabRound(names);
        // The round starts at the stop after the focused field and wraps, so "actionButton" comes
        // first here although it is last in reading order.
        QCOMPARE(round,
                 QStringList({"actionButton", "attachButton", "repliesButton", "composerField"}));
        // Puts the focus back in the field, so the "/" is typed there and brings up the chips.
        QMetaObject::invokeMethod(composer(), "focusField");
        m_host->typeText("/");
        // The chips join the round before the row.
        const QStringList withChips = m_host->tabRound(names + QStringList{"quickText_welcome"});
        QVERIFY2(withChips.contains("quickText_welcome"), qPrintable(withChips.join(", ")));
    }

    // The camera dialog loads. It is opened only where a camera is: the composer never opens it
    // otherwise, and Qt 6.4's stand-in test source can hang the window's teardown while it
    // starts. Opened, taking a photo waits for a ready camera and Cancel gives no picture.
    void cameraDialog() {
        // Builds its own window instead of using load(), because the camera dialog needs neither a
        // session nor a composer. composer() and model() are therefore not usable in this test.
        m_host = std::make_unique<ScreenHost>();
        QQuickWindow *window =
            m_host->load("import QtQuick\n"
                         "import Palvio\n"
                         "Window {\n"
                         "    width: 1000; height: 700\n"
                         "    color: kit.background\n"
                         "    PalvioTheme { id: kit; stillness: true }\n"
                         "    CameraCapture { objectName: \"camera\"; theme: kit }\n"
                         "}\n");
        QVERIFY2(window, qPrintable(m_host->error()));
        QObject *camera = popup("camera");
        QVERIFY(camera);
        QVERIFY(!camera->property("visible").toBool());
        // Without a camera the test ends here as passed, having checked that the dialog loads and
        // starts closed.
        if (!Attachments::cameraAvailable())
            return;
        QMetaObject::invokeMethod(camera, "open");
        QTRY_VERIFY(camera->property("opened").toBool());
        QVERIFY(item("cameraPreview")->isVisible());
        shoot("camera", false);
        m_host->click(item("cameraCancel"));
        QTRY_VERIFY(!camera->property("visible").toBool());
        // An invalid variant means that no picture was set, which is how a cancel differs from a
        // photo taken.
        QVERIFY(!camera->property("result").isValid());
    }

    // Runs the whole tour once in light and once in dark, with init() and cleanup() around each
    // row. The theme also goes into the picture's name, so the two rows do not overwrite each
    // other.
    void screens_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void screens() {
        QFETCH(bool, dark);
        QVERIFY(load(dark, {420, 700}));
        m_host->typeText("Hello, your booking is confirmed");
        shoot("row", dark);
        composer()->setProperty("text", QString());
        shoot("row-empty", dark);

        // While the chat engine sends, the button is the send button with a spinner.
        m_service.delay(QStringLiteral("/api/conversations/%1/messages").arg(m_conversation), 1000);
        // Sent through the engine and not the composer: the composer's busy state has to follow
        // the chat it shows, whoever started the send. The one-second delay leaves time to check
        // and picture that state.
        m_chat->sendText("On my way");
        QTRY_VERIFY(model()->busy());
        QVERIFY(findItem(root(), "sendSpinner")->isVisible());
        QVERIFY(!item("attachButton")->isEnabled());
        QVERIFY(!item("actionButton")->isEnabled());
        shoot("busy", dark);
        // The steps below need the controls enabled again, so the delayed send has to finish
        // first.
        QTRY_VERIFY(!model()->busy());

        model()->startRecording();
        QVERIFY(model()->recording());
        // Waits for 200 ms of recording so the picture shows a bar that is already running.
        QTRY_VERIFY(model()->elapsed() >= 200);
        shoot("recording", dark);
        // Discarded so that no note is sent and the row of controls is back for the next step.
        model()->discardRecording();

        m_host->click(item("attachButton"));
        QTRY_VERIFY(popup("attachmentSheet")->property("opened").toBool());
        shoot("sheet-narrow", dark);
        QTest::keyClick(m_host->window(), Qt::Key_Escape);
        QTRY_VERIFY(!popup("attachmentSheet")->property("visible").toBool());

        // A second load in the same test gives a new, wider window with a new composer, so the
        // sheet can be pictured at both widths.
        QVERIFY(load(dark, {1000, 700}));
        m_host->click(item("attachButton"));
        QTRY_VERIFY(popup("attachmentSheet")->property("opened").toBool());
        shoot("sheet-wide", dark);
        m_host->click(item("attach_payment"));
        QTRY_VERIFY(popup("paymentDialog")->property("opened").toBool());
        shoot("payment", dark);
        // The amount is still empty, so the press is refused and the dialog stays open for the
        // last picture.
        m_host->click(item("paymentSend"));
        shoot("payment-refused", dark);
    }
};

// Supplies main() with the application object and runs the private slots. The class is declared in
// a source file, so its generated .moc has to be included below.
QTEST_MAIN(ComposerViewTest)
#include "test_composer_view.moc"
