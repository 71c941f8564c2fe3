/*
 * Sorts SQLite failures into damage and environment trouble, reads surviving message rows out of a
 * damaged database, and manages the renamed copies of such files. Reading rows needs a connection
 * that is still open, while moving, listing and pruning work on paths alone. The functions share
 * no state except the naming scheme: the name moveAside builds is the one keptPattern parses,
 * which is how pruneKept finds the oldest copies.
 */
#include "core/store/store_recovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>

namespace palvio::store_recovery {

namespace {

const QString keptMarker = QStringLiteral(".damaged-");
// The files SQLite keeps beside a database, named after it.
const QStringList companions{QStringLiteral("-wal"), QStringLiteral("-shm"),
                             QStringLiteral("-journal")};

// "2026-12-18T101500" or "2026-12-18T101500-2" after the marker, for the files of `path`.
QRegularExpression keptPattern(const QString &path) {
    // The file name is escaped because a dot in it would otherwise match any character. The end
    // anchor keeps companions out: a name ending in "T101500-wal" fails, since only digits may
    // follow that dash.
    return QRegularExpression(QStringLiteral("^") +
                              QRegularExpression::escape(QFileInfo(path).fileName() + keptMarker) +
                              QStringLiteral("(\\d{4}-\\d\\d-\\d\\dT\\d{6})(?:-(\\d+))?$"));
}

QString textOf(sqlite3_stmt *row, int column) {
    // The text is fetched before its length, so that sqlite3_column_bytes counts the bytes of the
    // same UTF-8 form. A NULL column gives length 0 and so an empty string.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(row, column));
}

// Steps `query` to its end or to its first failure, adding the rows not yet seen.
void collect(sqlite3_stmt *query, bool withWorkspace, QSet<QString> &seen,
             QList<QueuedMessage> &rows) {
    // An error ends the loop just as the end of the table does, so rows read before the damage are
    // kept.
    while (sqlite3_step(query) == SQLITE_ROW) {
        QueuedMessage message;
        message.id = textOf(query, 0);
        if (message.id.isEmpty() || seen.contains(message.id))
            continue;
        message.conversationId = textOf(query, 1);
        message.text = textOf(query, 2);
        message.createdAt = QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(query, 3));
        message.attempts = sqlite3_column_int(query, 4);
        if (sqlite3_column_type(query, 5) != SQLITE_NULL)
            message.lastError = textOf(query, 5);
        if (withWorkspace && sqlite3_column_type(query, 6) != SQLITE_NULL)
            message.workspace = textOf(query, 6);
        seen.insert(message.id);
        rows.append(std::move(message));
    }
}

} // namespace

Failure failureOf(int resultCode) {
    // The low byte is the primary code: SQLITE_CORRUPT_VTAB is 267, and 267 & 0xff is 11,
    // SQLITE_CORRUPT.
    switch (resultCode & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return Failure::none;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Failure::damage;
    default:
        return Failure::environment;
    }
}

QString moveAside(const QString &path, const QDateTime &now, QString &error) {
    const QString stamped =
        path + keptMarker + now.toUTC().toString(QStringLiteral("yyyy-MM-ddTHHmmss"));
    QString kept = stamped;
    // A name also counts as taken when only a companion of it is left, so the logs of two copies
    // never mix. A second move within the same second gets "-2".
    for (int n = 2; QFileInfo::exists(kept) ||
                    std::any_of(companions.begin(), companions.end(),
                                [&](const QString &c) { return QFileInfo::exists(kept + c); });
         ++n)
        kept = stamped + QLatin1Char('-') + QString::number(n);

    QFile file(path);
    if (!file.rename(kept)) {
        error = QStringLiteral("could not move it aside: ") + file.errorString();
        return {};
    }
    for (const QString &suffix : companions) {
        QFile companion(path + suffix);
        if (!companion.exists() || companion.rename(kept + suffix) || companion.remove())
            continue;
        error = QStringLiteral("could not move its file ") + path + suffix +
                QStringLiteral(" aside: ") + companion.errorString();
        return {};
    }
    return kept;
}

QStringList keptCopies(const QString &path) {
    const QFileInfo info(path);
    const QRegularExpression pattern = keptPattern(path);
    struct Copy {
        QString stamp;
        int number;
        QString path;
    };
    QList<Copy> copies;
    const QStringList names =
        info.dir().entryList({info.fileName() + keptMarker + QLatin1Char('*')}, QDir::Files);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = pattern.match(name);
        // Without a number the second group is empty and toInt gives 0, so that copy sorts before
        // "-2" of the same second.
        if (match.hasMatch())
            copies.append(
                {match.captured(1), match.captured(2).toInt(), info.dir().filePath(name)});
    }
    std::sort(copies.begin(), copies.end(), [](const Copy &a, const Copy &b) {
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.number < b.number;
    });
    QStringList paths;
    for (const Copy &copy : copies)
        paths.append(copy.path);
    return paths;
}

void pruneKept(const QString &path, int keep) {
    const QStringList copies = keptCopies(path);
    // With 5 copies and `keep` 2, indexes 0 to 2 are deleted, the oldest three. With fewer copies
    // than `keep` the signed bound is negative and nothing is deleted.
    for (qsizetype i = 0; i < copies.size() - keep; ++i) {
        QFile::remove(copies[i]);
        for (const QString &suffix : companions)
            QFile::remove(copies[i] + suffix);
    }
}

QList<QueuedMessage> readableRows(sqlite3 *db, const char *table) {
    QList<QueuedMessage> rows;
    if (!db)
        return rows;
    // Lets SQLite read a file shorter than its header says (cut off by a crash or a full
    // disk), which it otherwise refuses whole; the pages that are there are read.
    sqlite3_exec(db, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
    // Shared by both scans, so the second adds only what the first missed. With rows 1 to 10 and
    // damage at 5 and 6, the first gives 1 to 4 and the second 10 to 7, turned round to 7 to 10.
    QSet<QString> seen;
    for (const char *order : {"rowid", "rowid DESC"}) {
        // Files from before the business was kept with each row have no workspace column.
        bool withWorkspace = true;
        sqlite3_stmt *query = nullptr;
        for (const char *columns :
             {"id, conversation_id, text, created_at, attempts, last_error, workspace",
              "id, conversation_id, text, created_at, attempts, last_error"}) {
            const QByteArray sql =
                QByteArray("SELECT ") + columns + " FROM " + table + " ORDER BY " + order;
            // Preparing resolves the column names, so a missing workspace column fails here,
            // before a row is read, and the shorter list is tried.
            if (sqlite3_prepare_v2(db, sql.constData(), -1, &query, nullptr) == SQLITE_OK)
                break;
            sqlite3_finalize(query);
            query = nullptr;
            withWorkspace = false;
        }
        if (!query)
            return rows; // the table itself cannot be read
        QList<QueuedMessage> found;
        collect(query, withWorkspace, seen, found);
        sqlite3_finalize(query);
        // The rows read backwards go after the others in the order they were written.
        if (qstrcmp(order, "rowid DESC") == 0)
            std::reverse(found.begin(), found.end());
        rows.append(std::move(found));
    }
    return rows;
}

} // namespace palvio::store_recovery
