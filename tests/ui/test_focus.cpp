// Keyboard focus, hover and tooltips of the kit and the inbox's own controls, rendered
// offscreen: the focus ring shows for Tab and never for a click, is drawn in a colour that
// stands out from what is behind it in both themes, fades only when motion is allowed; Space and
// Enter press what Tab reaches; rows and pills tint under the mouse; the kit's tooltip wears the
// theme and goes at once on a press. PNGs go to $PALVIO_TEST_OUTPUT.

#include "screen_host.h"
#include "ui/kit/palvio_theme.h"

#include <QFile>
#include <QQuickItem>
#include <QTest>

using namespace palvio;
using namespace palvio::test;

namespace {

qreal luminance(const QColor &colour) {
    const auto channel = [](qreal c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

qreal contrast(const QColor &a, const QColor &b) {
    const qreal la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool near(const QColor &seen, const QColor &expected, int tolerance = 6) {
    return qAbs(seen.red() - expected.red()) <= tolerance &&
           qAbs(seen.green() - expected.green()) <= tolerance &&
           qAbs(seen.blue() - expected.blue()) <= tolerance;
}

} // namespace

class FocusTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenHost> m_host;

    PalvioTheme *theme() const {
        return m_host->window()->property("theme").value<PalvioTheme *>();
    }
    int pressed() const { return m_host->window()->property("pressed").toInt(); }

    bool load(bool dark, bool still) {
        QFile file(QFINDTESTDATA("focus_sheet.qml"));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        m_host = std::make_unique<ScreenHost>();
        QQuickWindow *window = m_host->load(
            file.readAll(), {{"dark", dark}, {"still", still}, {"width", 560}, {"height", 420}});
        if (!window) {
            qWarning() << m_host->error();
            return false;
        }
        window->requestActivate();
        return QTest::qWaitForWindowActive(window);
    }

    // The ring of a control; for the list, the ring of its current tile.
    QQuickItem *ringOf(QQuickItem *control) const {
        if (auto *current = control->property("currentItem").value<QQuickItem *>())
            control = current;
        return control->findChild<QQuickItem *>("focusRing");
    }
    static bool ringShown(QQuickItem *ring) {
        QQuickItem *outline = ring->findChild<QQuickItem *>("focusOutline");
        return ring->isVisible() && outline && outline->opacity() == 1.0;
    }

private slots:
    void cleanup() { m_host.reset(); }

    void ringOnlyForTheKeyboard_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("name");
        // Whether a click gives the control the focus: then the click's focus must not ring it.
        QTest::addColumn<bool>("clickFocuses");
        // Whether Space and Enter press it (the list's rows are opened by the inbox screen, and
        // the arrows move between them).
        QTest::addColumn<bool>("keys");
        for (const bool dark : {false, true}) {
            const char *theme = dark ? "dark" : "light";
            QTest::addRow("%s button", theme) << dark << "filled" << true << true;
            QTest::addRow("%s icon action", theme) << dark << "iconAction" << true << true;
            QTest::addRow("%s pill", theme) << dark << "pill" << false << true;
            QTest::addRow("%s tile", theme) << dark << "tiles" << false << false;
        }
    }
    void ringOnlyForTheKeyboard() {
        QFETCH(bool, dark);
        QFETCH(QString, name);
        QFETCH(bool, clickFocuses);
        QFETCH(bool, keys);
        QVERIFY(load(dark, true));
        QQuickItem *control = m_host->find(name);
        QVERIFY(control);
        QTRY_VERIFY(ringOf(control));
        QQuickItem *ring = ringOf(control);

        // A click first: the control may take the focus, but no ring.
        m_host->click(control);
        if (clickFocuses)
            QTRY_VERIFY(control->hasActiveFocus());
        QVERIFY(!ringShown(ring));
        QQuickItem *outline = ring->findChild<QQuickItem *>("focusOutline");
        const QRectF box = sceneRect(outline);
        // The outline's outer pixel column, and the one inside it.
        const QPoint onLine(qRound(box.left()), qRound(box.center().y()));
        const QColor before = m_host->grab().pixelColor(onLine);
        QVERIFY2(!near(before, theme()->primary()), qPrintable(before.name()));

        // Reached by Tab: the ring is drawn, 2 wide in the primary colour, standing out from
        // what lies beside it.
        QTest::keyClick(m_host->window(), Qt::Key_Tab); // away, if it had the focus already
        QVERIFY(m_host->tabTo(control));
        QVERIFY(ringShown(ring));
        const QImage shot = m_host->grab();
        const QColor line = shot.pixelColor(onLine);
        const QColor inner = shot.pixelColor(onLine + QPoint(1, 0));
        const QColor outside = shot.pixelColor(onLine - QPoint(3, 0));
        QVERIFY2(near(line, theme()->primary()) && near(inner, theme()->primary()),
                 qPrintable(line.name() + " " + inner.name()));
        QVERIFY2(contrast(line, outside) >= 3.0, qPrintable(QStringLiteral("%1 on %2: %3")
                                                                .arg(line.name(), outside.name())
                                                                .arg(contrast(line, outside))));
        QVERIFY(m_host->save(shot,
                             QStringLiteral("focus-%1-%2.png").arg(dark ? "dark" : "light", name)));

        // Space and Enter press it, and the ring stays.
        if (keys) {
            const int before = pressed();
            QTest::keyClick(m_host->window(), Qt::Key_Space);
            QTRY_COMPARE(pressed(), before + 1);
            QTest::keyClick(m_host->window(), Qt::Key_Return);
            QTRY_COMPARE(pressed(), before + 2);
            QVERIFY(ringShown(ring));
        }

        // In a list the arrows move the focus, and the ring, between rows.
        if (name == "tiles") {
            QTest::keyClick(m_host->window(), Qt::Key_Down);
            QTRY_COMPARE(control->property("currentIndex").toInt(), 1);
            QVERIFY(ringShown(ringOf(control)));
            QVERIFY(!ringShown(ring));
            QTest::keyClick(m_host->window(), Qt::Key_Up);
            QTRY_COMPARE(control->property("currentIndex").toInt(), 0);
            QVERIFY(ringShown(ring));
        }

        // A click on the control the keyboard reached takes the ring away.
        m_host->click(control);
        QTRY_VERIFY(!ringShown(ring));
        QVERIFY(!near(m_host->grab().pixelColor(onLine), theme()->primary()));
    }

    // With reduced motion the ring is there at once; otherwise it fades in.
    void ringFadesOnlyWithMotion_data() {
        QTest::addColumn<bool>("still");
        QTest::newRow("reduced motion") << true;
        QTest::newRow("motion") << false;
    }
    void ringFadesOnlyWithMotion() {
        QFETCH(bool, still);
        QVERIFY(load(false, still));
        QQuickItem *button = m_host->find("filled");
        QQuickItem *outline = ringOf(button)->findChild<QQuickItem *>("focusOutline");
        QVERIFY(m_host->tabTo(button));
        if (still)
            QCOMPARE(outline->opacity(), 1.0);
        else
            QVERIFY(outline->opacity() < 1.0);
        QTRY_COMPARE(outline->opacity(), 1.0);
        // Backtab takes the focus, and the ring, elsewhere.
        QTest::keyClick(m_host->window(), Qt::Key_Backtab);
        QTRY_VERIFY(!ringOf(button)->isVisible());
    }

    void hoverTints() {
        QVERIFY(load(false, true));
        QQuickItem *pill = m_host->find("pill");
        QQuickItem *list = m_host->find("tiles");
        QTRY_VERIFY(list->property("currentItem").value<QQuickItem *>());
        QQuickItem *tile = list->property("currentItem").value<QQuickItem *>();
        QQuickItem *pillTint = pill->findChild<QQuickItem *>("pillHover");
        QQuickItem *tileTint = tile->findChild<QQuickItem *>("panelHover");
        QVERIFY(pillTint && tileTint);
        QVERIFY(!pillTint->isVisible() && !tileTint->isVisible());

        const QPoint pillPoint = pill->mapToScene(QPointF(6, pill->height() / 2)).toPoint();
        const QColor pillBefore = m_host->grab().pixelColor(pillPoint);
        m_host->hover(pill);
        QTRY_VERIFY(pillTint->isVisible());
        QVERIFY(m_host->grab().pixelColor(pillPoint) != pillBefore);
        m_host->hover(tile);
        QTRY_VERIFY(tileTint->isVisible());
        QVERIFY(!pillTint->isVisible());
        QTest::mouseMove(m_host->window(), QPoint(2, 2));
        QTRY_VERIFY(!tileTint->isVisible());
    }

    void toolTipWearsTheTheme_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void toolTipWearsTheTheme() {
        QFETCH(bool, dark);
        QVERIFY(load(dark, true));
        QQuickItem *action = m_host->find("iconAction");
        QObject *tip = action->findChild<QObject *>("kitToolTip");
        QVERIFY(tip);
        // From outside: a move to where the pointer already is would not be a move.
        QTest::mouseMove(m_host->window(), QPoint(2, 2));
        m_host->hover(action);
        // After its delay, not at once.
        QVERIFY(!tip->property("visible").toBool());
        QTRY_VERIFY(tip->property("opened").toBool());
        QCOMPARE(tip->property("text").toString(), QString("Refresh the list"));

        auto *background = tip->property("background").value<QQuickItem *>();
        auto *text = tip->property("contentItem").value<QQuickItem *>();
        QVERIFY(background && text);
        QCOMPARE(background->property("color").value<QColor>(), theme()->noticeBackground());
        QCOMPARE(background->property("radius").toReal(), 6.0);
        const QColor ink = text->property("color").value<QColor>();
        QVERIFY2(contrast(ink, theme()->noticeBackground()) >= 7.0, qPrintable(ink.name()));

        // Drawn so: the notice colour around the light text, above the action.
        const QImage shot = m_host->grab();
        const QRectF box = sceneRect(background);
        QVERIFY(box.bottom() <= sceneRect(action).top());
        const QColor seen =
            shot.pixelColor(QPoint(qRound(box.left() + 4), qRound(box.center().y())));
        QVERIFY2(near(seen, theme()->noticeBackground(), 3), qPrintable(seen.name()));
        QVERIFY(m_host->save(shot, QStringLiteral("tooltip-%1.png").arg(dark ? "dark" : "light")));

        // A press hides it at once, and it stays away while the pointer stays.
        const QPoint centre = sceneRect(action).center().toPoint();
        QTest::mousePress(m_host->window(), Qt::LeftButton, {}, centre);
        QVERIFY(!tip->property("visible").toBool());
        QTest::mouseRelease(m_host->window(), Qt::LeftButton, {}, centre);
        QVERIFY(action->property("hovered").toBool());
        QVERIFY(!tip->property("wanted").toBool());
        // Until the pointer leaves and comes back.
        QTest::mouseMove(m_host->window(), QPoint(2, 2));
        m_host->hover(action);
        QTRY_VERIFY(tip->property("wanted").toBool());
    }

    // Someone who tabs to an icon-only control reads what it does, as someone pointing at it
    // does; the tooltip goes with the focus.
    void toolTipFollowsKeyboardFocus() {
        QVERIFY(load(false, true));
        QQuickItem *action = m_host->find("iconAction");
        QObject *tip = action->findChild<QObject *>("kitToolTip");
        QVERIFY(tip);
        QTest::mouseMove(m_host->window(), QPoint(2, 2));
        QVERIFY(m_host->tabTo(action));
        QVERIFY(!action->property("hovered").toBool());
        QTRY_VERIFY(tip->property("opened").toBool());
        QTest::keyClick(m_host->window(), Qt::Key_Tab);
        QTRY_VERIFY(!action->hasActiveFocus());
        QTRY_VERIFY(!tip->property("visible").toBool());
    }
};

QTEST_MAIN(FocusTest)
#include "test_focus.moc"
