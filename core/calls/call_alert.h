#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace palvio {

class CallService;
class Notifier;

// Tells staff who are looking at another window that a call is ringing: a desktop notification
// naming the caller. Opening it brings the window forward, where the ringing call covers the
// app, and opens the caller's conversation beneath it when the call named one. Nothing is
// posted while the app's window is the one in front: the call screen says it all there.
class CallAlert : public QObject {
    Q_OBJECT
public:
    // Opened, a notification of a call without a conversation only brings the window forward,
    // as the other placeholders do.
    static inline const QString placeholder = QStringLiteral("call");

    // `inFront`: whether the app's window is the active one now; without it every call that
    // starts ringing is announced. The alert belongs to `calls`.
    CallAlert(CallService &calls, Notifier &notifier, std::function<bool()> inFront = {});

    // "Incoming WhatsApp call", and who from when the number is known.
    static QString bodyFor(const std::optional<QString> &from);

private:
    void onRang(const QString &conversationId);

    QPointer<CallService> m_calls;
    QPointer<Notifier> m_notifier;
    std::function<bool()> m_inFront;
};

} // namespace palvio
