/*
 * Builds the benchmark's message thread as JSON text, reads it back through the engine's own
 * parser and shows it in one of two QML windows. A ThreadScene is used in order: showEmpty makes
 * the window and opens the conversation, load or a direct apply on the thread model fills it, and
 * holdsThread then checks the result. Timings rest on untilFrame, which runs the event loop until
 * the window swaps a frame. The QML texts and the lookups are tied together by object and property
 * names held in strings, so a mismatch shows up at run time and not when compiling.
 */
#include "thread_scene.h"

#include "core/chat/chat_api.h"
#include "ui/thread/composer_model.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace palvio::bench {

QByteArray threadReply(int count) {
    static const QStringList texts{
        QStringLiteral("Hello, is the desert safari available on Friday?"),
        QStringLiteral("Yes! Pickup is at 6:00 AM from your hotel. See www.example.com/safari"),
        QStringLiteral("هل يمكنني الدفع عند الاستلام؟"),
        QStringLiteral("It's 45.500 OMR per adult and 20.000 OMR per child."),
        QStringLiteral("Thank you so much! 😊"),
    };
    // Fixed at the first call, so a longer reply made later repeats the same ids and times and
    // differs only by its added messages. Message 4999 falls 5100 - 4999 = 101 minutes before that
    // call, which leaves room for the live messages that follow to lie in the past too.
    static const QDateTime start =
        QDateTime::currentDateTimeUtc().addSecs(-60LL * (kMessages + 100));
    QJsonArray messages;
    for (int i = 0; i < count; ++i) {
        // Of indexes 0 to 3 only 1 is outbound. With five texts, the pairing of sender and text
        // repeats after 15 messages.
        const bool inbound = i % 3 != 1;
        messages.append(QJsonObject{
            {"id", QStringLiteral("m-%1").arg(i)},
            {"conversationId", "c-1"},
            {"direction", inbound ? "inbound" : "outbound"},
            {"type", "TEXT"},
            {"status", inbound ? "RECEIVED" : "READ"},
            {"content", texts.at(i % texts.size())},
            {"mediaUrl", QJsonValue::Null},
            {"createdAt", start.addSecs(60LL * i).toString(Qt::ISODateWithMs)},
        });
    }
    const QJsonObject reply{
        {"conversation", QJsonObject{{"messages", messages}, {"notes", QJsonArray()}}},
        {"session", QJsonObject{{"open", true}, {"hoursLeft", 20}}}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

QList<Message> readReply(const QByteArray &reply) {
    return ChatApi::detailFrom(QJsonDocument::fromJson(reply).object()).messages;
}

const QByteArray kThreadHost = "import QtQuick\n"
                               "import Palvio\n"
                               "Window {\n"
                               "    id: window\n"
                               "    width: 900; height: 720\n"
                               "    property Session session\n"
                               "    color: kit.background\n"
                               "    PalvioTheme { id: kit; stillness: true }\n"
                               "    MessageThread {\n"
                               "        objectName: \"thread\"\n"
                               "        anchors.fill: parent\n"
                               "        theme: kit\n"
                               "        session: window.session\n"
                               "    }\n"
                               "}\n";

const QByteArray kBareHost = "import QtQuick\n"
                             "Window {\n"
                             "    width: 900; height: 720\n"
                             "    property var rows\n"
                             "    ListView {\n"
                             "        objectName: \"messageList\"\n"
                             "        anchors.fill: parent\n"
                             "        model: rows\n"
                             "        verticalLayoutDirection: ListView.BottomToTop\n"
                             "        delegate: Text { width: ListView.view.width; text: display;"
                             " wrapMode: Text.Wrap; padding: 12 }\n"
                             "    }\n"
                             "}\n";

std::unique_ptr<QQuickWindow> show(QQmlEngine &engine, const QByteArray &qml,
                                   const QVariantMap &properties) {
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench/Host.qml")));
    // Initial properties are set before the bindings are first evaluated, so the thread screen
    // does not start with a null session. The cast also gives null when the root object is not a
    // window.
    std::unique_ptr<QQuickWindow> window(
        qobject_cast<QQuickWindow *>(component.createWithInitialProperties(properties)));
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return nullptr;
    }
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    return window;
}

double untilFrame(QQuickWindow *window, const QElapsedTimer &clock) {
    double at = -1;
    QEventLoop loop;
    auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        at = clock.isValid() ? double(clock.nsecsElapsed()) / 1e6 : 0;
        loop.quit();
    });
    // Ends the wait after 5 s without a frame, leaving the result at -1. The timer is bound to
    // this loop, so it cannot end a later wait.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    // Asks for a frame even when nothing in the scene changed; an idle window might otherwise draw
    // none before the timeout.
    window->requestUpdate();
    loop.exec();
    QObject::disconnect(connection);
    return at;
}

bool ThreadScene::showEmpty() {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    window = show(engine, kThreadHost, {{"session", QVariant::fromValue(&offline.session)}});
    if (!window)
        return false;
    // The same conversation id that threadReply writes into its messages.
    QCoro::waitFor(offline.chat.open(QStringLiteral("c-1")));
    untilFrame(window.get(), QElapsedTimer());
    list = window->findChild<QQuickItem *>(QStringLiteral("messageList"));
    return list != nullptr;
}

void ThreadScene::load(const QByteArray &reply) {
    offline.chat.threadModel()->apply(readReply(reply), {});
}

// The count must match exactly, so this is a check for before live messages are added: 5001 rows
// give false.
bool ThreadScene::holdsThread() const {
    return list && list->property("count").toInt() == kMessages;
}

// Needs the window that showEmpty made. Null when no item has that name or its model is of another
// type.
ComposerModel *ThreadScene::composer() const {
    QObject *item = window->findChild<QObject *>(QStringLiteral("composer"));
    return item ? item->property("model").value<ComposerModel *>() : nullptr;
}

} // namespace palvio::bench
