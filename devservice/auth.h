#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace palvio::devservice {

class Database;

// Random bytes from OpenSSL as lower-case hex.
std::string randomHex(size_t bytes);
std::string sha256Hex(std::string_view data);
// Compares secrets without leaking through timing where the first difference lies.
bool constantTimeEquals(std::string_view a, std::string_view b);

// Salted PBKDF2-HMAC-SHA256, stored as "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
// The iteration count is kept low-ish on purpose: tests sign in hundreds of times and this
// is a local stand-in, not a place where real passwords live.
namespace password {
inline constexpr int kIterations = 10000;
std::string hash(std::string_view password, int iterations = kIterations);
bool verify(std::string_view password, std::string_view stored);
} // namespace password

// Bearer sessions. The token itself is handed out once; only its SHA-256 is stored, so a
// copied database file does not hold usable tokens. Callers hold the database lock.
namespace sessions {
std::string create(Database &db, const std::string &staffId);
std::optional<std::string> staffFor(Database &db, std::string_view token);
} // namespace sessions

// One-time sign-in codes, kept in memory only: a restart of the service forgets them,
// which is what a code that lives for minutes should do anyway.
class OtpBook {
public:
    explicit OtpBook(int64_t lifetimeMs = 5 * 60 * 1000)
        : m_lifetimeMs(lifetimeMs) {}

    // Issues a fresh six-digit code for the staff member, replacing any earlier one.
    std::string issue(const std::string &staffId, int64_t nowMs);
    // The code that would be accepted now, without using it up.
    std::optional<std::string> peek(const std::string &staffId, int64_t nowMs);
    // True once for the right, unexpired code; the code is gone afterwards.
    bool consume(const std::string &staffId, std::string_view code, int64_t nowMs);
    void clear();

private:
    struct Entry {
        std::string code;
        int64_t expiresAtMs = 0;
    };
    int64_t m_lifetimeMs;
    std::mutex m_mutex;
    std::map<std::string, Entry> m_codes;
};

} // namespace palvio::devservice
