#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

namespace palvio {

// One WhatsApp contact of the business. Members are named after the service's JSON keys.
struct Subscriber {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString phone MEMBER phone)
    Q_PROPERTY(QString emailText READ emailText)
    Q_PROPERTY(bool hasEmail READ hasEmail)
    Q_PROPERTY(bool whatsappOptIn MEMBER whatsappOptIn)
    Q_PROPERTY(QStringList tags MEMBER tags)
    Q_PROPERTY(QString preferredLang MEMBER preferredLang)

public:
    QString id;
    QString name = QStringLiteral("Unknown");
    QString phone;
    std::optional<QString> email;
    bool whatsappOptIn = true;
    QStringList tags;
    QString preferredLang = QStringLiteral("en");

    // Never fails: a missing "name" falls back to "phone", then to "Unknown"; "tags" may be a
    // list or a JSON text holding one; only the JSON value false opts a contact out.
    static Subscriber fromJson(const QJsonObject &json);

    QString emailText() const { return email.value_or(QString()); }
    bool hasEmail() const { return email && !email->isEmpty(); }

    bool operator==(const Subscriber &other) const = default;
};

// A label that groups contacts, with how many contacts and conversations carry it. A label is
// identified by its name; a contact carries it when its tags hold exactly that name.
struct Label {
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(int conversations MEMBER conversations)
    Q_PROPERTY(int customers MEMBER customers)

public:
    QString name;
    int conversations = 0;
    int customers = 0;

    // Counts are truncated towards zero; anything else gives 0.
    static Label fromJson(const QJsonObject &json);

    bool operator==(const Label &other) const = default;
};

} // namespace palvio

Q_DECLARE_METATYPE(palvio::Subscriber)
Q_DECLARE_METATYPE(palvio::Label)
