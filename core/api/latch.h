#pragma once

#include <QObject>

namespace palvio {

// A one-shot signal that several sources can release, so a coroutine can wait for the first of
// them with qCoro(latch, &Latch::released).
class Latch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void release() { emit released(); }

signals:
    void released();
};

} // namespace palvio
