/*
 * Holds the editable copy of one contact and sends it to the service, either as a new contact or
 * as changes to an existing one. edit() chooses the mode: m_subscriber is empty when adding and
 * otherwise keeps the contact as it was handed in, while the setters alter only the separate
 * fields. Titles, hints and validity are derived from those fields on each read, and they all
 * refresh through the one changed signal. save() starts the send() coroutine, which ends in
 * saved() or in an error text.
 */
#include "ui/people/subscriber_editor.h"
#include "core/people/people_api.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QRegularExpression>

// The category itself is defined with the people model, so both log under one name.
Q_DECLARE_LOGGING_CATEGORY(lcPeople)

namespace palvio {

SubscriberEditor::SubscriberEditor(QObject *parent)
    : QObject(parent) {}

SubscriberEditor::~SubscriberEditor() = default;

void SubscriberEditor::setApi(ApiClient *api) {
    if (api == m_api)
        return;
    m_api = api;
    emit dependenciesChanged();
}

QVariant SubscriberEditor::subscriberValue() const {
    return m_subscriber ? QVariant::fromValue(*m_subscriber) : QVariant();
}

void SubscriberEditor::setSubscriber(const QVariant &subscriber) {
    // An empty or null value, or one of another type, from QML switches the editor to adding a
    // contact.
    if (subscriber.canConvert<Subscriber>() && subscriber.isValid() && !subscriber.isNull())
        edit(subscriber.value<Subscriber>());
    else
        edit(std::nullopt);
}

// Replaces every field and clears the half-typed label and the last error, so nothing carries over
// from the contact shown before. It writes the fields directly, which is how an existing contact's
// phone gets in although setPhone() refuses it, and emits changed once at the end.
void SubscriberEditor::edit(std::optional<Subscriber> subscriber) {
    m_subscriber = std::move(subscriber);
    if (m_subscriber) {
        m_name = m_subscriber->name;
        m_phone = m_subscriber->phone;
        m_email = m_subscriber->emailText();
        m_tags = m_subscriber->tags;
        m_lang = m_subscriber->preferredLang;
        m_whatsappOptIn = m_subscriber->whatsappOptIn;
    } else {
        m_name.clear();
        m_phone.clear();
        m_email.clear();
        m_tags.clear();
        m_lang = QStringLiteral("en");
        m_whatsappOptIn = true;
    }
    m_newLabel.clear();
    m_error.clear();
    emit changed();
}

void SubscriberEditor::setLabelNames(const QStringList &names) {
    if (names == m_labelNames)
        return;
    m_labelNames = names;
    emit changed();
}

void SubscriberEditor::setName(const QString &name) {
    if (name == m_name)
        return;
    m_name = name;
    emit changed();
}

void SubscriberEditor::setPhone(const QString &phone) {
    // A contact's number cannot change once messages exist.
    if (phone == m_phone || !isNew())
        return;
    m_phone = phone;
    emit changed();
}

void SubscriberEditor::setEmail(const QString &email) {
    if (email == m_email)
        return;
    m_email = email;
    emit changed();
}

void SubscriberEditor::setNewLabel(const QString &text) {
    if (text == m_newLabel)
        return;
    m_newLabel = text;
    emit changed();
}

void SubscriberEditor::setLang(const QString &lang) {
    // Other codes are ignored without a signal. edit() does not go through this check and takes
    // over whatever the contact holds.
    if (lang == m_lang || (lang != QLatin1String("en") && lang != QLatin1String("ar")))
        return;
    m_lang = lang;
    emit changed();
}

void SubscriberEditor::setWhatsappOptIn(bool optIn) {
    if (optIn == m_whatsappOptIn)
        return;
    m_whatsappOptIn = optIn;
    emit changed();
}

// "+968 9123-4567" becomes "+96891234567".
QString SubscriberEditor::cleanPhoneOf(const QString &phone) {
    static const QRegularExpression other(QStringLiteral("[^0-9+]"));
    return phone.trimmed().remove(other);
}

// Needs a name that is not blank and at least 8 digits, with "+" not counted: "+968 9123" has 7
// and is refused, "+968 91234" has 8 and passes.
bool SubscriberEditor::valid() const {
    QString digits = cleanPhone();
    digits.remove(QLatin1Char('+'));
    return !m_name.trimmed().isEmpty() && digits.size() > 7;
}

// Offers the first known labels the contact does not carry yet, in the order given, stopping at
// maxSuggestions.
QStringList SubscriberEditor::suggestions() const {
    QStringList list;
    for (const QString &name : m_labelNames) {
        if (m_tags.contains(name))
            continue;
        list.append(name);
        if (list.size() == maxSuggestions)
            break;
    }
    return list;
}

QString SubscriberEditor::title() const {
    return isNew() ? QStringLiteral("New subscriber") : QStringLiteral("Edit subscriber");
}

QString SubscriberEditor::buttonText() const {
    // Checked first, so the text is the same for adding and changing while a request runs.
    if (m_saving)
        return QStringLiteral("Saving");
    return isNew() ? QStringLiteral("Add subscriber") : QStringLiteral("Save changes");
}

QString SubscriberEditor::phoneSupport() const {
    return isNew() ? QStringLiteral("+968…")
                   : QStringLiteral("A number cannot be changed once messages exist");
}

QString SubscriberEditor::optInSubtitle() const {
    return m_whatsappOptIn ? QStringLiteral("Opted in. Campaigns and templates may reach them.")
                           : QStringLiteral("Opted out. Nothing marketing may be sent.");
}

void SubscriberEditor::addLabel(const QString &text) {
    const QString label = text.trimmed();
    // The comparison is exact, so "VIP" and "vip" count as two labels.
    if (label.isEmpty() || m_tags.contains(label))
        return;
    m_tags = m_tags + QStringList{label};
    m_newLabel.clear();
    emit changed();
}

void SubscriberEditor::removeLabel(const QString &text) {
    if (m_tags.removeAll(text) > 0)
        emit changed();
}

void SubscriberEditor::save() {
    if (!canSave())
        return;
    QCoro::connect(send(), this, [] {});
}

QCoro::Task<> SubscriberEditor::send() {
    // Checked again because send() is public and can be called without save(). Once m_saving is
    // set below, canSave() is false, which keeps a second call from sending the contact twice.
    if (!canSave() || !m_api)
        co_return;
    // The editor may be destroyed during the request; after an await its members are reached only
    // through this pointer, once checked.
    QPointer<SubscriberEditor> self(this);
    QPointer<ApiClient> api = m_api;
    m_saving = true;
    m_error.clear();
    emit changed();
    try {
        if (isNew()) {
            // The reply's contact is not used: the people screen reloads after a save.
            const QString email = m_email.trimmed();
            // Locals live in the coroutine frame, so these values last until the request has
            // ended, whatever happens to the fields meanwhile.
            const QString name = m_name.trimmed();
            const QString phone = cleanPhone();
            const Subscriber created =
                co_await PeopleApi::createCustomer(api, email, name, phone, m_lang, m_tags);
            Q_UNUSED(created)
        } else {
            // Sends all of these fields, changed or not. The phone is left out because it is fixed
            // for an existing contact.
            QJsonObject changes;
            changes.insert(QStringLiteral("name"), m_name.trimmed());
            changes.insert(QStringLiteral("email"), m_email.trimmed());
            changes.insert(QStringLiteral("preferredLang"), m_lang);
            changes.insert(QStringLiteral("tags"), QJsonArray::fromStringList(m_tags));
            changes.insert(QStringLiteral("whatsappOptIn"), m_whatsappOptIn);
            const QString id = m_subscriber->id;
            co_await PeopleApi::updateCustomer(api, id, changes);
        }
        // The sheet keeps its editor between contacts, so the next one starts ready to save.
        if (self) {
            // Cleared before the signals, so that their handlers already see an editor that can
            // save again.
            self->m_saving = false;
            emit self->changed();
            emit self->saved();
        }
    } catch (const ApiException &e) {
        if (self) {
            // An ApiException brings the text to show. The fields stay as typed, so the user can
            // correct them and save again.
            self->m_error = e.error();
            self->m_saving = false;
            emit self->changed();
        }
    } catch (const std::exception &e) {
        // Other failures show a fixed sentence, and their details go only to the log.
        qCInfo(lcPeople) << "[People] the contact was not saved:" << e.what();
        if (self) {
            self->m_error = QStringLiteral("That could not be saved");
            self->m_saving = false;
            emit self->changed();
        }
    }
}

} // namespace palvio
