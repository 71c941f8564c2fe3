#pragma once

#include "core/people/customer_profile.h"
#include "core/records/subscriber.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QStringList>

namespace palvio {

class ApiClient;

// Contacts and labels. Reads fail as the shared read does; the writes fail with the service's
// sentence, else "That subscriber was not saved" / "That change was not saved".
class PeopleApi {
public:
    static QCoro::Task<QList<Subscriber>> subscribers(ApiClient *api);
    static QCoro::Task<QList<Label>> labels(ApiClient *api);
    // "email" is sent only when not empty.
    static QCoro::Task<Subscriber> createCustomer(ApiClient *api, QString email, QString name,
                                                  QString phone, QString preferredLang,
                                                  QStringList tags);
    static QCoro::Task<> updateCustomer(ApiClient *api, QString id, QJsonObject changes);
    // The CRM record; "That customer was not found" when the reply holds no customer object.
    static QCoro::Task<CustomerProfile> customer(ApiClient *api, QString id);
};

} // namespace palvio
