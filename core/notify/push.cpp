#include "core/notify/push.h"
#include "core/notify/devices_api.h"

#include "core/api/api_client.h"
#include "core/calls/call_service.h"

#include <QLoggingCategory>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcPush, "palvio.push")

namespace palvio {

namespace {

// The two answers to "register" that only report the permission; anything else the launcher
// answers with is a token.
const QString kPending = QStringLiteral("pending");
const QString kGranted = QStringLiteral("granted");

std::optional<QString> textOf(const QVariant &value) {
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

bool isMap(const QVariant &value) {
    return value.typeId() == QMetaType::QVariantMap;
}

// False when the launcher answered with an error: it knows why, and there is nothing to add.
// A launcher that does not implement the call has no push bridge.
bool answered(const ChannelReply &reply, const char *method) {
    if (reply.kind == ChannelReply::Kind::notImplemented)
        throw ChannelMissing(std::string(method) + " is not implemented by the launcher");
    return reply.kind != ChannelReply::Kind::error;
}

QString describe(const std::exception &e) {
    if (const auto *refused = dynamic_cast<const ApiException *>(&e))
        return refused->error();
    return QString::fromUtf8(e.what());
}

} // namespace

Push::Push(ApiClient &api, CallService *calls, MethodChannel &channel, QObject *parent)
    : SessionPush(parent)
    , m_api(api)
    , m_calls(calls)
    , m_channel(&channel) {}

Push::~Push() = default;

void Push::start() {
    auto run = [](QPointer<Push> push) -> QCoro::Task<> {
        try {
            if (push)
                co_await push->begin();
        } catch (const std::exception &e) {
            qCDebug(lcPush).noquote() << "[Push] Push registration ended:" << describe(e);
        }
    };
    QCoro::Task<> task = run(QPointer<Push>(this));
    // Nothing waits for the start; its only outcome is the log above.
    QCoro::connect(std::move(task), this, [] {});
}

QCoro::Task<> Push::begin() {
    QPointer<Push> self(this);
    QPointer<MethodChannel> channel = m_channel;
    if (!channel)
        co_return;
    // The handler outlives this session's Push: a call that arrives after it is gone is answered
    // absent, until the next session installs its own handler.
    auto handler = [self](QString method, QVariant argument) -> QCoro::Task<ChannelReply> {
        if (!self)
            co_return ChannelReply::absent();
        ChannelReply reply = co_await self->handle(std::move(method), std::move(argument));
        co_return reply;
    };
    channel->setHandler(handler);

    try {
        const ChannelReply registered = co_await channel->invoke(QStringLiteral("register"));
        if (!self || !answered(registered, "register"))
            co_return;
        // A launcher that has its token at once answers with it; the others report the
        // permission and send the token later as "apnsToken".
        const std::optional<QString> token = textOf(registered.value);
        if (token && !token->isEmpty() && *token != kPending && *token != kGranted) {
            m_alertToken = *token;
            co_await registerToken(*token, alert);
            if (!self)
                co_return;
        }
        if (!channel)
            co_return;
        // The VoIP token, if a launcher has one, arrives later as "voipToken".
        const ChannelReply voipAnswer = co_await channel->invoke(QStringLiteral("registerVoip"));
        if (self)
            answered(voipAnswer, "registerVoip");
    } catch (const ChannelMissing &e) {
        qCDebug(lcPush).noquote() << QStringLiteral(
                                         "[Push] No native push bridge — nothing registered (%1)")
                                         .arg(QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> Push::stop() {
    QPointer<Push> self(this);
    ApiClient &api = m_api;
    // Alert first: it is the registration that matters most if sign-out is cut short.
    QList<QString> tokens;
    if (m_alertToken)
        tokens << *m_alertToken;
    if (m_voipToken)
        tokens << *m_voipToken;
    for (const QString &token : tokens) {
        try {
            co_await DevicesApi::unregisterDevice(&api, token);
        } catch (const std::exception &) {
            // The service forgets stale tokens on its own; sign-out goes on regardless.
        }
    }
    if (!self)
        co_return;
    m_alertToken.reset();
    m_voipToken.reset();
}

QStringList Push::tokens() const {
    QStringList list;
    if (m_alertToken && !m_alertToken->isEmpty())
        list << *m_alertToken;
    if (m_voipToken && !m_voipToken->isEmpty())
        list << *m_voipToken;
    return list;
}

QCoro::Task<> Push::registerToken(QString token, QString kind) {
    if (token.isEmpty())
        co_return;
    try {
        co_await DevicesApi::registerDevice(&m_api, kind, token);
        qCDebug(lcPush).noquote()
            << QStringLiteral("[Push] Registered %1 token (%2…)").arg(kind, token.left(8));
    } catch (const std::exception &e) {
        qCDebug(lcPush).noquote()
            << QStringLiteral("[Push] Failed to register %1 token: %2").arg(kind, describe(e));
    }
}

QCoro::Task<ChannelReply> Push::handle(QString method, QVariant argument) {
    if (method == QStringLiteral("apnsToken") || method == QStringLiteral("voipToken")) {
        const std::optional<QString> token = textOf(argument);
        if (!token)
            co_return ChannelReply::failure(method + QStringLiteral(" needs a text token"));
        const bool isAlert = method == QStringLiteral("apnsToken");
        (isAlert ? m_alertToken : m_voipToken) = *token;
        co_await registerToken(*token, isAlert ? alert : voip);
    } else if (method == QStringLiteral("incomingCall")) {
        if (!isMap(argument))
            co_return ChannelReply::failure(QStringLiteral("incomingCall needs a map"));
        incomingCall(argument.toMap());
    } else if (method == QStringLiteral("callAction")) {
        co_await callAction(textOf(argument).value_or(QString()));
    } else if (method == QStringLiteral("openConversation")) {
        if (const std::optional<QString> id = textOf(argument))
            emit conversationRequested(*id);
    }
    co_return ChannelReply::absent();
}

void Push::incomingCall(const QVariantMap &call) {
    const std::optional<QString> callId = textOf(call.value(QStringLiteral("callId")));
    const std::optional<QString> offer = textOf(call.value(QStringLiteral("offer")));
    if (!callId || !offer || offer->isEmpty() || !m_calls)
        return;
    m_calls->incoming(
        *callId, textOf(call.value(QStringLiteral("conversationId"))).value_or(""),
        textOf(call.value(QStringLiteral("customerName"))).value_or(QStringLiteral("Unknown")),
        textOf(call.value(QStringLiteral("from"))), *offer);
}

QCoro::Task<> Push::callAction(QString action) {
    QPointer<CallService> calls = m_calls;
    if (!calls)
        co_return;
    if (action == QStringLiteral("answer")) {
        QPointer<Push> self(this);
        co_await calls->answer();
        if (!self || !m_channel)
            co_return;
        auto tell = [](QPointer<MethodChannel> channel) -> QCoro::Task<> {
            try {
                if (channel)
                    co_await channel->invoke(QStringLiteral("callAnswered"));
            } catch (const std::exception &) {
                // A launcher without call integration has nothing to update.
            }
        };
        QCoro::Task<> told = tell(m_channel);
        QCoro::connect(std::move(told), this, [] {});
    } else if (action == QStringLiteral("end") || action == QStringLiteral("reset")) {
        co_await calls->hangUp();
    } else if (action == QStringLiteral("mute")) {
        if (!calls->muted())
            calls->toggleMute();
    } else if (action == QStringLiteral("unmute")) {
        if (calls->muted())
            calls->toggleMute();
    }
}

} // namespace palvio
