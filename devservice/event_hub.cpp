/*
 * Queues server-sent events for open streams and lets each stream's worker wait for them.
 * publish() formats an event and publishRaw() appends its bytes to the matching streams' buffers;
 * next() then empties a buffer in one go. The hub's single mutex guards the stream list, the
 * buffers and the end flags, while each stream has its own condition variable, so a publish wakes
 * only the workers it concerns.
 */
#include "event_hub.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace palvio::devservice {

namespace {

// Compact output matters beyond size: a line break inside the JSON would end the event's data line
// early. A plain 42 is written as [42] and cut back to 42.
std::string compactJson(const QJsonValue &value) {
    // QJsonDocument holds only objects and arrays; other values are written through a
    // one-element array whose brackets are then cut off.
    if (value.isObject()) {
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact).toStdString();
    }
    if (value.isArray()) {
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact).toStdString();
    }
    const std::string wrapped =
        QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
    return wrapped.substr(1, wrapped.size() - 2);
}

} // namespace

EventStream::Next EventStream::next(std::string &out, std::chrono::milliseconds idle,
                                    const std::function<bool()> &peerGone) {
    const auto idleUntil = std::chrono::steady_clock::now() + idle;
    while (true) {
        {
            std::unique_lock lock(m_hub.m_mutex);
            // Waits in slices so that peerGone gets its turn: with an idle time of 500 ms the
            // slices end at about 200, 400 and 500 ms, and the last one gives Idle.
            const auto sliceEnd =
                std::min(idleUntil, std::chrono::steady_clock::now() + EventHub::kPeerCheck);
            m_wake.wait_until(lock, sliceEnd, [this] {
                return !m_pending.empty() || m_ended || m_hub.m_shuttingDown;
            });
            // Whatever was queued before a drop is still written, so a test that pushes an
            // event and then drops the stream sees both, in that order.
            if (!m_pending.empty()) {
                out = std::exchange(m_pending, {});
                return Next::Data;
            }
            if (m_ended || m_hub.m_shuttingDown) {
                return Next::End;
            }
            if (std::chrono::steady_clock::now() >= idleUntil) {
                return Next::Idle;
            }
        }
        if (peerGone && peerGone()) {
            return Next::End;
        }
    }
}

std::shared_ptr<EventStream> EventHub::open(int64_t workspaceId) {
    // The constructor is private, so std::make_shared could not reach it.
    std::shared_ptr<EventStream> stream(new EventStream(*this, workspaceId));
    std::lock_guard guard(m_mutex);
    stream->m_pending = "event: ready\ndata: {}\n\n";
    // A stream opened during shutdown never joins the list; its reader gets the ready event, then
    // End.
    if (m_shuttingDown) {
        stream->m_ended = true;
    } else {
        m_streams.push_back(stream);
    }
    return stream;
}

void EventHub::close(const std::shared_ptr<EventStream> &stream) {
    std::lock_guard guard(m_mutex);
    // Does nothing if dropAll() has already removed the stream.
    std::erase(m_streams, stream);
}

int EventHub::publish(std::optional<int64_t> workspaceId, std::string_view type,
                      const QJsonValue &data) {
    std::string bytes = "event: ";
    bytes += type;
    bytes += "\ndata: ";
    bytes += compactJson(data);
    bytes += "\n\n";
    return publishRaw(workspaceId, std::move(bytes));
}

int EventHub::publishRaw(std::optional<int64_t> workspaceId, std::string bytes) {
    std::lock_guard guard(m_mutex);
    int count = 0;
    for (const auto &stream : m_streams) {
        if (workspaceId && stream->m_workspaceId != *workspaceId) {
            continue;
        }
        stream->m_pending += bytes;
        // One wake-up is enough, as a stream has a single reader. The count means queued, not
        // delivered.
        stream->m_wake.notify_one();
        ++count;
    }
    return count;
}

int EventHub::dropAll() {
    std::lock_guard guard(m_mutex);
    const int count = static_cast<int>(m_streams.size());
    for (const auto &stream : m_streams) {
        stream->m_ended = true;
        stream->m_wake.notify_one();
    }
    // Gone from the count at once; each worker finishes its response on its own time.
    m_streams.clear();
    return count;
}

int EventHub::openCount() {
    std::lock_guard guard(m_mutex);
    return static_cast<int>(m_streams.size());
}

void EventHub::shutdown() {
    std::lock_guard guard(m_mutex);
    // next() reads this flag itself, so the streams stay listed until close() removes them.
    m_shuttingDown = true;
    for (const auto &stream : m_streams) {
        stream->m_wake.notify_one();
    }
}

bool EventHub::shuttingDown() {
    std::lock_guard guard(m_mutex);
    return m_shuttingDown;
}

} // namespace palvio::devservice
