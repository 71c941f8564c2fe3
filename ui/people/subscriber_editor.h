#pragma once

#include "core/api/api_client.h"
#include "core/records/subscriber.h"
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <optional>

#include <QtQml/qqml.h>

namespace palvio {

// The sheet that adds a contact or changes one: the fields, the labels with suggestions, the
// validity rule and the save. It offers no delete; the service decides who may save and its
// refusal is shown here.
class SubscriberEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(palvio::ApiClient *api READ api WRITE setApi NOTIFY dependenciesChanged)
    // The contact to change (a Subscriber), or nothing to add one. Fills the fields.
    Q_PROPERTY(QVariant subscriber READ subscriberValue WRITE setSubscriber NOTIFY changed)
    // Every known label name, offered as suggestions.
    Q_PROPERTY(QStringList labelNames READ labelNames WRITE setLabelNames NOTIFY changed)

    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString newLabel READ newLabel WRITE setNewLabel NOTIFY changed)
    Q_PROPERTY(QStringList tags READ tags NOTIFY changed)
    // "en" or "ar".
    Q_PROPERTY(QString lang READ lang WRITE setLang NOTIFY changed)
    Q_PROPERTY(bool whatsappOptIn READ whatsappOptIn WRITE setWhatsappOptIn NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

    Q_PROPERTY(bool isNew READ isNew NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(QString cleanPhone READ cleanPhone NOTIFY changed)
    Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    Q_PROPERTY(QString phoneSupport READ phoneSupport NOTIFY changed)
    Q_PROPERTY(QString optInSubtitle READ optInSubtitle NOTIFY changed)

public:
    static constexpr int maxSuggestions = 8;

    explicit SubscriberEditor(QObject *parent = nullptr);
    ~SubscriberEditor() override;

    ApiClient *api() const { return m_api; }
    void setApi(ApiClient *api);
    QVariant subscriberValue() const;
    void setSubscriber(const QVariant &subscriber);
    void edit(std::optional<Subscriber> subscriber);
    QStringList labelNames() const { return m_labelNames; }
    void setLabelNames(const QStringList &names);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QString phone() const { return m_phone; }
    void setPhone(const QString &phone);
    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString newLabel() const { return m_newLabel; }
    void setNewLabel(const QString &text);
    QStringList tags() const { return m_tags; }
    QString lang() const { return m_lang; }
    void setLang(const QString &lang);
    bool whatsappOptIn() const { return m_whatsappOptIn; }
    void setWhatsappOptIn(bool optIn);
    bool saving() const { return m_saving; }
    QString error() const { return m_error; }

    bool isNew() const { return !m_subscriber.has_value(); }
    bool valid() const;
    bool canSave() const { return valid() && !m_saving; }
    QString cleanPhone() const { return cleanPhoneOf(m_phone); }
    QStringList suggestions() const;
    QString title() const;
    QString buttonText() const;
    QString phoneSupport() const;
    QString optInSubtitle() const;

    // The phone as sent: trimmed, every character but digits and "+" removed.
    static QString cleanPhoneOf(const QString &phone);

    // Adds `text` (trimmed) to the tags unless it is blank or already there; clears the
    // "Add a label" field only when it added.
    Q_INVOKABLE void addLabel(const QString &text);
    // Removes every tag equal to `text`.
    Q_INVOKABLE void removeLabel(const QString &text);
    // Sends the contact while valid and not already saving; saved() on success.
    Q_INVOKABLE void save();
    QCoro::Task<> send();

signals:
    void dependenciesChanged();
    void changed();
    // The sheet closes with the result true.
    void saved();

private:
    QPointer<ApiClient> m_api;
    std::optional<Subscriber> m_subscriber;
    QStringList m_labelNames;
    QString m_name;
    QString m_phone;
    QString m_email;
    QString m_newLabel;
    QStringList m_tags;
    QString m_lang = QStringLiteral("en");
    bool m_whatsappOptIn = true;
    bool m_saving = false;
    QString m_error;
};

} // namespace palvio
