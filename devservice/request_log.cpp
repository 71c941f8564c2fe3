/*
 * Keeps a bounded queue of requests behind one mutex: new ones join at the back, the oldest leave
 * from the front, and readers get a JSON copy.
 */
#include "request_log.h"

#include "json_util.h"

namespace palvio::devservice {

void RequestLog::record(RecordedRequest request) {
    // The cut is made on this call's own copy before locking, and counts bytes, so it may split a
    // multi-byte character.
    if (request.body.size() > kMaxBody) {
        request.body.resize(kMaxBody);
    }
    std::lock_guard guard(m_mutex);
    m_requests.push_back(std::move(request));
    while (m_requests.size() > kCapacity) {
        m_requests.pop_front();
    }
}

QJsonArray RequestLog::toJson(const std::optional<std::string> &path) {
    // Held for the whole listing, so no request can be added or dropped halfway through.
    std::lock_guard guard(m_mutex);
    QJsonArray list;
    for (const auto &request : m_requests) {
        if (path && request.path != *path) {
            continue;
        }
        QJsonObject headers;
        for (const auto &[name, value] : request.headers) {
            headers.insert(qstr(name), qstr(value));
        }
        list.append(QJsonObject{{"method", qstr(request.method)},
                                {"path", qstr(request.path)},
                                {"query", qstr(request.query)},
                                {"headers", headers},
                                {"body", qstr(request.body)}});
    }
    return list;
}

void RequestLog::clear() {
    std::lock_guard guard(m_mutex);
    m_requests.clear();
}

} // namespace palvio::devservice
