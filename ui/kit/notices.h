#pragma once

#include "ui/kit/tone.h"
#include <QColor>
#include <QObject>
#include <QTimer>
#include <chrono>

#include <QtQml/qqml.h>

namespace palvio {

// The transient notice at the bottom of the window. There is only ever one: a new notice
// replaces the one on screen at once and gets its own full time; notices never queue.
class Notices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the theme")
    Q_PROPERTY(bool showing READ showing NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString tone READ toneName NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(QColor iconColor READ iconColor NOTIFY changed)
    // Counts notices shown, so a view can restart its entrance for a replacing notice.
    Q_PROPERTY(int serial READ serial NOTIFY changed)
    // The height of a bar along the window's bottom edge (the narrow layout's navigation) that
    // the notice must float above instead of covering; set by the screen that shows the bar.
    Q_PROPERTY(qreal bottomInset MEMBER m_bottomInset NOTIFY bottomInsetChanged)

public:
    explicit Notices(QObject *parent = nullptr);

    bool showing() const { return m_showing; }
    QString message() const { return m_message; }
    Tone tone() const { return m_tone; }
    QString toneName() const { return ToneStyle::name(m_tone); }
    QString icon() const { return ToneStyle::noticeIcon(m_tone); }
    QColor iconColor() const { return ToneStyle::noticeIconColor(m_tone); }
    int serial() const { return m_serial; }

    // How long a notice stays (3 s); tests shorten it.
    std::chrono::milliseconds duration() const { return m_duration; }
    void setDuration(std::chrono::milliseconds duration) { m_duration = duration; }

    void show(const QString &message, Tone tone = Tone::neutral);
    Q_INVOKABLE void show(const QString &message, const QString &tone);
    Q_INVOKABLE void dismiss();

signals:
    void changed();
    void bottomInsetChanged();

private:
    QTimer m_timer;
    std::chrono::milliseconds m_duration{3000};
    bool m_showing = false;
    QString m_message;
    Tone m_tone = Tone::neutral;
    int m_serial = 0;
    qreal m_bottomInset = 0;
};

} // namespace palvio
