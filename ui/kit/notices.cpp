#include "ui/kit/notices.h"

namespace palvio {

Notices::Notices(QObject *parent)
    : QObject(parent) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Notices::dismiss);
}

void Notices::show(const QString &message, Tone tone) {
    m_message = message;
    m_tone = tone;
    m_showing = true;
    ++m_serial;
    // Restarting the timer is what removes the previous notice early and gives this one its
    // full time.
    m_timer.start(m_duration);
    emit changed();
}

void Notices::show(const QString &message, const QString &tone) {
    show(message, ToneStyle::fromName(tone));
}

void Notices::dismiss() {
    m_timer.stop();
    if (!m_showing)
        return;
    m_showing = false;
    emit changed();
}

} // namespace palvio
