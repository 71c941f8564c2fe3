#pragma once

#include "core/platform/secret_store.h"

#include <QMap>

namespace palvio::test {

// A secret store in memory. With `available` false it behaves like a machine without a secret
// service: nothing can be read and writes fail.
class MemorySecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (!available || !m_values.contains(key))
            co_return std::nullopt;
        co_return m_values.value(key);
    }
    QCoro::Task<bool> write(QString key, QString value) override {
        if (!available)
            co_return false;
        m_values.insert(key, value);
        co_return true;
    }
    QCoro::Task<bool> remove(QString key) override {
        if (!available)
            co_return false;
        m_values.remove(key);
        co_return true;
    }
    bool contains(const QString &key) const { return m_values.contains(key); }
    QString value(const QString &key) const { return m_values.value(key); }
    void put(const QString &key, const QString &value) { m_values.insert(key, value); }

    bool available = true;

private:
    QMap<QString, QString> m_values;
};

} // namespace palvio::test
