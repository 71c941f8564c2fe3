// Attachments from this machine: pictures scaled and re-encoded, documents read, refusals with
// their sentences, the position from an NMEA file, the private recordings folder and its pruning.

#include "core/media/attachments.h"
#include "core/notify/method_channel.h"
#include "core/notify/notifier.h"
#include "core/session/app_session_parts.h"
#include "support/nmea.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace palvio;
using palvio::test::nmea;
using namespace std::chrono_literals;

namespace {

// How a task ended: its value, or the refusal's sentence.
template <typename T> struct Ended {
    // Set when the task returned normally; at most one of the three fields records an outcome,
    // since the task either returns or throws.
    std::optional<T> value;
    QString refusal;
    bool otherFailure = false;
};

// Runs a coroutine to its end from plain test code. A small inner coroutine awaits the task and
// files the outcome into locals of this function, while the event loop is spun for up to 60
// seconds. Running out of time aborts the process: returning instead would leave a suspended
// coroutine that later writes to locals that are gone.
template <typename T> Ended<T> run(QCoro::Task<T> task) {
    Ended<T> ended;
    bool done = false;
    // The closure needs a name. A coroutine lambda reaches its captures through the closure
    // object, so a temporary one would be destroyed at the first suspension and leave the
    // references dangling.
    auto body = [&]() -> QCoro::Task<> {
        try {
            ended.value = co_await std::move(task);
        } catch (const AttachmentRefused &e) {
            ended.refusal = e.message();
        } catch (...) {
            // Kept apart from a refusal, so a test can tell a sentence meant for the user from an
            // unexpected exception.
            ended.otherFailure = true;
        }
        // Reached after success and after either catch, once the outcome is stored, so whoever
        // sees the flag set can read the result.
        done = true;
    };
    auto running = body();
    if (!QTest::qWaitFor([&] { return done; }, 60000))
        qFatal("an attachment task did not finish");
    return ended;
}

// A picture with a distinct left and right half, so a turn or a mirror shows.
QImage halves(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter painter(&image);
    // Red covers the columns from 0 up to width / 2, and the rest keeps the blue fill. For a width
    // of 640 that is red in 0 to 319 and blue in 320 to 639.
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), Qt::red);
    return image;
}

// Opening with WriteOnly truncates, so a path used again holds just the new bytes. The path is
// handed back so that a call can stand where the path is needed.
QString write(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    // A short write counts as a failure too. It ends the run with qFatal because the QVERIFY
    // macros return without a value and do not fit a function that returns one.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write a fixture");
    return path;
}

// Reads an image back from memory. There is no file name to hint at the type, so the format comes
// from the bytes themselves. Automatic transformation is not switched on, so an orientation tag
// left in the bytes would not turn the pixels here.
QImage decoded(const QByteArray &bytes, QByteArray *format = nullptr) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    if (format)
        *format = reader.format();
    return reader.read();
}

// Permission bits of a path, with the file type masked off. A failed stat gives -1, which equals
// no real mode, so a comparison with 0700 fails as it should.
int modeOf(const QString &path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

} // namespace

// The tests share one temporary folder, removed with the object, so fixtures in it need names that
// do not clash. Each test builds its own Attachments with the options it needs, passes the
// returned task to run() and checks either the value or the refusal's sentence.
class AttachmentsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // QtTest calls this once before the first test function, so the variable is gone before any
    // test asks for a position.
    void initTestCase() {
        // Qt Positioning hides the plug-ins that declare themselves untestable (NMEA and
        // GeoClue among them) from processes that QtTest marks as test runs. The position is
        // read here through the real NMEA plug-in, as the app reads it, so the mark goes.
        qunsetenv("QT_QTESTLIB_RUNNING");
    }

    // The width is capped at 1600 and the height follows. 4000 by 3000 shrinks by 0.4 to 1600 by
    // 1200. With the quarter turn the picture is 3000 by 4000 as seen, so the height becomes 4000
    // * 1600 / 3000, about 2133.
    void bigPhotoIsScaledToTheWidthAsJpeg_data() {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QImageIOHandler::Transformation>("orientation");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("4000 by 3000")
            << QSize(4000, 3000) << QImageIOHandler::TransformationNone << QSize(1600, 1200);
        // A phone held upright stores the picture on its side and says so in EXIF.
        QTest::newRow("upright by orientation tag")
            << QSize(4000, 3000) << QImageIOHandler::TransformationRotate90 << QSize(1600, 2133);
        // The factor is 1600 / 2000 = 0.8, and 6000 * 0.8 = 4800 is accepted although it is far
        // above the width cap.
        QTest::newRow("tall, no height limit")
            << QSize(2000, 6000) << QImageIOHandler::TransformationNone << QSize(1600, 4800);
        QTest::newRow("narrow is never enlarged")
            << QSize(640, 480) << QImageIOHandler::TransformationNone << QSize(640, 480);
    }

    void bigPhotoIsScaledToTheWidthAsJpeg() {
        QFETCH(QSize, stored);
        QFETCH(QImageIOHandler::Transformation, orientation);
        QFETCH(QSize, expected);
        const QString path =
            m_dir.filePath(QStringLiteral("IMG_%1.jpg").arg(QTest::currentDataTag()));
        {
            // The writer sits in its own block so that its destructor closes the file before the
            // picture is read back.
            QImageWriter writer(path, "jpeg");
            // This records the turn as metadata. The stored pixels stay as halves() drew them, red
            // on the left, so the turn has to be applied by the code under test.
            writer.setTransformation(orientation);
            QVERIFY2(writer.write(halves(stored)), qPrintable(writer.errorString()));
        }

        // The temporary Attachments lives until the end of the full expression, which includes the
        // whole wait inside run(), so it outlasts its own task.
        const auto ended = run(Attachments().image(path));
        QVERIFY2(ended.value, qPrintable(ended.refusal));
        QCOMPARE(ended.value->name, QFileInfo(path).fileName());
        QCOMPARE(ended.value->mimeType, QStringLiteral("image/jpeg"));
        QByteArray format;
        // Format and size are taken from the encoded bytes, so a wrong encoding behind a right
        // MIME type would still be caught.
        const QImage sent = decoded(ended.value->bytes, &format);
        QCOMPARE(format, QByteArray("jpeg"));
        QCOMPARE(sent.size(), expected);
        if (orientation == QImageIOHandler::TransformationRotate90) {
            // Turned clockwise: the red left half is now on top.
            QVERIFY(qRed(sent.pixel(sent.width() / 2, 10)) > 200);
            QVERIFY(qBlue(sent.pixel(sent.width() / 2, sent.height() - 10)) > 200);
        } else {
            // The samples lie 10 pixels from the edges, well away from the red and blue border,
            // and the threshold of 200 leaves room for the loss of JPEG encoding.
            QVERIFY(qRed(sent.pixel(10, sent.height() / 2)) > 200);
            QVERIFY(qBlue(sent.pixel(sent.width() - 10, sent.height() / 2)) > 200);
        }
    }

    // JPEG has no alpha channel. Qt::transparent is black with zero alpha, so merely dropping the
    // alpha would turn the empty left half black.
    void pngBecomesJpegOnWhite() {
        QImage picture(300, 200, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        // The painter is a temporary, so painting has ended by the end of this statement and the
        // picture can be saved.
        QPainter(&picture).fillRect(QRect(150, 0, 150, 200), Qt::green);
        const QString path = m_dir.filePath(QStringLiteral("logo.png"));
        QVERIFY(picture.save(path, "png"));

        const auto ended = run(Attachments().image(path));
        QVERIFY2(ended.value, qPrintable(ended.refusal));
        QCOMPARE(ended.value->mimeType, QStringLiteral("image/jpeg"));
        QByteArray format;
        const QImage sent = decoded(ended.value->bytes, &format);
        QCOMPARE(format, QByteArray("jpeg"));
        QCOMPARE(sent.size(), QSize(300, 200));
        // Transparent parts come out white, not black.
        QVERIFY(qGray(sent.pixel(20, 100)) > 240);
        QVERIFY(qGreen(sent.pixel(280, 100)) > 200 && qRed(sent.pixel(280, 100)) < 60);
    }

    // 3264 by 2448 is a 4:3 picture, so the 1600 cap gives 1600 by 1200, the same rule as for
    // files. The name is checked by its pattern, 13 digits between photo_ and .jpg.
    void cameraPictureIsScaledAndNamed() {
        const auto ended = run(Attachments().cameraPicture(halves(QSize(3264, 2448))));
        QVERIFY2(ended.value, qPrintable(ended.refusal));
        QVERIFY(QRegularExpression(QStringLiteral("^photo_\\d{13}\\.jpg$"))
                    .match(ended.value->name)
                    .hasMatch());
        QCOMPARE(decoded(ended.value->bytes).size(), QSize(1600, 1200));

        // A null image holds no pixels to encode, and it must end as a refusal with a sentence,
        // not as an empty attachment.
        QCOMPARE(run(Attachments().cameraPicture(QImage())).refusal,
                 QStringLiteral("That picture could not be read."));
    }

    void documentIsSentAsItIs() {
        const QByteArray pdf = "%PDF-1.4\n" + QByteArray(5000, 'x');
        const QString path = write(m_dir.filePath(QStringLiteral("Itinerary 2027.pdf")), pdf);
        // The argument is a file: URL here, while other tests pass plain paths; both forms have to
        // be accepted.
        const auto ended = run(Attachments().document(QUrl::fromLocalFile(path).toString()));
        QVERIFY2(ended.value, qPrintable(ended.refusal));
        QCOMPARE(ended.value->name, QStringLiteral("Itinerary 2027.pdf"));
        QCOMPARE(ended.value->bytes, pdf);
        // The generic type is expected even for a .pdf name and a PDF header, so neither of them
        // decides the MIME type of a document.
        QCOMPARE(ended.value->mimeType, QStringLiteral("application/octet-stream"));
    }

    // An empty sentence marks a row where the file must be accepted. The first three rows have a
    // limit of 1 MiB, far above their content, so size cannot be the cause of their refusals.
    void refusals_data() {
        QTest::addColumn<bool>("picture");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("sentence");
        const QByteArray text = "not a picture at all";
        QTest::newRow("picture: text file")
            << true << text << qint64(1 << 20) << "That file is not a picture.";
        QTest::newRow("picture: empty")
            << true << QByteArray() << qint64(1 << 20) << "That file is empty.";
        QTest::newRow("document: empty")
            << false << QByteArray() << qint64(1 << 20) << "That file is empty.";
        // 3073 bytes are just over 3 KB and are shown as 3.1: the size is rounded up to a tenth.
        // The content is no picture either, so this row also fixes that size is judged before the
        // content.
        QTest::newRow("picture: over the limit")
            << true << QByteArray(3 * 1024 + 1, 'x') << qint64(2 * 1024)
            << "That file is 3.1 KB. Files up to 2 KB can be sent.";
        // Rounding to the nearest tenth would say that a 2 MB file exceeds a limit of 2 MB.
        // Rounding up gives 2.1 MB, and the sentence makes sense.
        QTest::newRow("document: one byte over")
            << false << QByteArray(2 * 1024 * 1024 + 1, 'x') << qint64(2 * 1024 * 1024)
            << "That file is 2.1 MB. Files up to 2 MB can be sent.";
        // The limit is inclusive: 2048 bytes pass a limit of 2048.
        QTest::newRow("document: exactly the limit")
            << false << QByteArray(2048, 'x') << qint64(2048) << QString();
    }

    void refusals() {
        QFETCH(bool, picture);
        QFETCH(QByteArray, content);
        QFETCH(qint64, limit);
        QFETCH(QString, sentence);
        const QString path = write(m_dir.filePath(QStringLiteral("fixture.bin")), content);
        Attachments attachments({.maxUploadBytes = limit});
        const auto ended = run(picture ? attachments.image(path) : attachments.document(path));
        QCOMPARE(ended.refusal, sentence);
        QVERIFY(!ended.otherFailure);
        // Ties the two outcomes together: a value exists exactly when no sentence is expected.
        QCOMPARE(ended.value.has_value(), sentence.isEmpty());
    }

    // A 200 MB file on disk (sparse, so nothing is written) is refused by its size alone.
    void hugeFileIsRefusedByItsSize() {
        const QString path = m_dir.filePath(QStringLiteral("holiday.mov"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Growing the file by resize sets its length without writing content, so the test stays
        // quick. The size is a whole number of MB, and the sentence shows it without a decimal.
        QVERIFY(file.resize(200LL * 1024 * 1024));
        file.close();
        const QString sentence =
            QStringLiteral("That file is 200 MB. Files up to 16 MB can be sent.");
        // No limit is set here, so the 16 MB in the sentence is the default, and it holds for
        // documents and pictures alike.
        QCOMPARE(run(Attachments().document(path)).refusal, sentence);
        QCOMPARE(run(Attachments().image(path)).refusal, sentence);
    }

    void missingAndOddlyNamedFiles() {
        QCOMPARE(run(Attachments().document(m_dir.filePath(QStringLiteral("gone.pdf")))).refusal,
                 QStringLiteral("That file could not be read."));
        // The path names a folder, not a file, and gets the same sentence as a missing file.
        QCOMPARE(run(Attachments().image(m_dir.path())).refusal,
                 QStringLiteral("That file could not be read."));

        // A name in Latin-1 bytes on a UTF-8 system: whatever Qt makes of the name, it is a
        // file or a clear refusal, never a crash or a hang.
        const QByteArray raw = QFile::encodeName(m_dir.path()) + "/caf\xe9.txt";
        // Created through the system call with raw bytes, because QFile takes a QString and would
        // encode the name itself, losing the lone 0xE9 byte.
        const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "menu", 4), ssize_t(4));
        ::close(fd);
        const auto ended = run(Attachments().document(QFile::decodeName(raw)));
        ::unlink(raw.constData());
        QVERIFY(!ended.otherFailure);
        // Decoding the name may not be reversible, so the file may or may not be found. Both
        // endings are accepted, but a success must carry the right bytes.
        if (ended.value) {
            QCOMPARE(ended.value->bytes, QByteArray("menu"));
            QVERIFY(ended.value->name.startsWith(QStringLiteral("caf")));
        } else {
            QCOMPARE(ended.refusal, QStringLiteral("That file could not be read."));
        }
    }

    // The age limit lies between 13 and 15 days. The name matters as well, since a 400-day-old
    // notes.txt stays, and so does the place: a recording in a subfolder stays at 60 days.
    void pruneOldRecordings_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("daysOld");
        QTest::addColumn<bool>("kept");
        QTest::newRow("recording 15 days old") << "voice_1700000000000.m4a" << 15 << false;
        QTest::newRow("recording 13 days old") << "voice_1700000000001.m4a" << 13 << true;
        QTest::newRow("recording just new") << "voice_1700000000002.m4a" << 0 << true;
        QTest::newRow("other file, old") << "notes.txt" << 400 << true;
        QTest::newRow("other file, new") << "notes2.txt" << 0 << true;
        QTest::newRow("in a subfolder, old") << "old/voice_1600000000000.m4a" << 60 << true;
    }

    void pruneOldRecordings() {
        QFETCH(QString, name);
        QFETCH(int, daysOld);
        QFETCH(bool, kept);
        QTemporaryDir folder;
        // Made for every row: the subfolder row needs it for its fixture, and the others check
        // that pruning leaves it standing.
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("old")));
        const QDateTime now = QDateTime::currentDateTime();
        const QString path = write(folder.filePath(name), "aac");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The time can be set only on an open file, hence the second opening. The same now is
        // later given to the pruning, so the age is exactly daysOld days however slowly the test
        // runs.
        QVERIFY(file.setFileTime(now.addDays(-daysOld), QFileDevice::FileModificationTime));
        file.close();

        Attachments::pruneOldRecordings(folder.path(), now);
        QCOMPARE(QFile::exists(path), kept);
        // Nothing else goes, and a folder that is not there is no failure.
        QVERIFY(QFileInfo(folder.filePath(QStringLiteral("old"))).isDir());
        // Nothing is compared afterwards; the call just has to return without throwing.
        Attachments::pruneOldRecordings(folder.filePath(QStringLiteral("missing")), now);
    }

    // The app's start-up hook prunes the recordings folder on a worker thread.
    void startUpPruning() {
        QTemporaryDir folder;
        const QDateTime now = QDateTime::currentDateTime();
        const QString old = write(folder.filePath(QStringLiteral("voice_1.m4a")), "aac");
        const QString recent = write(folder.filePath(QStringLiteral("voice_2.m4a")), "aac");
        QFile file(old);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(now.addDays(-20), QFileDevice::FileModificationTime));
        file.close();

        MethodChannel channel(QStringLiteral("app.palvio.inbox/push"));
        Notifier notifier(channel);
        // Built from the two objects above it, and destroyed before them because locals go in
        // reverse order.
        AppSessionParts parts(notifier, channel, m_dir.path());
        parts.setRecordingsFolder(folder.path());
        parts.pruneOldRecordings();
        // The call above may return before the worker is done, so the check is repeated until the
        // old file is gone or the time runs out.
        QTRY_VERIFY(!QFile::exists(old));
        QVERIFY(QFile::exists(recent));
        QCOMPARE(modeOf(folder.path()), 0700);
    }

    void recordingsFolderIsPrivate() {
        const QString fresh = m_dir.filePath(QStringLiteral("cache/palvio/voice"));
        // The parents cache and cache/palvio do not exist yet either, so asking for the folder has
        // to create the whole path.
        QCOMPARE(Attachments({.recordingsFolder = fresh}).recordingsFolder(), fresh);
        QCOMPARE(modeOf(fresh), 0700);

        const QString loose = m_dir.filePath(QStringLiteral("loose"));
        QVERIFY(QDir().mkdir(loose));
        // Set explicitly because the mode mkdir leaves depends on the umask. An existing folder
        // open to others must be narrowed to 0700, not just accepted.
        QVERIFY(::chmod(QFile::encodeName(loose).constData(), 0755) == 0);
        QCOMPARE(Attachments({.recordingsFolder = loose}).recordingsFolder(), loose);
        QCOMPARE(modeOf(loose), 0700);

        // Under a file no folder can be made.
        const QString blocked = write(m_dir.filePath(QStringLiteral("plain")), "x");
        QCOMPARE(Attachments({.recordingsFolder = blocked + "/voice"}).recordingsFolder(),
                 QString());
        // Here the configured path is itself a regular file. It exists but is no folder, so the
        // answer is an empty string as well.
        QCOMPARE(Attachments({.recordingsFolder = blocked}).recordingsFolder(), QString());
    }

    void positionFromAnNmeaFile() {
        const QString path =
            write(m_dir.filePath(QStringLiteral("muscat.nmea")),
                  nmea("GPGGA,083000.00,2335.280,N,05822.974,E,1,08,0.9,15.0,M,0.0,M,,") +
                      nmea("GPRMC,083000.00,A,2335.280,N,05822.974,E,0.0,0.0,161226,,,A") +
                      nmea("GPGGA,083001.00,2335.280,N,05822.974,E,1,08,0.9,15.0,M,0.0,M,,") +
                      nmea("GPRMC,083001.00,A,2335.280,N,05822.974,E,0.0,0.0,161226,,,A"));
        const auto ended = run(Attachments({.positionSource = "nmea:" + path}).location());
        QVERIFY2(ended.value, qPrintable(ended.refusal));
        // NMEA writes degrees and minutes together: 2335.280 is 23 degrees and 35.280 minutes, so
        // 23 + 35.280 / 60 = 23.588, and times 10000 that is 235880. Rounding to whole numbers
        // avoids comparing doubles exactly.
        QCOMPARE(qRound(ended.value->lat * 10000), 235880);
        QCOMPARE(qRound(ended.value->lng * 10000), 583829);

        // The same source named in the environment.
        qputenv("PALVIO_POSITION_SOURCE", QByteArray("nmea:") + QFile::encodeName(path));
        const auto fromEnvironment = run(Attachments().location());
        // Cleared before the checks, because a failing QVERIFY2 leaves the function at once and
        // the variable would reach later tests.
        qunsetenv("PALVIO_POSITION_SOURCE");
        QVERIFY2(fromEnvironment.value, qPrintable(fromEnvironment.refusal));
        QCOMPARE(qRound(fromEnvironment.value->lat * 10000), 235880);
    }

    void noPositionMeansServicesOff_data() {
        QTest::addColumn<QString>("source");
        QTest::newRow("no fix in the file") << QStringLiteral("nofix");
        QTest::newRow("file missing") << QStringLiteral("missing");
        QTest::newRow("unknown kind of source") << QStringLiteral("bogus:thing");
    }

    void noPositionMeansServicesOff() {
        QFETCH(QString, source);
        // Sentences that arrive but carry no position: the GGA fix quality is 0 and the RMC status
        // is V. The source works, yet it never yields a fix.
        const QString noFix = write(m_dir.filePath(QStringLiteral("nofix.nmea")),
                                    nmea("GPGGA,083000.00,,,,,0,00,99.9,,M,,M,,") +
                                        nmea("GPRMC,083000.00,V,,,,,,,161226,,,N") +
                                        nmea("GPGGA,083001.00,,,,,0,00,99.9,,M,,M,,") +
                                        nmea("GPRMC,083001.00,V,,,,,,,161226,,,N"));
        // The rows hold short keys because the file's path is known only at run time. nofix and
        // missing are turned into paths here, and anything else is passed on unchanged.
        const QString configured = source == QLatin1String("nofix")     ? "nmea:" + noFix
                                   : source == QLatin1String("missing") ? "nmea:" + noFix + ".gone"
                                                                        : source;
        // The short limit ends the wait for a fix that never comes, so the row does not sit
        // through a longer one.
        const auto ended =
            run(Attachments({.locationLimit = 300ms, .positionSource = configured}).location());
        QVERIFY(!ended.value);
        QCOMPARE(ended.refusal, Attachments::kServicesOff);
    }
};

// Supplies main() with an application object, whose event loop run() depends on. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(AttachmentsTest)
#include "test_attachments.moc"
