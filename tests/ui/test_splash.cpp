// The start-up animation: its timeline slices, reduced motion, and renders at 0 ms, 650 ms and
// the end. PNGs go to $PALVIO_TEST_OUTPUT.

#include "screen_host.h"
#include "ui/root/splash_timeline.h"

#include <QTest>

using namespace palvio;
using namespace palvio::test;

namespace {

// The four properties declared on the window are the knobs load() can turn by name. A test that
// leaves them out gets the light theme, full motion, a self-starting animation and 1100 ms. The
// duration is copied into the timeline once, when the splash completes, so changing it on the
// window later has no effect.
const QByteArray kHost = "import QtQuick\n"
                         "import Palvio\n"
                         "Window {\n"
                         "    id: window\n"
                         "    property bool dark\n"
                         "    property bool still\n"
                         "    property bool autoStart: true\n"
                         "    property int duration: 1100\n"
                         "    color: kit.background\n"
                         "    PalvioTheme { id: kit; dark: window.dark; stillness: window.still }\n"
                         "    Splash {\n"
                         "        objectName: \"splash\"\n"
                         "        anchors.fill: parent\n"
                         "        theme: kit\n"
                         "        autoStart: window.autoStart\n"
                         "        Component.onCompleted: timeline.duration = window.duration\n"
                         "    }\n"
                         "}\n";

QColor rgb(const QImage &image, QPoint p) {
    return image.pixelColor(p);
}

} // namespace

class SplashTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenHost> m_host;

    // Looked up afresh in the current host, so it needs a load() that succeeded and the result
    // must not be kept across another load().
    SplashTimeline *timeline() const {
        return m_host->find("splash")->property("timeline").value<SplashTimeline *>();
    }
    // Replaces the host, which ends the previous window and every item pointer taken from it. The
    // map is taken by value because the size is written into it, over any width or height the
    // caller gave. On failure the error is printed and null comes back, so callers wrap the call
    // in QVERIFY.
    QQuickWindow *load(QVariantMap properties, QSize size = {1280, 800}) {
        m_host = std::make_unique<ScreenHost>();
        properties.insert("width", size.width());
        properties.insert("height", size.height());
        QQuickWindow *window = m_host->load(kHost, properties);
        if (!window)
            qWarning() << m_host->error();
        return window;
    }

private slots:
    // Qt Test runs this after each data row, failed ones too, so no window outlives its row. For
    // slices() and easings(), which load nothing, it does nothing.
    void cleanup() { m_host.reset(); }

    // The rows sit on both sides of the points where one part ends before another. At 0.32 the
    // mark is fading while the word is still at 0; at 0.7 the glow is complete while the word is
    // still fading.
    void slices_data() {
        QTest::addColumn<qreal>("t");
        QTest::addColumn<qreal>("markFade");
        QTest::addColumn<qreal>("wordFade");
        QTest::addColumn<qreal>("glow");
        QTest::newRow("start") << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("word not begun") << 0.32 << -1.0 << 0.0 << -1.0;
        QTest::newRow("mark done") << 0.45 << 1.0 << -1.0 << -1.0;
        QTest::newRow("glow done") << 0.7 << 1.0 << -1.0 << 1.0;
        QTest::newRow("word fade done") << 0.8 << 1.0 << 1.0 << 1.0;
        QTest::newRow("end") << 1.0 << 1.0 << 1.0 << 1.0;
    }
    void slices() {
        // -1: strictly between 0 and 1.
        QFETCH(qreal, t);
        QFETCH(qreal, markFade);
        QFETCH(qreal, wordFade);
        QFETCH(qreal, glow);
        SplashTimeline timeline;
        // Progress is set by hand on a bare timeline, so neither a window nor a clock takes part.
        timeline.setProgress(t);
        const auto check = [](qreal actual, qreal expected) {
            // Both bounds are strict: a part that has not begun, or has already finished, fails a
            // row that expects it under way.
            if (expected < 0)
                return actual > 0 && actual < 1;
            // qFuzzyCompare measures relative to its operands and so is useless against 0. Adding
            // 1 to both sides turns an expected 0 into a comparison with 1.
            return qFuzzyCompare(actual + 1, expected + 1);
        };
        QVERIFY2(check(timeline.markFade(), markFade),
                 qPrintable(QString::number(timeline.markFade())));
        QVERIFY2(check(timeline.wordFade(), wordFade),
                 qPrintable(QString::number(timeline.wordFade())));
        QVERIFY2(check(timeline.glow(), glow), qPrintable(QString::number(timeline.glow())));
        // Rise and slide end later than their fades.
        if (t >= 0.85)
            QCOMPARE(timeline.wordSlide(), 1.0);
        // Rows 0.7, 0.8 and 1.0 get here; the slide check above applies to the 1.0 row alone.
        if (t >= 0.6)
            QCOMPARE(timeline.markRise(), 1.0);
    }

    void easings() {
        // Ease-out cubic runs ahead of ease-out early on; both are monotonic to 1.
        const QEasingCurve out = SplashTimeline::easeOut();
        const QEasingCurve cubic = SplashTimeline::easeOutCubic();
        QVERIFY(cubic.valueForProgress(0.2) > out.valueForProgress(0.2));
        qreal last = 0;
        // Samples run from 0.05 to 1.0 in steps of 0.05. The last is 20 / 20.0, exactly 1, so
        // after the loop `last` holds the curve's end value.
        for (int i = 1; i <= 20; ++i) {
            const qreal v = cubic.valueForProgress(i / 20.0);
            QVERIFY(v >= last);
            last = v;
        }
        QVERIFY(qFuzzyCompare(last, 1.0));
    }

    void renders_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light wide") << false << QSize(1280, 800);
        QTest::newRow("light narrow") << false << QSize(420, 800);
        QTest::newRow("dark wide") << true << QSize(1280, 800);
        QTest::newRow("dark narrow") << true << QSize(420, 800);
    }
    void renders() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        // Without autoStart the timeline moves only when this test sets it, which makes each of
        // the three pictures repeatable.
        QVERIFY(load({{"dark", dark}, {"autoStart", false}}, size));
        // Gives names such as splash-0ms-dark-420x800.png, so the four rows do not overwrite each
        // other's pictures.
        const QString tag = QStringLiteral("%1-%2x%3")
                                .arg(dark ? "dark" : "light")
                                .arg(size.width())
                                .arg(size.height());
        QQuickItem *mark = m_host->find("splashMark");
        QQuickItem *word = m_host->find("splashWord");
        QQuickItem *tagline = m_host->find("splashTagline");

        // 0 ms: only the deep green.
        timeline()->setProgress(0);
        QImage shot = m_host->grab();
        // A pixel close to the corner, and the same colour in the light and dark rows: the
        // backdrop does not follow the theme.
        QCOMPARE(rgb(shot, {3, 3}), QColor("#0B703F"));
        QCOMPARE(mark->opacity(), 0.0);
        QCOMPARE(word->opacity(), 0.0);
        QVERIFY(m_host->save(shot, "splash-0ms-" + tag + ".png"));

        // 650 ms: the mark is in place, the word mark and tagline part-way in.
        timeline()->setProgress(650.0 / 1100.0);
        // 650 of 1100 ms is progress 0.59, past the 0.45 where slices() finds the mark's fade
        // complete and short of the 0.7 where the word's is still under way.
        shot = m_host->grab();
        QCOMPARE(mark->opacity(), 1.0);
        QVERIFY(word->opacity() > 0.2 && word->opacity() < 1.0);
        QCOMPARE(tagline->opacity(), word->opacity());
        QVERIFY(m_host->save(shot, "splash-650ms-" + tag + ".png"));

        // The end: everything shown; the glow has brightened the middle.
        timeline()->setProgress(1);
        shot = m_host->grab();
        QCOMPARE(word->opacity(), 1.0);
        QCOMPARE(tagline->property("text").toString(), QString("Automate · Connect · Grow"));
        // At a height of 800 this is 336 - 120 = 216 down, on the vertical centre line: x is 640
        // in the wide window and 210 in the narrow one.
        const QPoint middle(size.width() / 2, int(size.height() * 0.42) - 120);
        const QColor lit = rgb(shot, middle);
        // The backdrop's green channel is 0x70, or 112, so the lit pixel must exceed 112.
        QVERIFY2(lit.green() > QColor("#0B703F").green(), qPrintable(lit.name()));
        // The tagline sits 36 above the bottom edge.
        const QPointF bottom = tagline->mapToScene(QPointF(0, tagline->height()));
        // The tagline's lower edge is taken in window coordinates, and rounding absorbs fractions
        // of a pixel from the layout.
        QCOMPARE(qRound(size.height() - bottom.y()), 36);
        QVERIFY(m_host->save(shot, "splash-end-" + tag + ".png"));
    }

    void runsOnceAfterTheFirstFrame() {
        QVERIFY(load({{"duration", 220}}));
        // A run of 220 ms may be over before a poll sees it running, so having reached the end
        // counts as having started.
        QTRY_VERIFY(timeline()->running() || timeline()->progress() == 1.0);
        QTRY_COMPARE(timeline()->progress(), 1.0);
        // Leaves time for a repeat to show itself before the running check.
        QTest::qWait(100);
        QVERIFY(!timeline()->running()); // once, not looping
        QCOMPARE(m_host->find("splashWord")->opacity(), 1.0);
        QVERIFY(m_host->find("splashSpinner")->isVisible());
    }

    void reducedMotionShowsTheEndAtOnce() {
        // autoStart stays true here, so it is the stillness setting alone that keeps the animation
        // from playing. The checks below do not poll: a timeline that reached its end only after a
        // while would fail them.
        QVERIFY(load({{"still", true}}));
        // The very first frame already holds the final picture.
        QCOMPARE(timeline()->progress(), 1.0);
        QVERIFY(!timeline()->running());
        QCOMPARE(m_host->find("splashMark")->opacity(), 1.0);
        QCOMPARE(m_host->find("splashTagline")->opacity(), 1.0);
    }
};

QTEST_MAIN(SplashTest)
#include "test_splash.moc"
