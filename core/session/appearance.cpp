/*
 * Holds the light, dark or system choice next to the system's own preference, and derives from the
 * two whether the dark theme applies. Listeners learn through changed() when to ask prefersDark()
 * again.
 */
#include "core/session/appearance.h"

#include "core/platform/preferences.h"

namespace palvio {

namespace {
const QString kKey = QStringLiteral("palvio_theme_mode");
}

Appearance::Appearance(Preferences &preferences, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences) {}

QString Appearance::text(Mode mode) {
    switch (mode) {
    case Mode::light:
        return QStringLiteral("light");
    case Mode::dark:
        return QStringLiteral("dark");
    case Mode::system:
        break;
    }
    return QStringLiteral("system");
}

void Appearance::restore() {
    // A missing value becomes empty text and, like text that matches neither name, ends as system.
    const QString stored = m_preferences.value(kKey).value_or(QString());
    if (stored == QLatin1String("light"))
        m_mode = Mode::light;
    else if (stored == QLatin1String("dark"))
        m_mode = Mode::dark;
    else
        m_mode = Mode::system;
    emit changed();
}

void Appearance::set(Mode mode) {
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit changed();
    m_preferences.setValue(kKey, text(mode));
}

bool Appearance::prefersDark() const {
    switch (m_mode) {
    case Mode::light:
        return false;
    case Mode::dark:
        return true;
    case Mode::system:
        break;
    }
    return m_systemDark;
}

void Appearance::setSystemPrefersDark(bool dark) {
    if (dark == m_systemDark)
        return;
    m_systemDark = dark;
    // Under a fixed light or dark mode the flag is only remembered, ready for a later switch to
    // system.
    if (m_mode == Mode::system)
        emit changed();
}

} // namespace palvio
