#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace palvio {

// The media side of a call: microphone capture, the peer connection and the answer. The call
// service drives it; the WebRTC implementation plugs in here.
class CallMedia : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Opens the microphone, applies the offer and gives the answer's SDP once ICE gathering is
    // done or its wait has run out. Throws when any step fails.
    virtual QCoro::Task<QString> answer(QString offer) = 0;
    // Stops the tracks and closes the connection; safe to call when nothing is open.
    virtual QCoro::Task<> teardown() = 0;
    virtual void setMuted(bool muted) = 0;
    virtual QCoro::Task<> setSpeaker(bool speaker) = 0;

signals:
    // The peer connection failed or closed.
    void dropped();
};

} // namespace palvio
