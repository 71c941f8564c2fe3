// Recording voice notes through a real GStreamer pipeline fed by a live test tone: the file is
// AAC-LC 128 kbit/s 44.1 kHz stereo in MP4 and plays to the end; short notes are discarded (by
// an injected clock at the 700 ms boundary); stop, cancel and dispose leave no stray files; a
// microphone that cannot be opened makes start() fail cleanly.

#include "core/media/voice_recorder.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace palvio;

namespace {

// is-live=true makes the tone arrive at the pace of real time, like a microphone. Without it the
// pipeline would take sound as fast as it can encode, and the length of a note would not follow
// the time waited.
const QString toneSource = QStringLiteral("audiotestsrc is-live=true wave=sine");
// Milliseconds since the epoch, 13 digits long. A recording started at this time is named
// voice_1700000000000.m4a.
constexpr qint64 baseTime = 1'700'000'000'000;

// A clock the test moves by hand.
struct FakeClock {
    QDateTime time = QDateTime::fromMSecsSinceEpoch(baseTime);
    // The returned function holds a pointer to this object, so the clock must outlive the recorder
    // and must not be moved. The tests declare the clock before the recorder, which destroys them
    // in the right order.
    std::function<QDateTime()> function() {
        return [this] { return time; };
    }
};

QStringList filesIn(const QTemporaryDir &dir) {
    // Hidden files are listed too, so a leftover temporary file with a leading dot would also be
    // noticed.
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
}

// Output of a GStreamer command line tool; fails the test when it cannot run or reports failure.
QString runTool(const QString &program, const QStringList &arguments) {
    QProcess process;
    // Errors printed to stderr land in the same text, so the caller can search it for "ERROR".
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(20000))
        qWarning() << program << "did not finish:" << process.errorString();
    const QString output = QString::fromUtf8(process.readAll());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qWarning().noquote() << program << "failed:" << output;
    // A non-zero exit code gives an empty string, and the callers' own checks on the text then
    // fail.
    return process.exitCode() == 0 ? output : QString();
}

} // namespace

// Every test works in its own temporary folder, so counting the files there shows exactly what the
// recorder left behind. Most tests move a fake clock by hand and so choose the length of a note
// without waiting; the first one uses real time because it inspects the encoded sound.
class TestVoiceRecorder : public QObject {
    Q_OBJECT

private slots:
    void recordsAPlayableAacNote();
    void shortNotesAreDiscarded_data();
    void shortNotesAreDiscarded();
    void stopTwiceAndStopWithoutRecording();
    void cancelAndDisposeDeleteTheFile();
    void sourceFromTheEnvironment();
    void noMicrophone_data();
    void noMicrophone();
};

void TestVoiceRecorder::recordsAPlayableAacNote() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // No clock is injected, so the 1200 ms wait below is really recorded and lies well above the
    // 700 ms minimum.
    VoiceRecorder recorder({.folder = dir.path(), .source = toneSource});
    QVERIFY(recorder.start());
    QVERIFY(recorder.recording());
    QVERIFY(recorder.path());
    // The file exists while the recording is still running, which is why cancel() and dispose()
    // have something to delete.
    QVERIFY(QFileInfo(*recorder.path()).isFile());
    QTest::qWait(1200);
    QVERIFY(recorder.elapsed() >= 1200);

    const auto note = recorder.stop();
    QVERIFY(note);
    QVERIFY(!recorder.recording());
    QCOMPARE(recorder.elapsed(), 0);
    QCOMPARE(note->mimeType, QStringLiteral("audio/mp4"));
    QVERIFY2(
        QRegularExpression(QStringLiteral("^voice_\\d{13}\\.m4a$")).match(note->name).hasMatch(),
        qPrintable(note->name));
    QCOMPARE(filesIn(dir), QStringList{note->name});
    const QString path = dir.filePath(note->name);
    // The path stays available after a successful stop, whereas elapsed() has gone back to 0.
    QCOMPARE(*recorder.path(), path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The note carries the whole finished file, so the bytes must have been read after the MP4
    // index was written.
    QCOMPARE(note->bytes, file.readAll());

    const QString info =
        runTool(QStringLiteral("gst-discoverer-1.0"), {QStringLiteral("-v"), path});
    QVERIFY(!info.isEmpty());
    qInfo().noquote() << "gst-discoverer-1.0 -v" << note->name << "\n" << info;
    QVERIFY(info.contains(QLatin1String("container format: ISO MP4/M4A")));
    QVERIFY(info.contains(QLatin1String("audio/mpeg, mpegversion=(int)4")));
    QVERIFY(info.contains(QLatin1String("profile=(string)lc")));
    QVERIFY(info.contains(QLatin1String("Sample rate: 44100")));
    QVERIFY(info.contains(QLatin1String("Channels: 2")));

    // Only a line that starts with "Bitrate:" matches, so a line such as "Maximum bitrate:" is not
    // taken by mistake.
    const auto bitrate = QRegularExpression(QStringLiteral("\\n\\s*Bitrate: (\\d+)")).match(info);
    QVERIFY(bitrate.hasMatch());
    const int bits = bitrate.captured(1).toInt();
    // The encoder is set to 128000 bit/s, but the measured average of a short note drifts, so 8000
    // either way is allowed.
    QVERIFY2(bits > 120000 && bits < 136000, qPrintable(bitrate.captured(0)));

    const auto duration =
        QRegularExpression(QStringLiteral("Duration: (\\d+):(\\d+):(\\d+)\\.(\\d+)")).match(info);
    QVERIFY(duration.hasMatch());
    // The seconds and their fraction are joined as text first: "0:00:01.25" gives 0 * 3600 + 0 *
    // 60 + 1.25. Taking the fraction as a whole number would depend on how many digits are
    // printed.
    const double seconds =
        duration.captured(1).toInt() * 3600 + duration.captured(2).toInt() * 60 +
        QStringLiteral("%1.%2").arg(duration.captured(3), duration.captured(4)).toDouble();
    QVERIFY2(seconds > 1.0 && seconds < 5.0, qPrintable(duration.captured(0)));

    // Decoded to the end without an error: the index written at end-of-stream is there.
    const QString played =
        runTool(QStringLiteral("gst-launch-1.0"),
                {QStringLiteral("filesrc"), QStringLiteral("location=") + path, QStringLiteral("!"),
                 QStringLiteral("decodebin"), QStringLiteral("!"), QStringLiteral("audioconvert"),
                 QStringLiteral("!"), QStringLiteral("fakesink")});
    QVERIFY(played.contains(QLatin1String("Got EOS")));
    QVERIFY(!played.contains(QLatin1String("ERROR")));
}

void TestVoiceRecorder::shortNotesAreDiscarded_data() {
    QTest::addColumn<qint64>("heldMs");
    QTest::addColumn<bool>("kept");
    QTest::newRow("half a second") << qint64(500) << false;
    QTest::newRow("699 ms") << qint64(699) << false;
    // The limit is inclusive: 700 ms is kept and 699 ms is not.
    QTest::newRow("exactly 700 ms") << qint64(700) << true;
    QTest::newRow("two seconds") << qint64(2000) << true;
}

void TestVoiceRecorder::shortNotesAreDiscarded() {
    QFETCH(qint64, heldMs);
    QFETCH(bool, kept);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FakeClock clock;
    VoiceRecorder recorder({.folder = dir.path(), .source = toneSource, .now = clock.function()});
    QVERIFY(recorder.start());
    // The name comes from the injected clock at the moment of start(), so it is known before the
    // clock is moved.
    const QString name = QStringLiteral("voice_%1.m4a").arg(baseTime);
    QCOMPARE(*recorder.path(), dir.filePath(name));
    QCOMPARE(recorder.elapsed(), 0);

    clock.time = clock.time.addMSecs(heldMs);
    QCOMPARE(recorder.elapsed(), heldMs);
    const auto note = recorder.stop();
    // The decision follows the clock, not the amount of sound captured. Hardly any real time
    // passes here, yet a note held for "two seconds" must be kept and must not be empty.
    QCOMPARE(note.has_value(), kept);
    if (kept) {
        QCOMPARE(note->name, name);
        QVERIFY(!note->bytes.isEmpty());
        QCOMPARE(filesIn(dir), QStringList{name});
    } else {
        QCOMPARE(filesIn(dir), QStringList());
    }
}

void TestVoiceRecorder::stopTwiceAndStopWithoutRecording() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FakeClock clock;
    VoiceRecorder recorder({.folder = dir.path(), .source = toneSource, .now = clock.function()});
    // Stopping before the first start returns no note and does no harm.
    QVERIFY(!recorder.stop());
    QCOMPARE(recorder.elapsed(), 0);

    QVERIFY(recorder.start());
    const QString first = *recorder.path();
    // Pressing again while recording keeps the recording going, in the same file.
    clock.time = clock.time.addSecs(1);
    // With the clock one second on, elapsed() still gives 1000 below; a restart would have set it
    // back to 0 and changed the file name.
    QVERIFY(recorder.start());
    QCOMPARE(*recorder.path(), first);
    QCOMPARE(recorder.elapsed(), 1000);
    QVERIFY(recorder.stop());
    QVERIFY(!recorder.stop());
    // The second stop neither deletes nor replaces the note already taken.
    QCOMPARE(filesIn(dir).size(), 1);

    // The recorder records again after a stop.
    clock.time = clock.time.addSecs(1);
    QVERIFY(recorder.start());
    clock.time = clock.time.addSecs(1);
    QVERIFY(recorder.stop());
    // The first note was started at 1700000000000 and the second at 1700000002000, so their names
    // differ and both files remain.
    QCOMPARE(filesIn(dir).size(), 2);
}

void TestVoiceRecorder::cancelAndDisposeDeleteTheFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FakeClock clock;
    VoiceRecorderOptions options{
        .folder = dir.path(), .source = toneSource, .now = clock.function()};
    {
        // The inner block ends the recorder's life while the folder and the clock still exist, so
        // the destructor's clean-up can be checked after it.
        VoiceRecorder recorder(options);
        QVERIFY(recorder.start());
        QCOMPARE(filesIn(dir).size(), 1);
        recorder.cancel();
        QVERIFY(!recorder.recording());
        QCOMPARE(filesIn(dir), QStringList());
        QVERIFY(!recorder.stop());

        // A kept note survives a later cancel.
        QVERIFY(recorder.start());
        clock.time = clock.time.addSecs(2);
        const auto note = recorder.stop();
        QVERIFY(note);
        // path() still names the kept note after stop(), so cancel() has to go by whether a
        // recording is running, not by the path alone.
        recorder.cancel();
        QCOMPARE(filesIn(dir), QStringList{note->name});

        // Going away in the middle of a recording (dispose, then the destructor).
        clock.time = clock.time.addSecs(1);
        QVERIFY(recorder.start());
        // Two files: the kept note and the recording in progress. Only the second may disappear.
        QCOMPARE(filesIn(dir).size(), 2);
        recorder.dispose();
        QVERIFY(!recorder.recording());
        QCOMPARE(filesIn(dir), QStringList{note->name});

        clock.time = clock.time.addSecs(1);
        // dispose() does not end the recorder's use: it can start again, and this recording is
        // left running for the destructor.
        QVERIFY(recorder.start());
        QCOMPARE(filesIn(dir).size(), 2);
    }
    // Only the kept note is left; the destructor removed the unfinished file.
    QCOMPARE(filesIn(dir).size(), 1);
}

void TestVoiceRecorder::sourceFromTheEnvironment() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    qputenv("PALVIO_AUDIO_SOURCE", toneSource.toUtf8());
    VoiceRecorder recorder({.folder = dir.path(), .source = {}});
    const bool started = recorder.start();
    // The variable is removed before the result is checked, because a failing QVERIFY returns at
    // once and would leave it set for the tests that follow.
    qunsetenv("PALVIO_AUDIO_SOURCE");
    QVERIFY(started);
    recorder.cancel();
}

void TestVoiceRecorder::noMicrophone_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("folderExists");
    QTest::newRow("no sound server") << QStringLiteral("pulsesrc server=/nonexistent") << true;
    QTest::newRow("no such ALSA card") << QStringLiteral("alsasrc device=hw:99") << true;
    QTest::newRow("unknown element") << QStringLiteral("nosuchsource") << true;
    // A valid element that takes sound in but has no output, so the failure comes from connecting
    // the pipeline and not from creating the element.
    QTest::newRow("not a source") << QStringLiteral("fakesink") << true;
    // The source works here, so the missing folder alone must make start() fail.
    QTest::newRow("no folder") << toneSource << false;
    // Opens, but no sound ever comes: start() gives up after its (shortened) wait.
    QTest::newRow("silent device")
        << QStringLiteral("appsrc is-live=true format=time "
                          "caps=audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved")
        << true;
}

void TestVoiceRecorder::noMicrophone() {
    QFETCH(QString, source);
    QFETCH(bool, folderExists);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = folderExists ? dir.path() : dir.filePath(QStringLiteral("missing"));
    VoiceRecorder recorder({.folder = folder, .source = source, .startTimeoutMs = 200});
    QVERIFY(!recorder.start());
    QVERIFY(!recorder.recording());
    // After a failed start there is no path at all, unlike after a successful stop.
    QVERIFY(!recorder.path());
    QCOMPARE(recorder.elapsed(), 0);
    QVERIFY(!recorder.stop());
    QCOMPARE(filesIn(dir), QStringList());
}

QTEST_GUILESS_MAIN(TestVoiceRecorder)
#include "test_voice_recorder.moc"
