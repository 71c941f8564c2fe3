#pragma once

#include "core/media/attachments.h"
#include "core/media/voice_recorder.h"
#include "core/session/session.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <memory>

#include <QtQml/qqml.h>

namespace palvio {

class ChatStore;
struct PickedFile;

// The message composer under a thread: which round button shows, the quick texts offered for
// what is typed, the voice note being recorded, what each kind of attachment does, and the
// payment-link message. Text itself is sent by the thread that hosts the composer; everything
// else the composer sends through the session's chat engine and says in a notice when it could
// not.
class ComposerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Handed in by the view: the chat engine and the client come from it.
    Q_PROPERTY(palvio::Session *session READ session WRITE setSession NOTIFY dependenciesChanged)
    // The field's text, mirrored by the view.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // An upload or a send runs in the chat engine, or an attachment is being read here.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // The round button is the send button (else the microphone).
    Q_PROPERTY(bool showSend READ showSend NOTIFY showSendChanged)
    // The quick texts offered for the text: {cmd, title, text, label}, in their fixed order.
    Q_PROPERTY(QVariantList quickTexts READ quickTextList NOTIFY quickTextsChanged)
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged)
    // The recording's length so far in milliseconds, refreshed every 200 ms, and as "mm:ss".
    Q_PROPERTY(qint64 elapsed READ elapsed NOTIFY elapsedChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedChanged)
    // Whether this machine has a camera to take a photo with.
    Q_PROPERTY(bool cameraAvailable READ cameraAvailable CONSTANT)
    // Where the file chooser opens: the user's pictures or documents folder, else their home
    // (never the folder the app happened to be started from).
    Q_PROPERTY(QUrl picturesFolder READ picturesFolder CONSTANT)
    Q_PROPERTY(QUrl documentsFolder READ documentsFolder CONSTANT)

public:
    // How long the notices stay.
    static constexpr int longNoticeMs = 4000;
    static constexpr int shortNoticeMs = 2000;
    static constexpr int tickMs = 200;

    explicit ComposerModel(QObject *parent = nullptr);
    ~ComposerModel() override;

    Session *session() const { return m_session; }
    void setSession(Session *session);
    QString text() const { return m_text; }
    void setText(const QString &text);
    bool busy() const;
    bool showSend() const;
    QVariantList quickTextList() const;
    bool recording() const { return m_recording; }
    qint64 elapsed() const { return m_elapsed; }
    QString elapsedText() const;
    bool cameraAvailable() const;
    QUrl picturesFolder() const;
    QUrl documentsFolder() const;

    // Where pictures, documents and positions come from and where voice notes are recorded;
    // set before the first use (tests shorten limits and give a test audio source).
    void setMediaOptions(AttachmentOptions attachments, VoiceRecorderOptions recorder);
    // Milliseconds since the epoch, for the payment reference.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    Attachments &attachments() { return *attachmentsHandle(); }
    std::shared_ptr<Attachments> attachmentsHandle();
    VoiceRecorder *recorder() const { return m_recorder.get(); }

    // What choosing `kind` in the attachment sheet ("camera", "gallery", "document",
    // "location", "payment") opens next: "camera", "photo" (a picture file), "document" (any
    // file) or "payment" (the payment dialog); "" when nothing is opened: the location is being
    // sent, or a notice says why not.
    Q_INVOKABLE QString choose(const QString &kind);

    // The file or picture the view got for a choice, sent to the open conversation.
    Q_INVOKABLE void attachImage(const QUrl &file);
    Q_INVOKABLE void attachDocument(const QUrl &file);
    Q_INVOKABLE void attachCameraPicture(const QImage &picture);

    // The payment dialog's fields checked: {amountError, descriptionError, message}; `message`
    // is the text to send, "" while a field is refused.
    Q_INVOKABLE QVariantMap checkPayment(const QString &amount, const QString &description) const;
    Q_INVOKABLE void sendPayment(const QString &message);

    // The microphone: a tap only says how it works; a hold records.
    Q_INVOKABLE void micTapped();
    Q_INVOKABLE void startRecording();
    // Stops the recording and sends it.
    Q_INVOKABLE void finishRecording();
    Q_INVOKABLE void discardRecording();

    // The same sends, awaitable. Failures end in a notice, never in the caller.
    QCoro::Task<> sendImage(QString path);
    QCoro::Task<> sendDocument(QString path);
    QCoro::Task<> sendCameraPicture(QImage picture);
    QCoro::Task<> sendLocation();
    QCoro::Task<> sendText(QString text);
    QCoro::Task<> sendVoiceNote(PickedFile file);

signals:
    void dependenciesChanged();
    void textChanged();
    void busyChanged();
    void showSendChanged();
    void quickTextsChanged();
    void recordingChanged();
    void elapsedChanged();
    // A plain notice to show for `durationMs`.
    void notice(const QString &message, int durationMs);

private:
    // Waits for `preparing` (a file being read, scaled or re-encoded by `media`) with the
    // composer busy, then sends the result as a message of `type`.
    QCoro::Task<> sendPrepared(std::shared_ptr<Attachments> media,
                               QCoro::Task<PickedFile> preparing, QString type);
    // Hands a file to the chat engine as a message of `type` ("IMAGE", "DOCUMENT", "AUDIO").
    QCoro::Task<> sendPicked(PickedFile file, QString type);
    // Says why an attachment did not go: the refusal's own sentence, or the general one.
    void reportFailure(std::exception_ptr failure);
    void startDetached(QCoro::Task<> task);
    void setPreparing(bool preparing);
    void setRecording(bool recording);
    void setElapsed(qint64 ms);
    void refreshState();
    ChatStore *chat() const;

    QPointer<Session> m_session;
    QPointer<ChatStore> m_chat;
    QString m_text;
    // The values last told, so that a change is told once.
    bool m_busy = false;
    bool m_showSend = false;
    QVariantList m_quickTexts;
    // An attachment is being read or scaled before the chat engine takes it.
    int m_preparing = 0;

    AttachmentOptions m_attachmentOptions;
    VoiceRecorderOptions m_recorderOptions;
    // Shared with the sends under way, which may outlive the composer by a moment.
    std::shared_ptr<Attachments> m_attachments;
    std::unique_ptr<VoiceRecorder> m_recorder;
    bool m_recording = false;
    qint64 m_elapsed = 0;
    QTimer m_ticker;
    std::function<qint64()> m_clock;
};

} // namespace palvio
