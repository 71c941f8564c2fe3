#pragma once

#include "core/realtime/realtime_event.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace palvio {

// Turns the lines of one server-sent-events response into events. One parser per response:
// a partial event of a response that broke off is never finished by the next one.
class SseParser {
public:
    // The largest event taken: its data lines together, in characters (1 MiB).
    static constexpr qsizetype maxEvent = qsizetype(1) << 20;

    // Feeds one line (without its line break). Gives an event when the line is the empty line
    // that ends one and the event carried data that makes an event.
    std::optional<RealtimeEvent> line(QStringView line);
    // An event grew past `maxEvent`: its data was let go, and the response is to be abandoned.
    bool overflowed() const { return m_overflowed; }

    // The event for a name and its data text: none for "ready" (it only says the stream is
    // open) and for data that is not JSON; data that is JSON but not an object gives an
    // empty object.
    static std::optional<RealtimeEvent> decode(const QString &name, const QString &text);

private:
    std::optional<QString> m_eventName;
    QString m_data;
    bool m_overflowed = false;
};

} // namespace palvio
