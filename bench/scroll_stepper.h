#pragma once

// The scroll run of the thread benchmark, in a child process drawing into a real X window.

namespace palvio::bench {

inline constexpr int kScrollSamples = 3;
inline constexpr double kScrollSpeed = 2.4; // px per ms
inline constexpr int kScrollMs = 4000;

// Scrolls the thread screen and the bare list, alternately, each sample in a fresh window, and
// prints their lines of the table; non-zero when a window could not be shown.
int scrollChild();

} // namespace palvio::bench
