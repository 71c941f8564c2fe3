#pragma once

#include "core/platform/preferences.h"

#include <QMap>

namespace palvio::test {

// Preferences kept in memory, for tests that do not look at the file.
class MemoryPreferences final : public Preferences {
public:
    std::optional<QString> value(const QString &key) const override {
        const auto it = m_values.find(key);
        return it == m_values.end() ? std::nullopt : std::optional<QString>(*it);
    }
    void setValue(const QString &key, const QString &value) override {
        m_values.insert(key, value);
        ++writes;
    }
    void remove(const QString &key) override { m_values.remove(key); }
    bool contains(const QString &key) const { return m_values.contains(key); }

    int writes = 0;

private:
    QMap<QString, QString> m_values;
};

} // namespace palvio::test
