#pragma once

#include <QCoroTask>
#include <QObject>

namespace palvio {

// The staff member's local database as the session root and the API client see it: emptied when
// the workspace changes or the staff member signs out, closed at sign-out.
class LocalStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~LocalStore() override = default;

    // Deletes every cached conversation, thread, booking, sync cursor and queued message.
    virtual QCoro::Task<> clear() = 0;
    virtual QCoro::Task<> close() = 0;
};

} // namespace palvio
