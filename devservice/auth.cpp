/*
 * Creates and checks staff credentials: password hashes, session tokens and six-digit one-time
 * codes, all drawing their randomness from OpenSSL through randomBytes. Passwords become
 * self-describing text records, and sessions are database rows found by the SHA-256 of their
 * token. One-time codes live only in the memory of an OtpBook, where a mutex guards the map shared
 * by issue, peek, consume and clear. The caller passes the time to issue, peek and consume, so
 * those calls must use the same clock.
 */
#include "auth.h"

#include "database.h"
#include "json_util.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>
#include <vector>

namespace palvio::devservice {

namespace {

std::string toHex(const unsigned char *data, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 0x0f]);
    }
    return out;
}

std::vector<unsigned char> randomBytes(size_t count) {
    std::vector<unsigned char> bytes(count);
    // The vector starts out zero-filled, so a failure must throw rather than let those zeros pass
    // as random bytes.
    if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
        throw std::runtime_error("RAND_bytes failed");
    }
    return bytes;
}

// Derives 32 bytes, returned as 64 hex digits. The salt goes in as the characters given, not
// decoded from hex, and hash and verify both rely on that.
std::string pbkdf2(std::string_view password, std::string_view salt, int iterations) {
    unsigned char out[32];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char *>(salt.data()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), sizeof out,
                          out) != 1) {
        throw std::runtime_error("PBKDF2 failed");
    }
    return toHex(out, sizeof out);
}

} // namespace

std::string randomHex(size_t bytes) {
    const auto data = randomBytes(bytes);
    return toHex(data.data(), data.size());
}

std::string sha256Hex(std::string_view data) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(data.data()), data.size(), digest);
    return toHex(digest, sizeof digest);
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
    // CRYPTO_memcmp reads the same number of bytes from both sides, so unequal lengths have to be
    // ruled out first.
    if (a.size() != b.size()) {
        return false;
    }
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

namespace password {

// The record carries its own iteration count and salt, so raising `iterations` for new passwords
// leaves older records verifiable.
std::string hash(std::string_view password, int iterations) {
    const std::string salt = randomHex(16);
    return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + salt + "$" +
           pbkdf2(password, salt, iterations);
}

bool verify(std::string_view password, std::string_view stored) {
    // Split "scheme$iterations$salt$hash"; anything else never matches.
    std::vector<std::string_view> parts;
    size_t start = 0;
    // For "pbkdf2-sha256$1000$ab$cd" `start` moves through 0, 14, 19 and 22; the last piece finds
    // no further '$' and takes the rest.
    while (parts.size() < 4) {
        const size_t end = stored.find('$', start);
        parts.push_back(stored.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    if (parts.size() != 4 || parts[0] != "pbkdf2-sha256") {
        return false;
    }
    int iterations = 0;
    try {
        // std::stoi throws on text without a leading number and on overflow; both count as a
        // mismatch instead of reaching the caller.
        iterations = std::stoi(std::string(parts[1]));
    } catch (const std::exception &) {
        return false;
    }
    if (iterations <= 0) {
        return false;
    }
    return constantTimeEquals(pbkdf2(password, parts[2], iterations), parts[3]);
}

} // namespace password

namespace sessions {

std::string create(Database &db, const std::string &staffId) {
    const std::string token = randomHex(32);
    // Only the digest is stored, so the returned token is the one chance to hand it over; staffFor
    // hashes what it is given to find the row.
    db.prepare("INSERT INTO sessions(token_hash, staff_id, created_at) VALUES(?, ?, ?)")
        .bindAll(sha256Hex(token), staffId, isoUtc(nowMs()))
        .run();
    return token;
}

std::optional<std::string> staffFor(Database &db, std::string_view token) {
    if (token.empty()) {
        return std::nullopt;
    }
    auto stmt = db.prepare("SELECT staff_id FROM sessions WHERE token_hash = ?");
    stmt.bind(1, sha256Hex(token));
    if (stmt.step()) {
        return stmt.text(0);
    }
    return std::nullopt;
}

} // namespace sessions

std::string OtpBook::issue(const std::string &staffId, int64_t nowMs) {
    // Rejection sampling keeps every one of the 10^6 codes equally likely.
    uint32_t value = 0;
    do {
        const auto bytes = randomBytes(4);
        // 4294000000 is the largest multiple of 1000000 that fits in 32 bits. Without the redraw,
        // remainders 0 to 967295 would each have one extra value leading to them.
        value = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) |
                (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
    } while (value >= 4294000000u);
    // Leading zeros are restored: 4000042 leaves 42, which becomes "000042".
    std::string code = std::to_string(value % 1000000);
    code.insert(0, 6 - code.size(), '0');

    std::lock_guard guard(m_mutex);
    // Issuing again overwrites the entry, so an earlier code for the same staff id stops working.
    m_codes[staffId] = Entry{code, nowMs + m_lifetimeMs};
    return code;
}

std::optional<std::string> OtpBook::peek(const std::string &staffId, int64_t nowMs) {
    std::lock_guard guard(m_mutex);
    const auto it = m_codes.find(staffId);
    if (it == m_codes.end() || nowMs >= it->second.expiresAtMs) {
        return std::nullopt;
    }
    return it->second.code;
}

// Lookup, comparison and removal happen under one lock, so two simultaneous calls cannot both use
// up the same code. The expiry instant itself is already too late, as in peek, but here the
// expired entry is also removed.
bool OtpBook::consume(const std::string &staffId, std::string_view code, int64_t nowMs) {
    std::lock_guard guard(m_mutex);
    const auto it = m_codes.find(staffId);
    if (it == m_codes.end()) {
        return false;
    }
    if (nowMs >= it->second.expiresAtMs) {
        m_codes.erase(it);
        return false;
    }
    if (!constantTimeEquals(it->second.code, code)) {
        return false;
    }
    m_codes.erase(it);
    return true;
}

void OtpBook::clear() {
    std::lock_guard guard(m_mutex);
    m_codes.clear();
}

} // namespace palvio::devservice
