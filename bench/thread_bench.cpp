// Message thread benchmarks on a 5,000-message thread built the way the engine builds it (the
// service's JSON read by ChatApi::detailFrom), with baselines measured in the same run:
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
//     same way in the same window size. How many rows each sample passed (at the middle of the
//     list) shows that it went through bubbles, not past the end.
// thread_scene.* holds the thread, the windows and the offline engine; scroll_stepper.* the run
// in the X window; ui_probes.h the heartbeat and the Xvfb start shared with the inbox bench.
//
//   palvio-bench-thread          everything, a table on stdout
//   palvio-bench-thread scroll   the scroll run alone, in the display it is given (child)

#include "scroll_stepper.h"
#include "thread_scene.h"
#include "ui/kit/app_fonts.h"
#include "ui/thread/composer_model.h"
#include "ui_probes.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

using namespace palvio;
using namespace palvio::bench;

namespace {

constexpr int kSamples = 7;
// Live messages into each sample's window, the first of them shown apart.
constexpr int kLivePerWindow = 6;
constexpr int kPictureSamples = 7;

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

// Opening, memory and live messages, one fresh window per sample.
int threadFigures(const QByteArray &reply) {
    Figures open, bare, openMemory, bareMemory, read, apply, update, toFrame, firstApply,
        firstUpdate, liveRows;
    for (int sample = 0; sample < kSamples; ++sample) {
        {
            ThreadScene scene;
            if (!scene.showEmpty())
                return 1;
            QList<Message> opened = readReply(reply);
            const qint64 before = rssKiB();
            QElapsedTimer clock;
            clock.start();
            scene.offline.chat.threadModel()->apply(opened, {});
            opened.clear();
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
                const QByteArray grownReply = threadReply(kMessages + i + 1);
                QElapsedTimer liveClock;
                liveClock.start();
                const QList<Message> grown = readReply(grownReply);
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
            for (const Message &m : readReply(reply))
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
int pictureFigures(const QByteArray &reply) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("IMG_4000x3000.jpg"));
    if (!folder.isValid() || !writePhoto(path)) {
        std::fprintf(stderr, "the photo could not be written\n");
        return 1;
    }
    ThreadScene scene;
    if (!scene.showEmpty())
        return 1;
    scene.load(reply);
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
        idle.values << bench::idleStall(int(total.values.last()));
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

void scrollFigures() {
    QString display;
    std::unique_ptr<QProcess> xvfb = startXvfb(display);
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
    const QByteArray reply = threadReply(kMessages);
    if (readReply(reply).size() != kMessages)
        return 1;
    if (const int failed = threadFigures(reply))
        return failed;
    if (const int failed = pictureFigures(reply))
        return failed;
    std::fflush(stdout);
    scrollFigures();
    return 0;
}
