/*
 * Holds the form for one message template and sends it once every part is filled. setTemplate()
 * resets the form and sizes its value slots; setValue(), setCardValue() and the uploads then fill
 * them, and complete() decides whether send() may go ahead. Uploads and sends are coroutines that
 * can outlive the form they began with, so each checks that the composer still exists, and an
 * upload also compares the generation number. The getters derive their rows and previews from the
 * template and the current values, so each change must emit the signal its properties listen to.
 */
#include "ui/replies/template_composer.h"

#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/chat/chat_api.h"
#include "core/chat/chat_store.h"
#include "core/media/attachments.h"
#include "core/records/message_template.h"
#include "ui/replies/reply_library.h"

#include <QLoggingCategory>
#include <QMimeDatabase>

Q_LOGGING_CATEGORY(lcTemplateComposer, "palvio.replies.composer")

namespace palvio {

namespace {

// A local file URL becomes a plain path; a URL of another scheme is passed on as its full text.
QString localPath(const QUrl &file) {
    return file.isLocalFile() ? file.toLocalFile() : file.toString();
}

// Documents and videos are read as they are; the service is told what they are by their name,
// so that a PDF header arrives as a PDF rather than as bytes of no kind.
QString mimeTypeOf(const PickedFile &file) {
    // Only the generic type is looked up again, by file name extension and without reading the
    // content: "offer.pdf" becomes application/pdf. An extension the database does not know leaves
    // the generic type in place.
    if (file.mimeType != QLatin1String("application/octet-stream"))
        return file.mimeType;
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(file.name, QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? type.name() : file.mimeType;
}

} // namespace

TemplateComposer::TemplateComposer(QObject *parent)
    : QObject(parent) {}

TemplateComposer::~TemplateComposer() = default;

void TemplateComposer::setSession(Session *session) {
    if (session == m_session)
        return;
    m_session = session;
    emit dependenciesChanged();
    // Card and header picture addresses are resolved against the session's service address, so
    // they have to be read again too.
    emit formChanged();
}

void TemplateComposer::setTemplate(const MessageTemplate &t) {
    m_template = t;
    m_hasTemplate = true;
    // One empty string per placeholder. The list keeps this size until the next template, which is
    // what fill() checks its field number against.
    m_values = QStringList(t.placeholders().size());
    m_cards.clear();
    for (const TemplateCard &card : t.cards) {
        Card c;
        c.placeholders = templates::placeholdersIn(card.body);
        c.values = QStringList(c.placeholders.size());
        // Only an address WhatsApp can fetch as it stands is taken over.
        if (card.imageUrl && card.imageUrl->startsWith(QLatin1String("https://")))
            c.media = card.imageUrl;
        m_cards.append(c);
    }
    m_headerMedia.reset();
    m_headerDocumentName.reset();
    // An upload still running belongs to the template shown before; its result is dropped.
    ++m_generation;
    m_sending = false;
    m_uploading = false;
    m_error.clear();
    emit templateChanged();
    emit formChanged();
    emit busyChanged();
    emit errorChanged();
}

// The template is copied into the composer, so a later reload of the library does not alter the
// form. A null library leaves the current form as it is.
void TemplateComposer::begin(ReplyLibrary *library, int index) {
    if (library)
        setTemplate(library->templateAt(index));
}

QString TemplateComposer::subtitle() const {
    return m_template.category + QStringLiteral(" · ") + m_template.language;
}

QString TemplateComposer::headerKind() const {
    return m_template.needsHeaderMedia() ? m_template.headerMediaType() : QString();
}

bool TemplateComposer::headerIsDocument() const {
    return m_template.headerMediaType() == QLatin1String("document");
}

QString TemplateComposer::serviceBaseUrl() const {
    ApiClient *api = m_session ? m_session->api() : nullptr;
    return api ? api->baseUrl() : QString();
}

QVariantList TemplateComposer::cards() const {
    QVariantList rows;
    const QString base = serviceBaseUrl();
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        // m_cards and m_template.cards run in parallel: setTemplate() builds one Card per template
        // card in the same order, and this index relies on it.
        const Card &c = m_cards.at(i);
        rows.append(QVariantMap{
            {QStringLiteral("position"), int(i + 1)},
            {QStringLiteral("hasImage"), c.media.has_value()},
            {QStringLiteral("image"),
             c.media ? templates::resolveImageAddress(*c.media, base) : QString()},
            {QStringLiteral("body"), m_template.cards.at(i).filled(c.values)},
            {QStringLiteral("valueCount"), int(c.values.size())},
            {QStringLiteral("values"), c.values},
        });
    }
    return rows;
}

QString TemplateComposer::previewImage() const {
    // Video and document headers have no preview picture, even once they are uploaded.
    if (!m_headerMedia || m_template.headerMediaType() != QLatin1String("image"))
        return QString();
    return templates::resolveImageAddress(*m_headerMedia, serviceBaseUrl());
}

QString TemplateComposer::previewBody() const {
    return m_template.filled(m_values);
}

bool TemplateComposer::complete() const {
    if (!m_hasTemplate)
        return false;
    // Values are stored trimmed, so one made only of spaces counts as blank. An empty list passes,
    // which lets a template without placeholders, cards or header media be complete from the
    // start.
    const auto filled = [](const QStringList &values) {
        return std::none_of(values.begin(), values.end(),
                            [](const QString &v) { return v.isEmpty(); });
    };
    if (!filled(m_values))
        return false;
    if (m_template.needsHeaderMedia() && !m_headerMedia)
        return false;
    return std::all_of(m_cards.begin(), m_cards.end(),
                       [&](const Card &c) { return c.media && filled(c.values); });
}

QString TemplateComposer::incompleteNote() const {
    if (complete() || !m_hasTemplate)
        return QString();
    return m_template.isCarousel()
               ? QStringLiteral("Every card needs its image and its values. Meta rejects a "
                                "carousel with one card missing rather than sending the rest.")
               : QStringLiteral("Fill in everything. Meta matches values by position, so a blank "
                                "one puts the rest in the wrong places.");
}

void TemplateComposer::setValue(int field, const QString &text) {
    fill(m_values, field, text);
}

void TemplateComposer::setCardValue(int card, int field, const QString &text) {
    if (card >= 0 && card < m_cards.size())
        fill(m_cards[card].values, field, text);
}

// Field `field` (from 1) of `values` takes the trimmed text; a field out of range is ignored.
void TemplateComposer::fill(QStringList &values, int field, const QString &text) {
    // Fields count from 1 and the list from 0: field 2 writes values[1], and field 0 is ignored.
    if (field < 1 || field > values.size())
        return;
    const QString value = text.trimmed();
    if (values.at(field - 1) == value)
        return;
    values[field - 1] = value;
    emit formChanged();
    // canSend depends on complete() but is notified by busyChanged, so the send button needs this
    // signal after a change of text.
    emit busyChanged();
}

std::shared_ptr<Attachments> TemplateComposer::attachments() {
    // Made on first use and then kept for later uploads.
    if (!m_attachments)
        m_attachments = std::make_shared<Attachments>();
    return m_attachments;
}

void TemplateComposer::setUploading(bool uploading) {
    if (uploading == m_uploading)
        return;
    m_uploading = uploading;
    emit busyChanged();
}

// The form counts as uploading from the moment the chooser opens, so it cannot be sent meanwhile.
// A pick or cancelPicking() must follow, or the flag stays set.
void TemplateComposer::startPicking() {
    setUploading(true);
    if (!m_error.isEmpty()) {
        m_error.clear();
        emit errorChanged();
    }
}

void TemplateComposer::cancelPicking() {
    setUploading(false);
}

void TemplateComposer::pickHeader(const QUrl &file) {
    if (file.isEmpty()) {
        cancelPicking();
        return;
    }
    QCoro::connect(upload(localPath(file), -1), this, [] {});
}

void TemplateComposer::pickCardImage(int card, const QUrl &file) {
    // An empty choice or an unknown card is treated as a cancel, which releases the flag set by
    // startPicking().
    if (file.isEmpty() || card < 0 || card >= m_cards.size()) {
        cancelPicking();
        return;
    }
    QCoro::connect(upload(localPath(file), card), this, [] {});
}

// `card` is -1 for the header.
QCoro::Task<> TemplateComposer::upload(QString path, int card) {
    QPointer<TemplateComposer> self(this);
    // Taken before the first suspension. If setTemplate() runs while the file is being read or
    // sent, the numbers differ and the result is dropped below.
    const int generation = m_generation;
    setUploading(true);
    if (!m_error.isEmpty()) {
        m_error.clear();
        emit errorChanged();
    }
    // A picture is scaled and re-encoded like any picture sent; a document or a video header
    // goes as it is.
    const bool asPicture = card >= 0 || m_template.headerMediaType() == QLatin1String("image");
    // The local shared pointer keeps the object alive through the awaits, even if the composer is
    // destroyed meanwhile.
    const std::shared_ptr<Attachments> media = attachments();
    std::optional<QString> address;
    QString name;
    QString failure;
    try {
        PickedFile file;
        if (asPicture)
            file = co_await media->image(path);
        else
            file = co_await media->document(path);
        name = file.name;
        // The session is looked up only after the file has been read, since it or the composer may
        // have gone by then.
        ApiClient *api = self && self->m_session ? self->m_session->api() : nullptr;
        if (!api)
            throw ApiException(QStringLiteral("That file was not accepted"));
        // The type has to be worked out before the bytes are moved out of `file` in the next call.
        const QString type = mimeTypeOf(file);
        address = co_await ChatApi::uploadImage(api, file.name, std::move(file.bytes), type);
    } catch (const AttachmentRefused &e) {
        failure = e.message();
    } catch (const ApiException &e) {
        failure = e.error();
    } catch (const std::exception &e) {
        qCInfo(lcTemplateComposer) << "upload failed:" << e.what();
        failure = QStringLiteral("That file was not accepted");
    }
    // A dropped upload leaves the uploading flag alone: setTemplate() has already cleared it, and
    // it may now belong to a newer upload.
    if (!self || generation != m_generation)
        co_return;
    if (address) {
        if (card < 0) {
            m_headerMedia = address;
            m_headerDocumentName = name;
        } else if (card < m_cards.size()) {
            m_cards[card].media = address;
        }
        emit formChanged();
    } else {
        // What was there before stays.
        m_error = failure;
        emit errorChanged();
    }
    setUploading(false);
    // setUploading() is silent when the flag was already false, but a new picture can still have
    // changed canSend.
    emit busyChanged();
}

void TemplateComposer::send() {
    // sendNow() sets m_sending before it first suspends, so a second press is turned away here.
    if (!canSend())
        return;
    QCoro::connect(sendNow(), this, [] {});
}

QCoro::Task<> TemplateComposer::sendNow() {
    QPointer<TemplateComposer> self(this);
    // Held weakly because the composer does not own the chat store.
    QPointer<ChatStore> chat = m_session ? m_session->chat() : nullptr;
    m_sending = true;
    emit busyChanged();
    TemplateSend request;
    request.name = m_template.name;
    request.variables = m_values;
    request.language = m_template.language;
    request.headerMediaUrl = m_headerMedia;
    if (m_template.needsHeaderMedia())
        request.headerMediaType = m_template.headerMediaType();
    request.headerDocumentName = m_headerDocumentName;
    // Cards are added in template order with their values by position. A card without an image
    // would go out with an empty address, which complete() rules out when the call comes through
    // send().
    for (const Card &c : std::as_const(m_cards))
        request.cards.append({c.media.value_or(QString()), c.values});
    request.content = m_template.filled(m_values);
    // An unset value means success. The text set here survives only when there is no chat store to
    // replace it with its own result.
    std::optional<QString> failure = QStringLiteral("No conversation is open");
    if (chat) {
        // The request is captured by value, so the operation does not depend on the composer or on
        // later edits to the form.
        ChatStore::TemplateRequest operation = [request](ApiClient &api, QString id) {
            return ChatApi::sendTemplate(&api, std::move(id), request);
        };
        failure = co_await chat->sendTemplate(std::move(operation));
    }
    if (!self)
        co_return;
    m_sending = false;
    // The busy state is cleared before the outcome is announced, so a handler of sent or
    // sendFailed sees the composer idle.
    emit busyChanged();
    if (failure)
        emit sendFailed(*failure);
    else
        emit sent();
}

} // namespace palvio
