// The local database's cache side against real SQLite files: file names, creating and
// upgrading the schema, files that cannot be opened, the rules of the saved lists, their
// ordering dates, damaged rows, threads, cursors and clearing.

#include "core/store/local_store.h"
#include "support/settle.h"
#include "test_local_store_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace palvio;
using namespace palvio::test;

namespace {

// Runs LocalStore on a database file of its own for each test and row, and looks at the results
// from two sides: through the store's own calls, which settle() and settleVoid() wait out, and
// through a RawDatabase on the same file that reads columns or plants damage. Conversations and
// bookings follow the same rules, so most list tests run once per Kind, and the helpers here pick
// the table, date column, JSON keys and store call that belong to it. Failures are expected as log
// lines caught by StoreLog, with the data left as it was.
enum class Kind { conversations, bookings };

// The name serves both the raw SQL and the expected log lines, which quote the table.
QString tableOf(Kind kind) {
    return kind == Kind::conversations ? QStringLiteral("conversations")
                                       : QStringLiteral("bookings");
}
QString dateColumnOf(Kind kind) {
    return kind == Kind::conversations ? QStringLiteral("last_message_at")
                                       : QStringLiteral("updated_at");
}

// Table rows name the two date keys D1 (the ordering date) and D2 (its fallback); each list
// has its own.
QByteArray withDateKeys(QByteArray json, Kind kind) {
    // The key updatedAt plays both parts: it is the fallback for conversations and the ordering
    // date for bookings.
    const bool conversations = kind == Kind::conversations;
    // The replacement runs over the whole text, values included, so a fixture must not use D1 or
    // D2 for anything else. It changes only the function's own copy.
    return json.replace("D1", conversations ? "lastMessageAt" : "updatedAt")
        .replace("D2", conversations ? "updatedAt" : "createdAt");
}

QList<QJsonObject> objects(const QByteArray &jsonArray, Kind kind) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(withDateKeys(jsonArray, kind), &error);
    // A broken fixture stops the run at once; otherwise it would look like an empty list and could
    // satisfy a row that expects nothing.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        qFatal("bad JSON array in test table: %s", jsonArray.constData());
    QList<QJsonObject> list;
    for (const QJsonValue &value : document.array())
        list << value.toObject();
    return list;
}

// "id" or "id:v" for each object, in order: enough to tell which version of a row was read.
QStringList labels(const QList<QJsonObject> &list) {
    QStringList result;
    for (const QJsonObject &object : list) {
        // Only a "v" that is text shows up in the label. The id goes through a variant instead, so
        // the number 7 becomes "7" and not an empty text.
        const QString v = object.value("v").toString();
        result << object.value("id").toVariant().toString() + (v.isEmpty() ? "" : ":" + v);
    }
    return result;
}

// The result is dereferenced at once, so this is for reads that are expected to deliver a list,
// even an empty one.
QList<QJsonObject> read(LocalStore &store, Kind kind) {
    return *settle(kind == Kind::conversations ? store.conversations() : store.bookings()).value;
}

// Only one branch of the choice runs, so the list is moved from once.
void save(LocalStore &store, Kind kind, QList<QJsonObject> list, bool replaceAll) {
    settleVoid(kind == Kind::conversations ? store.saveConversations(std::move(list), replaceAll)
                                           : store.saveBookings(std::move(list), replaceAll));
}

} // namespace

// Makes Kind usable as a test column and with QFETCH. The macro specialises a Qt template, so it
// stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Kind)

class TestLocalStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set by init() before each test; the tests must open this path and not a fixed name, or rows
    // would see each other's data.
    QString m_path;

private slots:
    // QTest calls this before each test function and again before each of its rows.
    void init() {
        QVERIFY(m_dir.isValid());
        // One file per test and row.
        const QString tag =
            QTest::currentDataTag() ? QString::fromUtf8(QTest::currentDataTag()) : QString();
        // A test without rows gets an empty tag, as in "cursors-.db". Row names become part of the
        // file name, so a slash in one would point into a folder that does not exist.
        m_path =
            m_dir.filePath(QString::fromUtf8(QTest::currentTestFunction()) + "-" + tag + ".db");
    }

    void fileNames_data() {
        QTest::addColumn<QString>("staffId");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("slash and space removed") << "st-7/a b"
                                                 << "inbox_st-7ab.db";
        // Dots go as well as slashes, so "ab/../c d" shrinks to "abcd" and cannot climb to a
        // parent folder.
        QTest::newRow("no way out of the folder") << "ab/../c d"
                                                  << "inbox_abcd.db";
        // When nothing is left of the id, the bare prefix remains, the same name an empty id gets.
        QTest::newRow("only removed characters") << "/. \\:"
                                                 << "inbox_.db";
        QTest::newRow("letters, digits, _ and - kept") << "Zz_09-x"
                                                       << "inbox_Zz_09-x.db";
        // "Digit" means ASCII digit: the Arabic-Indic one is dropped with the accented letters,
        // and only 1 and 2 stay.
        QTest::newRow("non-ASCII letters removed") << QString::fromUtf8("ä1é٣2") << "inbox_12.db";
        QTest::newRow("empty") << ""
                               << "inbox_.db";
    }
    void fileNames() {
        QFETCH(QString, staffId);
        QFETCH(QString, fileName);
        QCOMPARE(LocalStore::fileNameFor(staffId), fileName);
    }

    void openCreatesTheSchemaInAMissingFolder() {
        // Three levels are missing, so open() has to create the whole path and not just the last
        // folder.
        const QString folder = m_dir.filePath("not/yet/there");
        std::shared_ptr<LocalStore> store =
            closedOnRelease(*settle(LocalStore::open("st-7/a b", folder)).value);
        QVERIFY(store);
        QCOMPARE(store->path(), QDir(folder).filePath("inbox_st-7ab.db"));
        QVERIFY(QFile::exists(store->path()));

        RawDatabase raw(store->path());
        QCOMPARE(raw.value("PRAGMA user_version"), "4");
        // SQLite's own entries, such as the automatic indexes behind text primary keys, start with
        // sqlite_ and are left out.
        QCOMPARE(raw.column("SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
                            "ORDER BY name"),
                 QStringList({"bookings", "conversations", "idx_bookings_recent",
                              "idx_conversations_recent", "idx_outbox_conversation", "meta",
                              "outbox", "outbox_claims", "outbox_refused", "threads"}));
        // WAL mode is recorded in the database file, so this second connection sees what the store
        // set.
        QCOMPARE(raw.value("PRAGMA journal_mode"), "wal");
        // Both tables must have the same columns in the same order; cid is the column's position.
        // The workspace comes last, which is also where SQLite's ALTER TABLE puts a column added
        // to an older file.
        for (const char *table : {"outbox", "outbox_refused"}) {
            QCOMPARE(raw.column(QStringLiteral("SELECT name FROM pragma_table_info('%1') "
                                               "ORDER BY cid")
                                    .arg(QLatin1String(table))),
                     QStringList({"id", "conversation_id", "text", "created_at", "attempts",
                                  "last_error", "workspace"}));
        }
    }

    // Files older versions of the app left: version 1 without the outbox, version 2 without the
    // index that serves the booking list's order, version 3 without the business of each queued
    // or refused message. All are brought to the current schema with their rows, once; rows
    // queued before name no business.
    void anOlderFileIsUpgradedAndKeepsItsRows_data() {
        QTest::addColumn<int>("version");
        QTest::newRow("version 1") << 1;
        QTest::newRow("version 2") << 2;
        QTest::newRow("version 3") << 3;
    }
    void anOlderFileIsUpgradedAndKeepsItsRows() {
        QFETCH(int, version);
        {
            // The block ends this connection's scope before the store opens the file.
            RawDatabase old(m_path);
            // exec() is compared with an empty text throughout, which stands for a script that ran
            // without an error.
            QCOMPARE(old.exec(R"(
                CREATE TABLE conversations (id TEXT PRIMARY KEY, json TEXT NOT NULL,
                                            last_message_at INTEGER NOT NULL DEFAULT 0);
                CREATE INDEX idx_conversations_recent ON conversations (last_message_at DESC);
                CREATE TABLE threads (conversation_id TEXT PRIMARY KEY, json TEXT NOT NULL,
                                      cached_at INTEGER NOT NULL DEFAULT 0);
                CREATE TABLE bookings (id TEXT PRIMARY KEY, json TEXT NOT NULL,
                                       updated_at INTEGER NOT NULL DEFAULT 0);
                CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
                INSERT INTO conversations VALUES ('c1', '{"id":"c1","v":"old"}', 20);
                INSERT INTO conversations VALUES ('c2', '{"id":"c2"}', 10);
                INSERT INTO threads VALUES ('c1', '{"conversation":{"id":"c1"}}', 5);
                INSERT INTO bookings VALUES ('b1', '{"id":"b1"}', 0);
                INSERT INTO bookings VALUES ('b2', '{"id":"b2"}', 7);
                INSERT INTO meta VALUES ('conversations_since', '2024-05-01T00:00:00Z');
                PRAGMA user_version = 1;)"),
                     QString());
            if (version >= 2) {
                // The creation time of 1 makes this the oldest queued message, so the checks below
                // can expect it first in the outbox.
                QCOMPARE(old.exec(R"(
                    CREATE TABLE outbox (id TEXT PRIMARY KEY, conversation_id TEXT NOT NULL,
                                         text TEXT NOT NULL, created_at INTEGER NOT NULL,
                                         attempts INTEGER NOT NULL DEFAULT 0, last_error TEXT);
                    CREATE INDEX idx_outbox_conversation ON outbox (conversation_id, created_at);
                    INSERT INTO outbox (id, conversation_id, text, created_at)
                        VALUES ('queued-0', 'c2', 'kept', 1);
                    PRAGMA user_version = 2;)"),
                         QString());
            }
            if (version == 3) {
                QCOMPARE(old.exec(R"(
                    CREATE INDEX idx_bookings_recent ON bookings (updated_at DESC);
                    CREATE TABLE outbox_refused (id TEXT PRIMARY KEY,
                        conversation_id TEXT NOT NULL, text TEXT NOT NULL,
                        created_at INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0,
                        last_error TEXT);
                    INSERT INTO outbox_refused (id, conversation_id, text, created_at, last_error)
                        VALUES ('refused-0', 'c1', 'no', 2, 'Refused');
                    PRAGMA user_version = 3;)"),
                         QString());
            }
        }
        // Version 1 had no outbox, so only the later files bring a queued message along.
        const int queuedBefore = version >= 2 ? 1 : 0;
        for (int opening = 1; opening <= 2; ++opening) { // the second finds the current version
            std::shared_ptr<LocalStore> store = openStore(m_path);
            // The JSON of these rows holds no dates, so the order can only come from the stored
            // columns: 20 before 10 here, and 7 before 0 for the bookings.
            QCOMPARE(labels(*settle(store->conversations()).value), QStringList({"c1:old", "c2"}));
            QCOMPARE(labels(*settle(store->bookings()).value), QStringList({"b2", "b1"}));
            QVERIFY(settle(store->thread("c1")).value->has_value());
            QCOMPARE(*settle(store->cursor("conversations_since")).value,
                     std::optional<QString>("2024-05-01T00:00:00Z"));
            // Each opening adds a message under a new id. A version 2 file therefore holds 1 + 1 =
            // 2 messages in the first round and 1 + 2 = 3 in the second, which also shows that the
            // first round's message survived.
            settleVoid(store->enqueue("c1", QDateTime::currentDateTime(),
                                      QString("queued-%1").arg(opening), "hi", "oman-tours"));
            const QList<QueuedMessage> queued = *settle(store->outbox()).value;
            QCOMPARE(queued.size(), queuedBefore + opening);
            // The message queued before the upgrade must come back with no workspace at all, not
            // with a made-up one.
            if (queuedBefore)
                QCOMPARE(queued.first().workspace, std::optional<QString>());
            QCOMPARE(queued.last().workspace, std::optional<QString>("oman-tours"));
            // Only the version 3 script creates and fills the refused table, so there is nothing
            // to look for in the others.
            if (version == 3) {
                const QList<QueuedMessage> refused = *settle(store->refused()).value;
                QCOMPARE(refused.size(), 1);
                QCOMPARE(refused.first().lastError, std::optional<QString>("Refused"));
                QCOMPARE(refused.first().workspace, std::optional<QString>());
            }
            // Closing here makes the second round start from the file alone, and releases it
            // before the raw check after the loop.
            settleVoid(store->close());
        }
        RawDatabase raw(m_path);
        QCOMPARE(raw.value("PRAGMA user_version"), "4");
        // A version 1 file had neither index and a version 2 file only the first, so a count of 2
        // shows the upgrade supplied what was lacking.
        QCOMPARE(raw.value("SELECT count(*) FROM sqlite_master WHERE name IN "
                           "('idx_outbox_conversation', 'idx_bookings_recent')"),
                 "2");
        // The booking list is read through the index, not sorted on every start.
        const QString plan =
            raw.column("EXPLAIN QUERY PLAN SELECT json FROM bookings ORDER BY updated_at DESC", 3)
                .join(' ');
        // The plan's wording is in column 3, counted from zero. SQLite mentions a temporary B-tree
        // when it has to sort the rows itself, so the plan must name the index and not that.
        QVERIFY2(plan.contains("idx_bookings_recent") && !plan.contains("TEMP B-TREE"),
                 qPrintable(plan));
    }

    void filesThatCannotBeOpened_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("error");
        QTest::newRow("a folder") << "folder"
                                  << "unable to open database file";
        // Here the path runs through a file as if it were a folder. openAt() leaves the failure to
        // SQLite, while the next row goes through open(), which fails earlier, when making the
        // folder.
        QTest::newRow("inside a plain file") << "underFile"
                                             << "unable to open database file";
        QTest::newRow("folder cannot be made") << "folderUnderFile"
                                               << "could not create the folder";
    }
    void filesThatCannotBeOpened() {
        QFETCH(QString, how);
        QFETCH(QString, error);
        const QString plainFile = m_dir.filePath("plain-" + how);
        // Long enough that a store which wrote over or cut the file would be noticed in the
        // comparison at the end.
        const QByteArray garbage =
            QByteArray("this is a text file, not a database\n").repeated(200);
        {
            // The file is written for the "folder" row too, where the store is pointed at the
            // temporary folder itself and the file is only a bystander.
            QFile file(plainFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(garbage);
        }
        // Set up before the attempt, so that the line logged during opening is caught.
        StoreLog log;
        std::shared_ptr<LocalStore> store;
        if (how == "folder")
            store = *settle(LocalStore::openAt(m_dir.path())).value;
        else if (how == "underFile")
            store = *settle(LocalStore::openAt(plainFile + "/inbox.db")).value;
        else
            store = *settle(LocalStore::open("st-1", plainFile + "/sub")).value;
        // A failed opening still settles with a value, and that value is a null store; callers
        // have to test for it.
        QVERIFY(!store);
        const QStringList lines = log.take();
        QCOMPARE(lines.size(), 1);
        // Only the start of the line is fixed, so the wording after the error may differ.
        QVERIFY2(
            lines.first().startsWith("[LocalStore] Could not open the local database: " + error),
            qPrintable(lines.first()));
        // What was there is left alone.
        QFile file(plainFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), garbage);
    }

    void savedListRules_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<bool>("replaceAll");
        QTest::addColumn<QStringList>("after");

        // The common starting point: "a" is one day newer than "b" and so comes first.
        const QByteArray ab = R"([{"id":"a","D1":"2024-05-02T00:00:00Z"},
                                  {"id":"b","D1":"2024-05-01T00:00:00Z"}])";
        for (const Kind kind : {Kind::conversations, Kind::bookings}) {
            // Starts a row named after the table, so the two kinds never share a row name or a
            // database file, and fills in the first column. The caller streams the other four:
            // before, saved, replaceAll and after.
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", qPrintable(tableOf(kind)), name) << kind;
            };
            // The new version of "b" moves from 1 May to 3 May and so overtakes "a", which the
            // save did not mention; "c" from April goes last.
            row("a save merges, replacing by id")
                << ab << QByteArray(R"([{"id":"b","v":"new","D1":"2024-05-03T00:00:00Z"},
                                        {"id":"c","D1":"2024-04-01T00:00:00Z"}])")
                << false << QStringList{"b:new", "a", "c"};
            row("replaceAll drops what is not in the list")
                << ab << QByteArray(R"([{"id":"c"}])") << true << QStringList{"c"};
            row("an empty list with replaceAll empties the table")
                << ab << QByteArray("[]") << true << QStringList{};
            // An empty list is ambiguous, and the flag settles it: with replaceAll it means
            // nothing is left, without it nothing has changed.
            row("an empty list without replaceAll touches nothing")
                << ab << QByteArray("[]") << false << QStringList{"a", "b"};
            // An absent, empty or null id gives no key to store under. A number does: 7 is kept,
            // under the text "7".
            row("objects without a usable id are not stored")
                << QByteArray("[]")
                << QByteArray(R"([{"v":"none"},{"id":"","v":"empty"},{"id":null,"v":"null"},
                                  {"id":7,"v":"number"}])")
                << true << QStringList{"7:number"};
            // Order follows the instant and not the written date: midnight on 3 May at +04:00 is
            // 20:00 UTC on 2 May, still later than the fallback's midnight UTC that day. The
            // undated object is stored with 0 and ends up last.
            row("most recent first, fallback date next, undated last")
                << QByteArray("[]") << QByteArray(R"([{"id":"undated"},
                                  {"id":"fallback","D2":"2024-05-02T00:00:00Z"},
                                  {"id":"old","D1":"2024-05-01T00:00:00Z"},
                                  {"id":"new","D1":"2024-05-03T00:00:00+04:00"}])")
                << true << QStringList{"new", "fallback", "old", "undated"};
        }
    }
    void savedListRules() {
        QFETCH(Kind, kind);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, saved);
        QFETCH(bool, replaceAll);
        QFETCH(QStringList, after);
        std::shared_ptr<LocalStore> store = openStore(m_path);
        // This save only sets the scene. The log starts after it, so the check below covers just
        // the save under test and the read.
        save(*store, kind, objects(before, kind), true);
        StoreLog log;
        save(*store, kind, objects(saved, kind), replaceAll);
        const QList<QJsonObject> stored = read(*store, kind);
        QCOMPARE(labels(stored), after);
        QCOMPARE(log.take(), QStringList());

        // Each object comes back exactly as it was last given, whole.
        QHash<QString, QJsonObject> given;
        // The later list overwrites the earlier one under the same id, so for "b" the map holds
        // the version with "v": "new". Ids are turned into text as in labels(), which lets the
        // number 7 be found again.
        for (const QByteArray &list : {before, saved})
            for (const QJsonObject &object : objects(list, kind))
                given.insert(object.value("id").toVariant().toString(), object);
        // Compares whole objects, so a numeric id must still be a number and the date keys must be
        // unchanged after the round trip.
        for (const QJsonObject &object : stored)
            QCOMPARE(object, given.value(object.value("id").toVariant().toString()));
    }

    void orderingDates_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<qint64>("stored");
        // The test runs in a fixed zone four hours ahead of UTC (see main).
        const qint64 t = 1714558830000; // 2024-05-01T10:20:30Z
        for (const Kind kind : {Kind::conversations, Kind::bookings}) {
            // The text still holds D1 and D2 here; orderingDates() puts in the real keys for the
            // kind.
            const auto row = [&](const char *name, const char *object, qint64 stored) {
                QTest::addRow("%s: %s", qPrintable(tableOf(kind)), name)
                    << kind << QByteArray(object) << stored;
            };
            row("UTC with milliseconds", R"({"D1":"2024-05-01T10:20:30.123Z"})", t + 123);
            // The fourth digit is dropped and not rounded: .1239 gives 123 ms, not 124.
            row("digits past milliseconds are cut", R"({"D1":"2024-05-01T10:20:30.1239Z"})",
                t + 123);
            // The offset is subtracted: 14:20:30 less four hours is 10:20:30 UTC. In the next row
            // 05:20:30 plus five hours is the same instant.
            row("positive offset", R"({"D1":"2024-05-01T14:20:30+04:00"})", t);
            row("negative offset", R"({"D1":"2024-05-01T05:20:30-05:00"})", t);
            row("compact offset", R"({"D1":"2024-05-01T14:20:30+0400"})", t);
            // The zone set in main makes 14:20:30 local time equal to 10:20:30 UTC.
            row("no offset is local time", R"({"D1":"2024-05-01T14:20:30"})", t);
            // Midnight at four hours ahead of UTC is 20:00 UTC on 30 April, 14,400,000 ms before
            // midnight UTC of 1 May.
            row("a date alone is local midnight", R"({"D1":"2024-05-01"})", 1714507200000);
            // Spaces around the date are ignored, and a space may stand in for the T.
            row("space separator", R"({"D1":" 2024-05-01 10:20:30Z "})", t);
            // 24:00 is accepted as the end of the day, which is 00:00 UTC on 2 May.
            row("end of day", R"({"D1":"2024-05-01T24:00:00Z"})", 1714608000000);
            // Half a second before 1970 is stored as a negative number and not clamped to 0.
            row("before the epoch", R"({"D1":"1969-12-31T23:59:59.500Z"})", -500);
            row("first date wins", R"({"D1":"2024-05-01T10:20:30Z","D2":"2020-01-01"})", t);
            row("unreadable first date: fallback",
                R"({"D1":"yesterday","D2":"2024-05-01T10:20:30Z"})", t);
            // 30 February is not rolled over into March; it counts as unreadable, and the second
            // date is used.
            row("impossible day: fallback",
                R"({"D1":"2024-02-30T10:20:30Z","D2":"2024-05-01T10:20:30Z"})", t);
            row("null first date: fallback", R"({"D1":null,"D2":"2024-05-01T10:20:30Z"})", t);
            // The number is the very instant t in milliseconds, yet it is not accepted, because
            // only text counts as a date.
            row("a number is no date", R"({"D1":1714558830000})", 0);
            // With no readable date the column gets 0, which sorts below every date after 1970.
            row("neither readable", R"({"D1":"","D2":"soon"})", 0);
            row("none", R"({})", 0);
        }
    }
    void orderingDates() {
        QFETCH(Kind, kind);
        QFETCH(QByteArray, object);
        QFETCH(qint64, stored);
        std::shared_ptr<LocalStore> store = openStore(m_path);
        QJsonObject json = QJsonDocument::fromJson(withDateKeys(object, kind)).object();
        // The rows carry no id, and an object without one would not be stored at all.
        json.insert("id", "x");
        save(*store, kind, {json}, true);
        // The column is read directly, because the store's own list shows only the order and never
        // the number itself.
        RawDatabase raw(m_path);
        QCOMPARE(raw.value(QString("SELECT %1 FROM %2").arg(dateColumnOf(kind), tableOf(kind))),
                 QString::number(stored));
    }

    void aDamagedRowIsSkipped_data() {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("conversations") << Kind::conversations;
        QTest::newRow("bookings") << Kind::bookings;
    }
    void aDamagedRowIsSkipped() {
        QFETCH(Kind, kind);
        std::shared_ptr<LocalStore> store = openStore(m_path);
        // A second connection to the same file, open beside the store, can plant rows the store
        // would never write.
        RawDatabase raw(m_path);
        const QString table = tableOf(kind);
        // Values that parse but are no objects are left out without a word.
        QCOMPARE(raw.exec(QString(R"(INSERT INTO %1 VALUES ('a', '{"id":"a"}', 9);
                                     INSERT INTO %1 VALUES ('array', '[1,2]', 8);
                                     INSERT INTO %1 VALUES ('number', '5', 7);
                                     INSERT INTO %1 VALUES ('text', '"x"', 6);
                                     INSERT INTO %1 VALUES ('b', '{"id":"b"}', 5);)")
                              .arg(table)),
                 QString());
        StoreLog log;
        QCOMPARE(labels(read(*store, kind)), QStringList({"a", "b"}));
        QCOMPARE(log.take(), QStringList());

        // One text is cut off before its closing brace and the other is empty; neither parses as
        // JSON.
        QCOMPARE(raw.exec(QString(R"(INSERT INTO %1 VALUES ('cut', '{"id":"cut"', 8);
                                     INSERT INTO %1 VALUES ('empty', '', 1);)")
                              .arg(table)),
                 QString());
        QCOMPARE(labels(read(*store, kind)), QStringList({"a", "b"}));
        // Two rows are unreadable, but the read logs a single line for them. The list, the number
        // and the text planted earlier still add nothing.
        QCOMPARE(log.take(), QStringList({"[LocalStore] " + table +
                                          " read failed: skipped a row that is not JSON"}));
    }

    // The same two rows, one per kind, are all this test needs.
    void aFailedSaveLeavesTheTableAsItWas_data() { aDamagedRowIsSkipped_data(); }
    void aFailedSaveLeavesTheTableAsItWas() {
        QFETCH(Kind, kind);
        std::shared_ptr<LocalStore> store = openStore(m_path);
        save(*store, kind, objects(R"([{"id":"a"},{"id":"b"}])", kind), true);
        RawDatabase raw(m_path);
        // The trigger makes SQLite refuse one particular id, and the text given to RAISE becomes
        // the error message that the log must quote.
        QCOMPARE(raw.exec(QString("CREATE TRIGGER refuse BEFORE INSERT ON %1 WHEN NEW.id = "
                                  "'refused' BEGIN SELECT RAISE(ABORT, 'refused here'); END")
                              .arg(tableOf(kind))),
                 QString());
        StoreLog log;
        // The refused object stands between two good ones and replaceAll is on, so the save fails
        // partway. Neither "c" nor the removal of "a" and "b" may remain.
        save(*store, kind, objects(R"([{"id":"c"},{"id":"refused"},{"id":"d"}])", kind), true);
        QCOMPARE(log.take(),
                 QStringList({"[LocalStore] " + tableOf(kind) + " write failed: refused here"}));
        QCOMPARE(labels(read(*store, kind)), QStringList({"a", "b"}));
        // The connection is still usable after the rollback.
        save(*store, kind, objects(R"([{"id":"c"}])", kind), false);
        // This save merges, so "c" joins "a" and "b" and makes three.
        QCOMPARE(read(*store, kind).size(), 3);
    }

    void threads() {
        std::shared_ptr<LocalStore> store = openStore(m_path);
        // A thread that was never saved reads as no value, not as an empty object.
        QCOMPARE(*settle(store->thread("c1")).value, std::optional<QJsonObject>());

        // The session number is the only difference between the two replies and shows which of
        // them was read.
        const QJsonObject first{{"conversation", QJsonObject{{"id", "c1"}}}, {"session", 1}};
        const QJsonObject second{{"conversation", QJsonObject{{"id", "c1"}}}, {"session", 2}};
        // The clock is read on both sides of the saves, so the stored time can be checked without
        // knowing it exactly.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        settleVoid(store->saveThread("c1", first));
        settleVoid(store->saveThread("c2", first));
        settleVoid(store->saveThread("c1", second));
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        QCOMPARE(*settle(store->thread("c1")).value, std::optional<QJsonObject>(second));
        QCOMPARE(*settle(store->thread("c2")).value, std::optional<QJsonObject>(first));

        RawDatabase raw(m_path);
        // The second save of "c1" must replace its row and not add another.
        QCOMPARE(raw.value("SELECT count(*) FROM threads WHERE conversation_id = 'c1'"), "1");
        const qint64 cachedAt =
            raw.value("SELECT cached_at FROM threads WHERE conversation_id = 'c1'").toLongLong();
        QVERIFY(cachedAt >= before && cachedAt <= after);

        StoreLog log;
        // JSON that parses but is no object reads as no thread, without a log line. The cut-off
        // text planted afterwards also reads as no thread, but is logged.
        QCOMPARE(raw.exec("UPDATE threads SET json = '[1]' WHERE conversation_id = 'c1'"),
                 QString());
        QCOMPARE(*settle(store->thread("c1")).value, std::optional<QJsonObject>());
        QCOMPARE(log.take(), QStringList());
        QCOMPARE(raw.exec("UPDATE threads SET json = '{\"conv' WHERE conversation_id = 'c1'"),
                 QString());
        QCOMPARE(*settle(store->thread("c1")).value, std::optional<QJsonObject>());
        const QStringList lines = log.take();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith("[LocalStore] thread read failed: "),
                 qPrintable(lines.first()));
    }

    void cursors() {
        std::shared_ptr<LocalStore> store = openStore(m_path);
        QCOMPARE(*settle(store->cursor("conversations_since")).value, std::optional<QString>());
        settleVoid(store->setCursor("conversations_since", "2024-05-01T00:00:00Z"));
        settleVoid(store->setCursor("bookings_since", "b"));
        // Setting a cursor again replaces its value, and the bookings cursor set in between must
        // stay as it was.
        settleVoid(store->setCursor("conversations_since", "2024-05-02T00:00:00Z"));
        QCOMPARE(*settle(store->cursor("conversations_since")).value,
                 std::optional<QString>("2024-05-02T00:00:00Z"));
        QCOMPARE(*settle(store->cursor("bookings_since")).value, std::optional<QString>("b"));
        // A cursor set to empty text is still set: it reads back as a value, unlike one that was
        // never set.
        settleVoid(store->setCursor("empty", ""));
        QCOMPARE(*settle(store->cursor("empty")).value, std::optional<QString>(""));
    }

    void clearEmptiesEveryTableOrNone() {
        std::shared_ptr<LocalStore> store = openStore(m_path);
        // Puts one row into each of the five tables counted below. It runs again after the clear,
        // with the same ids.
        const auto fill = [&] {
            settleVoid(store->saveConversations({QJsonObject{{"id", "c1"}}}, false));
            settleVoid(store->saveThread("c1", QJsonObject{{"id", "c1"}}));
            settleVoid(store->saveBookings({QJsonObject{{"id", "b1"}}}, false));
            settleVoid(store->setCursor("conversations_since", "x"));
            settleVoid(store->enqueue("c1", QDateTime::currentDateTime(), "queued-1", "hi"));
        };
        // The || operator joins the counts as text in the order written, so "11111" means one row
        // in each table and a stray digit shows which table differs.
        const QString counts = "SELECT (SELECT count(*) FROM conversations) || (SELECT count(*) "
                               "FROM threads) || (SELECT count(*) FROM bookings) || (SELECT "
                               "count(*) FROM meta) || (SELECT count(*) FROM outbox)";
        RawDatabase raw(m_path);
        fill();
        QCOMPARE(raw.value(counts), "11111");

        // A failure on the last table undoes the whole clear.
        QCOMPARE(raw.exec("CREATE TRIGGER keep BEFORE DELETE ON outbox BEGIN "
                          "SELECT RAISE(ABORT, 'kept'); END"),
                 QString());
        StoreLog log;
        // The outbox refuses the deletion, so whatever was already removed from the other tables
        // has to come back.
        settleVoid(store->clear());
        QCOMPARE(log.take(), QStringList({"[LocalStore] clear failed: kept"}));
        QCOMPARE(raw.value(counts), "11111");

        QCOMPARE(raw.exec("DROP TRIGGER keep"), QString());
        settleVoid(store->clear());
        QCOMPARE(raw.value(counts), "00000");
        // take() has already handed over the line of the failed clear, so the empty list speaks
        // for the second one alone.
        QCOMPARE(log.take(), QStringList());
        // The same ids go in once more, which shows that the store still works after a clear and
        // that nothing of the old rows is in the way.
        fill();
        QCOMPARE(raw.value(counts), "11111");
    }
};

// Written out in place of a QTEST macro so that the zone is set before the application and the
// first date conversion. The sign in a POSIX TZ value runs the other way round: "<+04>-4" names
// the zone +04 and puts it four hours ahead of UTC.
int main(int argc, char *argv[]) {
    // A fixed zone, four hours ahead of UTC all year, so local dates have known instants.
    qputenv("TZ", "<+04>-4");
    QCoreApplication app(argc, argv);
    TestLocalStore test;
    // The QTEST macros make this call themselves, so a hand-written main has to do it; QTest uses
    // the path to find test data beside the source.
    QTest::setMainSourcePath(__FILE__);
    // The result is zero only when no test failed, and it becomes the exit code that a test runner
    // looks at.
    return QTest::qExec(&test, argc, argv);
}
#include "test_local_store.moc"
