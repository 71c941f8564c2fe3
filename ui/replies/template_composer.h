#pragma once

#include "core/records/reply_records.h"
#include "core/session/session.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <QtQml/qqml.h>

#include <memory>

namespace palvio {

class Attachments;
class ReplyLibrary;

// One approved template being filled in for the open conversation: a value per placeholder of
// the body, the header media when the template has one, and per carousel card its image and its
// own values. Only these may change: Meta refuses a template that differs from what it
// approved. The preview is what the customer will receive; the send goes through the chat
// engine.
class TemplateComposer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(palvio::Session *session READ session WRITE setSession NOTIFY dependenciesChanged)
    Q_PROPERTY(bool hasTemplate READ hasTemplate NOTIFY templateChanged)
    Q_PROPERTY(QString name READ name NOTIFY templateChanged)
    // category · language
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY templateChanged)
    Q_PROPERTY(bool needsHeaderMedia READ needsHeaderMedia NOTIFY templateChanged)
    // "image", "video", "document" (or the template's own word) when the header needs media.
    Q_PROPERTY(QString headerKind READ headerKind NOTIFY templateChanged)
    Q_PROPERTY(bool headerIsDocument READ headerIsDocument NOTIFY templateChanged)
    // How many body values there are; field i (from 1) fills placeholder i.
    Q_PROPERTY(int valueCount READ valueCount NOTIFY templateChanged)
    Q_PROPERTY(QStringList values READ values NOTIFY formChanged)
    // Per card: {position, prompt, image (address to show, "" when none), hasImage, body (filled
    // with its current values), valueCount, values}.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY formChanged)
    Q_PROPERTY(int cardCount READ cardCount NOTIFY templateChanged)
    Q_PROPERTY(QString headerMedia READ headerMedia NOTIFY formChanged)
    Q_PROPERTY(QString headerDocumentName READ headerDocumentName NOTIFY formChanged)
    // The header picture of the preview: only for an image header that was uploaded.
    Q_PROPERTY(QString previewImage READ previewImage NOTIFY formChanged)
    Q_PROPERTY(QString headerContent READ headerContent NOTIFY templateChanged)
    Q_PROPERTY(QString footerContent READ footerContent NOTIFY templateChanged)
    Q_PROPERTY(QString previewBody READ previewBody NOTIFY formChanged)
    Q_PROPERTY(bool complete READ complete NOTIFY formChanged)
    // The sentence under the send button while the form is not complete; "" once it is.
    Q_PROPERTY(QString incompleteNote READ incompleteNote NOTIFY formChanged)
    Q_PROPERTY(bool uploading READ uploading NOTIFY busyChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY busyChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY busyChanged)
    // The last upload failure; "" when none.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    explicit TemplateComposer(QObject *parent = nullptr);
    ~TemplateComposer() override;

    Session *session() const { return m_session; }
    void setSession(Session *session);

    // Starts afresh with `t`: every value empty, no header media, and each card's image only
    // when the template itself gives an https address for it.
    void setTemplate(const MessageTemplate &t);
    // The same for a row of the reply library's template list (by its index).
    Q_INVOKABLE void begin(palvio::ReplyLibrary *library, int index);
    const MessageTemplate &messageTemplate() const { return m_template; }

    bool hasTemplate() const { return m_hasTemplate; }
    QString name() const { return m_template.name; }
    QString subtitle() const;
    bool needsHeaderMedia() const { return m_template.needsHeaderMedia(); }
    QString headerKind() const;
    bool headerIsDocument() const;
    int valueCount() const { return int(m_values.size()); }
    QStringList values() const { return m_values; }
    QVariantList cards() const;
    int cardCount() const { return int(m_cards.size()); }
    QString headerMedia() const { return m_headerMedia.value_or(QString()); }
    QString headerDocumentName() const { return m_headerDocumentName.value_or(QString()); }
    QString previewImage() const;
    QString headerContent() const { return m_template.headerContent.value_or(QString()); }
    QString footerContent() const { return m_template.footerContent.value_or(QString()); }
    QString previewBody() const;
    bool complete() const;
    QString incompleteNote() const;
    bool uploading() const { return m_uploading; }
    bool sending() const { return m_sending; }
    bool canSend() const { return complete() && !m_uploading && !m_sending; }
    QString error() const { return m_error; }

    // Field `field` (from 1) of the body, or of card `card` (from 0); kept trimmed.
    Q_INVOKABLE void setValue(int field, const QString &text);
    Q_INVOKABLE void setCardValue(int card, int field, const QString &text);

    // Picking media: `startPicking` when the file chooser opens; then `pickHeader` /
    // `pickCardImage` with the chosen file, or `cancelPicking` when none was chosen.
    Q_INVOKABLE void startPicking();
    Q_INVOKABLE void cancelPicking();
    Q_INVOKABLE void pickHeader(const QUrl &file);
    Q_INVOKABLE void pickCardImage(int card, const QUrl &file);

    // Sends the template to the open conversation; ends in `sent` or `sendFailed`.
    Q_INVOKABLE void send();

    QCoro::Task<> upload(QString path, int card);
    QCoro::Task<> sendNow();

signals:
    void dependenciesChanged();
    void templateChanged();
    void formChanged();
    void busyChanged();
    void errorChanged();
    void sent();
    void sendFailed(const QString &message);

private:
    struct Card {
        QList<int> placeholders;
        QStringList values;
        std::optional<QString> media;
    };
    QString serviceBaseUrl() const;
    std::shared_ptr<Attachments> attachments();
    void setUploading(bool uploading);
    void fill(QStringList &values, int field, const QString &text);

    QPointer<Session> m_session;
    MessageTemplate m_template;
    bool m_hasTemplate = false;
    // Bumped whenever the form starts afresh.
    int m_generation = 0;
    QStringList m_values;
    QList<Card> m_cards;
    std::optional<QString> m_headerMedia;
    std::optional<QString> m_headerDocumentName;
    bool m_uploading = false;
    bool m_sending = false;
    QString m_error;
    std::shared_ptr<Attachments> m_attachments;
};

} // namespace palvio
