/*
 * Loads contacts and labels from the service and derives from them what the contacts screen shows.
 * reload() requests both lists at once and takes them over only when both arrive; the contacts
 * live in m_visible, which also filters them, and the labels in m_labels. The search text and the
 * label filter reach that list as a predicate through refilter(). The derived texts are computed
 * on each read and share the changed signal, so a change to their sources has to emit it.
 */
#include "ui/people/people_model.h"
#include "core/people/people_api.h"

#include <QLoggingCategory>

// Defined once here; the contact editor declares the same category and logs to it too.
Q_LOGGING_CATEGORY(lcPeople, "palvio.people")

namespace palvio {

namespace {

// Each list on its own, so that both requests run at once and neither failure cuts the other
// short.
QCoro::Task<std::optional<QList<Subscriber>>> fetchSubscribers(QPointer<ApiClient> api) {
    try {
        // Without a client the result is the same as for a failed request, so reload() has a
        // single failure case to handle.
        if (!api)
            co_return std::nullopt;
        QList<Subscriber> list = co_await PeopleApi::subscribers(api);
        co_return list;
    } catch (const std::exception &e) {
        qCInfo(lcPeople) << "[People] contacts not loaded:" << e.what();
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QList<Label>>> fetchLabels(QPointer<ApiClient> api) {
    try {
        if (!api)
            co_return std::nullopt;
        QList<Label> list = co_await PeopleApi::labels(api);
        co_return list;
    } catch (const std::exception &e) {
        qCInfo(lcPeople) << "[People] labels not loaded:" << e.what();
        co_return std::nullopt;
    }
}

// Adds "s" for every count but 1: "0 contacts", "1 contact", "2 contacts".
QString plural(int count, const QString &word) {
    return QString::number(count) + QLatin1Char(' ') + word +
           (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

PeopleModel::PeopleModel(QObject *parent)
    : QObject(parent) {
    // The number of shown rows can change inside the list, and countsLine() depends on it.
    connect(&m_visible, &SubscriberListModel::countChanged, this, &PeopleModel::changed);
}

PeopleModel::~PeopleModel() = default;

void PeopleModel::setSession(Session *session) {
    if (session == m_session)
        return;
    m_session = session;
    // The client is read once, when the session is set; setting the same session again returns
    // early and does not refresh it. Nothing is loaded here.
    m_api = session ? session->api() : nullptr;
    emit dependenciesChanged();
}

QVariantList PeopleModel::labelList() const {
    QVariantList list;
    for (const Label &label : m_labels) {
        list.append(QVariantMap{{QStringLiteral("name"), label.name},
                                {QStringLiteral("customers"), label.customers},
                                {QStringLiteral("conversations"), label.conversations},
                                {QStringLiteral("detail"), labelDetail(label)}});
    }
    return list;
}

QStringList PeopleModel::labelNames() const {
    QStringList names;
    for (const Label &label : m_labels)
        names.append(label.name);
    return names;
}

QString PeopleModel::labelDetail(const Label &label) {
    return plural(label.customers, QStringLiteral("contact")) + QStringLiteral(" · ") +
           plural(label.conversations, QStringLiteral("conversation"));
}

// Both conditions must hold. The label has to match a tag exactly, while the query is trimmed and
// matches any part of the name, phone or email, ignoring case in name and email: " Ali " finds
// "Khalid".
bool PeopleModel::keeps(const Subscriber &s, const QString &labelFilter, const QString &query) {
    if (!labelFilter.isEmpty() && !s.tags.contains(labelFilter))
        return false;
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return true;
    return s.name.toLower().contains(q) || s.phone.contains(q) ||
           s.emailText().toLower().contains(q);
}

void PeopleModel::refilter() {
    // The predicate holds its own copies of both values. The list keeps it and applies it again to
    // newly loaded contacts, so a reload does not lose the filter.
    const QString label = m_labelFilter;
    const QString query = m_query;
    m_visible.setKeep([label, query](const Subscriber &s) { return keeps(s, label, query); });
}

void PeopleModel::setQuery(const QString &query) {
    if (query == m_query)
        return;
    m_query = query;
    refilter();
    emit changed();
}

void PeopleModel::setLabelFilter(const QString &name) {
    if (name == m_labelFilter)
        return;
    m_labelFilter = name;
    refilter();
    emit changed();
}

void PeopleModel::setTab(int tab) {
    if (tab == m_tab || tab < 0 || tab > 1)
        return;
    m_tab = tab;
    emit changed();
}

void PeopleModel::chooseLabel(const QString &name) {
    setLabelFilter(name);
    setTab(0);
}

// Counts all loaded contacts, whatever the filter hides; countsLine() sets the shown number
// against the same total.
QString PeopleModel::subtitle() const {
    return QString::number(subscribers().size()) + QStringLiteral(" people · ") +
           QString::number(m_labels.size()) + QStringLiteral(" labels");
}

QString PeopleModel::countsLine() const {
    return QString::number(m_visible.count()) + QStringLiteral(" of ") +
           QString::number(subscribers().size());
}

QString PeopleModel::optedInLine() const {
    int opted = 0;
    for (const Subscriber &s : subscribers())
        opted += s.whatsappOptIn ? 1 : 0;
    return QString::number(opted) + QStringLiteral(" opted in to WhatsApp");
}

void PeopleModel::load() {
    QCoro::connect(reload(), this, [] {});
}

QCoro::Task<> PeopleModel::reload() {
    // The model can be destroyed while the coroutine is suspended, so members may be touched after
    // the awaits only once this pointer has been checked.
    QPointer<PeopleModel> self(this);
    m_loading = true;
    m_error.clear();
    emit changed();

    // A QCoro task starts running when it is created, so both requests are under way before the
    // first await.
    auto subscribersTask = fetchSubscribers(m_api);
    auto labelsTask = fetchLabels(m_api);
    const std::optional<QList<Subscriber>> subscribers = co_await std::move(subscribersTask);
    const std::optional<QList<Label>> labels = co_await std::move(labelsTask);
    if (!self)
        co_return;
    if (subscribers && labels) {
        // Set before the contacts, because setSubscribers() can emit a count change that is
        // forwarded as changed, and its readers should already find the new labels.
        m_labels = *labels;
        m_visible.setSubscribers(*subscribers);
    } else {
        // What was shown stays; the screen offers to try again.
        m_error = QStringLiteral("Could not load contacts");
    }
    m_loading = false;
    emit changed();
}

} // namespace palvio
