#include "core/notify/method_channel.h"

namespace palvio {

MethodChannel::MethodChannel(QString name, QObject *parent)
    : QObject(parent)
    , m_name(std::move(name)) {}

MethodChannel::~MethodChannel() = default;

void MethodChannel::join(MethodChannel &a, MethodChannel &b) {
    a.m_peer = &b;
    b.m_peer = &a;
}

QCoro::Task<ChannelReply> MethodChannel::invoke(QString method, QVariant argument) {
    QPointer<MethodChannel> peer = m_peer;
    if (!peer || !peer->m_handler)
        throw ChannelMissing("no handler for " + m_name.toStdString());
    // The handler is copied so the peer may go away while the call runs.
    const Handler handler = peer->m_handler;
    ChannelReply reply = co_await handler(std::move(method), std::move(argument));
    co_return reply;
}

} // namespace palvio
