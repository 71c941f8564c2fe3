#pragma once

#include "core/store/queued_message.h"

#include <QDateTime>
#include <QList>
#include <QString>

struct sqlite3;

namespace palvio::store_recovery {

// Why a file could not be used. Damage is the file's own fault: SQLite found its content
// unreadable (SQLITE_CORRUPT, SQLITE_NOTADB, or an integrity check that did not come back
// clean), and only moving it aside helps. Everything else is the environment's (a folder that
// cannot be read or written, a full disk, an I/O error, a lock held elsewhere): the file may
// be perfectly good, so it is left where it is.
enum class Failure { none, environment, damage };

// Damage for SQLITE_CORRUPT and SQLITE_NOTADB (extended codes included), environment for any
// other failure, none for SQLITE_OK.
Failure failureOf(int resultCode);

// Moves the file at `path` aside as "<path>.damaged-<UTC date and time>" (a "-<n>" added when
// that name is taken), its "-wal", "-shm" and "-journal" files with it under the same new name,
// so SQLite can still open the kept copy as it was. A log or shared-memory file that stayed
// behind would be read as part of the new database, so one that cannot be moved is deleted.
// The new path of the file; empty, with `error` set, when the file could not be moved (then
// nothing was).
QString moveAside(const QString &path, const QDateTime &now, QString &error);

// Deletes the kept copies of `path` (and their log files) but the `keep` most recent.
void pruneKept(const QString &path, int keep);

// The kept copies of `path`, oldest first.
QStringList keptCopies(const QString &path);

// The rows of an outbox table ("outbox" or "outbox_refused") that can still be read from a
// damaged database: read from the first row until the damage stops the scan, then from the
// last row back, so rows on both sides of a damaged page are kept. Each row once.
QList<QueuedMessage> readableRows(sqlite3 *db, const char *table);

} // namespace palvio::store_recovery
