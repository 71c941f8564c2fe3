// Message thread benchmarks, each sample in a fresh window, offscreen with the software
// renderer (what a machine without a GPU draws with):
//   - opening a 5,000-message thread that is already cached: from the moment the engine hands
//     the messages to the thread until the first frame with bubbles is drawn, with the whole
//     thread screen bound (header, list, banner, composer); beside a bare ListView of 5,000
//     plain text rows in the same window;
//   - the resident memory that the shown thread adds, beside the bare list's;
//   - one live message into the open 5,000-message thread: the engine's update with every
//     model and view of the screen attached, and how many rows the list was told changed.
//
//   palvio-bench-thread          a table on stdout

#include "core/api/api_client.h"
#include "core/chat/chat_store.h"
#include "core/session/session.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "ui/kit/app_fonts.h"
#include "ui/thread/thread_screen.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <memory>

using namespace palvio;
using namespace palvio::test;

namespace {

constexpr int kMessages = 5000;
constexpr int kSamples = 7;

qint64 rssKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

QList<Message> thread(int count) {
    static const QStringList texts{
        QStringLiteral("Hello, is the desert safari available on Friday?"),
        QStringLiteral("Yes! Pickup is at 6:00 AM from your hotel. See www.example.com/safari"),
        QStringLiteral("هل يمكنني الدفع عند الاستلام؟"),
        QStringLiteral("It's 45.500 OMR per adult and 20.000 OMR per child."),
        QStringLiteral("Thank you so much! 😊"),
    };
    QList<Message> messages;
    messages.reserve(count);
    const QDateTime start = QDateTime::currentDateTime().addSecs(-60LL * count);
    for (int i = 0; i < count; ++i) {
        Message m;
        m.id = QStringLiteral("m-%1").arg(i);
        m.content = texts.at(i % texts.size());
        m.direction = i % 3 == 1 ? MessageDirection::outbound : MessageDirection::inbound;
        m.status = m.isInbound() ? QStringLiteral("RECEIVED") : QStringLiteral("READ");
        m.createdAt = start.addSecs(60LL * i);
        messages << m;
    }
    return messages;
}

struct Figures {
    QList<double> values;
    QString text(const char *unit = "ms") const {
        QList<double> v = values;
        std::sort(v.begin(), v.end());
        if (v.isEmpty())
            return QStringLiteral("-");
        return QString::asprintf("min %.2f / median %.2f / max %.2f %s", v.first(),
                                 v.at(v.size() / 2), v.last(), unit);
    }
};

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
                             "        anchors.fill: parent\n"
                             "        model: rows\n"
                             "        verticalLayoutDirection: ListView.BottomToTop\n"
                             "        delegate: Text { width: ListView.view.width; text: display;"
                             " wrapMode: Text.Wrap; padding: 12 }\n"
                             "    }\n"
                             "}\n";

// An engine without a service with one conversation open, as after a click in the list.
struct OfflineChat {
    MemoryPreferences prefs;
    MemorySecretStore secrets;
    ApiClient api{std::nullopt, prefs, secrets};
    ChatStore chat{api, nullptr, nullptr};
    Session session{Session::Engines{.api = &api, .chat = &chat}};
};

std::unique_ptr<QQuickWindow> show(QQmlEngine &engine, const QByteArray &qml,
                                   const QVariantMap &properties) {
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench/Host.qml")));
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

// Waits for the next frame the window draws; the milliseconds from `clock`'s start.
double untilFrame(QQuickWindow *window, const QElapsedTimer &clock) {
    bool drawn = false;
    double at = 0;
    auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
        if (!drawn)
            at = double(clock.nsecsElapsed()) / 1e6;
        drawn = true;
    });
    window->requestUpdate();
    const bool ok = QTest::qWaitFor([&] { return drawn; }, 5000);
    QObject::disconnect(connection);
    return ok ? at : -1;
}

} // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    installAppFonts();
    const QList<Message> messages = thread(kMessages);

    Figures open, bare, openMemory, bareMemory, live, liveRows;
    for (int sample = 0; sample < kSamples; ++sample) {
        // The thread screen.
        {
            QQmlEngine engine;
            engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
            OfflineChat offline;
            auto window =
                show(engine, kThreadHost, {{"session", QVariant::fromValue(&offline.session)}});
            if (!window)
                return 1;
            QCoro::waitFor(offline.chat.open(QStringLiteral("c-1")));
            untilFrame(window.get(), QElapsedTimer());
            const qint64 before = rssKiB();
            QElapsedTimer clock;
            clock.start();
            offline.chat.threadModel()->apply(messages, {});
            open.values << untilFrame(window.get(), clock);
            auto *list = window->findChild<QQuickItem *>(QStringLiteral("messageList"));
            if (!list || list->property("count").toInt() != kMessages) {
                std::fprintf(stderr, "the list does not hold the thread\n");
                return 1;
            }
            openMemory.values << double(rssKiB() - before) / 1024.0;

            // Live messages, one at a time, into the open thread.
            QList<Message> grown = messages;
            QSignalSpy inserted(list->property("model").value<QAbstractItemModel *>(),
                                &QAbstractItemModel::rowsInserted);
            for (int i = 0; i < 5; ++i) {
                Message m = grown.last();
                m.id = QStringLiteral("live-%1-%2").arg(sample).arg(i);
                m.createdAt = m.createdAt.addSecs(30);
                grown << m;
                QElapsedTimer liveClock;
                liveClock.start();
                offline.chat.threadModel()->apply(grown, {});
                live.values << double(liveClock.nsecsElapsed()) / 1e6;
                untilFrame(window.get(), QElapsedTimer());
            }
            liveRows.values << double(inserted.size()) / 5.0;
        }
        // The bare list beside it.
        {
            QQmlEngine engine;
            QStringList texts;
            for (const Message &m : messages)
                texts << m.content;
            QStringListModel rows;
            auto window = show(engine, kBareHost, {});
            if (!window)
                return 1;
            untilFrame(window.get(), QElapsedTimer());
            const qint64 before = rssKiB();
            QElapsedTimer clock;
            clock.start();
            rows.setStringList(texts);
            window->setProperty("rows", QVariant::fromValue(static_cast<QObject *>(&rows)));
            bare.values << untilFrame(window.get(), clock);
            bareMemory.values << double(rssKiB() - before) / 1024.0;
        }
    }

    std::printf("Message thread, %d messages, %d samples (software renderer, 900x720)\n", kMessages,
                kSamples);
    std::printf("  open a cached thread to the first drawn frame:  %s\n", qPrintable(open.text()));
    std::printf("  bare ListView of %d plain rows, same window:   %s\n", kMessages,
                qPrintable(bare.text()));
    std::printf("  resident memory added by the shown thread:      %s\n",
                qPrintable(openMemory.text("MiB")));
    std::printf("  resident memory added by the bare list:         %s\n",
                qPrintable(bareMemory.text("MiB")));
    std::printf("  one live message into the open thread:          %s\n", qPrintable(live.text()));
    std::printf("  rows the list was told were inserted per message: %s\n",
                qPrintable(liveRows.text("")));
    return 0;
}
