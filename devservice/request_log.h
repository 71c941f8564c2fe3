#pragma once

#include <QJsonArray>

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace palvio::devservice {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string query;
    std::map<std::string, std::string> headers; // lower-case names
    std::string body;
};

// The most recent requests, oldest first, so tests can check what a client really sent
// (headers, query and body) without a proxy in between.
class RequestLog {
public:
    static constexpr size_t kCapacity = 500;
    // Bodies past this are cut; nobody inspects megabytes of an upload in a test.
    static constexpr size_t kMaxBody = 1024 * 1024;

    void record(RecordedRequest request);
    // Every kept request, or only those for exactly `path`.
    QJsonArray toJson(const std::optional<std::string> &path);
    void clear();

private:
    std::mutex m_mutex;
    std::deque<RecordedRequest> m_requests;
};

} // namespace palvio::devservice
