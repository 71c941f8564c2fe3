/*
 * Presents a filtered view of a contact list without copying the contacts. m_all holds the full
 * list and m_rows the positions in it that the predicate keeps, so a view's row is first
 * translated through m_rows. Changing the contacts or the predicate rebuilds those positions with
 * a model reset, while a new chat lookup only refreshes the one role that uses it.
 */
#include "ui/people/subscriber_list_model.h"

#include "core/media/media_address.h"

namespace palvio {

SubscriberListModel::SubscriberListModel(QObject *parent)
    : QAbstractListModel(parent) {}

void SubscriberListModel::setSubscribers(QList<Subscriber> subscribers) {
    m_all = std::move(subscribers);
    rebuild();
}

void SubscriberListModel::setKeep(Keep keep) {
    m_keep = std::move(keep);
    rebuild();
}

void SubscriberListModel::setChatLookup(ChatLookup lookup) {
    m_lookup = std::move(lookup);
    // Only this role depends on the lookup, so views keep their rows and scroll position. An empty
    // list has no first and last index to report.
    if (count() > 0)
        emit dataChanged(index(0), index(count() - 1), {ConversationIdRole});
}

void SubscriberListModel::rebuild() {
    const int before = count();
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(m_all.size());
    for (int i = 0; i < m_all.size(); ++i) {
        // If the first and third of three contacts are kept, m_rows is {0, 2} and row 1 shows the
        // third.
        if (!m_keep || m_keep(m_all.at(i)))
            m_rows.append(i);
    }
    endResetModel();
    // Emitted after the reset has ended, so listeners read the new rows. A different list of equal
    // length gives only the reset.
    if (count() != before)
        emit countChanged();
}

int SubscriberListModel::rowCount(const QModelIndex &parent) const {
    // The list is flat: rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant SubscriberListModel::data(const QModelIndex &index, int role) const {
    // Turns away indexes of other models and rows out of range, which at() does not check itself.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Subscriber &s = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return s.name;
    case IdRole:
        return s.id;
    case PhoneRole:
        return s.phone;
    case EmailRole:
        return s.emailText();
    case DetailRole:
        // The email is optional and is dereferenced only after hasEmail().
        return s.hasEmail() ? s.phone + QStringLiteral(" · ") + *s.email : s.phone;
    case WhatsappOptInRole:
        return s.whatsappOptIn;
    case TagsRole:
        return s.tags;
    case FirstTagsRole:
        return QStringList(s.tags.mid(0, 3));
    case LetterRole:
        return s.name.isEmpty() ? QStringLiteral("?") : s.name.left(1).toUpper();
    case InitialsRole:
        return media::initials(s.name);
    case ConversationIdRole:
        // Asked on each read and not stored, so when chats change, setChatLookup() has to be
        // called again for views to notice.
        return m_lookup ? m_lookup(s.phone) : QString();
    case SubscriberRole:
        return QVariant::fromValue(s);
    default:
        return {};
    }
}

// These are the names QML delegates use. They replace the base class's set, so "display" is not
// among them.
QHash<int, QByteArray> SubscriberListModel::roleNames() const {
    return {{IdRole, "subscriberId"},
            {NameRole, "name"},
            {PhoneRole, "phone"},
            {EmailRole, "email"},
            {DetailRole, "detail"},
            {WhatsappOptInRole, "whatsappOptIn"},
            {TagsRole, "tags"},
            {FirstTagsRole, "firstTags"},
            {LetterRole, "letter"},
            {InitialsRole, "initials"},
            {ConversationIdRole, "conversationId"},
            {SubscriberRole, "subscriber"}};
}

} // namespace palvio
