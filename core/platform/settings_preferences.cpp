/*
 * Stores text preferences in an INI file through QSettings, syncing after each change so that it
 * is written out without waiting for the event loop or destruction.
 */
#include "core/platform/settings_preferences.h"

namespace palvio {

SettingsPreferences::SettingsPreferences()
    : m_settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Palvio"),
                 QStringLiteral("palvio")) {}

SettingsPreferences::SettingsPreferences(const QString &filePath)
    : m_settings(filePath, QSettings::IniFormat) {}

std::optional<QString> SettingsPreferences::value(const QString &key) const {
    const QVariant v = m_settings.value(key);
    // An absent key gives an invalid variant, which keeps "never set" apart from a stored empty
    // text.
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

void SettingsPreferences::setValue(const QString &key, const QString &value) {
    m_settings.setValue(key, value);
    m_settings.sync();
}

void SettingsPreferences::remove(const QString &key) {
    m_settings.remove(key);
    m_settings.sync();
}

} // namespace palvio
