#pragma once

#include "core/platform/preferences.h"

#include <QSettings>

namespace palvio {

// Preferences in an INI file. The default location is the per-user config folder; tests pass a
// file of their own.
class SettingsPreferences final : public Preferences {
public:
    SettingsPreferences();
    explicit SettingsPreferences(const QString &filePath);

    std::optional<QString> value(const QString &key) const override;
    void setValue(const QString &key, const QString &value) override;
    void remove(const QString &key) override;

    QString filePath() const { return m_settings.fileName(); }

private:
    mutable QSettings m_settings;
};

} // namespace palvio
