#include "core/store/store_database.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

#include "core/records/json_readers.h"
#include "core/store/json_text.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <sqlite3.h>

namespace palvio {

Q_LOGGING_CATEGORY(lcStore, "palvio.store")

namespace {

constexpr int schemaVersion = 4;

const QString closedError = QStringLiteral("the local database is closed");

// Every statement the store runs. The pointers key the connection's prepared-statement cache.
namespace sql {
const char *const createConversations =
    "CREATE TABLE conversations (id TEXT PRIMARY KEY, json TEXT NOT NULL, "
    "last_message_at INTEGER NOT NULL DEFAULT 0)";
const char *const createConversationsIndex =
    "CREATE INDEX idx_conversations_recent ON conversations (last_message_at DESC)";
const char *const createThreads = "CREATE TABLE threads (conversation_id TEXT PRIMARY KEY, "
                                  "json TEXT NOT NULL, cached_at INTEGER NOT NULL DEFAULT 0)";
const char *const createBookings = "CREATE TABLE bookings (id TEXT PRIMARY KEY, json TEXT NOT "
                                   "NULL, updated_at INTEGER NOT NULL DEFAULT 0)";
// The cached booking list is read in this order on every start.
const char *const createBookingsIndex =
    "CREATE INDEX IF NOT EXISTS idx_bookings_recent ON bookings (updated_at DESC)";
const char *const createMeta = "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)";
// workspace: the slug of the business the message was written in ("" for none chosen); null
// for rows queued before the business was kept with each row.
const char *const createOutbox =
    "CREATE TABLE IF NOT EXISTS outbox (id TEXT PRIMARY KEY, conversation_id TEXT NOT NULL, "
    "text TEXT NOT NULL, created_at INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0, "
    "last_error TEXT, workspace TEXT)";
const char *const addOutboxWorkspace = "ALTER TABLE outbox ADD COLUMN workspace TEXT";
const char *const addRefusedWorkspace = "ALTER TABLE outbox_refused ADD COLUMN workspace TEXT";
const char *const createOutboxIndex = "CREATE INDEX IF NOT EXISTS idx_outbox_conversation ON "
                                      "outbox (conversation_id, created_at)";
// Which process is sending a queued message. A table of its own, made on every open, so files
// of the current schema version get it without a new version number.
const char *const createClaims = "CREATE TABLE IF NOT EXISTS outbox_claims (id TEXT PRIMARY KEY, "
                                 "owner TEXT NOT NULL, claimed_at INTEGER NOT NULL)";

const char *const selectThread = "SELECT json FROM threads WHERE conversation_id = ?";
const char *const insertThread =
    "INSERT OR REPLACE INTO threads (conversation_id, json, cached_at) VALUES (?, ?, ?)";
const char *const selectCursor = "SELECT value FROM meta WHERE key = ?";
const char *const insertCursor = "INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)";
const char *const insertOutbox = "INSERT OR REPLACE INTO outbox "
                                 "(id, conversation_id, text, created_at, attempts, workspace) "
                                 "VALUES (?, ?, ?, ?, 0, ?)";
// rowid breaks ties between messages typed in the same millisecond: they stay in the order
// they were queued.
const char *const selectOutbox =
    "SELECT id, conversation_id, text, created_at, attempts, last_error, workspace FROM outbox "
    "ORDER BY created_at, rowid";
const char *const selectOutboxOf =
    "SELECT id, conversation_id, text, created_at, attempts, last_error, workspace FROM outbox "
    "WHERE conversation_id = ? ORDER BY created_at, rowid";
const char *const deleteOutbox = "DELETE FROM outbox WHERE id = ?";
// One statement, so the check and the write are one step under SQLite's write lock, which
// every process on the file shares: the row must still be queued, and a claim held by another
// owner is taken over only once it is older than the stale limit (?4 is the oldest claimed_at
// still in force). A claim by the same owner is renewed.
const char *const insertClaim =
    "INSERT INTO outbox_claims (id, owner, claimed_at) "
    "SELECT ?1, ?2, ?3 WHERE EXISTS (SELECT 1 FROM outbox WHERE id = ?1) "
    "ON CONFLICT (id) DO UPDATE SET owner = excluded.owner, claimed_at = excluded.claimed_at "
    "WHERE outbox_claims.owner = excluded.owner OR outbox_claims.claimed_at < ?4";
const char *const deleteClaim = "DELETE FROM outbox_claims WHERE id = ? AND owner = ?";
const char *const deleteClaimOfAny = "DELETE FROM outbox_claims WHERE id = ?";
const char *const selectClaimOwner = "SELECT owner FROM outbox_claims WHERE id = ?";
const char *const updateAttempt =
    "UPDATE outbox SET attempts = attempts + 1, last_error = ? WHERE id = ?";
// Messages the service refused, kept apart from the outbox so that no flush sends them again,
// until the user retries or discards them. A table of its own: files of this schema version
// made before it simply gain it, and builds that do not know it leave it alone.
const char *const createRefused =
    "CREATE TABLE IF NOT EXISTS outbox_refused (id TEXT PRIMARY KEY, "
    "conversation_id TEXT NOT NULL, text TEXT NOT NULL, created_at INTEGER NOT NULL, "
    "attempts INTEGER NOT NULL DEFAULT 0, last_error TEXT, workspace TEXT)";
const char *const moveToRefused =
    "INSERT OR REPLACE INTO outbox_refused "
    "(id, conversation_id, text, created_at, attempts, last_error, workspace) "
    "SELECT id, conversation_id, text, created_at, attempts, ?, workspace FROM outbox "
    "WHERE id = ?";
const char *const selectRefused =
    "SELECT id, conversation_id, text, created_at, attempts, last_error, workspace "
    "FROM outbox_refused ORDER BY created_at, rowid";
const char *const selectRefusedOf =
    "SELECT id, conversation_id, text, created_at, attempts, last_error, workspace "
    "FROM outbox_refused WHERE conversation_id = ? ORDER BY created_at, rowid";
const char *const moveBackToOutbox =
    "INSERT OR REPLACE INTO outbox (id, conversation_id, text, created_at, attempts, workspace) "
    "SELECT id, conversation_id, text, ?, 0, workspace FROM outbox_refused WHERE id = ?";
const char *const deleteRefused = "DELETE FROM outbox_refused WHERE id = ?";
// The messages read from a damaged file, into the new one made in its place.
const char *const carryOverOutbox =
    "INSERT OR IGNORE INTO outbox "
    "(id, conversation_id, text, created_at, attempts, last_error, workspace) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)";
const char *const carryOverRefused =
    "INSERT OR IGNORE INTO outbox_refused "
    "(id, conversation_id, text, created_at, attempts, last_error, workspace) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)";
const char *const clearAll = "DELETE FROM conversations; DELETE FROM threads; "
                             "DELETE FROM bookings; DELETE FROM meta; DELETE FROM outbox; "
                             "DELETE FROM outbox_refused; DELETE FROM outbox_claims;";
// Leaving a business: what was cached of it goes, the messages typed there stay. Rows that do
// not yet name their business are marked with the one being left, where they were written.
const char *const assignOutboxWorkspace = "UPDATE outbox SET workspace = ? WHERE workspace IS NULL";
const char *const assignRefusedWorkspace =
    "UPDATE outbox_refused SET workspace = ? WHERE workspace IS NULL";
const char *const clearCache = "DELETE FROM conversations; DELETE FROM threads; "
                               "DELETE FROM bookings; DELETE FROM meta;";
} // namespace sql

// What differs between the two cached lists.
struct ListTable {
    const char *select;
    const char *insert;
    const char *deleteAll;
    QLatin1StringView dateKey;
    QLatin1StringView fallbackDateKey;
    const char *readFailed;
    const char *writeFailed;
};

const ListTable conversationsTable{
    "SELECT json FROM conversations ORDER BY last_message_at DESC",
    "INSERT OR REPLACE INTO conversations (id, json, last_message_at) VALUES (?, ?, ?)",
    "DELETE FROM conversations",
    QLatin1StringView("lastMessageAt"),
    QLatin1StringView("updatedAt"),
    "conversations read failed",
    "conversations write failed",
};

const ListTable bookingsTable{
    "SELECT json FROM bookings ORDER BY updated_at DESC",
    "INSERT OR REPLACE INTO bookings (id, json, updated_at) VALUES (?, ?, ?)",
    "DELETE FROM bookings",
    QLatin1StringView("updatedAt"),
    QLatin1StringView("createdAt"),
    "bookings read failed",
    "bookings write failed",
};

const ListTable &tableOf(StoreDatabase::List list) {
    return list == StoreDatabase::List::conversations ? conversationsTable : bookingsTable;
}

void logFailure(const char *what, const QString &error) {
    qCDebug(lcStore).noquote() << QStringLiteral("[LocalStore] ") + QLatin1String(what) +
                                      QStringLiteral(": ") + error;
}

// A prepared statement in use: values are bound by index, and the statement is reset when the
// scope ends so the cached statement is ready for the next call. The first failed bind is kept
// and returned by step(), so callers check one result.
class Use {
public:
    explicit Use(sqlite3_stmt *statement)
        : m_statement(statement)
        , m_rc(statement ? SQLITE_OK : SQLITE_ERROR) {}
    ~Use() {
        if (m_statement) {
            sqlite3_reset(m_statement);
            sqlite3_clear_bindings(m_statement);
        }
    }
    Use(const Use &) = delete;
    Use &operator=(const Use &) = delete;

    // The text is bound without a copy: it must outlive the next step(). constData() (not
    // utf16(), which may reallocate a shared literal) is never null, so an empty text binds ''.
    void bind(int index, const QString &text) {
        if (m_rc == SQLITE_OK)
            keep(sqlite3_bind_text16(m_statement, index, text.constData(),
                                     int(text.size() * qsizetype(sizeof(QChar))), SQLITE_STATIC));
    }
    void bind(int index, const QByteArray &utf8) {
        if (m_rc == SQLITE_OK)
            keep(sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()),
                                   SQLITE_STATIC));
    }
    void bind(int index, qint64 value) {
        if (m_rc == SQLITE_OK)
            keep(sqlite3_bind_int64(m_statement, index, value));
    }

    int step() { return m_rc == SQLITE_OK ? sqlite3_step(m_statement) : m_rc; }
    // Ready for the next row of a batch; the bindings are all replaced by the caller.
    void rewind() { sqlite3_reset(m_statement); }
    sqlite3_stmt *get() const { return m_statement; }

private:
    void keep(int rc) {
        if (m_rc == SQLITE_OK)
            m_rc = rc;
    }
    sqlite3_stmt *m_statement;
    int m_rc;
};

QString columnText(sqlite3_stmt *statement, int column) {
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

// Borrows the column's bytes for as long as the row is current; the JSON parser copies what it
// keeps, so no copy of the text is made.
QByteArray columnBytes(sqlite3_stmt *statement, int column) {
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return QByteArray::fromRawData(text, sqlite3_column_bytes(statement, column));
}

// A JSON scalar ("5", "\"x\"") parses as a value but not as a document; it is a value that is
// not an object (left out silently), unlike text that is no JSON at all.
bool isJsonScalar(const QByteArray &text) {
    QJsonParseError error;
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + text + ']', &error);
    return error.error == QJsonParseError::NoError && wrapped.array().size() == 1;
}

enum class Parsed { object, otherValue, notJson };

Parsed parseObject(const QByteArray &text, QJsonObject &object) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return isJsonScalar(text) ? Parsed::otherValue : Parsed::notJson;
    if (!document.isObject())
        return Parsed::otherValue;
    object = document.object();
    return Parsed::object;
}

bool readDigits(QStringView text, qsizetype pos, int count, int &out) {
    if (pos + count > text.size())
        return false;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t unit = text[pos + i].unicode();
        if (unit < u'0' || unit > u'9')
            return false;
        value = value * 10 + (unit - u'0');
    }
    out = value;
    return true;
}

// The service's own form, "2024-05-01T10:20:30.123Z" or with a "+hh:mm" offset, straight to
// milliseconds since the epoch. Other forms give none and go through the general date reader,
// which gives the same instant but passes through local time, costing two system calls per
// value: too slow for lists of many thousands.
std::optional<qint64> epochMsWithOffset(QStringView text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (text.size() < 20 || !readDigits(text, 0, 4, year) || text[4] != u'-' ||
        !readDigits(text, 5, 2, month) || text[7] != u'-' || !readDigits(text, 8, 2, day) ||
        text[10] != u'T' || !readDigits(text, 11, 2, hour) || text[13] != u':' ||
        !readDigits(text, 14, 2, minute) || text[16] != u':' || !readDigits(text, 17, 2, second))
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    qsizetype pos = 19;
    int millisecond = 0;
    if (text[pos] == u'.') {
        const qsizetype start = ++pos;
        int scale = 100;
        for (; pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9'; ++pos) {
            millisecond += (text[pos].unicode() - u'0') * scale; // past milliseconds: dropped
            scale /= 10;
        }
        if (pos == start)
            return std::nullopt;
    }
    int offsetMinutes = 0;
    if (pos + 1 == text.size() && text[pos] == u'Z') {
        // UTC
    } else if (pos + 6 == text.size() && (text[pos] == u'+' || text[pos] == u'-') &&
               text[pos + 3] == u':') {
        int offsetHour = 0, offsetMinute = 0;
        if (!readDigits(text, pos + 1, 2, offsetHour) ||
            !readDigits(text, pos + 4, 2, offsetMinute) || offsetHour > 23 || offsetMinute > 59)
            return std::nullopt;
        offsetMinutes = (offsetHour * 60 + offsetMinute) * (text[pos] == u'-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    constexpr qint64 msPerDay = 86400000;
    constexpr qint64 epochJulianDay = 2440588; // 1970-01-01
    return (date.toJulianDay() - epochJulianDay) * msPerDay +
           ((hour * 60 + minute) * 60 + second) * qint64(1000) + millisecond -
           offsetMinutes * qint64(60000);
}

// The ordering date of a cached object: the first of its two date keys that reads as an
// ISO-8601 date-time, in milliseconds since the epoch; 0 when neither does.
qint64 orderingDate(const QJsonObject &object, const ListTable &table) {
    for (const QLatin1StringView key : {table.dateKey, table.fallbackDateKey}) {
        const QJsonValue value = object.value(key);
        if (value.isString()) {
            const QString text = value.toString();
            if (const auto ms = epochMsWithOffset(QStringView(text).trimmed()))
                return *ms;
        }
        if (const auto date = json::date(value))
            return date->toMSecsSinceEpoch();
    }
    return 0;
}

QueuedMessage queuedMessageOf(sqlite3_stmt *row) {
    QueuedMessage message;
    message.id = columnText(row, 0);
    message.conversationId = columnText(row, 1);
    message.text = columnText(row, 2);
    message.createdAt = QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(row, 3));
    message.attempts = sqlite3_column_int(row, 4);
    if (sqlite3_column_type(row, 5) != SQLITE_NULL)
        message.lastError = columnText(row, 5);
    if (sqlite3_column_type(row, 6) != SQLITE_NULL)
        message.workspace = columnText(row, 6);
    return message;
}

} // namespace

StoreDatabase::~StoreDatabase() {
    close();
}

QString StoreDatabase::lastError() const {
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : closedError;
}

bool StoreDatabase::exec(const char *statementText) {
    return m_db && sqlite3_exec(m_db, statementText, nullptr, nullptr, nullptr) == SQLITE_OK;
}

sqlite3_stmt *StoreDatabase::statement(const char *statementText) {
    if (!m_db)
        return nullptr;
    if (const auto found = m_statements.find(statementText); found != m_statements.end())
        return found->second;
    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v3(m_db, statementText, -1, SQLITE_PREPARE_PERSISTENT, &prepared,
                           nullptr) != SQLITE_OK)
        return nullptr;
    m_statements.emplace(statementText, prepared);
    return prepared;
}

void StoreDatabase::abandonTransaction(const char *what) {
    const QString error = lastError(); // ROLLBACK replaces the error message
    if (m_db && !sqlite3_get_autocommit(m_db))
        exec("ROLLBACK");
    logFailure(what, error);
}

bool StoreDatabase::open(const QString &path, bool createFolder, Opening &opening) {
    using store_recovery::Failure;
    close();
    if (createFolder) {
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder)) {
            opening.error = QStringLiteral("could not create the folder ") + folder;
            return false;
        }
    }
    QString error;
    const Failure failure = openChecked(path, error);
    if (failure == Failure::none)
        return true;
    if (failure == Failure::environment) {
        opening.error = error;
        return false;
    }

    // Damaged. The messages that can still be read go into the new database: a message the
    // store once took must not be lost while it can be read.
    const QList<QueuedMessage> queued = store_recovery::readableRows(m_db, "outbox");
    const QList<QueuedMessage> refused = store_recovery::readableRows(m_db, "outbox_refused");
    // Closed as it is: closing normally would copy the log into the damaged file and delete
    // the log, and the copy kept aside would no longer be what was found.
    if (m_db)
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    close();
    QString moveError;
    const QString kept =
        store_recovery::moveAside(path, QDateTime::currentDateTimeUtc(), moveError);
    if (kept.isEmpty()) {
        opening.error = error + QStringLiteral("; ") + moveError;
        return false;
    }
    opening.damage = error;
    opening.keptAs = kept;
    store_recovery::pruneKept(path, 2);
    if (openChecked(path, error) != Failure::none) {
        close();
        opening.error = error;
        return false;
    }
    opening.carriedOver =
        carryOver(queued, sql::carryOverOutbox) + carryOver(refused, sql::carryOverRefused);
    return true;
}

store_recovery::Failure StoreDatabase::openChecked(const QString &path, QString &error) {
    using store_recovery::Failure;
    using store_recovery::failureOf;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                       SQLITE_OPEN_NOMUTEX, // one thread uses the connection
                                   nullptr);
    // The failure of the statement that just failed; the connection is kept open after damage.
    const auto fail = [&](QString why, int code) {
        error = std::move(why);
        Failure failure = failureOf(code);
        if (failure == Failure::none) // a failure SQLite had no code for
            failure = Failure::environment;
        if (failure == Failure::environment)
            close();
        return failure;
    };
    const auto failNow = [&] { return fail(lastError(), m_db ? sqlite3_errcode(m_db) : 0); };
    if (rc != SQLITE_OK) {
        // Opening does not read the file yet: what fails here is the folder or the file's
        // permissions, never its content.
        error = m_db ? lastError() : QString::fromUtf8(sqlite3_errstr(rc));
        close();
        return Failure::environment;
    }
    if (sqlite3_db_readonly(m_db, "main") == 1)
        return fail(QStringLiteral("the file is read-only"), SQLITE_READONLY);
    // Another process (a second instance, a backup tool) may hold the file for a moment.
    sqlite3_busy_timeout(m_db, 2000);

    // Durability of the outbox: a message reported as queued must survive the app being
    // killed the next moment, and the machine losing power. In WAL mode a commit appends to
    // the log; synchronous=FULL syncs the log to disk before the commit returns, so every
    // finished write is on disk (NORMAL would survive a killed process but could lose the
    // last commits on power loss). WAL also lets a commit be one sequential append, which
    // keeps the many small outbox writes cheap. Where WAL is unavailable SQLite keeps its
    // rollback journal, which with FULL is just as durable.
    // This first statement also reads the file: a file that is not a database fails here.
    if (!exec("PRAGMA journal_mode = WAL") || !exec("PRAGMA synchronous = FULL"))
        return failNow();

    sqlite3_stmt *versionQuery = nullptr;
    int version = 0;
    int versionRc = sqlite3_prepare_v2(m_db, "PRAGMA user_version", -1, &versionQuery, nullptr);
    if (versionRc == SQLITE_OK)
        versionRc = sqlite3_step(versionQuery);
    if (versionRc == SQLITE_ROW)
        version = sqlite3_column_int(versionQuery, 0);
    sqlite3_finalize(versionQuery);
    if (versionRc != SQLITE_ROW)
        return fail(lastError(), versionRc);

    // Every page is read once, without the costly cross-checks of indexes against their
    // tables: damage anywhere in the file shows here, at start, rather than as writes that
    // fail one by one while the app runs. A 50 MB cache takes about a tenth of a second, on
    // the store's own thread, while the start-up probe of the service runs.
    {
        sqlite3_stmt *check = nullptr;
        int checkRc = sqlite3_prepare_v2(m_db, "PRAGMA quick_check(1)", -1, &check, nullptr);
        QString verdict;
        if (checkRc == SQLITE_OK && (checkRc = sqlite3_step(check)) == SQLITE_ROW)
            verdict = columnText(check, 0);
        const QString checkError = lastError();
        sqlite3_finalize(check);
        if (checkRc != SQLITE_ROW)
            return fail(checkError, checkRc);
        if (verdict != QLatin1String("ok"))
            return fail(QStringLiteral("the integrity check found: ") + verdict, SQLITE_CORRUPT);
    }

    if (version < schemaVersion) {
        QString migrationError;
        int code = SQLITE_OK;
        if (!migrate(version, migrationError, code))
            return fail(migrationError, code);
    }
    if (!exec(sql::createRefused) || !exec(sql::createClaims))
        return failNow();
    // One small write that reaches the disk: a disk that is full or refuses writes shows now,
    // not when the first message is queued.
    if (!exec(QByteArray("PRAGMA user_version = " + QByteArray::number(schemaVersion)).constData()))
        return failNow();
    return Failure::none;
}

int StoreDatabase::carryOver(const QList<QueuedMessage> &rows, const char *insert) {
    if (rows.isEmpty())
        return 0;
    if (!exec("BEGIN IMMEDIATE")) {
        abandonTransaction("carrying messages over failed");
        return 0;
    }
    {
        Use row(statement(insert));
        for (const QueuedMessage &message : rows) {
            row.bind(1, message.id);
            row.bind(2, message.conversationId);
            row.bind(3, message.text);
            row.bind(4, message.createdAt.isValid() ? message.createdAt.toMSecsSinceEpoch() : 0);
            row.bind(5, qint64(message.attempts));
            if (message.lastError)
                row.bind(6, *message.lastError);
            if (message.workspace)
                row.bind(7, *message.workspace);
            if (row.step() != SQLITE_DONE) {
                abandonTransaction("carrying messages over failed");
                return 0;
            }
            row.rewind();
            sqlite3_clear_bindings(row.get()); // the optional values stay null when absent
        }
    }
    if (!exec("COMMIT")) {
        abandonTransaction("carrying messages over failed");
        return 0;
    }
    return int(rows.size());
}

// Creation (version 0) or upgrade, all in one transaction so that a failure or a crash never
// leaves a half-made schema behind a new version number.
bool StoreDatabase::migrate(int fromVersion, QString &error, int &code) {
    if (!exec("BEGIN IMMEDIATE")) {
        error = lastError();
        code = sqlite3_errcode(m_db);
        return false;
    }
    bool ok = true;
    if (fromVersion == 0) {
        for (const char *step : {sql::createConversations, sql::createConversationsIndex,
                                 sql::createThreads, sql::createBookings, sql::createMeta})
            ok = ok && exec(step);
    }
    // Version 1 had every table but the outbox, version 2 no index on the bookings' date; their
    // cached rows are kept.
    ok = ok && exec(sql::createOutbox) && exec(sql::createOutboxIndex);
    ok = ok && exec(sql::createBookingsIndex);
    // Version 3 and older kept no business with a queued or refused message: the column is
    // added, and the rows already queued keep null until the business they were written in is
    // left (leaveWorkspace).
    ok = ok && exec(sql::createRefused);
    ok = ok && (hasColumn("outbox", "workspace") || exec(sql::addOutboxWorkspace));
    ok = ok && (hasColumn("outbox_refused", "workspace") || exec(sql::addRefusedWorkspace));
    ok = ok &&
         exec(QByteArray("PRAGMA user_version = " + QByteArray::number(schemaVersion)).constData());
    ok = ok && exec("COMMIT");
    if (!ok) {
        error = lastError(); // before ROLLBACK replaces the message
        code = sqlite3_errcode(m_db);
        exec("ROLLBACK");
    }
    return ok;
}

void StoreDatabase::close() {
    for (const auto &[text, prepared] : m_statements)
        sqlite3_finalize(prepared);
    m_statements.clear();
    if (m_db) {
        // Failures are ignored: nothing is left to do with the connection either way.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

qint64 StoreDatabase::orderingDate(List list, const QJsonObject &object) {
    return palvio::orderingDate(object, tableOf(list));
}

QList<QJsonObject> StoreDatabase::objects(List list) {
    const ListTable &table = tableOf(list);
    Use query(statement(table.select));
    QList<QJsonObject> result;
    bool skipped = false;
    int rc;
    while ((rc = query.step()) == SQLITE_ROW) {
        QJsonObject object;
        switch (parseObject(columnBytes(query.get(), 0), object)) {
        case Parsed::object:
            result.append(std::move(object));
            break;
        case Parsed::otherValue:
            break;
        case Parsed::notJson:
            // One damaged row must not hide the rest of the cached list.
            skipped = true;
            break;
        }
    }
    if (rc != SQLITE_DONE) {
        logFailure(table.readFailed, lastError());
        return {};
    }
    if (skipped)
        logFailure(table.readFailed, QStringLiteral("skipped a row that is not JSON"));
    return result;
}

void StoreDatabase::saveObjects(List list, const QList<QJsonObject> &objects, bool replaceAll) {
    if (objects.isEmpty() && !replaceAll)
        return;
    const ListTable &table = tableOf(list);
    // One transaction: a reader never sees a half-replaced list, a failure leaves the table as
    // it was, and the rows share one sync to disk instead of one each.
    if (!exec("BEGIN IMMEDIATE") || (replaceAll && !exec(table.deleteAll)))
        return abandonTransaction(table.writeFailed);
    {
        Use insert(statement(table.insert));
        const QLatin1StringView idKey("id");
        for (const QJsonObject &object : objects) {
            const QString id = json::rawString(object.value(idKey));
            if (id.isEmpty())
                continue;
            m_text.resize(0); // keeps its capacity: one buffer for the whole list
            appendJson(m_text, object);
            insert.bind(1, id);
            insert.bind(2, m_text);
            insert.bind(3, palvio::orderingDate(object, table));
            if (insert.step() != SQLITE_DONE)
                return abandonTransaction(table.writeFailed);
            insert.rewind();
        }
    }
    if (!exec("COMMIT"))
        abandonTransaction(table.writeFailed);
}

std::optional<QJsonObject> StoreDatabase::thread(const QString &conversationId) {
    Use query(statement(sql::selectThread));
    query.bind(1, conversationId);
    const int rc = query.step();
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW) {
        logFailure("thread read failed", lastError());
        return std::nullopt;
    }
    QJsonObject object;
    switch (parseObject(columnBytes(query.get(), 0), object)) {
    case Parsed::object:
        return object;
    case Parsed::otherValue:
        return std::nullopt;
    case Parsed::notJson:
        logFailure("thread read failed", QStringLiteral("the cached thread is not JSON"));
        return std::nullopt;
    }
    return std::nullopt;
}

void StoreDatabase::saveThread(const QString &conversationId, const QJsonObject &json) {
    m_text.resize(0);
    appendJson(m_text, json);
    Use insert(statement(sql::insertThread));
    insert.bind(1, conversationId);
    insert.bind(2, m_text);
    insert.bind(3, QDateTime::currentMSecsSinceEpoch());
    if (insert.step() != SQLITE_DONE)
        logFailure("thread write failed", lastError());
}

std::optional<QString> StoreDatabase::cursor(const QString &key) {
    // A cursor that cannot be read only makes the next sync a full one: not worth a log line.
    Use query(statement(sql::selectCursor));
    query.bind(1, key);
    if (query.step() != SQLITE_ROW)
        return std::nullopt;
    return columnText(query.get(), 0);
}

void StoreDatabase::setCursor(const QString &key, const QString &value) {
    Use insert(statement(sql::insertCursor));
    insert.bind(1, key);
    insert.bind(2, value);
    if (insert.step() != SQLITE_DONE)
        logFailure("cursor write failed", lastError());
}

bool StoreDatabase::enqueue(const QString &conversationId, qint64 createdAtMs, const QString &id,
                            const QString &text, const std::optional<QString> &workspace) {
    Use insert(statement(sql::insertOutbox));
    insert.bind(1, id);
    insert.bind(2, conversationId);
    insert.bind(3, text);
    insert.bind(4, createdAtMs);
    if (workspace)
        insert.bind(5, *workspace); // unbound stays null
    if (insert.step() != SQLITE_DONE) {
        logFailure("outbox write failed", lastError());
        return false;
    }
    return true;
}

QList<QueuedMessage> StoreDatabase::outbox(const std::optional<QString> &conversationId) {
    return queuedRows(conversationId ? sql::selectOutboxOf : sql::selectOutbox, conversationId,
                      "outbox read failed");
}

QList<QueuedMessage> StoreDatabase::refused(const std::optional<QString> &conversationId) {
    return queuedRows(conversationId ? sql::selectRefusedOf : sql::selectRefused, conversationId,
                      "refused messages read failed");
}

// Moves one row between the outbox and the refused messages, in one transaction.
bool StoreDatabase::moveRow(const char *copy, const QString &firstValue, qint64 orFirstNumber,
                            bool numberFirst, const char *remove, const QString &id,
                            const char *what) {
    if (!exec("BEGIN IMMEDIATE")) {
        logFailure(what, lastError());
        return false;
    }
    bool ok = false;
    {
        Use insert(statement(copy));
        if (numberFirst)
            insert.bind(1, orFirstNumber);
        else
            insert.bind(1, firstValue);
        insert.bind(2, id);
        ok = insert.step() == SQLITE_DONE;
    }
    if (ok) {
        Use drop(statement(remove));
        drop.bind(1, id);
        ok = drop.step() == SQLITE_DONE;
    }
    if (!ok || !exec("COMMIT")) {
        abandonTransaction(what);
        return false;
    }
    return true;
}

bool StoreDatabase::refuse(const QString &id, const QString &reason) {
    return moveRow(sql::moveToRefused, reason, 0, false, sql::deleteOutbox, id,
                   "refused message write failed");
}

bool StoreDatabase::retryRefused(const QString &id, qint64 createdAtMs) {
    return moveRow(sql::moveBackToOutbox, {}, createdAtMs, true, sql::deleteRefused, id,
                   "refused message retry failed");
}

void StoreDatabase::discardRefused(const QString &id) {
    Use remove(statement(sql::deleteRefused));
    remove.bind(1, id);
    if (remove.step() != SQLITE_DONE)
        logFailure("refused message delete failed", lastError());
}

QList<QueuedMessage> StoreDatabase::queuedRows(const char *select,
                                               const std::optional<QString> &conversationId,
                                               const char *what) {
    Use query(statement(select));
    if (conversationId)
        query.bind(1, *conversationId);
    QList<QueuedMessage> rows;
    int rc;
    while ((rc = query.step()) == SQLITE_ROW)
        rows.append(queuedMessageOf(query.get()));
    if (rc != SQLITE_DONE) {
        logFailure(what, lastError());
        return {};
    }
    return rows;
}

void StoreDatabase::dequeue(const QString &id) {
    // Together: a claim without its row would only wait to go stale.
    if (!exec("BEGIN IMMEDIATE"))
        return abandonTransaction("outbox delete failed");
    for (const char *step : {sql::deleteOutbox, sql::deleteClaimOfAny}) {
        Use remove(statement(step));
        remove.bind(1, id);
        if (remove.step() != SQLITE_DONE)
            return abandonTransaction("outbox delete failed");
    }
    if (!exec("COMMIT"))
        abandonTransaction("outbox delete failed");
}

bool StoreDatabase::claim(const QString &id, const QString &owner, qint64 nowMs,
                          qint64 staleAfterMs) {
    // One attempt; each runs the cached statement to its end and lets it go before the next.
    const auto attempt = [&]() -> std::optional<bool> {
        Use insert(statement(sql::insertClaim));
        insert.bind(1, id);
        insert.bind(2, owner);
        insert.bind(3, nowMs);
        insert.bind(4, nowMs - staleAfterMs);
        if (insert.step() != SQLITE_DONE) {
            logFailure("outbox claim failed", lastError());
            return std::nullopt;
        }
        return sqlite3_changes(m_db) == 1;
    };
    const std::optional<bool> first = attempt();
    if (!first || *first)
        return first.value_or(false);
    // Held by someone else. A copy of the app that was killed while sending leaves its claim
    // behind; its process is gone, so the claim is taken over now rather than once it is stale.
    QString holder;
    {
        Use query(statement(sql::selectClaimOwner));
        query.bind(1, id);
        if (query.step() == SQLITE_ROW)
            holder = columnText(query.get(), 0);
    }
    if (holder.isEmpty() || processAlive(holder))
        return false;
    {
        Use remove(statement(sql::deleteClaim));
        remove.bind(1, id);
        remove.bind(2, holder);
        if (remove.step() != SQLITE_DONE)
            return false;
    }
    return attempt().value_or(false);
}

bool StoreDatabase::processAlive(const QString &owner) {
    // Owners are "<process id>/<random id>"; one without a process id is taken as alive.
    const qsizetype slash = owner.indexOf(QLatin1Char('/'));
    bool ok = false;
    const qint64 pid = slash > 0 ? owner.left(slash).toLongLong(&ok) : 0;
    if (!ok || pid <= 0 || pid == qint64(::getpid()))
        return true;
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

void StoreDatabase::release(const QString &id, const QString &owner) {
    Use remove(statement(sql::deleteClaim));
    remove.bind(1, id);
    remove.bind(2, owner);
    if (remove.step() != SQLITE_DONE)
        logFailure("outbox claim release failed", lastError());
}

void StoreDatabase::recordAttempt(const QString &id) {
    static const QString notDelivered = QStringLiteral("Not delivered yet");
    Use update(statement(sql::updateAttempt));
    update.bind(1, notDelivered);
    update.bind(2, id);
    if (update.step() != SQLITE_DONE)
        logFailure("outbox attempt write failed", lastError());
}

void StoreDatabase::clear() {
    if (!exec("BEGIN IMMEDIATE") || !exec(sql::clearAll) || !exec("COMMIT"))
        abandonTransaction("clear failed");
}

void StoreDatabase::leaveWorkspace(const QString &workspace) {
    if (!exec("BEGIN IMMEDIATE"))
        return abandonTransaction("workspace clear failed");
    for (const char *step : {sql::assignOutboxWorkspace, sql::assignRefusedWorkspace}) {
        Use update(statement(step));
        update.bind(1, workspace);
        if (update.step() != SQLITE_DONE)
            return abandonTransaction("workspace clear failed");
    }
    if (!exec(sql::clearCache) || !exec("COMMIT"))
        abandonTransaction("workspace clear failed");
}

bool StoreDatabase::hasColumn(const char *table, const char *column) {
    sqlite3_stmt *info = nullptr;
    const QByteArray query = QByteArray("PRAGMA table_info(") + table + ')';
    bool found = false;
    if (sqlite3_prepare_v2(m_db, query.constData(), -1, &info, nullptr) == SQLITE_OK) {
        while (sqlite3_step(info) == SQLITE_ROW) {
            const auto *name = reinterpret_cast<const char *>(sqlite3_column_text(info, 1));
            if (name && qstrcmp(name, column) == 0)
                found = true;
        }
    }
    sqlite3_finalize(info);
    return found;
}

} // namespace palvio
