#pragma once

#include <QJsonObject>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace palvio::devservice {

// One injected fault: the next `count` requests for `path` (and `method`, when given)
// wait `delayMs`, then get `status` with `body` instead of the real answer. A status of 0
// only delays, then lets the request through. A `location` goes out as the answer's Location
// header, so a 3xx status sends the client elsewhere (redirect handling is tested with it).
struct FaultRule {
    std::string path;
    std::optional<std::string> method;
    int count = 1;
    int status = 0;
    std::string body;
    std::string contentType = "application/json";
    std::string location;
    int delayMs = 0;

    // Reads a rule from the control request; on refusal, `error` says why.
    static std::optional<FaultRule> fromJson(const QJsonObject &json, std::string &error);
};

// Rules in the order they were added. A request uses up one count of the first rule that
// matches it, so several rules for the same path play out one after the other.
class FaultQueue {
public:
    void add(FaultRule rule);
    std::optional<FaultRule> take(const std::string &method, const std::string &path);
    void clear();
    size_t size();

    // Sleeps for the rule's delay, but wakes at once when the service shuts down, so a
    // long injected delay never holds up the exit.
    void delay(int ms);
    void shutdown();

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<FaultRule> m_rules;
    bool m_shuttingDown = false;
};

} // namespace palvio::devservice
