#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

namespace palvio {

// One message of the outbox: typed while the service could not be reached and waiting to be
// delivered, oldest first.
struct QueuedMessage {
    QString id; // local id, "queued-" + microseconds
    QString conversationId;
    QString text;
    QDateTime createdAt; // local time; the epoch when the row holds none
    int attempts = 0;    // deliveries that failed for want of a connection
    std::optional<QString> lastError;
    // The slug of the business it was written in, and is sent to ("" when none was chosen);
    // none for a row queued before the business was kept with each row, which goes to the
    // business in use.
    std::optional<QString> workspace;

    bool operator==(const QueuedMessage &other) const = default;
};

} // namespace palvio

Q_DECLARE_METATYPE(palvio::QueuedMessage)
