// Message thread benchmarks on a 5,000-message thread built the way the engine builds it (the
// service's JSON read by ChatApi::detailFrom), each beside a baseline measured in the same run:
//   - opening the thread when it is already cached: from the moment the engine hands the
//     messages to the thread until the first frame with bubbles is drawn, with the whole thread
//     screen bound (header, list, banner, composer); beside a bare ListView of 5,000 plain text
//     rows in the same window. Offscreen, software renderer, each sample in a fresh window;
//   - the resident memory that the shown thread adds, beside the bare list's;
//   - one live message into the open thread, as the engine handles it once the service has
//     answered: reading the reply's messages (JSON text to messages), then the model's update
//     with every model and view of the screen attached, the engine's "thread changed" notice, and
//     the wait for the frame that shows it; how many rows the list was told were inserted. Each
//     window's first live message is shown apart, as first-time costs land there;
//   - a 12-megapixel photo (4000x3000 JPEG, made once in a temporary folder) attached through
//     the composer's own entry point (ComposerModel::attachImage, as the file chooser calls it)
//     until the scaled picture reaches the chat engine and the composer is idle again (the
//     engine has no service here, so the upload is refused at once and the composer says so):
//     the longest time the UI thread was kept from its event loop (a 1 ms heartbeat's longest
//     gap, less 1 ms) and the time until the engine had the picture; beside the same heartbeat
//     on the idle window;
//   - frame times while the thread scrolls in a real X window (its own Xvfb, software
//     renderer), in a child process: the list's contentY is stepped on every update request of
//     the window at 2,400 px/s from the newest message back through the older ones, for 4 s per
//     sample, each sample in a fresh window. "Interval" is the time between two frameSwapped
//     signals (what the eye gets); "work" is the time from the update request that starts a
//     frame to its frameSwapped (scrolling, delegate creation, polish, sync, render, flush: the
//     UI thread's share). Xcb paces update requests at least 5 ms apart, so a light frame's
//     interval is about 5 ms plus its work. Beside the bare list of 5,000 text rows scrolled the
//     same way in the same window size.
//
//   palvio-bench-thread          everything, a table on stdout
//   palvio-bench-thread scroll   the scroll run alone, in the display it is given (child)

#include "core/api/api_client.h"
#include "core/chat/chat_api.h"
#include "core/chat/chat_store.h"
#include "core/session/session.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "ui/kit/app_fonts.h"
#include "ui/thread/composer_model.h"
#include "ui/thread/thread_screen.h"
#include "ui_probes.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPainter>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <memory>

using namespace palvio;
using namespace palvio::test;
using palvio::bench::Heartbeat;

namespace {

constexpr int kMessages = 5000;
constexpr int kSamples = 7;
// Live messages into each sample's window, the first of them shown apart.
constexpr int kLivePerWindow = 6;
constexpr int kPictureSamples = 7;
constexpr int kScrollSamples = 3;
constexpr double kScrollSpeed = 2.4; // px per ms
constexpr int kScrollMs = 4000;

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

// The service's reply for a thread of `count` messages, one a minute up to about now, in the
// form the stand-in service writes them.
QByteArray threadReply(int count) {
    static const QStringList texts{
        QStringLiteral("Hello, is the desert safari available on Friday?"),
        QStringLiteral("Yes! Pickup is at 6:00 AM from your hotel. See www.example.com/safari"),
        QStringLiteral("هل يمكنني الدفع عند الاستلام؟"),
        QStringLiteral("It's 45.500 OMR per adult and 20.000 OMR per child."),
        QStringLiteral("Thank you so much! 😊"),
    };
    static const QDateTime start =
        QDateTime::currentDateTimeUtc().addSecs(-60LL * (kMessages + 100));
    QJsonArray messages;
    for (int i = 0; i < count; ++i) {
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

// What the engine does with the reply's text before the thread model sees it.
QList<Message> readReply(const QByteArray &reply) {
    return ChatApi::detailFrom(QJsonDocument::fromJson(reply).object()).messages;
}

struct Figures {
    QList<double> values;
    // min / median / max; with p95 too once there are 20 values or more.
    QString text(const char *unit = "ms", int decimals = 2) const {
        QList<double> v = values;
        std::sort(v.begin(), v.end());
        if (v.isEmpty())
            return QStringLiteral("-");
        const auto n = [decimals](double x) { return QString::number(x, 'f', decimals); };
        QString line =
            QStringLiteral("min %1 / median %2").arg(n(v.first()), n(v.at(v.size() / 2)));
        if (v.size() >= 20)
            line += QStringLiteral(" / p95 %1").arg(n(v.at(qsizetype(v.size() * 0.95))));
        return line + QStringLiteral(" / max %1 %2 (%3)")
                          .arg(n(v.last()), QLatin1String(unit))
                          .arg(v.size());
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
                             "        objectName: \"messageList\"\n"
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

// Waits for the next frame the window draws; the milliseconds from `clock`'s start. Runs the
// event loop without the sleeps of QTest::qWaitFor, which a heartbeat would count as stalls.
double untilFrame(QQuickWindow *window, const QElapsedTimer &clock) {
    double at = -1;
    QEventLoop loop;
    auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        at = clock.isValid() ? double(clock.nsecsElapsed()) / 1e6 : 0;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    window->requestUpdate();
    loop.exec();
    QObject::disconnect(connection);
    return at;
}

// The whole thread screen in a window with the 5,000 messages shown.
struct ThreadScene {
    QQmlEngine engine;
    OfflineChat offline;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem *list = nullptr;

    bool showEmpty() {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window = show(engine, kThreadHost, {{"session", QVariant::fromValue(&offline.session)}});
        if (!window)
            return false;
        QCoro::waitFor(offline.chat.open(QStringLiteral("c-1")));
        untilFrame(window.get(), QElapsedTimer());
        list = window->findChild<QQuickItem *>(QStringLiteral("messageList"));
        return list != nullptr;
    }
    bool holdsThread() const { return list && list->property("count").toInt() == kMessages; }
    ComposerModel *composer() const {
        QObject *item = window->findChild<QObject *>(QStringLiteral("composer"));
        return item ? item->property("model").value<ComposerModel *>() : nullptr;
    }
};

// Opening, memory and live messages, one fresh window per sample.
int threadFigures(const QList<Message> &messages) {
    Figures open, bare, openMemory, bareMemory, read, apply, update, toFrame, firstApply,
        firstUpdate, liveRows;
    for (int sample = 0; sample < kSamples; ++sample) {
        {
            ThreadScene scene;
            if (!scene.showEmpty())
                return 1;
            const qint64 before = rssKiB();
            QElapsedTimer clock;
            clock.start();
            scene.offline.chat.threadModel()->apply(messages, {});
            open.values << untilFrame(scene.window.get(), clock);
            if (!scene.holdsThread()) {
                std::fprintf(stderr, "the list does not hold the thread\n");
                return 1;
            }
            openMemory.values << double(rssKiB() - before) / 1024.0;

            // Live messages, one at a time: the service's reply holds one message more each
            // time, read afresh as the engine reads it (no string shared with the shown rows).
            ThreadModel *model = scene.offline.chat.threadModel();
            QSignalSpy inserted(scene.list->property("model").value<QAbstractItemModel *>(),
                                &QAbstractItemModel::rowsInserted);
            for (int i = 0; i < kLivePerWindow; ++i) {
                const QByteArray reply = threadReply(kMessages + i + 1);
                QElapsedTimer liveClock;
                liveClock.start();
                const QList<Message> grown = readReply(reply);
                read.values << double(liveClock.nsecsElapsed()) / 1e6;
                liveClock.restart();
                model->apply(grown, {});
                const double applied = double(liveClock.nsecsElapsed()) / 1e6;
                // What ChatStore::notify(ThreadChange) tells after applying a reply.
                emit scene.offline.chat.threadChanged();
                emit scene.offline.chat.changed();
                const double told = double(liveClock.nsecsElapsed()) / 1e6;
                (i == 0 ? firstApply : apply).values << applied;
                (i == 0 ? firstUpdate : update).values << told;
                toFrame.values << untilFrame(scene.window.get(), liveClock);
            }
            liveRows.values << double(inserted.size()) / kLivePerWindow;
        }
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

    std::printf("Message thread, %d messages, %d samples (offscreen, software renderer, "
                "900x720); figures are min / median [/ p95] / max (count)\n\n",
                kMessages, kSamples);
    std::printf("Opening a cached thread to the first drawn frame:\n");
    std::printf("  %-58s %s\n", "the thread screen", qPrintable(open.text()));
    std::printf("  %-58s %s\n", "bare ListView of 5000 plain rows, same window",
                qPrintable(bare.text()));
    std::printf("  %-58s %s\n", "resident memory added by the shown thread",
                qPrintable(openMemory.text("MiB")));
    std::printf("  %-58s %s\n\n", "resident memory added by the bare list",
                qPrintable(bareMemory.text("MiB")));
    std::printf("One live message into the open thread (%d windows x %d messages):\n", kSamples,
                kLivePerWindow);
    std::printf("  %-58s %s\n", "reading the reply's messages (JSON text to messages)",
                qPrintable(read.text()));
    std::printf("  %-58s %s\n", "ThreadModel::apply, every view attached",
                qPrintable(apply.text("ms", 3)));
    std::printf("  %-58s %s\n", "  the same + the engine's thread-changed notice",
                qPrintable(update.text("ms", 3)));
    std::printf("  %-58s %s\n", "  each window's first live message: apply",
                qPrintable(firstApply.text("ms", 3)));
    std::printf("  %-58s %s\n", "  each window's first live message: apply + notice",
                qPrintable(firstUpdate.text("ms", 3)));
    std::printf("  %-58s %s\n", "from apply to the frame that shows it",
                qPrintable(toFrame.text()));
    std::printf("  %-58s %s\n\n", "rows the list was told were inserted per message",
                qPrintable(liveRows.text("", 0)));
    return 0;
}

// A photo-like 4000x3000 picture: soft gradients, shapes and grain, so that the JPEG holds
// about as much detail (and takes as long to decode) as a phone camera's.
bool writePhoto(const QString &path) {
    QImage photo(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        quint32 seed = 2654435761u * quint32(y + 1);
        for (int x = 0; x < photo.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 27) - 16;
            line[x] = qRgb(qBound(0, 40 + x * 180 / 4000 + grain, 255),
                           qBound(0, 90 + y * 120 / 3000 + grain, 255),
                           qBound(0, 200 - (x + y) * 120 / 7000 + grain, 255));
        }
    }
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor::fromHsv((i * 37) % 360, 120, 200, 140));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPoint((i * 997) % 4000, (i * 613) % 3000), 150 + i * 9, 110 + i * 7);
    }
    painter.end();
    QImageWriter writer(path, "jpeg");
    writer.setQuality(90);
    return writer.write(photo);
}

// The photo attached through the composer while a heartbeat watches the UI thread.
int pictureFigures(const QList<Message> &messages) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("IMG_4000x3000.jpg"));
    if (!folder.isValid() || !writePhoto(path)) {
        std::fprintf(stderr, "the photo could not be written\n");
        return 1;
    }
    ThreadScene scene;
    if (!scene.showEmpty())
        return 1;
    scene.offline.chat.threadModel()->apply(messages, {});
    untilFrame(scene.window.get(), QElapsedTimer());
    ComposerModel *composer = scene.composer();
    if (!composer || !scene.holdsThread()) {
        std::fprintf(stderr, "the thread screen has no composer\n");
        return 1;
    }
    // What is sent: read once, outside the measurement.
    const PickedFile sent = QCoro::waitFor(composer->attachments().image(path));
    const QImage sentPicture = QImage::fromData(sent.bytes);

    Figures stall, reached, total, idle;
    int told = 0;
    for (int sample = 0; sample < kPictureSamples; ++sample) {
        Heartbeat heartbeat;
        QEventLoop loop;
        double reachedAt = -1;
        const auto taken =
            QObject::connect(&scene.offline.chat, &ChatStore::sendingChanged, &loop, [&] {
                if (reachedAt < 0 && scene.offline.chat.sending())
                    reachedAt = heartbeat.elapsed();
            });
        // The composer's last act: the engine could not upload, and the user is told.
        const auto noticed = QObject::connect(composer, &ComposerModel::notice, &loop, [&] {
            ++told;
            loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        heartbeat.start();
        composer->attachImage(QUrl::fromLocalFile(path));
        loop.exec();
        total.values << heartbeat.elapsed();
        stall.values << heartbeat.stop();
        reached.values << reachedAt;
        QObject::disconnect(taken);
        QObject::disconnect(noticed);
        untilFrame(scene.window.get(), QElapsedTimer());

        // The floor: the same heartbeat on the same window with nothing running.
        Heartbeat still;
        QEventLoop wait;
        QTimer::singleShot(int(total.values.last()), &wait, &QEventLoop::quit);
        still.start();
        wait.exec();
        idle.values << still.stop();
    }

    std::printf("A 12-megapixel photo attached in the composer (4000x3000 JPEG, %.1f MiB; sent as "
                "%dx%d JPEG, %lld KiB; %d samples, the thread shown; %d of them told the user the "
                "upload failed, as the engine has no service):\n",
                double(QFileInfo(path).size()) / (1024.0 * 1024.0), sentPicture.width(),
                sentPicture.height(), qint64(sent.bytes.size() / 1024), kPictureSamples, told);
    std::printf("  %-58s %s\n", "longest UI-thread stall, attach until the notice",
                qPrintable(stall.text()));
    std::printf("  %-58s %s\n", "longest stall of the idle window over the same time",
                qPrintable(idle.text()));
    std::printf("  %-58s %s\n", "attach until the engine has the scaled picture",
                qPrintable(reached.text("ms", 1)));
    std::printf("  %-58s %s\n\n", "attach until the composer's notice",
                qPrintable(total.text("ms", 1)));
    return 0;
}

// Frames while `list` scrolls from where it is towards older rows.
struct ScrollRun {
    QList<double> intervals, work;
    double distance = 0;
    int rowsPassed = 0;
};

// Steps the list on every update request of the window, just before the window draws.
class Stepper : public QObject {
public:
    Stepper(QQuickWindow *window, QQuickItem *list)
        : m_window(window)
        , m_list(list) {}
    ScrollRun run(int ms) {
        ScrollRun result;
        const int firstRow = rowAtMiddle();
        m_startY = m_list->property("contentY").toDouble();
        qint64 lastSwap = -1;
        const auto swapped = connect(m_window, &QQuickWindow::frameSwapped, this, [&] {
            const qint64 now = m_clock.nsecsElapsed();
            if (lastSwap >= 0)
                result.intervals << double(now - lastSwap) / 1e6;
            if (m_frameStart >= 0)
                result.work << double(now - m_frameStart) / 1e6;
            m_frameStart = -1;
            lastSwap = now;
        });
        m_window->installEventFilter(this);
        m_clock.start();
        m_window->update();
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        m_window->removeEventFilter(this);
        disconnect(swapped);
        result.distance = m_startY - m_list->property("contentY").toDouble();
        result.rowsPassed = rowAtMiddle() - firstRow;
        return result;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_window && event->type() == QEvent::UpdateRequest) {
            m_frameStart = m_clock.nsecsElapsed();
            // Back in time: in a list laid out from the bottom, older rows lie above.
            m_list->setProperty("contentY", m_startY - kScrollSpeed * double(m_frameStart) / 1e6);
            m_window->update();
        }
        return false;
    }

private:
    int rowAtMiddle() const {
        int row = -1;
        QMetaObject::invokeMethod(
            m_list, "indexAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, m_list->width() / 2),
            Q_ARG(qreal, m_list->property("contentY").toDouble() + m_list->height() / 2));
        return row;
    }

    QQuickWindow *m_window;
    QQuickItem *m_list;
    QElapsedTimer m_clock;
    qint64 m_frameStart = -1;
    double m_startY = 0;
};

QString scrollLine(const char *name, const QList<ScrollRun> &runs) {
    QList<double> intervals, work, p95s;
    double distance = 0;
    int rows = 0;
    for (const ScrollRun &run : runs) {
        intervals << run.intervals;
        work << run.work;
        QList<double> v = run.intervals;
        std::sort(v.begin(), v.end());
        if (!v.isEmpty())
            p95s << v.at(qsizetype(v.size() * 0.95));
        distance += run.distance;
        rows += run.rowsPassed;
    }
    const auto over =
        std::count_if(intervals.begin(), intervals.end(), [](double f) { return f > 16.7; });
    QStringList perSample;
    for (double p : p95s)
        perSample << QString::number(p, 'f', 1);
    return QStringLiteral("  %1\n    frame interval: %2\n    frame work:     %3\n"
                          "    %4 of %5 intervals over 16.7 ms; p95 per sample: %6 ms; "
                          "%7 px and %8 rows scrolled in all\n")
        .arg(QLatin1String(name), Figures{intervals}.text(), Figures{work}.text())
        .arg(over)
        .arg(intervals.size())
        .arg(perSample.join(QStringLiteral(", ")))
        .arg(distance, 0, 'f', 0)
        .arg(rows);
}

// The child: scrolls the thread screen and the bare list, alternately, in fresh windows.
int scrollChild() {
    installAppFonts();
    const QList<Message> messages = readReply(threadReply(kMessages));
    QStringList texts;
    for (const Message &m : messages)
        texts << m.content;
    QList<ScrollRun> thread, bare;
    for (int sample = 0; sample < kScrollSamples; ++sample) {
        {
            ThreadScene scene;
            if (!scene.showEmpty())
                return 2;
            scene.offline.chat.threadModel()->apply(messages, {});
            // The list settles at the newest message (the screen's own follow rule).
            for (int i = 0; i < 5; ++i)
                untilFrame(scene.window.get(), QElapsedTimer());
            if (!scene.holdsThread())
                return 3;
            thread << Stepper(scene.window.get(), scene.list).run(kScrollMs);
        }
        {
            QQmlEngine engine;
            QStringListModel rows(texts);
            auto window =
                show(engine, kBareHost, {{"rows", QVariant::fromValue<QObject *>(&rows)}});
            if (!window)
                return 2;
            auto *list = window->findChild<QQuickItem *>(QStringLiteral("messageList"));
            QMetaObject::invokeMethod(list, "positionViewAtBeginning");
            for (int i = 0; i < 5; ++i)
                untilFrame(window.get(), QElapsedTimer());
            bare << Stepper(window.get(), list).run(kScrollMs);
        }
    }
    std::printf("%s", qPrintable(scrollLine("the thread screen (MessageBubble rows)", thread)));
    std::printf("%s", qPrintable(scrollLine("bare ListView of 5000 plain text rows", bare)));
    return 0;
}

void scrollFigures() {
    QString display;
    std::unique_ptr<QProcess> xvfb = bench::startXvfb(display);
    if (!xvfb) {
        std::printf("Scrolling: Xvfb did not start; not measured\n");
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_QUICK_BACKEND", "software");
    env.insert("DISPLAY", display);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("scroll")});
    child.waitForFinished(600000);
    std::printf("Scrolling the thread under Xvfb (software renderer, 900x720), %.0f px/s from the "
                "newest message back, %d samples of %d s, each in a fresh window:\n",
                kScrollSpeed * 1000, kScrollSamples, kScrollMs / 1000);
    if (child.exitCode() != 0)
        std::printf("  the scroll run failed (%d)\n", child.exitCode());
    else
        std::printf("%s", child.readAllStandardOutput().constData());
    xvfb->terminate();
    xvfb->waitForFinished(5000);
}

} // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The engine's notes about the missing service would drown the table.
    QLoggingCategory::setFilterRules(QStringLiteral("palvio.*.info=false\npalvio.*.debug=false"));
    if (app.arguments().value(1) == QLatin1String("scroll"))
        return scrollChild();

    installAppFonts();
    const QList<Message> messages = readReply(threadReply(kMessages));
    if (messages.size() != kMessages)
        return 1;
    if (const int failed = threadFigures(messages))
        return failed;
    if (const int failed = pictureFigures(messages))
        return failed;
    std::fflush(stdout);
    scrollFigures();
    return 0;
}
