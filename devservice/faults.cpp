/*
 * Reads fault rules from JSON and keeps them in a queue that requests draw from. fromJson() checks
 * a rule completely before it can be added; take() hands a matching request its own copy and uses
 * up one count, and the caller then passes the rule's delay to delay(). One mutex guards the rules
 * and the shutdown flag, and shutdown() ends running delays.
 */
#include "faults.h"

#include "json_util.h"

#include <algorithm>
#include <chrono>

namespace palvio::devservice {

namespace {

// The refusal text for "delayMs" spells out this limit as 600000, so the two have to change
// together.
constexpr int kMaxDelayMs = 10 * 60 * 1000;

// A whole JSON number within [min, max], or none.
std::optional<int> wholeNumber(const QJsonValue &value, int min, int max) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    // JSON has no separate integer type, so the test is on the value: 3.0 passes, while 2.5
    // truncates to 2 and is refused.
    if (number != static_cast<double>(static_cast<int64_t>(number)) || number < min ||
        number > max) {
        return std::nullopt;
    }
    return static_cast<int>(number);
}

} // namespace

std::optional<FaultRule> FaultRule::fromJson(const QJsonObject &json, std::string &error) {
    FaultRule rule;
    const auto path = textField(json, "path");
    if (!path || path->empty() || path->front() != '/') {
        error = "A fault needs a \"path\" that starts with a slash";
        return std::nullopt;
    }
    rule.path = *path;

    if (json.contains("method") && !json.value("method").isNull()) {
        auto method = textField(json, "method");
        if (!method || method->empty()) {
            error = "The fault's \"method\" must be a text such as GET";
            return std::nullopt;
        }
        // Method names are compared exactly in take(), so "get" has to become "GET" here to match.
        std::transform(method->begin(), method->end(), method->begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        rule.method = *method;
    }

    const auto number = [&](const char *key, int fallback, int min, int max,
                            const char *refusal) -> std::optional<int> {
        const auto value = json.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull()) {
            return fallback;
        }
        const auto whole = wholeNumber(value, min, max);
        if (!whole) {
            error = refusal;
        }
        return whole;
    };
    // All three fields are read before the check below, so if several are bad, `error` keeps the
    // message of the last one.
    const auto count = number("count", 1, 1, 1000000, "The fault's \"count\" must be 1 or more");
    const auto status =
        number("status", 0, 0, 599, "The fault's \"status\" must be 0 or an HTTP status code");
    const auto delay = number("delayMs", 0, 0, kMaxDelayMs,
                              "The fault's \"delayMs\" must be between 0 and 600000");
    if (!count || !status || !delay) {
        return std::nullopt;
    }
    // The range above has to admit 0, which also lets 1 to 99 through; a status of 42 is refused
    // here.
    if (*status != 0 && *status < 100) {
        error = "The fault's \"status\" must be 0 or an HTTP status code";
        return std::nullopt;
    }
    rule.count = *count;
    rule.status = *status;
    rule.delayMs = *delay;

    // A missing or null field keeps the rule's default, but an empty text replaces it, even for
    // contentType.
    for (const auto &[key, target] :
         {std::pair{"body", &rule.body}, std::pair{"contentType", &rule.contentType},
          std::pair{"location", &rule.location}}) {
        const auto value = json.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull()) {
            continue;
        }
        if (!value.isString()) {
            error = std::string("The fault's \"") + key + "\" must be a text";
            return std::nullopt;
        }
        *target = utf8(value.toString());
    }
    return rule;
}

void FaultQueue::add(FaultRule rule) {
    std::lock_guard guard(m_mutex);
    m_rules.push_back(std::move(rule));
}

std::optional<FaultRule> FaultQueue::take(const std::string &method, const std::string &path) {
    std::lock_guard guard(m_mutex);
    for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
        if (it->path != path || (it->method && *it->method != method)) {
            continue;
        }
        // Copied before the count drops, because the erase below destroys the rule. A rule with
        // count 2 and status 500 followed by one with count 1 and status 503 on the same path
        // answers 500, 500, 503.
        FaultRule taken = *it;
        if (--it->count <= 0) {
            m_rules.erase(it);
        }
        return taken;
    }
    return std::nullopt;
}

void FaultQueue::clear() {
    std::lock_guard guard(m_mutex);
    m_rules.clear();
}

size_t FaultQueue::size() {
    std::lock_guard guard(m_mutex);
    return m_rules.size();
}

void FaultQueue::delay(int ms) {
    if (ms <= 0) {
        return;
    }
    std::unique_lock lock(m_mutex);
    // The wait releases the mutex, so other requests can use the queue meanwhile. The predicate
    // keeps a stray wake-up from cutting the delay short and makes delays after shutdown return at
    // once.
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_shuttingDown; });
}

void FaultQueue::shutdown() {
    {
        // Set under the mutex so that a delay about to sleep cannot miss the change.
        std::lock_guard guard(m_mutex);
        m_shuttingDown = true;
    }
    m_wake.notify_all();
}

} // namespace palvio::devservice
