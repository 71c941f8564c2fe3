/*
 * Keeps an in-memory log of rung calls and renders it, with a fixed set of demo calls after it, as
 * one JSON array. A call enters through rang(); acted() and ended() then look it up by id and move
 * its summary on until it is finished, after which later events leave it alone. The log and the
 * calling switch share one mutex, which the public methods hold for their whole body, while find()
 * and finish() expect it to be held already.
 */
#include "call_history.h"

#include "json_util.h"

#include <algorithm>

namespace palvio::devservice {

namespace {

constexpr int64_t kMinute = 60 * 1000;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

// The fixed part of every workspace's log: inbound calls, one outbound, one whose direction the
// service never recorded, and one with a lower-case direction.
QJsonArray demoEntries(int64_t nowMs) {
    struct Demo {
        const char *id;
        const char *name;
        const char *phone;
        const char *summary;
        int64_t ago;
        const char *direction; // null: left out
    };
    // Ages, not dates: each is subtracted from the time of the request, so call-demo-2 is 27 hours
    // old whenever the log is read.
    static const Demo demos[] = {
        {"call-demo-1", "Layla Haddad", "+971501234567", "Answered · 4 min", 2 * kHour, "INBOUND"},
        {"call-demo-2", "Omar Khalil", "+971552223344", "Answered · 12 min", kDay + 3 * kHour,
         "OUTBOUND"},
        {"call-demo-3", "Sara Mansour", "+971509876543", "Missed", 2 * kDay + 5 * kHour, nullptr},
        {"call-demo-4", "Daniel Brooks", "+447700900123", "Declined", 4 * kDay, "inbound"},
    };
    QJsonArray list;
    for (const Demo &demo : demos) {
        QJsonObject entry{{"id", demo.id},
                          {"conversationId", QJsonValue::Null},
                          {"customerName", demo.name},
                          {"customerPhone", demo.phone},
                          {"summary", QString::fromUtf8(demo.summary)},
                          {"at", qstr(isoUtc(nowMs - demo.ago))}};
        if (demo.direction)
            entry.insert("direction", demo.direction);
        list.append(entry);
    }
    return list;
}

} // namespace

// The pointer leads into the vector, so it is good only under the same lock and until rang() adds
// or erases an entry.
CallHistory::Rung *CallHistory::find(const std::string &callId) {
    const auto it = std::find_if(m_rung.begin(), m_rung.end(),
                                 [&](const Rung &call) { return call.callId == callId; });
    return it == m_rung.end() ? nullptr : &*it;
}

// The first ending wins: a hang-up that arrives after staff already ended or declined the call
// changes nothing.
void CallHistory::finish(Rung &call, int64_t atMs) {
    if (call.finished)
        return;
    call.finished = true;
    if (call.answeredMs) {
        // Adding kMinute - 1 before the integer division rounds up: 61000 ms gives 120999 / 60000
        // = 2. A call ended in the millisecond it was answered gives 0, which max() lifts to 1.
        const int64_t minutes =
            std::max<int64_t>(1, (atMs - *call.answeredMs + kMinute - 1) / kMinute);
        call.summary = "Answered · " + std::to_string(minutes) + " min";
    } else {
        call.summary = "Missed";
    }
}

void CallHistory::rang(const std::string &callId, int64_t workspaceId,
                       const std::string &conversationId, std::optional<std::string> customerName,
                       std::optional<std::string> from, int64_t atMs) {
    std::lock_guard guard(m_mutex);
    Rung call;
    call.callId = callId;
    call.workspaceId = workspaceId;
    call.conversationId = conversationId;
    call.customerName = std::move(customerName);
    call.from = std::move(from);
    call.atMs = atMs;
    // A call id rung again starts over.
    std::erase_if(m_rung, [&](const Rung &old) { return old.callId == callId; });
    // The newest call sits at the back; entries() relies on this and walks the list backwards
    // instead of sorting by time.
    m_rung.push_back(std::move(call));
}

void CallHistory::acted(const std::string &callId, const std::string &action, int64_t atMs) {
    std::lock_guard guard(m_mutex);
    Rung *call = find(callId);
    if (!call || call->finished)
        return;
    if (action == "answer") {
        call->answeredMs = atMs;
        call->summary = "Answered";
    } else if (action == "reject" && !call->answeredMs) {
        call->finished = true;
        call->summary = "Declined";
    } else {
        // Takes every other action, and also a reject after an answer, which therefore counts as
        // an answered call with its minutes. Without an answer the summary becomes "Missed".
        finish(*call, atMs);
    }
}

void CallHistory::ended(const std::string &callId, int64_t atMs) {
    std::lock_guard guard(m_mutex);
    if (Rung *call = find(callId))
        finish(*call, atMs);
}

QJsonArray CallHistory::entries(int64_t workspaceId, int64_t nowMs) {
    std::lock_guard guard(m_mutex);
    QJsonArray list;
    for (auto it = m_rung.rbegin(); it != m_rung.rend(); ++it) {
        if (it->workspaceId != workspaceId)
            continue;
        list.append(QJsonObject{{"id", qstr(it->callId)},
                                {"conversationId", qstr(it->conversationId)},
                                {"customerName", optionalJson(it->customerName)},
                                {"customerPhone", optionalJson(it->from)},
                                {"summary", QString::fromUtf8(it->summary)},
                                {"direction", "INBOUND"},
                                {"at", qstr(isoUtc(it->atMs))}});
    }
    for (const QJsonValue &entry : demoEntries(nowMs))
        list.append(entry);
    return list;
}

CallHistory::Calling CallHistory::calling() {
    std::lock_guard guard(m_mutex);
    return m_calling;
}

void CallHistory::setCalling(Calling calling) {
    std::lock_guard guard(m_mutex);
    m_calling = std::move(calling);
}

void CallHistory::clear() {
    std::lock_guard guard(m_mutex);
    m_rung.clear();
    // Back to the defaults of Calling: enabled, no reason, not omitted.
    m_calling = {};
}

} // namespace palvio::devservice
