/*
 * Turns permission, notification and badge requests into method calls on a channel this object
 * refers to but does not own. The permission call is awaited and its reply decides the enabled
 * flag. Notifications and badges share one helper that starts the call and discards its outcome.
 * They do not consult the flag, so they are sent whether or not permission was granted.
 */
#include "core/notify/notifier.h"

#include "core/notify/method_channel.h"

#include <QLoggingCategory>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcNotifier, "palvio.notify")

namespace palvio {

Notifier::Notifier(MethodChannel &channel, QObject *parent)
    : QObject(parent)
    , m_channel(channel) {}

QCoro::Task<> Notifier::requestPermission() {
    try {
        const ChannelReply reply = co_await m_channel.invoke(QStringLiteral("register"));
        // An error, an unimplemented call, an empty value and a plain false all count as refusal.
        // Other values grant, so a launcher may answer with true or with text such as "granted".
        const bool refused = reply.kind != ChannelReply::Kind::value || !reply.value.isValid() ||
                             reply.value.isNull() ||
                             (reply.value.typeId() == QMetaType::Bool && !reply.value.toBool());
        // The flag only moves from false to true: a repeated grant emits nothing, and a later
        // refusal leaves it set.
        if (!refused && !m_enabled) {
            m_enabled = true;
            emit enabledChanged();
        }
    } catch (const std::exception &e) {
        qCDebug(lcNotifier) << "notification permission not available:" << e.what();
    }
}

void Notifier::fire(const QString &method, const QVariant &argument) {
    // The reply, and any failure, is of no interest: a notification or badge that cannot be
    // shown is simply not shown.
    auto call = [](MethodChannel *channel, QString name, QVariant value) -> QCoro::Task<> {
        try {
            co_await channel->invoke(std::move(name), std::move(value));
        } catch (const std::exception &) {
        }
    };
    // The lambda captures nothing because its closure dies when this function returns, while the
    // call may still be suspended. What it needs travels as by-value parameters, which live in the
    // coroutine frame.
    QCoro::connect(call(&m_channel, method, argument), this, [] {});
}

void Notifier::show(const QString &title, const QString &body, const QString &conversationId) {
    fire(QStringLiteral("showNotification"),
         QVariantMap{{QStringLiteral("title"), title},
                     {QStringLiteral("body"), body},
                     {QStringLiteral("conversationId"), conversationId}});
}

void Notifier::badge(int count) {
    fire(QStringLiteral("badge"), QVariantMap{{QStringLiteral("count"), count}});
}

} // namespace palvio
