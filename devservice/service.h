#pragma once

#include "auth.h"
#include "call_history.h"
#include "call_peer.h"
#include "database.h"
#include "event_hub.h"
#include "faults.h"
#include "options.h"
#include "request_log.h"

#include <QJsonArray>
#include <QJsonObject>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace palvio::devservice {

// What GET /api/app-version answers; the control interface changes it.
struct AppVersion {
    int minimumBuild = 0;
    int latestBuild = 0;
    std::string storeUrl;
    std::string message;
};

class AppVersionSetting {
public:
    AppVersion get() {
        std::lock_guard guard(m_mutex);
        return m_value;
    }
    void set(const AppVersion &value) {
        std::lock_guard guard(m_mutex);
        m_value = value;
    }

private:
    std::mutex m_mutex;
    AppVersion m_value;
};

// The workspace each staff member last named in a workspace header. The event stream
// carries no such header, so it follows the staff member's latest choice.
class WorkspaceChoices {
public:
    std::optional<int64_t> latest(const std::string &staffId) {
        std::lock_guard guard(m_mutex);
        const auto it = m_choices.find(staffId);
        return it == m_choices.end() ? std::nullopt : std::optional(it->second);
    }
    void remember(const std::string &staffId, int64_t workspaceId) {
        std::lock_guard guard(m_mutex);
        m_choices[staffId] = workspaceId;
    }
    void clear() {
        std::lock_guard guard(m_mutex);
        m_choices.clear();
    }

private:
    std::mutex m_mutex;
    std::map<std::string, int64_t> m_choices;
};

// Calls: the ones ringing now (so that their end reaches the same workspace) and what staff
// posted to the call operations, oldest first, for tests to read back.
class CallLog {
public:
    struct Ringing {
        int64_t workspaceId = 0;
        std::string conversationId;
    };

    void ring(const std::string &callId, Ringing call) {
        std::lock_guard guard(m_mutex);
        m_ringing[callId] = std::move(call);
    }
    // The call as it was rung, forgotten from now on; none when it was never rung.
    std::optional<Ringing> end(const std::string &callId) {
        std::lock_guard guard(m_mutex);
        const auto node = m_ringing.extract(callId);
        return node ? std::optional(node.mapped()) : std::nullopt;
    }

    void record(QJsonObject entry) {
        std::lock_guard guard(m_mutex);
        m_entries.append(std::move(entry));
    }
    QJsonArray entries() {
        std::lock_guard guard(m_mutex);
        return m_entries;
    }
    void clear() {
        std::lock_guard guard(m_mutex);
        m_entries = {};
        m_ringing.clear();
    }

private:
    std::mutex m_mutex;
    std::map<std::string, Ringing> m_ringing;
    QJsonArray m_entries;
};

// Everything a route handler may use. One instance lives for the whole run; each member
// guards itself, and the database is used under its lock.
struct Service {
    explicit Service(Options opts)
        : options(std::move(opts))
        , aiKeyConfigured(!options.noAiKey) {}

    const Options options;
    Database db;
    OtpBook otps;
    FaultQueue faults;
    RequestLog requests;
    AppVersionSetting appVersion;
    EventHub events;
    WorkspaceChoices workspaceChoices;
    CallLog calls;
    // The simulated callers of calls rung with a media peer.
    CallPeers callPeers;
    CallHistory callHistory;
    // Smart replies are written by an AI model that needs a key; without one there are none.
    std::atomic<bool> aiKeyConfigured;
};

} // namespace palvio::devservice
