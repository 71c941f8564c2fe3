#pragma once

#include <QJsonValue>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palvio::devservice {

class EventHub;

// One open event stream: the bytes waiting to be written to it. The worker thread that
// serves the stream's response is the only reader; any handler thread may queue.
class EventStream {
public:
    enum class Next {
        Data, // `out` holds bytes to write
        Idle, // nothing to write for a whole idle period: time for a keep-alive comment
        End,  // the stream is to finish (dropped, or the service is stopping)
    };

    // Waits up to `idle` for bytes. `peerGone` is asked a few times a second while waiting,
    // outside the hub's lock, so a client that went away frees its worker thread at once
    // instead of at the next write.
    Next next(std::string &out, std::chrono::milliseconds idle,
              const std::function<bool()> &peerGone);

    int64_t workspaceId() const { return m_workspaceId; }

private:
    friend class EventHub;
    EventStream(EventHub &hub, int64_t workspaceId)
        : m_hub(hub)
        , m_workspaceId(workspaceId) {}

    EventHub &m_hub;
    const int64_t m_workspaceId;
    // Guarded by the hub's mutex.
    std::string m_pending;
    bool m_ended = false;
    std::condition_variable m_wake;
};

// Every open event stream, by workspace. Publishing formats an event once and queues it
// for each stream it is meant for.
class EventHub {
public:
    // How often a waiting stream checks whether its client is still there.
    static constexpr std::chrono::milliseconds kPeerCheck{200};

    // A new stream of the workspace, with the "ready" event already queued.
    std::shared_ptr<EventStream> open(int64_t workspaceId);
    // Forgets the stream; called when its response has ended, however it ended.
    void close(const std::shared_ptr<EventStream> &stream);

    // "event: <type>\ndata: <json>\n\n" to every stream of the workspace (every stream
    // when none). Gives how many streams it was queued for.
    int publish(std::optional<int64_t> workspaceId, std::string_view type, const QJsonValue &data);
    // Bytes exactly as given, for tests of what a client does with broken input.
    int publishRaw(std::optional<int64_t> workspaceId, std::string bytes);

    // Ends every open stream; gives how many there were.
    int dropAll();
    int openCount();
    // Ends every stream and refuses new ones; for the service's exit.
    void shutdown();
    bool shuttingDown();

private:
    friend class EventStream;

    std::mutex m_mutex;
    std::vector<std::shared_ptr<EventStream>> m_streams;
    bool m_shuttingDown = false;
};

} // namespace palvio::devservice
