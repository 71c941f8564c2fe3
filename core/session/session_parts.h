#pragma once

#include "core/records/conversation.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <memory>

namespace palvio {

class ApiClient;
class LocalStore;

// The per-session objects as the root sees them. Each later subsystem plugs in at one of these
// seams: the root only creates, starts, flushes and disposes them, in a fixed order.

// Call service seam.
class SessionCalls : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void dispose() = 0;
};

// Chat engine seam.
class SessionChat : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Sends what the outbox holds; never throws.
    virtual QCoro::Task<> flushOutbox() = 0;
    // The cached list, read while the start-up animation showed: shown before the first load.
    virtual void showCached(const QList<Conversation> &) {}
    virtual void dispose() = 0;
};

// Push registration seam.
class SessionPush : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;
    // Unregisters the device while the credentials are still held; never throws.
    virtual QCoro::Task<> stop() = 0;
    // The tokens this device has reported in this session (none when push is not available).
    virtual QStringList tokens() const { return {}; }
};

// Makes the per-session objects and reaches the app-wide services the root starts.
class SessionParts {
public:
    virtual ~SessionParts() = default;
    // Local store seam: the staff member's database, or null when it cannot be opened.
    virtual QCoro::Task<std::shared_ptr<LocalStore>> openStore(QString staffId) = 0;
    virtual std::unique_ptr<SessionCalls> createCalls(ApiClient &api) = 0;
    virtual std::unique_ptr<SessionChat> createChat(ApiClient &api, SessionCalls *calls) = 0;
    virtual std::unique_ptr<SessionPush> createPush(ApiClient &api, SessionCalls *calls) = 0;
    // Notifier seam.
    virtual void requestNotificationPermission() = 0;
    // Voice-note seam: deletes temporary recordings older than 14 days.
    virtual void pruneOldRecordings() = 0;
};

} // namespace palvio
