// Contacts ("subscribers", stored by the service as customers) and their labels.

#include "core/people/people_api.h"

#include "core/api/api_client.h"
#include "core/records/json_readers.h"

#include <QJsonArray>
#include <QUrl>

namespace palvio {

// The client is held as a plain pointer across the request, so it must outlive the returned task.
// The same goes for the other calls here.
QCoro::Task<QList<Subscriber>> PeopleApi::subscribers(ApiClient *api) {
    const QJsonObject reply = co_await api->get(QStringLiteral("/api/subscribers"));
    // Older services list contacts under "customers".
    QJsonValue list = reply.value(QLatin1String("subscribers"));
    // Only a missing key selects the older name. A reply with "subscribers": [] or null does not
    // fall back to "customers".
    if (list.isUndefined())
        list = reply.value(QLatin1String("customers"));
    QList<Subscriber> subscribers;
    for (const QJsonObject &object : json::objectsOf(list))
        subscribers.append(Subscriber::fromJson(object));
    co_return subscribers;
}

QCoro::Task<QList<Label>> PeopleApi::labels(ApiClient *api) {
    const QJsonObject reply = co_await api->get(QStringLiteral("/api/labels"));
    QList<Label> labels;
    for (const QJsonObject &object : json::objectsOf(reply.value(QLatin1String("labels"))))
        labels.append(Label::fromJson(object));
    co_return labels;
}

// The texts and tags are taken by value so that the coroutine owns them while it is suspended. The
// result is built from the customer the service returns, not from these arguments, so it carries
// whatever the service stored.
QCoro::Task<Subscriber> PeopleApi::createCustomer(ApiClient *api, QString email, QString name,
                                                  QString phone, QString preferredLang,
                                                  QStringList tags) {
    // Used twice: handed to the request as its failure sentence, and thrown below when a reply
    // arrives without a customer object.
    const QString refused = QStringLiteral("That subscriber was not saved");
    QJsonObject body;
    body.insert(QStringLiteral("name"), name);
    body.insert(QStringLiteral("phone"), phone);
    if (!email.isEmpty())
        body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("preferredLang"), preferredLang);
    // Tags are sent even when there are none, as an empty array, unlike the e-mail, whose key is
    // left out.
    body.insert(QStringLiteral("tags"), QJsonArray::fromStringList(tags));
    const QJsonObject reply = co_await api->post(QStringLiteral("/api/customers"), body, refused,
                                                 ApiClient::On401::expire);
    const QJsonValue customer = reply.value(QLatin1String("customer"));
    if (!customer.isObject())
        throw ApiException(refused);
    co_return Subscriber::fromJson(customer.toObject());
}

// Sends the changes exactly as the caller built them and discards the reply, so a caller that
// needs the updated record has to load it again.
QCoro::Task<> PeopleApi::updateCustomer(ApiClient *api, QString id, QJsonObject changes) {
    co_await api->patch(QStringLiteral("/api/customers/") + id, changes);
}

QCoro::Task<CustomerProfile> PeopleApi::customer(ApiClient *api, QString id) {
    // The id is one path segment whatever it holds: a "/" or "?" in it cannot reach another route.
    const QJsonObject reply = co_await api->get(QStringLiteral("/api/customers/") +
                                                QString::fromLatin1(QUrl::toPercentEncoding(id)));
    const QJsonValue customer = reply.value(QLatin1String("customer"));
    // A missing key, a null and a non-object all end here. A customer object with a malformed
    // field gets further and fails as TransportError instead, for example {"customer": {"orders":
    // {}}}.
    if (!customer.isObject())
        throw ApiException(QStringLiteral("That customer was not found"));
    co_return CustomerProfile::fromJson(customer.toObject());
}

} // namespace palvio
