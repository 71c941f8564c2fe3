#pragma once

#include <QString>
#include <optional>

namespace palvio {

// The key-value preferences store of texts. Never holds secrets: the session token goes to
// SecretStore.
class Preferences {
public:
    virtual ~Preferences() = default;
    virtual std::optional<QString> value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const QString &value) = 0;
    virtual void remove(const QString &key) = 0;
};

} // namespace palvio
