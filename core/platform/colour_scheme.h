#pragma once

#include <QCoroTask>
#include <QDBusMessage>
#include <QObject>
#include <QVariant>

#include <functional>
#include <optional>

namespace palvio {

// Whether the desktop prefers a dark look, for the "Automatic" theme. Qt 6.4 has no colour-scheme
// hint of its own, so this reads the freedesktop appearance setting through the desktop portal
// (org.freedesktop.portal.Settings, "org.freedesktop.appearance" "color-scheme": 1 dark, 2 light,
// 0 no preference) and follows its SettingChanged signal while the app runs. Without a portal,
// or while it states no preference, the toolkit's hint decides: a dark window colour in the
// system palette.
class DesktopColourScheme : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dark READ prefersDark NOTIFY changed)
public:
    struct Sources {
        bool askPortal = true;
        // The toolkit's hint; none: light.
        std::function<bool()> toolkitDark;
    };
    // The toolkit's hint of the running application.
    static bool paletteIsDark();

    explicit DesktopColourScheme(Sources sources, QObject *parent = nullptr);

    bool prefersDark() const;
    // The portal's preference: dark (true), light (false), or nothing when there is no portal
    // or it states none.
    std::optional<bool> portalPreference() const { return m_portal; }

    // Reads the portal; its answer arrives later and is then announced.
    void start();
    // The same, finishing once the portal has answered (or failed).
    QCoro::Task<> refresh();

    // "color-scheme" as the portal gives it (possibly wrapped in variants): 1 dark, 2 light,
    // anything else no preference.
    static std::optional<bool> darkOf(const QVariant &value);

signals:
    void changed();

private slots:
    // The portal's SettingChanged(namespace, key, value).
    void onPortalSettingChanged(const QDBusMessage &message);

private:
    void setPortal(std::optional<bool> portal);

    Sources m_sources;
    std::optional<bool> m_portal;
    bool m_listening = false;
};

} // namespace palvio
