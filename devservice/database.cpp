/*
 * Wraps one SQLite connection: it opens the file, brings its tables up to date and reports SQLite
 * failures as DatabaseError. Database hands out Statement objects that borrow its connection; a
 * statement is bound, stepped and read, then reset before it is bound again. Transaction brackets
 * such work and undoes it unless commit() succeeds. The meta table carries the seeded marker,
 * which decides whether open() builds the indexes, and the change_seq counter. No method here
 * takes the mutex, so callers must already hold lock().
 */
#include "database.h"

#include <sqlite3.h>

namespace palvio::devservice {

namespace {

// Tables only; the indexes come after seeding (createIndexes) because filling a table
// and then indexing it is several times faster than keeping the indexes up to date
// during a bulk insert of a million messages.
constexpr const char *kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta(
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS workspaces(
    id INTEGER PRIMARY KEY,
    slug TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS staff(
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    email TEXT NOT NULL UNIQUE COLLATE NOCASE,
    phone TEXT UNIQUE,
    role TEXT NOT NULL,
    avatar TEXT,
    password_hash TEXT NOT NULL,
    position INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS memberships(
    staff_id TEXT NOT NULL,
    workspace_id INTEGER NOT NULL,
    PRIMARY KEY(staff_id, workspace_id));
-- A staff member's role in one workspace when it is not their own role (staff.role).
CREATE TABLE IF NOT EXISTS membership_roles(
    staff_id TEXT NOT NULL,
    workspace_id INTEGER NOT NULL,
    role TEXT NOT NULL,
    PRIMARY KEY(staff_id, workspace_id));
CREATE TABLE IF NOT EXISTS sessions(
    token_hash TEXT PRIMARY KEY,
    staff_id TEXT NOT NULL,
    created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS customers(
    id TEXT PRIMARY KEY,
    workspace_id INTEGER NOT NULL,
    name TEXT,
    phone TEXT NOT NULL,
    email TEXT,
    whatsapp_opt_in INTEGER NOT NULL,
    tags TEXT NOT NULL,
    preferred_lang TEXT NOT NULL,
    created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS labels(
    workspace_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    position INTEGER NOT NULL,
    PRIMARY KEY(workspace_id, name));
CREATE TABLE IF NOT EXISTS conversations(
    id TEXT PRIMARY KEY,
    workspace_id INTEGER NOT NULL,
    customer_id TEXT NOT NULL,
    unread_count INTEGER NOT NULL,
    bot_active INTEGER NOT NULL,
    last_message_text TEXT,
    last_message_at TEXT,
    change_seq INTEGER NOT NULL,
    created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS messages(
    id TEXT PRIMARY KEY,
    conversation_id TEXT NOT NULL,
    direction TEXT NOT NULL,
    type TEXT NOT NULL,
    status TEXT NOT NULL,
    content TEXT NOT NULL,
    media_url TEXT,
    created_at TEXT NOT NULL,
    extra TEXT);
CREATE TABLE IF NOT EXISTS notes(
    id TEXT PRIMARY KEY,
    conversation_id TEXT NOT NULL,
    staff_id TEXT NOT NULL,
    content TEXT NOT NULL,
    created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS tours(
    id TEXT PRIMARY KEY,
    workspace_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    price_adult REAL NOT NULL,
    price_child REAL NOT NULL);
CREATE TABLE IF NOT EXISTS orders(
    id TEXT PRIMARY KEY,
    workspace_id INTEGER NOT NULL,
    customer_id TEXT NOT NULL,
    order_number TEXT NOT NULL UNIQUE,
    customer_name TEXT NOT NULL,
    tour_id TEXT NOT NULL,
    order_status TEXT NOT NULL,
    payment_status TEXT NOT NULL,
    total_amount REAL NOT NULL,
    pax_adult INTEGER NOT NULL,
    pax_child INTEGER NOT NULL,
    pax_infant INTEGER NOT NULL,
    slot_date TEXT,
    slot_start_time TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    change_seq INTEGER NOT NULL,
    detail TEXT);
CREATE TABLE IF NOT EXISTS payments(
    id TEXT PRIMARY KEY,
    workspace_id INTEGER NOT NULL,
    order_id TEXT NOT NULL,
    amount REAL NOT NULL,
    method TEXT NOT NULL,
    status TEXT NOT NULL,
    proof_url TEXT,
    created_at TEXT NOT NULL,
    detail TEXT);
CREATE TABLE IF NOT EXISTS vouchers(
    order_id TEXT NOT NULL,
    code TEXT NOT NULL,
    status TEXT NOT NULL,
    checked_in_at TEXT);
CREATE TABLE IF NOT EXISTS order_events(
    order_id TEXT NOT NULL,
    action TEXT NOT NULL,
    staff_id TEXT,
    created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS uploads(
    id TEXT PRIMARY KEY,
    workspace_id INTEGER NOT NULL,
    staff_id TEXT NOT NULL,
    name TEXT NOT NULL,
    original_name TEXT NOT NULL,
    content_type TEXT NOT NULL,
    bytes BLOB NOT NULL,
    created_at TEXT NOT NULL);
)sql";

// IF NOT EXISTS lets both open() and createIndexes() run this text, however often. Where
// workspace_id leads, a query can scan a range of the second column, such as change_seq, inside
// one workspace.
constexpr const char *kIndexes = R"sql(
CREATE INDEX IF NOT EXISTS conversations_by_time
    ON conversations(workspace_id, last_message_at DESC);
CREATE INDEX IF NOT EXISTS conversations_by_change ON conversations(workspace_id, change_seq);
CREATE INDEX IF NOT EXISTS messages_by_conversation ON messages(conversation_id, created_at);
CREATE INDEX IF NOT EXISTS notes_by_conversation ON notes(conversation_id, created_at);
CREATE INDEX IF NOT EXISTS customers_by_workspace ON customers(workspace_id, name);
CREATE INDEX IF NOT EXISTS orders_by_workspace ON orders(workspace_id, updated_at DESC);
CREATE INDEX IF NOT EXISTS payments_by_workspace ON payments(workspace_id, status);
CREATE INDEX IF NOT EXISTS orders_by_change ON orders(workspace_id, change_seq);
CREATE INDEX IF NOT EXISTS payments_by_order ON payments(order_id);
CREATE INDEX IF NOT EXISTS vouchers_by_order ON vouchers(order_id);
CREATE INDEX IF NOT EXISTS order_events_by_order ON order_events(order_id);
)sql";

// Must follow the failed call directly: sqlite3_errmsg describes the connection's most recent
// call, so another call in between could replace the message.
[[noreturn]] void fail(sqlite3 *db, std::string_view what) {
    throw DatabaseError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no connection"));
}

} // namespace

Statement::Statement(sqlite3 *db, std::string_view sql)
    : m_db(db) {
    // The length is passed along, so the view needs no terminating zero. The null tail argument
    // means only the first statement in the text is compiled. On failure SQLite leaves m_stmt
    // null, so throwing from the constructor, which skips the destructor, leaks nothing.
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_stmt, nullptr) !=
        SQLITE_OK) {
        fail(db, "prepare");
    }
}

Statement::~Statement() {
    // Finalizing null does nothing, which is what makes a moved-from statement harmless to
    // destroy.
    sqlite3_finalize(m_stmt);
}

Statement::Statement(Statement &&other) noexcept
    : m_db(other.m_db)
    , m_stmt(other.m_stmt) {
    // Without this both objects would finalize the same handle.
    other.m_stmt = nullptr;
}

Statement &Statement::bind(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes before returning, so callers may bind
    // temporaries. Binding to a statement that was stepped but not reset is refused by SQLite and
    // ends up as an exception here.
    if (sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        fail(m_db, "bind text");
    }
    return *this;
}

Statement &Statement::bindBlob(int index, std::string_view bytes) {
    if (sqlite3_bind_blob64(m_stmt, index, bytes.data(), static_cast<sqlite3_uint64>(bytes.size()),
                            SQLITE_TRANSIENT) != SQLITE_OK) {
        fail(m_db, "bind blob");
    }
    return *this;
}

// The int and bool overloads end here too, so true is stored as 1 and false as 0.
Statement &Statement::bind(int index, int64_t value) {
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK) {
        fail(m_db, "bind integer");
    }
    return *this;
}

Statement &Statement::bind(int index, double value) {
    if (sqlite3_bind_double(m_stmt, index, value) != SQLITE_OK) {
        fail(m_db, "bind real");
    }
    return *this;
}

Statement &Statement::bindNull(int index) {
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK) {
        fail(m_db, "bind null");
    }
    return *this;
}

Statement &Statement::bind(int index, const std::optional<std::string> &value) {
    // An empty optional becomes SQL NULL, while an optional holding an empty string stays empty
    // text; optionalText() reads the same difference back.
    return value ? bind(index, *value) : bindNull(index);
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // Everything besides a row or the end throws, including a constraint violation and a lock
    // still busy after the timeout set in open(). fail() never returns, so no value is needed
    // here.
    fail(m_db, "step");
}

void Statement::run() {
    // Any rows the statement does give are stepped over and dropped.
    while (step()) {
    }
    reset();
}

void Statement::reset() {
    // sqlite3_reset repeats the error of the last step, which step() has already thrown, so its
    // result is ignored. Resetting alone would keep the old values; clearing them makes each
    // parameter NULL until it is bound again.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::string Statement::text(int column) const {
    // The text is fetched before its size because the fetch may convert the value and change its
    // byte count. NULL gives an empty string; use optionalText() where the two must differ.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return data ? std::string(data, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)))
                : std::string();
}

std::string Statement::blob(int column) const {
    // SQLite returns a null pointer for a zero-length blob as well as for NULL, so both read as an
    // empty string.
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
    return data ? std::string(data, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)))
                : std::string();
}

std::optional<std::string> Statement::optionalText(int column) const {
    // The type is checked before text() reads the column, since SQLite leaves the reported type
    // undefined once a conversion has happened.
    if (isNull(column)) {
        return std::nullopt;
    }
    return text(column);
}

int64_t Statement::integer(int column) const {
    // SQL NULL reads as 0 here, and as 0.0 in real(); ask isNull() first where that matters.
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::real(int column) const {
    return sqlite3_column_double(m_stmt, column);
}

Database::~Database() {
    close();
}

bool Database::open(const std::string &path) {
    close();
    // NOMUTEX turns off SQLite's own locking of the connection, so Database::lock() is what keeps
    // two threads from using it at once.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle that holds the message and must be closed.
        // The message is copied first because close() frees it.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        close();
        throw DatabaseError("open " + path + ": " + message);
    }
    // Waits up to 5000 ms for a lock held by another connection before a statement fails as busy.
    sqlite3_busy_timeout(m_db, 5000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA foreign_keys=ON");
    exec(kSchema);
    // Has to follow kSchema: the tables must exist, and CREATE TABLE IF NOT EXISTS leaves an older
    // table's columns as they were.
    addMissingColumns();
    const bool fresh = !meta("seeded").has_value();
    if (!fresh) {
        exec(kIndexes);
    }
    return fresh;
}

// Columns added after the first release. A demo database made before one of them keeps its
// data; the column is added empty.
void Database::addMissingColumns() {
    static constexpr std::pair<const char *, const char *> kAdded[] = {
        {"messages", "extra"},
        {"orders", "detail"},
        {"payments", "detail"},
    };
    for (const auto &[table, column] : kAdded) {
        auto info =
            prepare(std::string("SELECT 1 FROM pragma_table_info('") + table + "') WHERE name = ?");
        info.bind(1, column);
        // A table just created from kSchema already has the column, so nothing happens and
        // repeated opens are harmless. The new column has no default, so older rows read NULL.
        if (!info.step()) {
            exec(std::string("ALTER TABLE ") + table + " ADD COLUMN " + column + " TEXT");
        }
    }
}

void Database::createIndexes() {
    exec(kIndexes);
    // Gathers statistics for the query planner, which is why it comes after the data and the
    // indexes are in place.
    exec("ANALYZE");
}

// Call this and endBulkLoad() outside a transaction, since SQLite does not change these modes
// within one. With the journal off, ROLLBACK cannot be relied on, so a Transaction gives no undo
// during the load.
void Database::beginBulkLoad() {
    exec("PRAGMA journal_mode=OFF");
    exec("PRAGMA synchronous=OFF");
    // A negative size counts KiB: 262144 KiB is 256 MiB here, and endBulkLoad() goes down to 16384
    // KiB, or 16 MiB.
    exec("PRAGMA cache_size=-262144");
}

void Database::endBulkLoad() {
    exec("PRAGMA cache_size=-16384");
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
}

void Database::close() {
    if (m_db) {
        // The v2 close keeps the connection alive inside SQLite until its last statement is
        // finalized, so a Statement may be destroyed after this. Nulling m_db makes a second
        // close() do nothing.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void Database::exec(std::string_view sql) {
    char *error = nullptr;
    // sqlite3_exec needs a terminating zero, which a view does not promise. It runs each statement
    // in the text in turn; outside a transaction, those before a failing one stay in effect.
    const std::string text(sql);
    if (sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw DatabaseError("exec: " + message);
    }
}

Statement Database::prepare(std::string_view sql) {
    return Statement(m_db, sql);
}

int64_t Database::lastInsertRowId() const {
    // This and changes() report per connection, so read them under the same lock as the statement
    // they refer to.
    return sqlite3_last_insert_rowid(m_db);
}

int Database::changes() const {
    return sqlite3_changes(m_db);
}

std::optional<std::string> Database::meta(const std::string &key) {
    auto stmt = prepare("SELECT value FROM meta WHERE key = ?");
    stmt.bind(1, key);
    if (stmt.step()) {
        return stmt.text(0);
    }
    return std::nullopt;
}

void Database::setMeta(const std::string &key, const std::string &value) {
    // The upsert replaces an existing value. The temporary statement lives until the end of the
    // full expression, so run() finishes before it is finalized.
    prepare("INSERT INTO meta(key, value) VALUES(?, ?) "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
        .bindAll(key, value)
        .run();
}

int64_t Database::nextChangeSeq() {
    // Reading and writing are separate steps, so the lock must span both or two callers could get
    // the same number. A stored "41" gives 42; with no row yet the first number is 1. Inside a
    // transaction that rolls back, the bump is undone too.
    const int64_t next = currentChangeSeq() + 1;
    setMeta("change_seq", std::to_string(next));
    return next;
}

int64_t Database::currentChangeSeq() {
    const auto value = meta("change_seq");
    return value ? std::stoll(*value) : 0;
}

Transaction::Transaction(Database &db)
    : m_db(db) {
    // IMMEDIATE takes the write lock now, so a busy database shows up here and not halfway through
    // the work. SQLite does not nest transactions: a second one on the same connection throws.
    m_db.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (!m_done) {
        // An exception leaving a destructor would end the program, so a failed rollback is
        // swallowed.
        try {
            m_db.exec("ROLLBACK");
        } catch (const DatabaseError &) {
            // Nothing more can be done while unwinding; the connection stays usable.
        }
    }
}

void Transaction::commit() {
    m_db.exec("COMMIT");
    // Set only after COMMIT succeeds; if it throws, the destructor still rolls back.
    m_done = true;
}

} // namespace palvio::devservice
