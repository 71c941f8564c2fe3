// A damaged local database against real SQLite files: each kind of damage is opened the way the
// app opens it at start, and the test looks at what the store reports, which messages of the
// outbox survive, what is left on disk, and whether the next start has a working cache. A
// folder or disk that cannot be used is told apart from a damaged file: nothing is moved.

#include "core/store/local_store.h"
#include "core/store/store_recovery.h"
#include "support/settle.h"
#include "test_local_store_fixture.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace palvio;
using namespace palvio::test;

namespace {

const QString kStaff = QStringLiteral("st-7");
constexpr int kQueued = 200; // enough rows for the outbox to span many pages
const QString kRefused = QStringLiteral("q-refused");

enum class Damage {
    emptyFile,
    header,
    halfTruncated,
    randomBytes,
    dataPages,
    outboxPage,
    garbageWal,
    readOnlyFile,
    readOnlyFolder,
    folderIsAFile,
    writesRefused,
};

// What the open reports.
enum class Opens { asItWas, rebuilt, unavailable };
// Which of the populated messages the store has after the damage (for an unavailable store:
// on the next start, once the environment is put right).
enum class Kept { all, none, aroundTheDamage };

QString queuedId(int i) {
    return QStringLiteral("q%1").arg(i, 3, 10, QLatin1Char('0'));
}

// 2024-05-01T10:00:00Z plus `seconds`.
QDateTime at(int seconds) {
    return QDateTime::fromMSecsSinceEpoch(1714557600000 + seconds * 1000LL);
}

QStringList idsOf(const QList<QueuedMessage> &rows) {
    QStringList ids;
    for (const QueuedMessage &row : rows)
        ids << row.id;
    return ids;
}

QStringList allQueuedIds() {
    QStringList ids;
    for (int i = 0; i < kQueued; ++i)
        ids << queuedId(i);
    return ids;
}

QByteArray randomBytes(qsizetype size, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random.generate() & 0xff);
    return bytes;
}

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// A cache as the app leaves it: queued messages (the second in a named business), a refused
// one, and a cached conversation list of a few hundred kilobytes written after them, so the
// outbox lives in the first pages and the list in the later ones. Closed cleanly: no log file.
void populate(const QString &path) {
    std::shared_ptr<LocalStore> store = openStore(path);
    const QString filler = QString(180, QLatin1Char('.'));
    for (int i = 0; i < kQueued; ++i)
        QVERIFY(
            *settle(store->enqueue("c1", at(i), queuedId(i), "message " + queuedId(i) + filler,
                                   i == 1 ? std::optional<QString>("oman-tours") : std::nullopt))
                 .value);
    QVERIFY(*settle(store->enqueue("c2", at(kQueued), kRefused, "refused text")).value);
    QVERIFY(*settle(store->refuse(kRefused, "Blocked by the customer")).value);
    QList<QJsonObject> conversations;
    for (int i = 0; i < 400; ++i)
        conversations << QJsonObject{{"id", QStringLiteral("cv-%1").arg(i)},
                                     {"lastMessageAt", "2024-05-01T10:00:00Z"},
                                     {"preview", QString(900, QLatin1Char('x'))}};
    settleVoid(store->saveConversations(conversations, true));
}

int pageSizeOf(const QByteArray &file) {
    const int size = (quint8(file[16]) << 8) | quint8(file[17]);
    return size == 1 ? 65536 : size;
}

// Runs while the process may write no file past one byte: as a full disk does, SQLite's
// writes fail. Put back when it goes.
class WritesRefused {
public:
    WritesRefused() {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_before);
        rlimit tight = m_before;
        tight.rlim_cur = 1;
        m_ok = setrlimit(RLIMIT_FSIZE, &tight) == 0;
    }
    ~WritesRefused() {
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_before{};
    void (*m_signal)(int) = nullptr;
    bool m_ok = false;
};

} // namespace

class TestLocalStoreDamage : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    std::shared_ptr<LocalStore> open(const QString &folder) {
        return *settle(LocalStore::open(kStaff, folder)).value;
    }

private slots:
    void damageAtStart_data() {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<Opens>("opens");
        QTest::addColumn<Kept>("kept");
        // An empty file is an empty database to SQLite: nothing in it to lose or keep.
        QTest::newRow("empty file") << Damage::emptyFile << Opens::asItWas << Kept::none;
        QTest::newRow("damaged header") << Damage::header << Opens::rebuilt << Kept::none;
        QTest::newRow("half truncated") << Damage::halfTruncated << Opens::rebuilt << Kept::all;
        QTest::newRow("random bytes") << Damage::randomBytes << Opens::rebuilt << Kept::none;
        QTest::newRow("random data pages") << Damage::dataPages << Opens::rebuilt << Kept::all;
        QTest::newRow("a page of the outbox")
            << Damage::outboxPage << Opens::rebuilt << Kept::aroundTheDamage;
        // SQLite ignores a log whose header does not check out: the database is as it was.
        QTest::newRow("garbage WAL") << Damage::garbageWal << Opens::asItWas << Kept::all;
        QTest::newRow("read-only file") << Damage::readOnlyFile << Opens::unavailable << Kept::all;
        QTest::newRow("read-only folder")
            << Damage::readOnlyFolder << Opens::unavailable << Kept::all;
        QTest::newRow("folder is a plain file")
            << Damage::folderIsAFile << Opens::unavailable << Kept::all;
        QTest::newRow("writes refused (as on a full disk)")
            << Damage::writesRefused << Opens::unavailable << Kept::all;
    }
    void damageAtStart() {
        QFETCH(Damage, damage);
        QFETCH(Opens, opens);
        QFETCH(Kept, kept);
        if ((damage == Damage::readOnlyFile || damage == Damage::readOnlyFolder) &&
            ::geteuid() == 0)
            QSKIP("running as root, whom file permissions do not stop; the rows \"folder is a "
                  "plain file\" and \"writes refused\" take the environment's path instead");

        const QString folder = m_dir.filePath(QString::fromUtf8(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath(LocalStore::fileNameFor(kStaff));
        if (damage != Damage::emptyFile)
            populate(path);
        if (QTest::currentTestFailed())
            return;

        QByteArray file = readAll(path);
        const int pageSize = damage == Damage::emptyFile ? 0 : pageSizeOf(file);
        switch (damage) {
        case Damage::emptyFile:
            file.clear();
            break;
        case Damage::header:
            file.replace(0, 100, randomBytes(100, 1));
            break;
        case Damage::halfTruncated:
            file.truncate(file.size() / 2);
            break;
        case Damage::randomBytes:
            file = randomBytes(file.size(), 2);
            break;
        case Damage::dataPages: {
            // The last quarter of the pages: the cached list, written after the outbox.
            const qsizetype pages = file.size() / pageSize;
            const qsizetype from = pages - pages / 4;
            file.replace(from * pageSize, (pages - from) * pageSize,
                         randomBytes((pages - from) * pageSize, 3));
            break;
        }
        case Damage::outboxPage: {
            const qsizetype at = file.indexOf("message " + queuedId(kQueued / 2).toUtf8());
            QVERIFY(at > 0);
            file.replace(at - at % pageSize, pageSize, randomBytes(pageSize, 4));
            break;
        }
        case Damage::garbageWal:
            QVERIFY(!QFile::exists(path + "-wal")); // closed cleanly
            QVERIFY(writeAll(path + "-wal", randomBytes(3 * pageSize, 5)));
            break;
        case Damage::readOnlyFile:
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
            break;
        case Damage::readOnlyFolder:
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            break;
        case Damage::folderIsAFile:
            QVERIFY(QDir().rename(folder, folder + "-moved"));
            QVERIFY(writeAll(folder, "a plain file where the folder was"));
            break;
        case Damage::writesRefused:
            break;
        }
        if (damage != Damage::readOnlyFile && damage != Damage::readOnlyFolder &&
            damage != Damage::folderIsAFile && damage != Damage::garbageWal)
            QVERIFY(writeAll(path, file));
        const QByteArray damaged = damage == Damage::folderIsAFile ? QByteArray() : readAll(path);

        StoreLog log;
        std::shared_ptr<LocalStore> store;
        if (damage == Damage::writesRefused) {
            WritesRefused refused;
            QVERIFY(refused.ok());
            store = open(folder);
        } else {
            store = open(folder);
        }
        store = closedOnRelease(std::move(store));
        const QStringList lines = log.take();
        const QStringList keptCopies = store_recovery::keptCopies(path);

        switch (opens) {
        case Opens::asItWas:
            QVERIFY(store);
            QVERIFY(!store->rebuilt());
            QVERIFY2(keptCopies.isEmpty(), qPrintable(keptCopies.join(' ')));
            break;
        case Opens::rebuilt:
            QVERIFY(store);
            QVERIFY(store->rebuilt());
            // The damaged file is kept aside as it was, and said so in the log.
            QCOMPARE(keptCopies.size(), 1);
            QVERIFY2(QFileInfo(keptCopies.first())
                         .fileName()
                         .contains(QRegularExpression(
                             "^inbox_st-7\\.db\\.damaged-\\d{4}-\\d\\d-\\d\\dT\\d{6}$")),
                     qPrintable(keptCopies.first()));
            QCOMPARE(readAll(keptCopies.first()), damaged);
            QVERIFY2(!lines.filter("[LocalStore] The local database was damaged").isEmpty(),
                     qPrintable(lines.join('\n')));
            break;
        case Opens::unavailable:
            // Nothing is moved or changed: the file may be perfectly good.
            QVERIFY(!store);
            QVERIFY2(lines.filter("[LocalStore] Could not open the local database: ").size() == 1,
                     qPrintable(lines.join('\n')));
            QVERIFY(lines.filter("damaged").isEmpty());
            QVERIFY(keptCopies.isEmpty());
            // The environment is put right; the next start opens the file as it was.
            if (damage == Damage::readOnlyFile)
                QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
            if (damage == Damage::readOnlyFolder)
                QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner |
                                                          QFile::ExeOwner));
            if (damage == Damage::folderIsAFile) {
                QVERIFY(QFile::remove(folder));
                QVERIFY(QDir().rename(folder + "-moved", folder));
            }
            QCOMPARE(readAll(path), damage == Damage::folderIsAFile ? file : damaged);
            store = closedOnRelease(open(folder));
            QVERIFY(store);
            QVERIFY(!store->rebuilt());
            break;
        }

        const QList<QueuedMessage> queued = *settle(store->outbox()).value;
        const QList<QueuedMessage> refusedRows = *settle(store->refused()).value;
        switch (kept) {
        case Kept::all:
            QCOMPARE(idsOf(queued), allQueuedIds());
            QCOMPARE(queued[1].workspace, std::optional<QString>("oman-tours"));
            QCOMPARE(queued[7].createdAt, at(7));
            QCOMPARE(idsOf(refusedRows), QStringList{kRefused});
            QCOMPARE(refusedRows.first().lastError,
                     std::optional<QString>("Blocked by the customer"));
            break;
        case Kept::none:
            QVERIFY(queued.isEmpty());
            QVERIFY(refusedRows.isEmpty());
            break;
        case Kept::aroundTheDamage: {
            // What was on the damaged page is lost; the rows on both sides of it are kept, in
            // their order, and the refused message too.
            const QStringList ids = idsOf(queued);
            QVERIFY2(!ids.contains(queuedId(kQueued / 2)), qPrintable(ids.join(' ')));
            QVERIFY2(ids.size() > kQueued / 2 && ids.first() == queuedId(0) &&
                         ids.last() == queuedId(kQueued - 1),
                     qPrintable(ids.join(' ')));
            QStringList sorted = ids;
            sorted.sort();
            QCOMPARE(ids, sorted);
            QCOMPARE(idsOf(refusedRows), QStringList{kRefused});
            QCOMPARE(store->carriedOver(), ids.size() + 1);
            break;
        }
        }
        if (opens == Opens::rebuilt)
            QCOMPARE(store->carriedOver(), queued.size() + refusedRows.size());

        // The cache works: it takes a new message and a list, and gives them back.
        QVERIFY(*settle(store->enqueue("c9", at(5000), "q-after", "typed after")).value);
        settleVoid(store->saveConversations({QJsonObject{{"id", "cv-new"}}}, true));
        QCOMPARE(settle(store->conversations()).value->size(), 1);
        const qsizetype before = queued.size();
        store.reset();

        // The next start opens what this one left, as it is, and keeps no further copy.
        log.take();
        store = closedOnRelease(open(folder));
        QVERIFY(store);
        QVERIFY(!store->rebuilt());
        QVERIFY2(log.take().isEmpty(), "the next start logs nothing");
        QCOMPARE(store_recovery::keptCopies(path).size(), opens == Opens::rebuilt ? 1 : 0);
        const QList<QueuedMessage> after = *settle(store->outbox()).value;
        QCOMPARE(after.size(), before + 1);
        QCOMPARE(after.last().id, "q-after");
    }

    // A file damaged again and again keeps only the two most recent damaged copies, each with
    // its log file.
    void onlyTheTwoLatestCopiesAreKept() {
        const QString folder = m_dir.filePath("repeated");
        QVERIFY(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath(LocalStore::fileNameFor(kStaff));
        QList<QByteArray> damaged;
        for (int round = 0; round < 3; ++round) {
            damaged << randomBytes(8192, 10 + round);
            QVERIFY(writeAll(path, damaged.last()));
            QVERIFY(writeAll(path + "-wal", "log of round " + QByteArray::number(round)));
            std::shared_ptr<LocalStore> store = closedOnRelease(open(folder));
            QVERIFY(store && store->rebuilt());
        }
        const QStringList kept = store_recovery::keptCopies(path);
        QCOMPARE(kept.size(), 2);
        QCOMPARE(readAll(kept[0]), damaged[1]);
        QCOMPARE(readAll(kept[1]), damaged[2]);
        QCOMPARE(readAll(kept[0] + "-wal"), "log of round 1");
        QCOMPARE(readAll(kept[1] + "-wal"), "log of round 2");
        // Nothing of the first round is left in the folder: every damaged file there is one of
        // the two kept copies or a log file of one.
        const QStringList names = QDir(folder).entryList(QDir::Files).filter(".damaged-");
        QVERIFY(names.size() >= 4);
        for (const QString &name : names)
            QVERIFY2(name.startsWith(QFileInfo(kept[0]).fileName()) ||
                         name.startsWith(QFileInfo(kept[1]).fileName()),
                     qPrintable(name));
    }
};

QTEST_GUILESS_MAIN(TestLocalStoreDamage)
#include "test_local_store_damage.moc"
