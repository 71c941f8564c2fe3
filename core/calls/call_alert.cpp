/*
 * Turns the call service's rang signal into a desktop notification: onRang drops the event while
 * the window is in front, and otherwise titles it with the customer's name and takes the body from
 * bodyFor.
 */
#include "core/calls/call_alert.h"

#include "core/calls/call_service.h"
#include "core/notify/notifier.h"

namespace palvio {

CallAlert::CallAlert(CallService &calls, Notifier &notifier, std::function<bool()> inFront)
    : QObject(&calls)
    , m_calls(&calls)
    , m_notifier(&notifier)
    , m_inFront(std::move(inFront)) {
    connect(&calls, &CallService::rang, this, &CallAlert::onRang);
}

QString CallAlert::bodyFor(const std::optional<QString> &from) {
    const QString incoming = QStringLiteral("Incoming WhatsApp call");
    // A number made only of spaces counts as unknown.
    if (!from || from->trimmed().isEmpty())
        return incoming;
    return incoming + QStringLiteral(" from ") + from->trimmed();
}

void CallAlert::onRang(const QString &conversationId) {
    // The QPointers turn null once their objects are destroyed, and an unset m_inFront counts as
    // not in front.
    if (!m_calls || !m_notifier || (m_inFront && m_inFront()))
        return;
    const QString name = m_calls->customerName().value_or(QString()).trimmed();
    m_notifier->show(name.isEmpty() ? QStringLiteral("Unknown") : name, bodyFor(m_calls->from()),
                     conversationId.isEmpty() ? placeholder : conversationId);
}

} // namespace palvio
