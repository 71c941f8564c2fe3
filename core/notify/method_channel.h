#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>

namespace palvio {

// The answer to one method call: a value (an invalid QVariant is "absent"), an error, or the
// receiver saying it does not implement the method.
struct ChannelReply {
    enum class Kind { value, error, notImplemented };
    Kind kind = Kind::value;
    QVariant value;
    QString error;

    static ChannelReply of(QVariant v) { return {Kind::value, std::move(v), {}}; }
    static ChannelReply absent() { return {}; }
    static ChannelReply failure(QString message) { return {Kind::error, {}, std::move(message)}; }
    static ChannelReply notImplemented() { return {Kind::notImplemented, {}, {}}; }
};

// No handler on the other side of the channel (a build without the launcher's bridge).
class ChannelMissing : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One end of a named two-way method channel between the app library and the launcher. Values are
// absent, text, integers, booleans or maps of those; they are passed by value, so each side owns
// what it receives.
class MethodChannel : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<QCoro::Task<ChannelReply>(QString method, QVariant argument)>;

    explicit MethodChannel(QString name, QObject *parent = nullptr);
    ~MethodChannel() override;

    QString name() const { return m_name; }
    // How this end answers the calls of the other end.
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Calls the other end. Throws ChannelMissing when nothing answers there.
    QCoro::Task<ChannelReply> invoke(QString method, QVariant argument = {});

    // Joins two ends; either may be destroyed first.
    static void join(MethodChannel &a, MethodChannel &b);

private:
    QString m_name;
    Handler m_handler;
    QPointer<MethodChannel> m_peer;
};

} // namespace palvio
