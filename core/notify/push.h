#pragma once

#include "core/notify/method_channel.h"
#include "core/session/session_parts.h"

#include <QPointer>
#include <optional>

namespace palvio {

class ApiClient;
class CallService;

// Connects a signed-in session to remote notifications: answers the launcher's calls on the
// "app.palvio.inbox/push" channel, registers every push token it reports with the service and
// removes those registrations at sign-out. Nothing here ever reaches the user: registration
// failures go to the debug log with the "[Push] " prefix.
class Push : public SessionPush {
    Q_OBJECT
public:
    static inline const QString alert = QStringLiteral("ALERT");
    static inline const QString voip = QStringLiteral("VOIP");

    // `calls` may be null: incoming calls and call actions are then dropped.
    Push(ApiClient &api, CallService *calls, MethodChannel &channel, QObject *parent = nullptr);
    ~Push() override;

    // The last tokens the launcher reported, kept even when their registration failed.
    const std::optional<QString> &alertToken() const { return m_alertToken; }
    const std::optional<QString> &voipToken() const { return m_voipToken; }

    // Runs begin() without waiting; its failures are logged.
    void start() override;
    // Installs this session's channel handler (replacing the previous session's) and asks the
    // launcher to register for push. Without a launcher side it logs that once and ends; any
    // other failure ends it with that failure.
    QCoro::Task<> begin();
    // Removes the alert and then the VoIP registration; every failure is dropped.
    QCoro::Task<> stop() override;
    QStringList tokens() const override;

    // One call of the launcher. The answer is absent once the work is done; a token that is not
    // text or an incoming call that is not a map is answered with an error.
    QCoro::Task<ChannelReply> handle(QString method, QVariant argument);

signals:
    // The user opened a notification carrying this conversation id (or one of the placeholders
    // "msg" and "notification").
    void conversationRequested(const QString &id);

private:
    // Registers a token of `kind` with the service; logs the outcome and never fails.
    QCoro::Task<> registerToken(QString token, QString kind);
    QCoro::Task<> callAction(QString action);
    void incomingCall(const QVariantMap &call);

    ApiClient &m_api;
    QPointer<CallService> m_calls;
    QPointer<MethodChannel> m_channel;
    std::optional<QString> m_alertToken;
    std::optional<QString> m_voipToken;
};

} // namespace palvio
