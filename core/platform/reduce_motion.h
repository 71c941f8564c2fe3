#pragma once

#include <QCoroTask>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <optional>

namespace palvio {

// Whether the desktop asks apps to keep still (the accessibility setting that turns animations
// off). Qt 6.4 does not report it, so the launcher hands in a source that reads the desktop's own
// setting.
class ReduceMotion : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool reduced READ reduced NOTIFY changed)
public:
    using QObject::QObject;
    // False when the desktop does not say.
    virtual bool reduced() const = 0;

signals:
    void changed();
};

// A value set by hand: tests, and systems with nothing to read.
class FixedReduceMotion final : public ReduceMotion {
    Q_OBJECT
public:
    explicit FixedReduceMotion(bool reduced = false, QObject *parent = nullptr)
        : ReduceMotion(parent)
        , m_reduced(reduced) {}
    bool reduced() const override { return m_reduced; }
    void setReduced(bool reduced);

private:
    bool m_reduced;
};

// Reads the desktop's setting: PALVIO_REDUCE_MOTION forces it either way ("1" on, "0" off);
// otherwise KDE's animation speed factor of 0 (kdeglobals) or GNOME's enable-animations off (read
// through the desktop portal, which also tells of later changes) means reduced.
class DesktopReduceMotion final : public ReduceMotion {
    Q_OBJECT
public:
    struct Sources {
        std::optional<QString> forced; // the value of PALVIO_REDUCE_MOTION, when set
        QString kdeGlobalsPath;        // empty: not read
        bool askPortal = true;         // the session bus's org.freedesktop.portal.Settings
    };
    static Sources fromEnvironment();

    explicit DesktopReduceMotion(Sources sources, QObject *parent = nullptr);

    bool reduced() const override;
    // Whether the value was forced by the environment variable.
    bool forced() const { return m_forced.has_value(); }

    // Reads the sources; the portal's answer arrives later and is then announced.
    void start();
    // The same, finishing once the portal has answered (or failed).
    QCoro::Task<> refresh();

    // KDE's AnimationDurationFactor from a kdeglobals file; nothing when absent or unreadable.
    static std::optional<double> kdeAnimationFactor(const QString &kdeGlobalsPath);
    // "1", "true", "yes", "on" give true; "0", "false", "no", "off" give false; else nothing.
    static std::optional<bool> parseForced(const QString &value);

private slots:
    // The portal's SettingChanged(group, key, value).
    void onPortalSettingChanged(const QDBusMessage &message);

private:
    void set(bool kdeStill, bool gnomeStill);

    Sources m_sources;
    std::optional<bool> m_forced;
    bool m_kdeStill = false;
    bool m_gnomeStill = false;
    bool m_listening = false;
};

} // namespace palvio
