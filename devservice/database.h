#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace palvio::devservice {

// Thrown for every SQLite failure; the dispatcher turns it into a 500 reply.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One prepared statement. Values are always bound, never pasted into the SQL text.
class Statement {
public:
    Statement(sqlite3 *db, std::string_view sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) = delete;

    // Binding is 1-based as in SQLite.
    Statement &bind(int index, std::string_view value);
    Statement &bind(int index, const char *value) { return bind(index, std::string_view(value)); }
    Statement &bind(int index, const std::string &value) {
        return bind(index, std::string_view(value));
    }
    Statement &bind(int index, int64_t value);
    Statement &bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
    Statement &bind(int index, bool value) { return bind(index, static_cast<int64_t>(value)); }
    Statement &bind(int index, double value);
    Statement &bindNull(int index);
    Statement &bind(int index, const std::optional<std::string> &value);
    // Bytes kept as they are (a text binding would be read back as UTF-8 text).
    Statement &bindBlob(int index, std::string_view bytes);

    template <typename... Values> Statement &bindAll(const Values &...values) {
        int index = 0;
        (bind(++index, values), ...);
        return *this;
    }

    // Advances to the next row; false when the statement is done.
    bool step();
    // Runs a statement that returns no rows, then resets it for the next use.
    void run();
    void reset();

    bool isNull(int column) const;
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    std::string blob(int column) const;
    int64_t integer(int column) const;
    double real(int column) const;

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

// The service's single SQLite connection. The HTTP server runs handlers on many threads,
// so every user takes lock() for the whole of its work with the connection.
class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens (creating when missing) the file, switches to WAL and creates the tables.
    // Returns true when the file holds no seeded data yet: the caller then seeds it and
    // calls createIndexes(); an already seeded file gets its indexes here.
    bool open(const std::string &path);
    void createIndexes();
    // Fast settings for filling a new file: no rollback journal, no syncing, a big cache.
    // Only for a file that is thrown away when the fill does not finish.
    void beginBulkLoad();
    // Back to WAL and normal syncing.
    void endBulkLoad();
    void close();

    [[nodiscard]] std::unique_lock<std::mutex> lock() { return std::unique_lock(m_mutex); }

    void exec(std::string_view sql);
    Statement prepare(std::string_view sql);
    int64_t lastInsertRowId() const;
    int changes() const;

    std::optional<std::string> meta(const std::string &key);
    void setMeta(const std::string &key, const std::string &value);

    // Bumps and returns the change counter that list cursors are made of.
    int64_t nextChangeSeq();
    int64_t currentChangeSeq();

private:
    void createSchema();
    void addMissingColumns();

    sqlite3 *m_db = nullptr;
    std::mutex m_mutex;
};

// Commits on commit(), rolls back when left without it (an exception on the way out).
class Transaction {
public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    Database &m_db;
    bool m_done = false;
};

} // namespace palvio::devservice
