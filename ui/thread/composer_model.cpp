/*
 * Turns what the user does in the composer into messages for the session's chat engine, and keeps
 * the values the view shows in step. Pictures, documents and locations are first prepared by the
 * shared Attachments object, while voice notes come from the recorder; both then go to ChatStore.
 * The sends are coroutines that can outlive this object, so they hold it through a QPointer and
 * test that after waiting, before touching a member. Their exceptions all end in reportFailure(),
 * and refreshState() is the one place that signals changes of the busy state, the round button and
 * the quick texts.
 */
#include "ui/thread/composer_model.h"

#include "core/api/api_client.h"
#include "core/chat/chat_store.h"
#include "core/media/picked_file.h"
#include "ui/thread/composer_rules.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcComposer, "palvio.composer")

namespace palvio {

namespace {

const QString kNotSent = QStringLiteral("That attachment could not be sent");

// toLocalFile() returns an empty string for a URL that is not a local file, so such a URL is
// passed on as its full text instead.
QString localPath(const QUrl &file) {
    return file.isLocalFile() ? file.toLocalFile() : file.toString();
}

} // namespace

ComposerModel::ComposerModel(QObject *parent)
    : QObject(parent)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); }) {
    m_ticker.setInterval(tickMs);
    // Reads the recorder's own elapsed time instead of counting ticks, so late or skipped ticks
    // add no error.
    connect(&m_ticker, &QTimer::timeout, this, [this] {
        if (m_recorder)
            setElapsed(m_recorder->elapsed());
    });
}

ComposerModel::~ComposerModel() {
    m_ticker.stop();
    if (m_recorder) {
        // A note still being recorded when the thread goes away is not sent; its partial file
        // is not kept either.
        if (m_recording)
            m_recorder->cancel();
        m_recorder->dispose();
    }
}

void ComposerModel::setSession(Session *session) {
    if (session == m_session)
        return;
    // Without this, the previous session's engine would go on triggering refreshState() here. With
    // a null session m_chat becomes null too, and the sends then return without doing anything.
    if (m_chat)
        disconnect(m_chat, nullptr, this, nullptr);
    m_session = session;
    m_chat = session ? session->chat() : nullptr;
    if (m_chat)
        connect(m_chat, &ChatStore::sendingChanged, this, &ComposerModel::refreshState);
    emit dependenciesChanged();
    // The new engine may already be sending, or the old one may have been, so busy and the round
    // button are worked out again.
    refreshState();
}

ChatStore *ComposerModel::chat() const {
    return m_chat;
}

void ComposerModel::setText(const QString &text) {
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
    refreshState();
}

bool ComposerModel::busy() const {
    // Worked out on each call from both sources; m_busy only remembers the value last signalled.
    return (m_chat && m_chat->sending()) || m_preparing > 0;
}

bool ComposerModel::showSend() const {
    return composer::showsSend(m_text, busy());
}

QVariantList ComposerModel::quickTextList() const {
    return m_quickTexts;
}

QString ComposerModel::elapsedText() const {
    return composer::elapsedText(m_elapsed);
}

namespace {

QUrl folderOf(QStandardPaths::StandardLocation location) {
    // The first listed folder that really exists wins; if none does, the home folder is used.
    for (const QString &path : QStandardPaths::standardLocations(location)) {
        if (QFileInfo(path).isDir())
            return QUrl::fromLocalFile(path);
    }
    return QUrl::fromLocalFile(QDir::homePath());
}

} // namespace

QUrl ComposerModel::picturesFolder() const {
    return folderOf(QStandardPaths::PicturesLocation);
}

QUrl ComposerModel::documentsFolder() const {
    return folderOf(QStandardPaths::DocumentsLocation);
}

bool ComposerModel::cameraAvailable() const {
    // Asked once: listing the video inputs is not free, and a camera plugged in later shows on
    // the next composer.
    static const bool available = Attachments::cameraAvailable();
    return available;
}

// Has to be called after anything that feeds these values changes: the text, the chat engine, its
// sending state or the count of preparations. Each value is compared with the one last told and
// stored before its signal goes out, so a slot reading it back sees the new one.
void ComposerModel::refreshState() {
    const bool busyNow = busy();
    if (busyNow != m_busy) {
        m_busy = busyNow;
        emit busyChanged();
    }
    const bool sendNow = showSend();
    if (sendNow != m_showSend) {
        m_showSend = sendNow;
        emit showSendChanged();
    }
    QVariantList offered;
    for (const composer::QuickText &q : composer::matchingQuickTexts(m_text)) {
        offered.append(
            QVariantMap{{QStringLiteral("cmd"), q.cmd},
                        {QStringLiteral("title"), q.title},
                        {QStringLiteral("text"), q.text},
                        {QStringLiteral("label"), q.cmd + QStringLiteral(" · ") + q.title}});
    }
    // The lists are compared by content, so typing that leaves the same offers does not make the
    // view rebuild them.
    if (offered != m_quickTexts) {
        m_quickTexts = offered;
        emit quickTextsChanged();
    }
}

void ComposerModel::setMediaOptions(AttachmentOptions attachments, VoiceRecorderOptions recorder) {
    m_attachmentOptions = std::move(attachments);
    m_recorderOptions = std::move(recorder);
    // The next use builds a new Attachments with these options, while sends under way keep the old
    // one through their own reference. A recorder that already exists keeps the options it was
    // built with.
    m_attachments.reset();
}

std::shared_ptr<Attachments> ComposerModel::attachmentsHandle() {
    if (!m_attachments)
        m_attachments = std::make_shared<Attachments>(m_attachmentOptions);
    return m_attachments;
}

// Attaching.

QString ComposerModel::choose(const QString &kind) {
    if (kind == QLatin1String("camera"))
        return cameraAvailable() ? QStringLiteral("camera") : QString();
    if (kind == QLatin1String("gallery"))
        return QStringLiteral("photo");
    if (kind == QLatin1String("document"))
        return QStringLiteral("document");
    if (kind == QLatin1String("location")) {
        // A location needs no file chooser or dialog, so the send starts here and the view gets ""
        // to open nothing.
        startDetached(sendLocation());
        return {};
    }
    if (kind == QLatin1String("payment")) {
        ApiClient *api = m_session ? m_session->api() : nullptr;
        // Without a session or client the rule is asked with no staff value. A returned text is
        // the reason shown to the user, and the payment dialog then stays closed.
        if (const std::optional<QString> refusal =
                composer::paymentRefusal(api ? api->staff() : std::nullopt)) {
            emit notice(*refusal, longNoticeMs);
            return {};
        }
        return QStringLiteral("payment");
    }
    return {};
}

void ComposerModel::attachImage(const QUrl &file) {
    startDetached(sendImage(localPath(file)));
}

void ComposerModel::attachDocument(const QUrl &file) {
    startDetached(sendDocument(localPath(file)));
}

void ComposerModel::attachCameraPicture(const QImage &picture) {
    startDetached(sendCameraPicture(picture));
}

QCoro::Task<> ComposerModel::sendImage(QString path) {
    const std::shared_ptr<Attachments> media = attachmentsHandle();
    // Raised before media->image() is called, because a QCoro task starts running as soon as it is
    // created. sendPrepared() lowers the count again, so each call here needs exactly one matching
    // sendPrepared().
    setPreparing(true);
    co_await sendPrepared(media, media->image(std::move(path)), QStringLiteral("IMAGE"));
}

QCoro::Task<> ComposerModel::sendDocument(QString path) {
    const std::shared_ptr<Attachments> media = attachmentsHandle();
    setPreparing(true);
    co_await sendPrepared(media, media->document(std::move(path)), QStringLiteral("DOCUMENT"));
}

QCoro::Task<> ComposerModel::sendCameraPicture(QImage picture) {
    const std::shared_ptr<Attachments> media = attachmentsHandle();
    setPreparing(true);
    co_await sendPrepared(media, media->cameraPicture(std::move(picture)), QStringLiteral("IMAGE"));
}

// `setPreparing(true)` was called by the caller, before the preparation started.
QCoro::Task<> ComposerModel::sendPrepared(std::shared_ptr<Attachments> media,
                                          QCoro::Task<PickedFile> preparing, QString type) {
    QPointer<ComposerModel> self(this);
    std::optional<PickedFile> file;
    std::exception_ptr failure;
    try {
        // A failure is stored, not handled in the catch block, so that success and failure both
        // pass the check for a destroyed composer and both lower the preparing count.
        file = co_await std::move(preparing);
    } catch (...) {
        failure = std::current_exception();
    }
    media.reset();
    if (!self)
        co_return;
    // From here on busy depends on the chat engine's own sending state, unless another attachment
    // is still being prepared.
    setPreparing(false);
    if (failure) {
        reportFailure(failure);
        co_return;
    }
    // Without a failure the file was assigned above, so the optional holds a value.
    co_await sendPicked(std::move(*file), type);
}

QCoro::Task<> ComposerModel::sendVoiceNote(PickedFile file) {
    co_await sendPicked(std::move(file), QStringLiteral("AUDIO"));
}

QCoro::Task<> ComposerModel::sendPicked(PickedFile file, QString type) {
    QPointer<ComposerModel> self(this);
    // The engine is held weakly as well, and read once so that the check and the call use the same
    // one.
    QPointer<ChatStore> chat = m_chat;
    if (!chat)
        co_return;
    std::exception_ptr failure;
    try {
        co_await chat->sendAttachment(std::move(file), type);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        reportFailure(failure);
}

QCoro::Task<> ComposerModel::sendLocation() {
    QPointer<ComposerModel> self(this);
    const std::shared_ptr<Attachments> media = attachmentsHandle();
    setPreparing(true);
    Position position;
    std::exception_ptr failure;
    try {
        position = co_await media->location();
    } catch (...) {
        // A failed lookup skips the send below and is reported by the same final check as a failed
        // send.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    setPreparing(false);
    // Read only now, because the engine may have been replaced or destroyed while the position was
    // awaited.
    QPointer<ChatStore> chat = m_chat;
    if (!failure && chat) {
        try {
            co_await chat->sendLocation(position.lat, position.lng);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (self && failure)
        reportFailure(failure);
}

// Only checks and composes; nothing is sent. Both fields are tested before returning, so the
// dialog can show two errors at once. The message is composed, and the clock read, only when both
// pass: a good amount with a refused description still gives an empty message.
QVariantMap ComposerModel::checkPayment(const QString &amount, const QString &description) const {
    const QString amountError = composer::amountError(amount);
    const QString descriptionError = composer::descriptionError(description);
    QString message;
    if (amountError.isEmpty() && descriptionError.isEmpty()) {
        ApiClient *api = m_session ? m_session->api() : nullptr;
        message = composer::paymentMessage(api ? api->baseUrl() : QString(), amount, description,
                                           m_clock());
    }
    return {{QStringLiteral("amountError"), amountError},
            {QStringLiteral("descriptionError"), descriptionError},
            {QStringLiteral("message"), message}};
}

void ComposerModel::sendPayment(const QString &message) {
    // An empty message is what checkPayment() returns for refused fields, so nothing is sent for
    // it.
    if (!message.isEmpty())
        startDetached(sendText(message));
}

QCoro::Task<> ComposerModel::sendText(QString text) {
    QPointer<ComposerModel> self(this);
    QPointer<ChatStore> chat = m_chat;
    if (!chat)
        co_return;
    std::exception_ptr failure;
    try {
        co_await chat->send(text);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        reportFailure(failure);
}

// `failure` must not be null. It is thrown again so that the handlers can sort it by type, and
// they are tried in order, so the specific refusal comes first. Its own sentence reaches the user;
// the text of other exceptions goes only to the log, with the general sentence shown instead.
void ComposerModel::reportFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AttachmentRefused &refused) {
        emit notice(refused.message(), longNoticeMs);
    } catch (const std::exception &e) {
        qCInfo(lcComposer) << "[Composer] attachment not sent:" << e.what();
        emit notice(kNotSent, longNoticeMs);
    } catch (...) {
        emit notice(kNotSent, longNoticeMs);
    }
}

void ComposerModel::startDetached(QCoro::Task<> task) {
    // Every failure of these tasks already ends in a notice; nothing is left to report.
    QCoro::connect(std::move(task), this, [] {});
}

void ComposerModel::setPreparing(bool preparing) {
    // A count and not a flag, because attachments can overlap: two started together make 2, the
    // first to finish leaves 1 and the composer stays busy until the second brings it to 0. It
    // never drops below 0.
    m_preparing = std::max(0, m_preparing + (preparing ? 1 : -1));
    refreshState();
}

// Voice notes.

void ComposerModel::micTapped() {
    emit notice(QStringLiteral("Hold to record a voice note"), shortNoticeMs);
}

void ComposerModel::startRecording() {
    if (m_recording)
        return;
    // Created on the first recording and reused for later ones. The options are copied so that the
    // default folder is filled in without changing the stored ones.
    if (!m_recorder) {
        VoiceRecorderOptions options = m_recorderOptions;
        if (options.folder.isEmpty())
            options.folder = attachments().recordingsFolder();
        m_recorder = std::make_unique<VoiceRecorder>(options);
    }
    // When the recorder does not start, the recording state and the ticker stay as they were, so
    // the finishRecording() that follows does nothing.
    if (!m_recorder->start()) {
        emit notice(QStringLiteral("Microphone permission is off. Turn it on in Settings."),
                    longNoticeMs);
        return;
    }
    // Reset before recording is announced, so the view does not briefly show the length of the
    // previous note.
    setElapsed(0);
    setRecording(true);
    m_ticker.start();
}

void ComposerModel::finishRecording() {
    m_ticker.stop();
    // m_recording becomes true only after a recorder has started, so past this check m_recorder is
    // not null.
    if (!m_recording)
        return;
    setRecording(false);
    std::optional<PickedFile> note = m_recorder->stop();
    // No file means the recorder did not keep the note, so the user is told to hold longer and
    // nothing is sent.
    if (!note) {
        emit notice(QStringLiteral("Too short — hold the button to record"), longNoticeMs);
        return;
    }
    startDetached(sendVoiceNote(std::move(*note)));
}

void ComposerModel::discardRecording() {
    m_ticker.stop();
    // Once finishRecording() has run, this returns here and the note being sent is left alone.
    if (!m_recording)
        return;
    setRecording(false);
    m_recorder->cancel();
}

void ComposerModel::setRecording(bool recording) {
    if (recording == m_recording)
        return;
    m_recording = recording;
    emit recordingChanged();
}

void ComposerModel::setElapsed(qint64 ms) {
    // elapsedText shares this signal, so both are announced together.
    if (ms == m_elapsed)
        return;
    m_elapsed = ms;
    emit elapsedChanged();
}

} // namespace palvio
