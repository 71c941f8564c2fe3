/*
 * Adds a jitter read from the clock to a clamped power-of-two wait, and scales the sum by `unit`
 * last, so a shortened schedule keeps its proportions.
 */
#include "core/realtime/retry_schedule.h"

#include <algorithm>

namespace palvio {

using std::chrono::milliseconds;

milliseconds RetrySchedule::baseDelay(int attempt) {
    // Clamped before the shift, which a negative or huge count would make undefined; 5 gives 32000
    // ms, cut to 30000 below.
    const int n = std::clamp(attempt, 0, 5);
    const milliseconds base{1000LL << n};
    return std::clamp(base, milliseconds(1000), milliseconds(30000));
}

milliseconds RetrySchedule::jitter(int microsecondComponent) {
    // Adding 1500 lifts a negative remainder into range: -1 gives 1499.
    return milliseconds(((microsecondComponent % 1500) + 1500) % 1500);
}

int RetrySchedule::currentMicrosecondComponent() {
    // Time zones are whole minutes away from UTC, so the local time's sub-second part is
    // the system clock's.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(now).count() %
                            1000);
}

milliseconds RetrySchedule::delay(int attempt, int microsecondComponent) const {
    const milliseconds real = baseDelay(attempt) + jitter(microsecondComponent);
    return milliseconds(real.count() * unit.count() / 1000);
}

milliseconds RetrySchedule::delay(int attempt) const {
    return delay(attempt, currentMicrosecondComponent());
}

} // namespace palvio
