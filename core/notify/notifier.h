#pragma once

#include <QCoroTask>
#include <QObject>

namespace palvio {

class MethodChannel;

// The app's local notifier: asks the launcher for permission, posts local notifications and sets
// the launcher badge over the "app.palvio.inbox/push" channel. Without a launcher side every call
// is dropped quietly.
class Notifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)

public:
    static inline const QString channelName = QStringLiteral("app.palvio.inbox/push");

    explicit Notifier(MethodChannel &channel, QObject *parent = nullptr);

    bool enabled() const { return m_enabled; }
    // Never fails; `enabled` becomes true when the launcher grants it.
    QCoro::Task<> requestPermission();
    // Fire and forget.
    void show(const QString &title, const QString &body, const QString &conversationId);
    void badge(int count);

signals:
    void enabledChanged();

private:
    void fire(const QString &method, const QVariant &argument);

    MethodChannel &m_channel;
    bool m_enabled = false;
};

} // namespace palvio
