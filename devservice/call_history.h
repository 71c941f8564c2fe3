#pragma once

#include <QJsonArray>
#include <QJsonObject>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace palvio::devservice {

// The call log GET /api/calls answers, and whether calling is switched on. A call rung through
// the control interface joins the log of its workspace at once, newest first, ahead of the fixed
// demo entries. Its summary follows what happened to it:
//   "Ringing" until anything else happens,
//   "Answered" once staff answered, then "Answered · N min" when it ends (N whole minutes,
//   rounded up, at least 1),
//   "Declined" once staff rejected it,
//   "Missed" when it ended (the caller hung up, or ringing gave up) without an answer.
class CallHistory {
public:
    struct Calling {
        bool enabled = true;
        std::optional<std::string> reason;
        // The reply leaves "calling" out altogether.
        bool omitted = false;
    };

    void rang(const std::string &callId, int64_t workspaceId, const std::string &conversationId,
              std::optional<std::string> customerName, std::optional<std::string> from,
              int64_t atMs);
    // What staff posted: "answer", "reject" or "terminate".
    void acted(const std::string &callId, const std::string &action, int64_t atMs);
    // The caller hung up or the call ended elsewhere.
    void ended(const std::string &callId, int64_t atMs);

    // The log for `workspaceId`: rung calls newest first, then the demo entries.
    QJsonArray entries(int64_t workspaceId, int64_t nowMs);

    Calling calling();
    void setCalling(Calling calling);
    void clear();

private:
    struct Rung {
        std::string callId;
        int64_t workspaceId = 0;
        std::string conversationId;
        std::optional<std::string> customerName;
        std::optional<std::string> from;
        int64_t atMs = 0;
        std::string summary = "Ringing";
        std::optional<int64_t> answeredMs;
        bool finished = false;
    };
    Rung *find(const std::string &callId);
    void finish(Rung &call, int64_t atMs);

    std::mutex m_mutex;
    std::vector<Rung> m_rung;
    Calling m_calling;
};

} // namespace palvio::devservice
