#!/usr/bin/env bash
# Builds (optimised) and runs the benchmarks; prints figures.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
export PALVIO_BUILD_DIR="${PALVIO_BENCH_BUILD_DIR:-$here/build-bench}"
export PALVIO_BUILD_TYPE=Release
"$here/scripts/build" --target palvio-bench-chat palvio-bench-inbox palvio-bench-thread palvio-bench-bookings \
  palvio-bench-calls palvio-bench-store palvio-devservice
QT_QPA_PLATFORM=offscreen "$PALVIO_BUILD_DIR/bench/palvio-bench-chat"
"$PALVIO_BUILD_DIR/bench/palvio-bench-inbox"
"$PALVIO_BUILD_DIR/bench/palvio-bench-thread"
"$PALVIO_BUILD_DIR/bench/palvio-bench-bookings"
"$PALVIO_BUILD_DIR/bench/palvio-bench-calls"
"$PALVIO_BUILD_DIR/bench/palvio-bench-store"
