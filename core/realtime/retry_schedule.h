#pragma once

#include <chrono>

namespace palvio {

// When the event stream is opened again after a failure: 1, 2, 4, 8 and 16 seconds, then
// every 30 seconds, each plus a jitter of up to 999 ms so that many clients dropped at the
// same moment do not all come back at the same moment.
struct RetrySchedule {
    // How long one second of the schedule really lasts. Tests shorten it (50 ms makes the
    // first wait 50 to 100 ms); the shape of the schedule stays the same.
    std::chrono::milliseconds unit{1000};
    // A stream from which not one byte (not even the service's keep-alive comment) arrived
    // for this long is taken as dropped. The service comments every 15 s when it has nothing
    // to say, so this is several missed keep-alives: a half-open connection (a sleeping
    // laptop, a router that forgot the flow) is noticed without tripping on a slow moment.
    std::chrono::milliseconds silenceLimit{90000};

    // The base delay after `attempt` failures since the last successful open (0 for the
    // first failure): 2 to the power of attempt (capped at 5) seconds, within 1 to 30 s.
    static std::chrono::milliseconds baseDelay(int attempt);
    // J = the microsecond component (0 to 999) of the current time modulo 1500, in ms. The
    // modulo never bites for a component below 1000; it keeps J below 1.5 s whatever comes in.
    static std::chrono::milliseconds jitter(int microsecondComponent);
    // The microsecond component of the current local time, 0 to 999.
    static int currentMicrosecondComponent();

    // baseDelay + jitter, in real time (scaled by `unit`).
    std::chrono::milliseconds delay(int attempt, int microsecondComponent) const;
    // The same with the current time's jitter.
    std::chrono::milliseconds delay(int attempt) const;
};

} // namespace palvio
