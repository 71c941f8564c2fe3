#pragma once

#include "core/platform/secret_store.h"

#include <chrono>

namespace palvio {

// SecretStore over QtKeychain (Secret Service on Linux). QtKeychain jobs have no timeout of
// their own, so each call is bounded here.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("palvio"),
                                 std::chrono::milliseconds timeout = std::chrono::seconds(5));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
};

} // namespace palvio
