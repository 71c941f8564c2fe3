#pragma once

// What the window benchmarks share: a watch on the UI thread's event loop, and an X server of
// their own for runs that need a real window.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <memory>

namespace palvio::bench {

// Ticks every millisecond on the UI thread and keeps the longest gap between two ticks: how
// long the thread was kept from its event loop, which is what a user feels as a stuck window.
class Heartbeat : public QObject {
public:
    Heartbeat() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, &Heartbeat::tick);
    }
    void start() {
        m_longest = 0;
        m_last = 0;
        m_clock.start();
        m_timer.start();
    }
    // Milliseconds since start().
    double elapsed() const { return double(m_clock.nsecsElapsed()) / 1e6; }
    // The longest stall in milliseconds: the longest gap less the millisecond the timer waits
    // on purpose. The gap up to this call counts too.
    double stop() {
        tick();
        m_timer.stop();
        return qMax(0.0, double(m_longest) / 1e6 - 1.0);
    }

private:
    void tick() {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = qMax(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// The floor to read a stall against: the same heartbeat over `ms` with nothing else running.
inline double idleStall(int ms) {
    Heartbeat still;
    QEventLoop wait;
    QTimer::singleShot(ms, &wait, &QEventLoop::quit);
    still.start();
    wait.exec();
    return still.stop();
}

// An X server of its own (1280x1024, no TCP); none when Xvfb is missing. `-displayfd` lets the
// server pick a free display, so parallel runs do not collide.
inline std::unique_ptr<QProcess> startXvfb(QString &display) {
    auto xvfb = std::make_unique<QProcess>();
    xvfb->start(QStringLiteral("Xvfb"),
                {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                 QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                 QStringLiteral("tcp")});
    if (!xvfb->waitForStarted(5000) || !xvfb->waitForReadyRead(10000))
        return nullptr;
    display = QStringLiteral(":") + QString::fromLatin1(xvfb->readLine().trimmed());
    return xvfb;
}

} // namespace palvio::bench
