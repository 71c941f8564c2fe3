#pragma once

// Helpers shared by the fuzz targets: turning the engine's bytes into the values the readers
// take, and a check that stops the run (a crash the engine reports) when a property fails.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace palvio::fuzz {

// Aborts with the failed property: the engine keeps the input, the replay test fails on it.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__,          \
                         __LINE__);                                                                \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

inline QByteArray bytes(const uint8_t *data, size_t size) {
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace palvio::fuzz

namespace palvio::fuzz {

// The input cut at each NUL byte: several replies in one input (a cached thread and a fresh
// tail, or a list and the syncs after it).
inline QList<QByteArray> parts(const uint8_t *data, size_t size) {
    return bytes(data, size).split('\0');
}

} // namespace palvio::fuzz
