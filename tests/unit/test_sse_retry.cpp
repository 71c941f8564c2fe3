// The event stream's reconnect schedule: base delays, jitter and the test-time scaling.

#include "core/realtime/retry_schedule.h"

#include <QTest>

using namespace palvio;
using std::chrono::milliseconds;

// Each _data slot fills the table for the slot it is named after. The base delay and the jitter
// are pinned separately first, then delay() is checked with both combined and scaled by the
// schedule's unit, where 1000 ms means real time.
class TestSseRetry : public QObject {
    Q_OBJECT

private slots:
    void baseDelay_data() {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<int>("ms");
        QTest::newRow("below zero counts as the first") << -3 << 1000;
        QTest::newRow("first failure") << 0 << 1000;
        QTest::newRow("second") << 1 << 2000;
        QTest::newRow("third") << 2 << 4000;
        QTest::newRow("fourth") << 3 << 8000;
        QTest::newRow("fifth") << 4 << 16000;
        QTest::newRow("2^5 is capped at 30 s") << 5 << 30000;
        QTest::newRow("and stays there") << 6 << 30000;
        // The cap must hold without working out 2^1000000, which fits no integer type, so this row
        // catches a doubling that overflows before it is limited.
        QTest::newRow("long outage") << 1000000 << 30000;
    }

    void baseDelay() {
        QFETCH(int, attempt);
        QFETCH(int, ms);
        QCOMPARE(RetrySchedule::baseDelay(attempt), milliseconds(ms));
    }

    void jitter_data() {
        QTest::addColumn<int>("microseconds");
        QTest::addColumn<int>("ms");
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("largest component") << 999 << 999;
        QTest::newRow("below the modulus") << 1499 << 1499;
        QTest::newRow("at the modulus") << 1500 << 0;
        // 1734 - 1500 = 234: the value wraps around instead of being clamped.
        QTest::newRow("past it") << 1734 << 234;
    }

    void jitter() {
        QFETCH(int, microseconds);
        QFETCH(int, ms);
        QCOMPARE(RetrySchedule::jitter(microseconds), milliseconds(ms));
    }

    // The clock's component is always 0 to 999, so the real jitter never reaches a second.
    void currentJitterStaysBelowOneSecond() {
        for (int i = 0; i < 500; ++i) {
            const int component = RetrySchedule::currentMicrosecondComponent();
            QVERIFY2(component >= 0 && component <= 999, qPrintable(QString::number(component)));
            const milliseconds wait = RetrySchedule{}.delay(2);
            // Attempt 2 has a base of 4000 ms and the jitter adds 0 to 999. The real clock
            // supplies the jitter here, so only the range can be checked.
            QVERIFY(wait >= milliseconds(4000) && wait <= milliseconds(4999));
        }
    }

    void scaledDelay_data() {
        QTest::addColumn<int>("unitMs");
        QTest::addColumn<int>("attempt");
        QTest::addColumn<int>("microseconds");
        QTest::addColumn<int>("ms");
        QTest::newRow("real, first, no jitter") << 1000 << 0 << 0 << 1000;
        QTest::newRow("real, fourth, most jitter") << 1000 << 3 << 999 << 8999;
        // Jitter is added after the cap, 30000 + 500, so a wait may exceed 30 s.
        QTest::newRow("real, capped") << 1000 << 9 << 500 << 30500;
        QTest::newRow("50 ms unit, first") << 50 << 0 << 0 << 50;
        // (1000 + 999) * 50 / 1000 = 99.95, and the fraction is dropped, not rounded up to 100.
        QTest::newRow("50 ms unit, first, most jitter") << 50 << 0 << 999 << 99;
        // The jitter shrinks with the unit too: (30000 + 400) * 50 / 1000 = 1520.
        QTest::newRow("50 ms unit, capped") << 50 << 7 << 400 << 1520;
    }

    void scaledDelay() {
        QFETCH(int, unitMs);
        QFETCH(int, attempt);
        QFETCH(int, microseconds);
        QFETCH(int, ms);
        const RetrySchedule schedule{milliseconds(unitMs)};
        QCOMPARE(schedule.delay(attempt, microseconds), milliseconds(ms));
    }
};

QTEST_GUILESS_MAIN(TestSseRetry)
#include "test_sse_retry.moc"
