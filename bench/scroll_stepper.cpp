/*
 * Measures how smoothly two lists scroll in a real window: the full thread screen and a plain text
 * ListView filled with the same messages. For each sample, a stepper drives the list by hand
 * through the window's update requests, times the frame swaps and returns one run. The runs of
 * each list are then pooled into a printed report. Each scene must be shown, filled and given a
 * few frames to settle before its run starts, because the run takes its start position from the
 * list as it stands.
 */
#include "scroll_stepper.h"

#include "thread_scene.h"
#include "ui/kit/app_fonts.h"

#include <QEventLoop>
#include <QStringListModel>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace palvio::bench {

namespace {

// Frames while `list` scrolls from where it is towards older rows.
struct ScrollRun {
    // Both in milliseconds. The first swap yields no interval, so swaps at 10, 26 and 43 ms give
    // the intervals 16 and 17.
    QList<double> intervals, work;
    double distance = 0;
    int rowsPassed = 0;
};

// Steps the list on every update request of the window, just before the window draws.
class ScrollStepper : public QObject {
public:
    ScrollStepper(QQuickWindow *window, QQuickItem *list)
        : m_window(window)
        , m_list(list) {}
    ScrollRun run(int ms) {
        ScrollRun result;
        const int firstRow = rowAtMiddle();
        m_startY = m_list->property("contentY").toDouble();
        qint64 lastSwap = -1;
        // The lambda writes to locals of this call by reference, so the connection must be cut
        // before returning.
        const auto swapped = connect(m_window, &QQuickWindow::frameSwapped, this, [&] {
            const qint64 now = m_clock.nsecsElapsed();
            if (lastSwap >= 0)
                result.intervals << double(now - lastSwap) / 1e6;
            if (m_frameStart >= 0)
                result.work << double(now - m_frameStart) / 1e6;
            // Clearing the mark keeps a swap with no update request before it from adding a work
            // figure.
            m_frameStart = -1;
            lastSwap = now;
        });
        m_window->installEventFilter(this);
        m_clock.start();
        // Requests the first frame; after that the event filter keeps the chain going until it is
        // removed.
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
            // This one reading is both the start of the frame's work and the time that sets the
            // scroll position. A late frame therefore jumps further instead of slowing the scroll:
            // at 100 ms the list is 100 * kScrollSpeed pixels from its start, however many frames
            // were drawn.
            m_frameStart = m_clock.nsecsElapsed();
            // Back in time: in a list laid out from the bottom, older rows lie above.
            m_list->setProperty("contentY", m_startY - kScrollSpeed * double(m_frameStart) / 1e6);
            m_window->update();
        }
        // The event must still reach the window, or nothing would be drawn.
        return false;
    }

private:
    // indexAt expects content coordinates, hence the added contentY. The result is -1 where no row
    // lies at that point.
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
    QList<double> intervals, work;
    QStringList p95s, rows;
    double distance = 0;
    for (const ScrollRun &run : runs) {
        intervals << run.intervals;
        work << run.work;
        QList<double> v = run.intervals;
        std::sort(v.begin(), v.end());
        // The index is truncated and stays below the size: 100 intervals read index 95, a single
        // one reads index 0. A run without intervals adds no p95.
        if (!v.isEmpty())
            p95s << QString::number(v.at(qsizetype(v.size() * 0.95)), 'f', 1);
        rows << QString::number(run.rowsPassed);
        // Adds up to the mean distance over the runs, whereas the rows are listed per run.
        distance += run.distance / runs.size();
    }
    const auto over =
        std::count_if(intervals.begin(), intervals.end(), [](double f) { return f > 16.7; });
    return QStringLiteral("  %1\n    frame interval: %2\n    frame work:     %3\n"
                          "    %4 of %5 intervals over 16.7 ms; per sample: interval p95 %6 ms, "
                          "%7 px and %8 rows scrolled\n")
        .arg(QLatin1String(name), Figures{intervals}.text(), Figures{work}.text())
        .arg(over)
        .arg(intervals.size())
        .arg(p95s.join(QStringLiteral(", ")))
        .arg(distance, 0, 'f', 0)
        .arg(rows.join(QStringLiteral(", ")));
}

} // namespace

int scrollChild() {
    installAppFonts();
    const QByteArray reply = threadReply(kMessages);
    QStringList texts;
    for (const Message &m : readReply(reply))
        texts << m.content;
    QList<ScrollRun> thread, bare;
    // The two lists take turns, so a slow drift of the machine affects both. The inner blocks
    // destroy one window before the next is created.
    for (int sample = 0; sample < kScrollSamples; ++sample) {
        {
            ThreadScene scene;
            if (!scene.showEmpty())
                return 2;
            scene.load(reply);
            // The list settles at the newest message (the screen's own follow rule).
            for (int i = 0; i < 5; ++i)
                untilFrame(scene.window.get(), QElapsedTimer());
            if (!scene.holdsThread())
                return 3;
            thread << ScrollStepper(scene.window.get(), scene.list).run(kScrollMs);
        }
        {
            QQmlEngine engine;
            // Declared before the window, so the model outlives the view that reads it.
            QStringListModel rows(texts);
            auto window =
                show(engine, kBareHost, {{"rows", QVariant::fromValue<QObject *>(&rows)}});
            if (!window)
                return 2;
            auto *list = window->findChild<QQuickItem *>(QStringLiteral("messageList"));
            QMetaObject::invokeMethod(list, "positionViewAtBeginning");
            for (int i = 0; i < 5; ++i)
                untilFrame(window.get(), QElapsedTimer());
            bare << ScrollStepper(window.get(), list).run(kScrollMs);
        }
    }
    std::printf("%s", qPrintable(scrollLine("the thread screen (MessageBubble rows)", thread)));
    std::printf("%s", qPrintable(scrollLine("bare ListView of 5000 plain text rows", bare)));
    return 0;
}

} // namespace palvio::bench
