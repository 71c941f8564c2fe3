#pragma once

#include <QObject>

namespace palvio {

class Preferences;

// The theme-mode setting, persisted under "palvio_theme_mode".
class Appearance : public QObject {
    Q_OBJECT
    Q_PROPERTY(Mode mode READ mode WRITE set NOTIFY changed)
    Q_PROPERTY(bool dark READ prefersDark NOTIFY changed)

public:
    enum class Mode { system, light, dark };
    Q_ENUM(Mode)

    explicit Appearance(Preferences &preferences, QObject *parent = nullptr);

    Mode mode() const { return m_mode; }
    // Reads the stored mode; listeners are told even when it did not change.
    void restore();
    // Sets and stores a new mode; the same mode again does nothing.
    Q_INVOKABLE void set(palvio::Appearance::Mode mode);

    // Whether the dark theme applies, given what the system prefers when the mode is system.
    bool prefersDark() const;
    void setSystemPrefersDark(bool dark);

    static QString text(Mode mode);

signals:
    void changed();

private:
    Preferences &m_preferences;
    Mode m_mode = Mode::system;
    bool m_systemDark = false;
};

} // namespace palvio
