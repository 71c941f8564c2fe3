#pragma once

#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>
#include <QVariantMap>

namespace palvio::test {

// The desktop portal's Settings interface (org.freedesktop.portal.Settings) as far as the app
// uses it: Read, and the SettingChanged signal of "org.freedesktop.appearance" "color-scheme"
// (1 dark, 2 light, 0 no preference). Read answers a variant holding the value in a variant, as
// portal versions before ReadOne do; an unknown setting is the portal's NotFound error. It owns
// org.freedesktop.portal.Desktop on the session bus through a connection of its own, as a
// separate process would, and answers from the test's thread.
class StandInPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString appearance = QStringLiteral("org.freedesktop.appearance");

    QVariantMap values; // "namespace key" -> value

    ~StandInPortal() override;
    // Takes the name on the session bus of this process's environment; false when it cannot.
    bool start();
    // Gives up the name and leaves the bus.
    void stop();

    // Sets "color-scheme" and announces it.
    void change(uint scheme);

public slots:
    QDBusVariant Read(const QString &ns, const QString &key);

signals:
    void SettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

private:
    bool m_started = false;
};

} // namespace palvio::test
