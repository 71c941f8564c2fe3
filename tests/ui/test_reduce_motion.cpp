// The desktop's reduce-motion setting: the environment override, KDE's animation factor and
// GNOME's enable-animations through a stand-in desktop portal on the session bus.

#include "core/platform/reduce_motion.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "support/settle.h"

using namespace palvio;

namespace {

// The part of org.freedesktop.portal.Settings that is read, with values set by the test.
class FakePortalSettings : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QVariantMap values; // "group key" -> value

public slots:
    QDBusVariant Read(const QString &group, const QString &key) {
        // Old portals wrap the value twice.
        return QDBusVariant(
            QVariant::fromValue(QDBusVariant(values.value(group + ' ' + key, QVariant(true)))));
    }

signals:
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);
};

void writeKdeGlobals(const QString &path, const QString &factor) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[General]\nColorScheme=BreezeLight\n\n[KDE]\nAnimationDurationFactor=" +
               factor.toUtf8() + "\n");
}

} // namespace

class ReduceMotionTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void forced_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("kdeFactor");
        QTest::addColumn<bool>("reduced");
        QTest::newRow("1 forces on") << "1"
                                     << "1" << true;
        QTest::newRow("true forces on") << "true"
                                        << "1" << true;
        QTest::newRow("0 forces off over KDE") << "0"
                                               << "0" << false;
        QTest::newRow("unknown leaves it to the desktop") << "maybe"
                                                          << "0" << true;
    }
    void forced() {
        QFETCH(QString, value);
        QFETCH(QString, kdeFactor);
        QFETCH(bool, reduced);
        // A file per row: QSettings keeps what it read of a path for the whole process.
        const QString path = m_dir.filePath(QTest::currentDataTag());
        writeKdeGlobals(path, kdeFactor);
        DesktopReduceMotion motion({value, path, false});
        palvio::test::settleVoid(motion.refresh());
        QCOMPARE(motion.reduced(), reduced);
    }

    void kdeFactor_data() {
        QTest::addColumn<QString>("factor");
        QTest::addColumn<bool>("reduced");
        QTest::newRow("off") << "0" << true;
        QTest::newRow("slow") << "2" << false;
        QTest::newRow("fast") << "0.5" << false;
        QTest::newRow("unreadable") << "quick" << false;
    }
    void kdeFactor() {
        QFETCH(QString, factor);
        QFETCH(bool, reduced);
        // A file per row: QSettings keeps what it read of a path for the whole process.
        const QString path = m_dir.filePath(QTest::currentDataTag());
        writeKdeGlobals(path, factor);
        DesktopReduceMotion motion({std::nullopt, path, false});
        QSignalSpy changed(&motion, &ReduceMotion::changed);
        palvio::test::settleVoid(motion.refresh());
        QCOMPARE(motion.reduced(), reduced);
        QCOMPARE(changed.size(), reduced ? 1 : 0);
    }

    void noSourcesSaysNothing() {
        DesktopReduceMotion motion({std::nullopt, m_dir.filePath("absent"), false});
        palvio::test::settleVoid(motion.refresh());
        QVERIFY(!motion.reduced());
    }

    void gnomeThroughThePortal() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("no session bus");
        const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
        if (bus.interface()->isServiceRegistered(service))
            QSKIP("a real desktop portal runs on this bus");
        // The portal lives on a connection of its own, as a separate process would.
        QDBusConnection portalBus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-portal");
        FakePortalSettings portal;
        portal.values.insert("org.gnome.desktop.interface enable-animations", false);
        QVERIFY(portalBus.registerObject("/org/freedesktop/portal/desktop", &portal,
                                         QDBusConnection::ExportAllSlots |
                                             QDBusConnection::ExportAllSignals));
        QVERIFY(portalBus.registerService(service));

        DesktopReduceMotion motion({std::nullopt, QString(), true});
        palvio::test::settleVoid(motion.refresh());
        QVERIFY(motion.reduced());

        // The desktop turns animations back on while the app runs.
        QSignalSpy changed(&motion, &ReduceMotion::changed);
        emit portal.SettingChanged("org.gnome.desktop.interface", "enable-animations",
                                   QDBusVariant(true));
        QTRY_COMPARE(changed.size(), 1);
        QVERIFY(!motion.reduced());

        portalBus.unregisterService(service);
        QDBusConnection::disconnectFromBus("fake-portal");
    }
};

QTEST_MAIN(ReduceMotionTest)
#include "test_reduce_motion.moc"
