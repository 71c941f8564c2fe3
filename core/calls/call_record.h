#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace palvio {

// Whether the business number takes WhatsApp calls. "enabled" counts only as JSON true; a
// "reason" that is present (not null) must be text, or the reply cannot be read.
struct CallingStatus {
    bool enabled = false;
    std::optional<QString> reason;

    // Throws TransportError for a "reason" that is not text.
    static CallingStatus fromJson(const QJsonObject &json);
    bool operator==(const CallingStatus &other) const = default;
};

// One entry of the call log. Never fails: absent values have their defaults, an absent or
// unreadable time is now, and an absent direction counts as inbound.
struct CallRecord {
    QString customerName = QStringLiteral("Unknown");
    QString customerPhone;
    QString summary;
    QDateTime at;
    bool inbound = true;

    static CallRecord fromJson(const QJsonObject &json);
};

// The call log and the calling status, as one reply gives them.
struct CallHistory {
    QList<CallRecord> calls;
    CallingStatus status;
};

} // namespace palvio
