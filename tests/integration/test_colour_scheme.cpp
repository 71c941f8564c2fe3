// The "Automatic" theme follows the desktop's colour scheme: read from a stand-in desktop portal
// on the session bus (its Settings interface as documented: Read and SettingChanged of
// "org.freedesktop.appearance" "color-scheme", 1 dark, 2 light, 0 no preference), followed live
// while the app runs, and left to the toolkit's hint without a portal or a preference.

#include "core/platform/colour_scheme.h"
#include "core/session/appearance.h"
#include "support/memory_preferences.h"
#include "support/settle.h"
#include "support/stand_in_portal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

using namespace palvio;
using namespace palvio::test;

namespace {

const QString kNamespace = StandInPortal::appearance;

} // namespace

class ColourSchemeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StandInPortal> m_portal;

    bool startPortal() {
        m_portal = std::make_unique<StandInPortal>();
        return m_portal->start();
    }
    void stopPortal() { m_portal.reset(); }

private slots:
    void initTestCase() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("no session bus");
        if (bus.interface()->isServiceRegistered(StandInPortal::service))
            QSKIP("a real desktop portal runs on this bus");
    }
    void cleanup() {
        if (m_portal)
            stopPortal();
    }

    void darkOf_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("dark"); // 1 dark, 0 light, -1 no preference
        QTest::newRow("dark") << QVariant(uint(1)) << 1;
        QTest::newRow("light") << QVariant(uint(2)) << 0;
        QTest::newRow("no preference") << QVariant(uint(0)) << -1;
        QTest::newRow("unknown number") << QVariant(uint(7)) << -1;
        QTest::newRow("wrapped twice")
            << QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(uint(1))))) << 1;
        QTest::newRow("not a number") << QVariant(QString("dark")) << -1;
    }
    void darkOf() {
        QFETCH(QVariant, value);
        QFETCH(int, dark);
        const std::optional<bool> read = DesktopColourScheme::darkOf(value);
        QCOMPARE(read.has_value() ? int(*read) : -1, dark);
    }

    // The portal's answer at start and every change after it, through the Appearance setting
    // in "Automatic"; a chosen mode ignores the desktop.
    void followsThePortal() {
        QVERIFY(startPortal());
        m_portal->values.insert(kNamespace + " color-scheme", uint(1));
        bool toolkitDark = false;
        DesktopColourScheme scheme({true, [&] { return toolkitDark; }});
        MemoryPreferences prefs;
        Appearance appearance(prefs);
        QObject::connect(&scheme, &DesktopColourScheme::changed, &appearance,
                         [&] { appearance.setSystemPrefersDark(scheme.prefersDark()); });
        settleVoid(scheme.refresh());
        QCOMPARE(scheme.portalPreference(), std::optional<bool>(true));
        QVERIFY(appearance.prefersDark());

        QSignalSpy told(&appearance, &Appearance::changed);
        m_portal->change(2);
        QTRY_VERIFY(!appearance.prefersDark());
        QCOMPARE(told.size(), 1);

        // No preference: the toolkit's hint decides.
        toolkitDark = true;
        m_portal->change(0);
        QTRY_VERIFY(appearance.prefersDark());
        QCOMPARE(scheme.portalPreference(), std::nullopt);

        // Another setting of the namespace, or another namespace, changes nothing.
        emit m_portal->SettingChanged(kNamespace, "accent-color", QDBusVariant(uint(2)));
        emit m_portal->SettingChanged("org.gnome.desktop.interface", "color-scheme",
                                      QDBusVariant(uint(2)));
        m_portal->change(1);
        QTRY_COMPARE(told.size(), 2);
        QVERIFY(appearance.prefersDark());

        appearance.set(Appearance::Mode::light);
        m_portal->change(1);
        QTest::qWait(50);
        QVERIFY(!appearance.prefersDark());
    }

    // A portal that does not know the setting, and no portal at all: the toolkit's hint.
    void withoutAnAnswer() {
        QVERIFY(startPortal());
        DesktopColourScheme unknown({true, [] { return true; }});
        settleVoid(unknown.refresh());
        QCOMPARE(unknown.portalPreference(), std::nullopt);
        QVERIFY(unknown.prefersDark());
        stopPortal();

        DesktopColourScheme none({true, [] { return false; }});
        settleVoid(none.refresh());
        QCOMPARE(none.portalPreference(), std::nullopt);
        QVERIFY(!none.prefersDark());
        DesktopColourScheme noHint({false, {}});
        settleVoid(noHint.refresh());
        QVERIFY(!noHint.prefersDark());
    }
};

QTEST_GUILESS_MAIN(ColourSchemeTest)
#include "test_colour_scheme.moc"
