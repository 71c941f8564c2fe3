/*
 * Builds one map with everything the customer panel shows and carries out the panel's actions on
 * the open conversation. Signals from the chat store and its conversation list lead to rebuild,
 * which reads the store, the thread and the loaded profile, and then lets maybeLoad decide whether
 * a profile has to be fetched. load calls rebuild at both ends, so the cycle continues until
 * m_loadedFor matches the open customer. The tag and note actions first check the staff member's
 * role, then work through the same state or hand over to the store.
 */
#include "ui/details/details_panel.h"

#include "ui/bookings/booking_lists.h"

#include "core/api/api_client.h"
#include "core/chat/chat_store.h"
#include "core/people/people_api.h"
#include "core/records/json_readers.h"
#include "ui/inbox/cldr_dates.h"

#include <QColor>
#include <QTimer>

namespace palvio {

namespace {

// "1 booking", "2 images": the noun gains an "s" for every count but one.
QString plural(const QString &noun, qsizetype count) {
    return count == 1 ? noun : noun + QLatin1Char('s');
}

QVariantMap badge(const QString &label, const QString &tone) {
    return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("tone"), tone}};
}

} // namespace

DetailsPanelModel::DetailsPanelModel(QObject *parent)
    : QObject(parent) {
    // Fills the view before there is a session, so hasConversation, loading and workingTags exist
    // from the start.
    rebuild();
}

DetailsPanelModel::~DetailsPanelModel() = default;

QStringList DetailsPanelModel::presetTags() {
    return {QStringLiteral("VIP"),       QStringLiteral("Hospital Patient"),
            QStringLiteral("Tour Lead"), QStringLiteral("Pending Payment"),
            QStringLiteral("Hot Deal"),  QStringLiteral("Arabic Speaker")};
}

void DetailsPanelModel::setSession(Session *session) {
    if (session == m_session)
        return;
    m_session = session;
    attach(session ? session->chat() : nullptr);
    emit sessionChanged();
    // attach connects but does not rebuild, so a switch to another store, or to none, reaches the
    // view here.
    rebuild();
}

void DetailsPanelModel::attach(ChatStore *chat) {
    if (chat == m_chat)
        return;
    // A store that was destroyed has already nulled the QPointer and taken its connections along.
    // One that lives on must be disconnected, or it would keep causing rebuilds after the switch.
    if (m_chat) {
        disconnect(m_chat, nullptr, this, nullptr);
        disconnect(m_chat->conversationModel(), nullptr, this, nullptr);
    }
    m_chat = chat;
    if (!chat)
        return;
    connect(chat, &ChatStore::threadChanged, this, &DetailsPanelModel::rebuild);
    // The bot switch and a renamed contact arrive through the list's rows.
    connect(chat->conversationModel(), &QAbstractItemModel::dataChanged, this,
            &DetailsPanelModel::rebuild);
    connect(chat->conversationModel(), &QAbstractItemModel::modelReset, this,
            &DetailsPanelModel::rebuild);
}

// Empty without a session or a client, or when the client has no staff member. The role checks
// below refuse a known member only, so an empty result passes them.
std::optional<Staff> DetailsPanelModel::staff() const {
    ApiClient *api = m_session ? m_session->api() : nullptr;
    return api ? api->staff() : std::nullopt;
}

// m_loadedFor names the customer m_profile was fetched for, so comparing it with the open
// conversation hides the profile as soon as another customer's chat opens. The pointer leads into
// m_profile and must not be kept past a reset or replacement of it.
const CustomerProfile *DetailsPanelModel::shownProfile() const {
    if (!m_profile || !m_chat || !m_loadedFor)
        return nullptr;
    const auto open = m_chat->openConversation();
    if (!open || !open->customerId || *open->customerId != *m_loadedFor)
        return nullptr;
    return &*m_profile;
}

// m_loadedFor is set when a load starts and stays set when it fails. Without the test against it,
// the rebuild that ends a failed load would queue the same load again, endlessly.
void DetailsPanelModel::maybeLoad() {
    if (!m_chat || m_loading || m_loadQueued)
        return;
    const auto open = m_chat->openConversation();
    if (!open || !open->customerId || open->customerId->isEmpty() ||
        open->customerId == m_loadedFor)
        return;
    // After the frame: the rebuild that asked for it finishes drawing first.
    m_loadQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_loadQueued = false;
        if (!m_chat || m_loading)
            return;
        // The conversation may have changed between queueing and this turn of the event loop, so
        // the customer is read afresh rather than captured.
        const auto now = m_chat->openConversation();
        if (!now || !now->customerId || now->customerId->isEmpty() ||
            now->customerId == m_loadedFor)
            return;
        // The task guards itself and ends quietly on failure; nothing waits for it.
        QCoro::connect(load(*now->customerId), this, [] {});
    });
}

// The id is taken by value so that the coroutine keeps its own copy across the await, when the
// caller's conversation object is gone.
QCoro::Task<> DetailsPanelModel::load(QString customerId) {
    QPointer<DetailsPanelModel> self(this);
    ApiClient *api = m_session ? m_session->api() : nullptr;
    // All three members are set before the rebuild: m_loading stops the maybeLoad inside it from
    // queueing another load, and together with the emptied profile it turns the skeleton on.
    m_loadedFor = customerId;
    m_loading = true;
    m_profile.reset();
    rebuild();
    std::optional<CustomerProfile> profile;
    try {
        if (api)
            profile = co_await PeopleApi::customer(api, customerId);
    } catch (const std::exception &) {
        // A failed load leaves the record empty; it is tried again when the customer changes.
    }
    if (!self)
        co_return;
    // No load counter is needed, since m_loading holds back a second load. If another customer was
    // opened during the await, this profile is still stored, but shownProfile keeps it out of the
    // view.
    m_profile = std::move(profile);
    m_loading = false;
    // Rebuilding starts the next load when the conversation changed meanwhile.
    rebuild();
}

// Starts from an empty map each time, so the keys of a closed conversation or a dropped profile
// disappear instead of lingering. Without an open conversation only hasConversation, loading and
// workingTags are present.
void DetailsPanelModel::rebuild() {
    QVariantMap view;
    const auto open = m_chat ? m_chat->openConversation() : std::nullopt;
    const CustomerProfile *profile = shownProfile();
    view.insert(QStringLiteral("hasConversation"), open.has_value());
    view.insert(QStringLiteral("loading"), m_loading);
    if (open) {
        view.insert(QStringLiteral("name"), cleanUtf16(open->name));
        view.insert(QStringLiteral("phone"), open->customerPhone);
        view.insert(QStringLiteral("botActive"), open->botActive);
        view.insert(QStringLiteral("customerId"), open->customerIdText());
        view.insert(QStringLiteral("hasProfile"), profile != nullptr);
        view.insert(QStringLiteral("showSkeleton"), m_loading && !profile);
        // Depends on the id text being empty, not on the load's outcome: after a failed load for a
        // customer with an id, hasProfile, showSkeleton and noRecord are all false.
        view.insert(QStringLiteral("noRecord"), !profile && open->customerIdText().isEmpty());

        QVariantList badges;
        if (profile) {
            badges.append(badge(profile->loyaltyTier.toLower(), QStringLiteral("brand")));
            // Upper-cased before the comparison, so "en" and "EN" both count as English and get no
            // badge.
            const QString lang = profile->preferredLang.toUpper();
            if (lang != QLatin1String("EN"))
                badges.append(badge(lang, QStringLiteral("neutral")));
            if (profile->optedOut)
                badges.append(badge(QStringLiteral("Opted out"), QStringLiteral("danger")));
            // At most three tags become badges; mid simply returns fewer when the profile has
            // fewer.
            for (const QString &tag : profile->tags.mid(0, 3))
                badges.append(badge(tag, QStringLiteral("neutral")));

            const qsizetype orders = profile->orders.size();
            view.insert(QStringLiteral("hasOrders"), orders > 0);
            view.insert(QStringLiteral("bookingsValue"), QString::number(orders));
            view.insert(QStringLiteral("bookingsLabel"), plural(QStringLiteral("booking"), orders));
            view.insert(QStringLiteral("spentText"), bookings::bookingMoney(profile->totalSpent));
            view.insert(QStringLiteral("pointsText"), QString::number(profile->loyaltyPoints));
            QVariantList rows;
            for (const Order &order : profile->orders)
                rows.append(booking_view::order(order));
            view.insert(QStringLiteral("orders"), rows);
            view.insert(QStringLiteral("bookingsSubtitle"), profile->name + QStringLiteral(" · ") +
                                                                QString::number(orders) +
                                                                QStringLiteral(" in total"));
        }
        view.insert(QStringLiteral("badges"), badges);

        const QString base =
            m_session && m_session->api() ? m_session->api()->baseUrl() : QString();
        QStringList images;
        qsizetype others = 0;
        const QList<Message> &messages = m_chat->threadModel()->messages();
        // The thread lists oldest first; the grid starts with the newest picture.
        for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
            // An image whose address cannot be resolved is counted neither as a picture nor as
            // another attachment.
            if (it->isImage()) {
                if (const auto address = it->resolvedMedia(base))
                    images.append(*address);
            } else if (it->mediaUrl && !it->mediaUrl->isEmpty()) {
                ++others;
            }
        }
        const qsizetype count = images.size();
        QVariantList tiles;
        for (qsizetype i = 0; i < std::min<qsizetype>(count, kMaxTiles); ++i) {
            // With 12 images and 9 tiles, tiles 0 to 7 are plain and tile 8 reads "+4", which is
            // 12 - 8: the picture under the label is counted too. With exactly 9 images no tile
            // gets a label.
            const bool last = i == kMaxTiles - 1 && count > kMaxTiles;
            tiles.append(
                QVariantMap{{QStringLiteral("url"), images.at(i)},
                            {QStringLiteral("more"),
                             last ? QStringLiteral("+") + QString::number(count - (kMaxTiles - 1))
                                  : QString()}});
        }
        view.insert(QStringLiteral("imageCount"), count);
        view.insert(QStringLiteral("imagesText"), count > 0
                                                      ? QString::number(count) + QLatin1Char(' ') +
                                                            plural(QStringLiteral("image"), count)
                                                      : QString());
        view.insert(QStringLiteral("images"), images);
        view.insert(QStringLiteral("tiles"), tiles);
        view.insert(QStringLiteral("otherAttachmentsText"),
                    others > 0 ? QString::number(others) + QLatin1Char(' ') +
                                     plural(QStringLiteral("other attachment"), others) +
                                     QStringLiteral(" in this thread")
                               : QString());

        const bool sessionOpen = m_chat->sessionOpen();
        view.insert(QStringLiteral("sessionOpen"), sessionOpen);
        view.insert(QStringLiteral("replyWindowText"),
                    sessionOpen
                        ? QStringLiteral("Reply window open — about ") +
                              QString::number(m_chat->hoursLeft()) + QStringLiteral("h left")
                        : QStringLiteral("Reply window closed. Only an approved template "
                                         "will reach them."));
        QVariantList notes;
        for (const Note &note : m_chat->notes()) {
            const QString when = CldrDates::skeleton(note.createdAt, QStringLiteral("MMMd")) +
                                 QLatin1Char(' ') +
                                 CldrDates::skeleton(note.createdAt, QStringLiteral("jm"));
            notes.append(QVariantMap{
                {QStringLiteral("content"), note.content},
                {QStringLiteral("byline"), note.staffName + QStringLiteral(" · ") + when}});
        }
        view.insert(QStringLiteral("notes"), notes);
    }
    view.insert(QStringLiteral("workingTags"), m_workingTags);
    // The conversation list also reports changes to rows other than the open chat; comparing the
    // maps keeps those from reaching QML.
    if (view != m_view) {
        m_view = std::move(view);
        emit changed();
    }
    // Runs whether or not the view changed, because this is the only place where a new customer is
    // noticed.
    maybeLoad();
}

void DetailsPanelModel::toggleBot() {
    if (!m_chat || !m_chat->openConversation())
        return;
    if (const auto member = staff(); member && !member->isAdmin()) {
        emit notice(QStringLiteral("Bot toggle requires Admin or Owner role"));
        return;
    }
    const bool active = m_chat->openConversation()->botActive;
    // The view is left alone here; the new botActive shows with the rebuild that follows the row's
    // dataChanged.
    QCoro::connect(m_chat->setBotActive(!active), this,
                   [this](const std::optional<QString> &failure) {
                       if (failure)
                           emit failed(*failure);
                   });
}

bool DetailsPanelModel::beginTags() {
    if (const auto member = staff(); member && !member->isAgent() && !member->isAdmin()) {
        emit notice(QStringLiteral("Tag management is restricted for your role (") +
                    member->role.toLower() + QLatin1Char(')'));
        return false;
    }
    const CustomerProfile *profile = shownProfile();
    // Replaces whatever an earlier sheet left behind, so one customer's edits do not carry over to
    // the next. Without a shown profile the set starts empty.
    m_workingTags = profile ? profile->tags : QStringList();
    rebuild();
    return true;
}

void DetailsPanelModel::toggleTag(const QString &tag) {
    if (m_workingTags.contains(tag))
        m_workingTags.removeAll(tag);
    else
        m_workingTags.append(tag);
    // The edited copy makes the badges follow in the rebuild below. The check ensures both that
    // m_profile holds a value and that the tags do not land on the profile of a customer who is no
    // longer open.
    if (shownProfile())
        m_profile = m_profile->copyWith(m_workingTags);
    rebuild();
}

bool DetailsPanelModel::beginNote() {
    if (const auto member = staff(); member && member->isViewer()) {
        emit notice(QStringLiteral("Note creation is restricted for your role (") +
                    member->role.toLower() + QLatin1Char(')'));
        return false;
    }
    return m_chat && m_chat->openConversation();
}

void DetailsPanelModel::saveNote(const QString &text) {
    // Trimming serves this test alone; the note is sent as typed, outer spaces included.
    if (!m_chat || text.trimmed().isEmpty())
        return;
    // The engine reloads the notes; a note the service did not take comes back to the user.
    QCoro::connect(m_chat->addNote(text), this,
                   [this, text](const std::optional<QString> &failure) {
                       // The text was captured by value, so it can still be offered again when the
                       // reply comes long after the call.
                       if (failure)
                           emit noteNotSaved(*failure, text);
                   });
}

} // namespace palvio
