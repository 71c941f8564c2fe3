#pragma once

#include <QJsonObject>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace palvio::devservice {

// A simulated WhatsApp caller: its own webrtcbin sends an Opus test tone, makes the offer the
// call event carries, takes the answer staff post, and measures what comes back (RTP packets and
// the loudness of the decoded audio). It can also vanish: stop sending without hanging up.
class CallPeer {
public:
    struct Options {
        double frequency = 440;
        // Gather candidates on 127.0.0.1 only (libnice skips loopback unless told); the app runs
        // on this machine.
        bool loopback = true;
    };

    // Builds the caller and its offer (ICE gathering waits at most 3 s). Null with `error` set
    // when it cannot.
    static std::unique_ptr<CallPeer> start(const Options &options, std::string &error);
    ~CallPeer();
    CallPeer(const CallPeer &) = delete;
    CallPeer &operator=(const CallPeer &) = delete;

    const std::string &offer() const { return m_offer; }
    // Applies the app's answer; false with `error` when webrtcbin refuses it.
    bool acceptAnswer(const std::string &sdp, std::string &error);
    // Stops sending RTP; the connection stays up and no end event is sent.
    void vanish();
    // Leaves the call: the pipeline stops. What was measured stays readable.
    void stop();
    // {"state", "answered", "sending", "ended", "packets", "level", "peakLevel"}: level is the RMS
    // (0 to 1) of the last tenth of a second received, peakLevel the highest such value so far.
    QJsonObject stats();

    struct Impl;

private:
    explicit CallPeer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
    std::string m_offer;
};

// The callers of the calls rung with a peer, by call id.
class CallPeers {
public:
    void add(const std::string &callId, std::unique_ptr<CallPeer> peer);
    // The caller of `callId`, or null. Shared so that a request in flight keeps it alive.
    std::shared_ptr<CallPeer> find(const std::string &callId);
    void clear();

private:
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<CallPeer>> m_peers;
};

} // namespace palvio::devservice
