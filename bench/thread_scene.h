#pragma once

// What the thread benchmarks share: the thread as the service sends it, the windows that show
// it, an engine without a service, and how figures are written.

#include "core/api/api_client.h"
#include "core/chat/chat_store.h"
#include "core/records/message.h"
#include "core/session/session.h"
#include "figures.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"

#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

namespace palvio {
class ComposerModel;
}

namespace palvio::bench {

inline constexpr int kMessages = 5000;

// The service's reply for a thread of `count` messages, one a minute up to about now, in the
// form the stand-in service writes them.
QByteArray threadReply(int count);
// What the engine does with the reply's text before the thread model sees it.
QList<Message> readReply(const QByteArray &reply);

// A 900x720 window with the whole thread screen (set `session`), and one of the same size with
// a bare ListView of plain text rows laid out from the bottom (set `rows` to a list model).
extern const QByteArray kThreadHost;
extern const QByteArray kBareHost;

// An engine without a service with one conversation open, as after a click in the list.
struct OfflineChat {
    test::MemoryPreferences prefs;
    test::MemorySecretStore secrets;
    ApiClient api{std::nullopt, prefs, secrets};
    ChatStore chat{api, nullptr, nullptr};
    Session session{Session::Engines{.api = &api, .chat = &chat}};
};

// `qml` made and shown; none (and the reason on stderr) when it cannot be.
std::unique_ptr<QQuickWindow> show(QQmlEngine &engine, const QByteArray &qml,
                                   const QVariantMap &properties);
// Waits for the next frame the window draws; the milliseconds from `clock`'s start (0 for an
// invalid clock, -1 when no frame came). Runs the event loop without the sleeps of
// QTest::qWaitFor, which a heartbeat would count as stalls.
double untilFrame(QQuickWindow *window, const QElapsedTimer &clock);

// The whole thread screen in a window, its conversation open.
struct ThreadScene {
    QQmlEngine engine;
    OfflineChat offline;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem *list = nullptr;

    bool showEmpty();
    // The thread as the engine hands it over: a list read from the reply that the engine lets
    // go of once applied, so the model ends up the only holder of its rows.
    void load(const QByteArray &reply);
    bool holdsThread() const;
    ComposerModel *composer() const;
};

} // namespace palvio::bench
