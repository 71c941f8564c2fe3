// The visual kit: theme tokens in both themes, notices, placeholders and motion, accessibility
// of its controls, and a rendered sheet of components. PNGs go to $PALVIO_TEST_OUTPUT.

#include "screen_host.h"
#include "ui/kit/notices.h"
#include "ui/kit/palvio_theme.h"
#include "ui/kit/shimmer_block.h"
#include "ui/kit/tone.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

using namespace palvio;
using namespace palvio::test;
using namespace std::chrono_literals;

// Checks the visual kit at two levels. Some tests build a theme or a notice queue directly, or
// call static helpers, and compare the values they return. The others call load(), which puts
// kit_sheet.qml in a ScreenHost window, and then find items by object name to read their
// properties, pixels or accessibility interfaces. m_host is the state those tests share: load()
// fills it, theme() and the lookups depend on it, and cleanup() empties it. The *_data functions
// supply rows, so a test with one runs once per row.
class KitTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenHost> m_host;

    // Reads the theme out of the loaded window's "theme" property, so load() must have succeeded
    // first: m_host is null until then and after cleanup().
    PalvioTheme *theme() const {
        return m_host->window()->property("theme").value<PalvioTheme *>();
    }
    // Gives false when the sheet cannot be opened or the host makes no window; in the second case
    // the host's own error is logged first. Callers wrap it in QVERIFY, so a failed load ends the
    // test before anything uses the window. The flags and the size reach the QML as named
    // properties.
    bool load(bool dark, bool still, QSize size = {1280, 800}) {
        QFile file(QFINDTESTDATA("kit_sheet.qml"));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        m_host = std::make_unique<ScreenHost>();
        QQuickWindow *window = m_host->load(
            file.readAll(),
            {{"dark", dark}, {"still", still}, {"width", size.width()}, {"height", size.height()}});
        if (!window)
            qWarning() << m_host->error();
        return window != nullptr;
    }

private slots:
    // QtTest calls this after every test function and data row, including failed ones, so no
    // window carries over into the next run.
    void cleanup() { m_host.reset(); }

    // The colours are matched by position: the order of this list has to stay in step with the
    // list built in tokens().
    void tokens_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QStringList>("expected"); // primary, surface, background, highest,
                                                   // outline, ink, soft, field, notice
        QTest::newRow("light") << false
                               << QStringList{"#2563eb", "#ffffff", "#f8fafc", "#f1f5f9", "#e2e8f0",
                                              "#0f172a", "#64748b", "#ffffff", "#0f172a"};
        QTest::newRow("dark") << true
                              << QStringList{"#60a5fa", "#0f1521", "#090d14", "#16202f", "#1e293b",
                                             "#e2e8f0", "#94a3b8", "#141c28", "#1e293b"};
    }
    void tokens() {
        QFETCH(bool, dark);
        QFETCH(QStringList, expected);
        PalvioTheme theme;
        theme.setDark(dark); // before the component completes: no blend
        const QStringList actual{theme.primary().name(),         theme.surface().name(),
                                 theme.background().name(),      theme.surfaceHighest().name(),
                                 theme.outlineVariant().name(),  theme.ink().name(),
                                 theme.inkSoft().name(),         theme.fieldFill().name(),
                                 theme.noticeBackground().name()};
        // name() gives #rrggbb without alpha, so this comparison covers hue only; a token that
        // turned translucent would still pass here.
        QCOMPARE(actual, expected);
        QCOMPARE(theme.error().name(), QString("#b91c1c"));
        QCOMPARE(theme.pageTitle().color, theme.ink());
        QCOMPARE(theme.label().color, theme.inkSoft());
        // Alpha is written as a fraction of 255, so the dark shadow is about 0.45 opaque and the
        // light one about 0.05.
        QCOMPARE(theme.shadow().color.alphaF(), dark ? 115 / 255.f : 13 / 255.f);
        QCOMPARE(theme.lift().blur, 10.0);
    }

    void themeChangeBlendsUnlessStill() {
        PalvioTheme theme;
        // Called by hand because no QML engine creates this object. From here on the theme counts
        // as complete, and setDark() blends where tokens() saw it switch directly.
        theme.componentComplete();
        QSignalSpy changed(&theme, &PalvioTheme::changed);
        theme.setDark(true);
        QCOMPARE(theme.background().name(), QString("#f8fafc")); // not yet
        // Polls until the blend is caught part-way. The wide 0.1 to 0.9 window allows for slow
        // polling; a switch without a blend would not be seen inside it and would time out.
        QTRY_VERIFY(theme.darkness() > 0.1 && theme.darkness() < 0.9);
        const QColor mid = theme.background();
        QVERIFY(mid.lightness() < QColor("#f8fafc").lightness());
        QVERIFY(mid.lightness() > QColor("#090d14").lightness());
        QTRY_COMPARE(theme.background().name(), QString("#090d14"));
        // More than two signals shows that steps along the way were announced too, which bindings
        // need in order to follow the blend.
        QVERIFY(changed.size() > 2);

        theme.setStillness(true);
        // With stillness on, a requested 140 ms becomes 0, and the switch below needs no waiting.
        QCOMPARE(theme.motion(140), 0);
        theme.setDark(false);
        QCOMPARE(theme.background().name(), QString("#f8fafc")); // at once
    }

    void tones() {
        // In dark a success badge has a translucent green fill and near-opaque green text.
        const QColor fill = ToneStyle::badgeBackground(Tone::success, true);
        // rgb() leaves alpha out, so the hue is compared here and the opacity separately below.
        QCOMPARE(fill.rgb(), QColor("#34d399").rgb());
        // The tolerance absorbs rounding of stored alpha: 0.16 held in 8 bits is 41/255, or
        // 0.1608.
        QVERIFY(qAbs(fill.alphaF() - 0.16) < 0.01);
        QVERIFY(qAbs(ToneStyle::badgeText(Tone::success, true).alphaF() - 0.95) < 0.01);
        QCOMPARE(ToneStyle::badgeBackground(Tone::success, false).name(), QString("#ecfdf5"));
        QCOMPARE(ToneStyle::badgeText(Tone::neutral, false).name(), QString("#475569"));
        // An unknown name falls back to the neutral tone instead of failing.
        QCOMPARE(ToneStyle::fromName("nonsense"), Tone::neutral);
    }

    void textContrast_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void textContrast() {
        // Every text colour of the theme over every background it is drawn on reads at 4.5:1 or
        // more (translucent colours are seen over what lies beneath them).
        QFETCH(bool, dark);
        PalvioTheme t;
        t.setDark(dark);
        // Blends a colour over an opaque background and returns an opaque result: at alpha 0.16,
        // each channel is 16 % foreground and 84 % background. An opaque foreground comes back
        // unchanged.
        const auto over = [](const QColor &fg, const QColor &bg) {
            const qreal a = fg.alphaF();
            return QColor::fromRgbF(float(fg.redF() * a + bg.redF() * (1 - a)),
                                    float(fg.greenF() * a + bg.greenF() * (1 - a)),
                                    float(fg.blueF() * a + bg.blueF() * (1 - a)));
        };
        // Relative luminance as WCAG defines it: channels are made linear, then weighted by how
        // bright they look. Black gives 0 and white gives 1.
        const auto luminance = [](const QColor &c) {
            const auto lin = [](qreal v) {
                return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
        };
        // The lighter of the two goes on top, so the result is the same for dark on light and
        // light on dark. White on black gives 1.05 / 0.05 = 21, equal colours give 1.
        const auto ratio = [&](const QColor &fg, const QColor &bg) {
            const qreal a = luminance(over(fg, bg)), b = luminance(bg);
            return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
        };
        struct Pair {
            const char *what;
            QColor text, background;
        };
        // The background of each pair is treated as opaque; a translucent one must be flattened
        // with over() before it is added, as the badge fills are below.
        QList<Pair> pairs{
            {"ink on page", t.ink(), t.background()},
            {"ink on surface", t.ink(), t.surface()},
            {"ink on highest", t.ink(), t.surfaceHighest()},
            {"ink in a field", t.ink(), t.fieldFill()},
            {"soft on page", t.inkSoft(), t.background()},
            {"soft on surface", t.inkSoft(), t.surface()},
            {"soft in a field", t.inkSoft(), t.fieldFill()},
            {"soft on a container", t.inkSoftOnContainer(), t.surfaceHighest()},
            {"primary on page", t.primary(), t.background()},
            {"primary on surface", t.primary(), t.surface()},
            {"on primary", t.inkOnPrimary(), t.primary()},
            {"error text on surface", t.errorInk(), t.surface()},
            {"error text on page", t.errorInk(), t.background()},
            {"notice text", QColor(Qt::white), t.noticeBackground()},
        };
        // Badges can sit on a surface or on the page, and a translucent fill looks different on
        // each, so five tones give ten more pairs.
        for (const Tone tone :
             {Tone::neutral, Tone::brand, Tone::success, Tone::pending, Tone::danger}) {
            for (const QColor &page : {t.surface(), t.background()}) {
                const QColor fill = over(ToneStyle::badgeBackground(tone, dark), page);
                pairs.append({"badge", ToneStyle::badgeText(tone, dark), fill});
            }
        }
        for (const Pair &p : std::as_const(pairs)) {
            const qreal r = ratio(p.text, p.background);
            // The first pair below the limit ends the run for this theme, so later pairs go
            // unreported until it passes. The message carries the text colour with its alpha.
            QVERIFY2(r >= 4.5,
                     qPrintable(QStringLiteral("%1: %2 on %3 reads at %4:1")
                                    .arg(p.what, p.text.name(QColor::HexArgb), p.background.name())
                                    .arg(r, 0, 'f', 2)));
        }
    }

    void notices() {
        Notices notices;
        // Short enough for a quick test, yet long enough that the two 250 ms waits below land on
        // either side of the first notice's end.
        notices.setDuration(400ms);
        // Without a tone: the information icon in white at 70 %.
        notices.show("Number copied");
        QCOMPARE(notices.icon(), QString("info"));
        QCOMPARE(notices.iconColor(), QColor::fromRgbF(1, 1, 1, 0.7f));
        QTest::qWait(250);
        // A second notice replaces the first at once and gets its own full time.
        QElapsedTimer clock;
        clock.start();
        notices.show("That device was not removed", Tone::danger);
        QCOMPARE(notices.message(), QString("That device was not removed"));
        QCOMPARE(notices.icon(), QString("error"));
        QCOMPARE(notices.iconColor().name(), QString("#f87171"));
        QTest::qWait(250);
        // About 500 ms after the first notice and 250 ms after the second: a timer left over from
        // the first would have hidden it at 400 ms.
        QVERIFY(notices.showing()); // the first one's time has passed, this one's has not
        QTRY_VERIFY(!notices.showing());
        // The clock started just before the second show(), so this measures that notice's whole
        // time. The 20 ms of slack is 5 % of 400, the margin Qt's coarse timers may take.
        QVERIFY(clock.elapsed() >= 380);
    }

    void sheet_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light wide") << false << QSize(1280, 800);
        QTest::newRow("light narrow") << false << QSize(420, 800);
        QTest::newRow("dark wide") << true << QSize(1280, 800);
        QTest::newRow("dark narrow") << true << QSize(420, 800);
    }
    void sheet() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        // Loaded still, so no animation is half-way when the picture is taken and the pixel checks
        // are repeatable.
        QVERIFY(load(dark, true, size));
        const QString tag = QStringLiteral("%1-%2x%3")
                                .arg(dark ? "dark" : "light")
                                .arg(size.width())
                                .arg(size.height());
        theme()->notify("Password changed", "success");
        const QImage shot = m_host->grab();
        // A pixel near the corner stands for bare page. Here and below, scene coordinates are used
        // directly as image pixels, which holds while the grab has one pixel per scene unit.
        QCOMPARE(shot.pixelColor(2, 2), dark ? QColor("#090d14") : QColor("#f8fafc"));

        // Badges: radius 6, the tone's fill behind the label.
        for (const QString tone : {"neutral", "brand", "success", "pending", "danger"}) {
            QQuickItem *badge = m_host->find("badge_" + tone);
            QVERIFY(badge);
            QCOMPARE(badge->property("radius").toReal(), 6.0);
            // Three units in from the left edge at mid-height: inside the fill, away from the
            // rounded corners and before the label.
            const QPoint inside = badge->mapToScene(QPointF(3, badge->height() / 2)).toPoint();
            const QColor expected =
                theme()->tones().value(tone).toMap().value("background").value<QColor>();
            const QColor seen = shot.pixelColor(inside);
            const QColor page = theme()->background();
            // Translucent fills are seen over the page.
            const auto over = [&](int fg, int bg) {
                // Adding 0.5 makes the cast round instead of truncate. For the dark success badge,
                // red is 52 × 0.16 + 9 × 0.84 = 15.88, which gives 16.
                return int(fg * expected.alphaF() + bg * (1 - expected.alphaF()) + 0.5);
            };
            // Two levels of difference per channel are accepted, since the renderer may round its
            // blending differently.
            QVERIFY2(qAbs(seen.red() - over(expected.red(), page.red())) <= 2 &&
                         qAbs(seen.green() - over(expected.green(), page.green())) <= 2 &&
                         qAbs(seen.blue() - over(expected.blue(), page.blue())) <= 2,
                     qPrintable(tone + " " + seen.name()));
        }
        // An accent badge is a pill; a raised panel is a card with the larger radius.
        QQuickItem *pill = m_host->find("pill");
        QCOMPARE(pill->property("radius").toReal(), pill->height() / 2);
        // The box is looked up inside raisedPanel, so the radius measured belongs to this panel
        // and not to another with the same inner name.
        QCOMPARE(m_host->find("raisedPanel")
                     ->findChild<QQuickItem *>("panelBox")
                     ->property("radius")
                     .toReal(),
                 20.0);
        // Brand images decode at their displayed size.
        QQuickItem *mark = m_host->find("mark");
        QCOMPARE(mark->property("sourceSize").toSize().width(), 74);
        QCOMPARE(mark->implicitWidth(), 74.0);
        QCOMPARE(m_host->find("logo")->property("sourceSize").toSize().height(), 36);
        // The logo is sized by height, and its implicit height may come out fractional after
        // scaling, hence the rounding.
        QCOMPARE(qRound(m_host->find("logo")->implicitHeight()), 36);
        QVERIFY(m_host->save(shot, "kit-" + tag + ".png"));
    }

    void emptyStates() {
        QVERIFY(load(false, true));
        // isVisible() also takes ancestors into account, so the button counts as shown only if
        // everything around it is visible too. The item must exist in either case, as it is used
        // without a null check.
        const auto button = [&](const QString &owner) {
            return m_host->find(owner)->findChild<QQuickItem *>("emptyAction")->isVisible();
        };
        const auto message = [&](const QString &owner) {
            return m_host->find(owner)->findChild<QQuickItem *>("emptyMessage")->isVisible();
        };
        QVERIFY(button("emptyFull"));
        QVERIFY(message("emptyFull"));
        QVERIFY(!button("emptyBare"));  // a label but no action
        QVERIFY(!message("emptyBare")); // no message: icon and title only
        QVERIFY(!button("raisedEmpty"));
        QVERIFY(message("raisedEmpty"));
    }

    void placeholdersAndMotion_data() {
        QTest::addColumn<bool>("still");
        QTest::newRow("motion") << false;
        QTest::newRow("reduced motion") << true;
    }
    void placeholdersAndMotion() {
        QFETCH(bool, still);
        QVERIFY(load(false, still));
        auto *skeleton = qobject_cast<ShimmerBlock *>(m_host->find("skeleton"));
        QVERIFY(skeleton);
        // Without a width it fills the row.
        QCOMPARE(skeleton->width(), skeleton->parentItem()->width());
        auto *card = qobject_cast<ShimmerBlock *>(m_host->find("cardSkeleton"));
        QVERIFY(card);
        // Gives a sweep time to start, and gives a block that should be still the chance to move
        // if it wrongly would.
        QTest::qWait(200);
        // Every placeholder sweeps, and keeps still when the desktop asks for it.
        for (ShimmerBlock *block : {skeleton, card}) {
            QCOMPARE(block->shimmering(), !still);
            if (still) {
                QCOMPARE(block->phase(), 0.0);
            } else {
                const qreal phase = block->phase();
                // Any change will do, not just a rise, because the phase starts over with each
                // period.
                QTRY_VERIFY(block->phase() != phase);
            }
        }

        // A panel's selection colours change at once with reduced motion, over 140 ms otherwise.
        QQuickItem *box = m_host->find("panelBox");
        QVERIFY(box);
        m_host->window()->setProperty("panelSelected", true);
        // Read before the event loop runs again, so an animated change has had no time to reach
        // its end colour, while an immediate one is already there.
        const QColor now = box->property("color").value<QColor>();
        if (still)
            QCOMPARE(now.name(), QString("#eff4ff"));
        else
            QVERIFY(now.name() != QString("#eff4ff"));
        // Both modes must settle on the same colour; reduced motion alters the way there, not the
        // result.
        QTRY_COMPARE(box->property("color").value<QColor>().name(), QString("#eff4ff"));
    }

    void shimmerSweep() {
        // The gradient spans the block and moves left by the block's width once per period.
        QCOMPARE(ShimmerBlock::gradientSpan(200, 0), std::make_pair(0.0, 200.0));
        // The start is -phase × width and the end lies one width further: at 0.5 of 200 that is
        // -100 and 100.
        QCOMPARE(ShimmerBlock::gradientSpan(200, 0.5), std::make_pair(-100.0, 100.0));
        QCOMPARE(ShimmerBlock::gradientSpan(200, 1), std::make_pair(-200.0, 0.0));
    }

    void accessiblePressAction() {
        QVERIFY(load(false, true));
        // Switches accessibility on without a screen reader attached, so the controls can be
        // queried as one would see them.
        QAccessible::setActive(true);
        // Follows the sheet's "pressed" counter, which the controls share. The window is freshly
        // loaded, so both start at zero.
        int expected = 0;
        for (const QString name : {"filled", "outlined", "textButton", "iconAction", "panel"}) {
            QQuickItem *item = m_host->find(name);
            QVERIFY2(item, qPrintable(name));
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
            QVERIFY2(iface, qPrintable(name));
            QCOMPARE(iface->role(), QAccessible::Button);
            QVERIFY2(!iface->text(QAccessible::Name).isEmpty(), qPrintable(name));
            QAccessibleActionInterface *actions = iface->actionInterface();
            QVERIFY2(actions, qPrintable(name));
            // Presses through the accessibility interface with no mouse event, the way assistive
            // tools do. A control that merely looks like a button but ignores this action leaves
            // the counter behind and times out below.
            actions->doAction(QAccessibleActionInterface::pressAction());
            ++expected;
            QTRY_COMPARE(m_host->window()->property("pressed").toInt(), expected);
        }
        // An icon action is announced by its tooltip.
        QCOMPARE(QAccessible::queryAccessibleInterface(m_host->find("iconAction"))
                     ->text(QAccessible::Name),
                 QString("Refresh"));
    }
};

// Supplies main() for this test program. The moc output is included after it because a Q_OBJECT
// class defined in a .cpp needs its generated code in the same translation unit.
QTEST_MAIN(KitTest)
#include "test_kit.moc"
