#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>

namespace palvio {

// A private staff note on a conversation; never shown to the customer.
struct Note {
    Q_GADGET
    Q_PROPERTY(QString content MEMBER content)
    Q_PROPERTY(QString staffName MEMBER staffName)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt)

public:
    QString content;
    QString staffName = QStringLiteral("Staff");
    QDateTime createdAt;

    // The author comes from the nested "staff" object; a missing or unreadable "createdAt"
    // gives the time of parsing.
    static Note fromJson(const QJsonObject &json);

    // Field-wise; dates compare as instants.
    bool operator==(const Note &other) const = default;
};

} // namespace palvio

Q_DECLARE_METATYPE(palvio::Note)
