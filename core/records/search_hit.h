#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

namespace palvio {

// One match of the service-side conversation search.
struct SearchHit {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(bool matchedInMessage MEMBER matchedInMessage)

public:
    QString id; // the conversation's id
    QString title;
    QString subtitle;
    // The match was in a message's text rather than in the customer's name or phone.
    bool matchedInMessage = false;

    static SearchHit fromJson(const QJsonObject &json);

    // Field-wise; dates compare as instants.
    bool operator==(const SearchHit &other) const = default;
};

} // namespace palvio

Q_DECLARE_METATYPE(palvio::SearchHit)
