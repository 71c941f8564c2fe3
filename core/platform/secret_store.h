#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace palvio {

// The operating system's secret store. Every call finishes within a bounded time: a store that
// hangs or is missing reads as "no value" and writes as failed.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The stored secret, or nothing when absent, unreadable or the store is unusable.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // True when the secret is stored.
    virtual QCoro::Task<bool> write(QString key, QString value) = 0;
    // True when no secret is stored under the key afterwards.
    virtual QCoro::Task<bool> remove(QString key) = 0;
};

} // namespace palvio
