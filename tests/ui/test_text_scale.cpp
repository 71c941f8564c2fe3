// The screens with the desktop's text at 150 % (a font resolution of 144 with the window kept at
// its size, as when only the font settings change): the theme reports the scale, text is drawn
// half as large again, and no line of text runs out of the box that holds it. PNGs go to
// $PALVIO_TEST_OUTPUT.

#include "core/api/api_client.h"
#include "core/chat/chat_store.h"
#include "core/session/session.h"
#include "screen_host.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"
#include "ui/kit/palvio_theme.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

using namespace palvio;
using namespace palvio::test;

namespace {

// Loads two small QML windows through a ScreenHost and measures their items in scene coordinates.
// The sign-in test compares a label with the input below it; the shell test signs in to a local
// service, opens a section and hands each named box to cutTexts. The font environment is fixed in
// main before the application object exists, so both tests run at the same scale. The QML side
// only borrows the client and the session, which is why the window has to go before they do.
const QByteArray kSignIn = "import QtQuick\n"
                           "import Palvio\n"
                           "Window {\n"
                           "    id: window\n"
                           "    property ApiClient api\n"
                           "    color: kit.background\n"
                           "    PalvioTheme { id: kit; objectName: \"kit\"; stillness: true }\n"
                           "    LoginView { anchors.fill: parent; theme: kit; api: window.api }\n"
                           "}\n";

// The property name has to match the key that shellTextsWhole passes to load, and the objectName
// is how the test finds the shell to switch its section.
const QByteArray kShell = "import QtQuick\n"
                          "import Palvio\n"
                          "Window {\n"
                          "    id: window\n"
                          "    property Session session\n"
                          "    color: kit.background\n"
                          "    PalvioTheme { id: kit; stillness: true }\n"
                          "    Shell {\n"
                          "        objectName: \"shell\"\n"
                          "        anchors.fill: parent\n"
                          "        theme: kit\n"
                          "        session: window.session\n"
                          "    }\n"
                          "}\n";

// Every showing line of text under `root` that is cut: wider than its box without an ellipsis,
// or reaching outside `bounds`.
QStringList cutTexts(QQuickItem *root, const QRectF &bounds) {
    QStringList cut;
    // A lambda cannot call itself by name while its type is still being deduced, so it takes
    // itself as its first argument.
    const auto visit = [&](auto &&self, QQuickItem *item) -> void {
        // Returning here skips the whole subtree, so texts below a hidden or fully transparent
        // parent are not measured, even if their own opacity is 1.
        if (!item->isVisible() || item->opacity() == 0)
            return;
        const QString type = QString::fromLatin1(item->metaObject()->className());
        const QString text = item->property("text").toString();
        // The class name is matched by its start because an item declared in QML can carry a
        // generated suffix. The prefix also takes in QQuickTextInput and QQuickTextEdit.
        if (type.startsWith(QLatin1String("QQuickText")) && !text.isEmpty() && item->width() > 0) {
            const bool elides = item->property("elide").toInt() != 0;
            const bool wraps = item->property("wrapMode").toInt() != 0;
            const qreal needed = item->property("contentWidth").toReal();
            // Callers build `bounds` with sceneRect too, so both rectangles share one coordinate
            // system. One pixel of rounding is allowed on each side: in a box from 0 to 100, an
            // item ending at 101 passes and one ending at 101.5 is reported.
            const QRectF rect = sceneRect(item);
            if (!elides && !wraps && needed > item->width() + 1)
                cut << QStringLiteral("%1 needs %2 of %3").arg(text).arg(needed).arg(item->width());
            else if (!bounds.adjusted(-1, -1, 1, 1).contains(rect))
                cut << QStringLiteral("%1 outside its box").arg(text);
        }
        for (QQuickItem *child : item->childItems())
            self(self, child);
    };
    visit(visit, root);
    return cut;
}

} // namespace

// The service is started once for the whole run and reset before each test or data row; client and
// window are made anew each time. The chat store and session exist only in the shell test and stay
// null in the other.
class TextScaleTest : public QObject {
    Q_OBJECT

    DevService m_service;
    // Handed to each new client and not replaced between tests. Declared ahead of m_api, so they
    // are destroyed after it.
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;
    // Declared in order of dependence: members are destroyed in reverse, which gives the same
    // sequence as cleanup, host first and client last.
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<ChatStore> m_chat;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<ScreenHost> m_host;

private slots:
    // When this check fails, QtTest runs none of the tests, and the service's own error is what
    // gets printed.
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.error())); }

    void init() {
        m_service.reset();
        m_api = std::make_unique<ApiClient>(m_service.baseUrl(), m_prefs, m_secrets);
        m_host = std::make_unique<ScreenHost>();
    }
    // Goes from user to used: the window holds a bare pointer to the session or client, the
    // session holds pointers to chat and client, and the chat store was built on the client.
    void cleanup() {
        m_host.reset();
        m_session.reset();
        // Null after the sign-in test, and after a shell test that stopped at its sign-in check.
        if (m_chat)
            m_chat->dispose();
        m_chat.reset();
        m_api.reset();
    }

    // The floated label of a filled field stays above the text typed into it.
    void signInFieldsKeepLabelAndText() {
        QVERIFY(m_host->load(
            kSignIn,
            {{"width", 1000}, {"height", 900}, {"api", QVariant::fromValue(m_api.get())}}));
        auto *theme = m_host->find<PalvioTheme>("kit");
        QVERIFY(theme);
        // main sets 144 dots per inch; over the base of 96 that is 1.5.
        QCOMPARE(theme->textScale(), 1.5);
        QQuickItem *field = m_host->find("identifierField");
        QVERIFY(field);
        QQuickItem *input = field->findChild<QQuickItem *>("input");
        // Typed keys go to the item that has active focus.
        input->forceActiveFocus();
        m_host->typeText(QStringLiteral("owner@palvio.test"));
        // Lets the event loop run, so that the label and the layout have time to settle before
        // they are measured.
        QTest::qWait(50);
        // Drawn half as large again as the 15-pixel text of the unscaled field.
        const QFont font = input->property("font").value<QFont>();
        // 15 × 1.5 is 22.5, and pixelSize is a whole number, hence 22. QFontInfo reports the font
        // really in use, not the one asked for.
        QVERIFY2(QFontInfo(font).pixelSize() >= 22, qPrintable(font.toString()));
        QQuickItem *frame = findItem(field, "fieldFrame");
        QQuickItem *caption = nullptr;
        // The caption is recognised by its wording among the direct children of the frame, so a
        // change of that wording has to be made here too.
        for (QQuickItem *child : frame->childItems()) {
            if (child->property("text").toString() == QLatin1String("Email or phone number"))
                caption = child;
        }
        QVERIFY(caption);
        const QRectF label = sceneRect(caption);
        const QRectF text = sceneRect(input);
        QVERIFY2(label.bottom() <= text.top() + 1,
                 qPrintable(QStringLiteral("label ends at %1, text starts at %2")
                                .arg(label.bottom())
                                .arg(text.top())));
        // The input must be tall enough for a full line of the enlarged font, give or take a
        // pixel; otherwise its letters would be clipped even with the label clear of them.
        QVERIFY(input->height() >= QFontMetricsF(font).height() - 1);
        QVERIFY(sceneRect(frame).contains(text));
        QVERIFY(m_host->save(m_host->grab(), QStringLiteral("text-150-sign-in.png")));
    }

    // The inbox's rail, tiles and footer, and the contacts' cards, at 150 %: no cut text.
    void shellTextsWhole_data() {
        QTest::addColumn<int>("section");
        // The second name must be the section's list, since the test waits for boxes.at(1) to
        // fill. A name ending in "List" is checked row by row, the others as one box.
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("inbox") << 0
                               << QStringList{"navRail", "conversationList", "inboxFooter",
                                              "inboxHeader"};
        QTest::newRow("contacts") << 2 << QStringList{"navRail", "contactList", "peopleHeader"};
    }
    void shellTextsWhole() {
        QFETCH(int, section);
        QFETCH(QStringList, boxes);
        QCOMPARE(settleVoid(m_api->signIn("agent@palvio.test", DevService::password)).kind,
                 Ending::ok);
        m_chat = std::make_unique<ChatStore>(*m_api, nullptr, nullptr);
        // Only these two engines are set; the others keep their defaults.
        m_session =
            std::make_unique<Session>(Session::Engines{.api = m_api.get(), .chat = m_chat.get()});
        QVERIFY(m_host->load(
            kShell,
            {{"width", 1280}, {"height", 800}, {"session", QVariant::fromValue(m_session.get())}}));
        QTRY_VERIFY(m_chat->conversations().size() > 10);
        // Called by name through the meta-object, so `select` has to stay invokable and take an
        // int.
        QMetaObject::invokeMethod(m_host->find("shell")->property("frame").value<QObject *>(),
                                  "select", Q_ARG(int, section));
        QQuickItem *root = m_host->window()->contentItem();
        const QString list = boxes.at(1);
        // The list is looked up again on each poll, because it may not exist until its section is
        // shown.
        QTRY_VERIFY_WITH_TIMEOUT(findItem(root, list) && findItem(root, list)->isVisible() &&
                                     findItem(root, list)->property("count").toInt() > 5,
                                 10000);
        QTest::qWait(100);
        for (const QString &name : boxes) {
            QQuickItem *box = findItem(root, name);
            QVERIFY2(box && box->isVisible(), qPrintable(name));
            // Against the box of the whole list, a row partly scrolled past its edge would be
            // reported although its text is whole.
            if (name.endsWith(QLatin1String("List"))) {
                // Each row is the box of its own lines.
                auto *content = box->property("contentItem").value<QQuickItem *>();
                for (QQuickItem *row : content->childItems()) {
                    const QStringList cut = cutTexts(row, sceneRect(row));
                    QVERIFY2(cut.isEmpty(),
                             qPrintable(name + ": " + cut.join(QLatin1String("; "))));
                }
            } else {
                const QStringList cut = cutTexts(box, sceneRect(box));
                QVERIFY2(cut.isEmpty(), qPrintable(name + ": " + cut.join(QLatin1String("; "))));
            }
        }
        QVERIFY(
            m_host->save(m_host->grab(), QStringLiteral("text-150-section-%1.png").arg(section)));
    }
};

// Written out instead of using QTEST_MAIN because both variables must be in the environment before
// QGuiApplication is constructed, which reads them.
int main(int argc, char **argv) {
    // Larger text from the font settings, without scaling the rest of the window.
    qputenv("QT_FONT_DPI", "144");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QGuiApplication app(argc, argv);
    TextScaleTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_text_scale.moc"
