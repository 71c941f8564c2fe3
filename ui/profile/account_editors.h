#pragma once

#include "core/api/api_client.h"
#include "core/records/staff.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <QtQml/qqml.h>

namespace palvio {

// The sheet that changes the staff member's name, sign-in e-mail and the phone that receives
// sign-in codes. The fields are not checked here: the service says what it refuses, and its
// sentence is shown under the fields while the sheet stays open with what was typed.
class DetailsEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(palvio::ApiClient *api READ api WRITE setApi NOTIFY dependenciesChanged)
    // The staff member to start from (a Staff); fills the fields.
    Q_PROPERTY(QVariant staff READ staffValue WRITE setStaff NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)

public:
    explicit DetailsEditor(QObject *parent = nullptr);
    ~DetailsEditor() override;

    ApiClient *api() const { return m_api; }
    void setApi(ApiClient *api);
    QVariant staffValue() const;
    void setStaff(const QVariant &staff);
    void edit(const Staff &staff);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString phone() const { return m_phone; }
    void setPhone(const QString &phone);
    bool saving() const { return m_saving; }
    QString error() const { return m_error; }
    QString buttonText() const;

    // Sends the three fields, trimmed, unless a save runs; saved() with the service's staff
    // member on success.
    Q_INVOKABLE void save();
    QCoro::Task<> send();

signals:
    void dependenciesChanged();
    void changed();
    // The sheet closes with this staff member (a Staff) as its result.
    void saved(const QVariant &staff);

private:
    QPointer<ApiClient> m_api;
    std::optional<Staff> m_staff;
    QString m_name;
    QString m_email;
    QString m_phone;
    bool m_saving = false;
    QString m_error;
};

// The sheet that changes the password. Both fields go as typed, spaces and all; the change can
// be sent once the current password is not empty and the new one has eight characters or more.
class PasswordEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(palvio::ApiClient *api READ api WRITE setApi NOTIFY dependenciesChanged)
    Q_PROPERTY(QString currentPassword READ currentPassword WRITE setCurrentPassword NOTIFY changed)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)

public:
    static constexpr int minimumLength = 8;

    explicit PasswordEditor(QObject *parent = nullptr);
    ~PasswordEditor() override;

    ApiClient *api() const { return m_api; }
    void setApi(ApiClient *api);
    QString currentPassword() const { return m_current; }
    void setCurrentPassword(const QString &text);
    QString newPassword() const { return m_new; }
    void setNewPassword(const QString &text);
    bool saving() const { return m_saving; }
    QString error() const { return m_error; }
    bool valid() const { return !m_current.isEmpty() && m_new.size() >= minimumLength; }
    bool canSave() const { return valid() && !m_saving; }
    QString buttonText() const;

    // Empties both fields and the error: a sheet opened again starts afresh.
    Q_INVOKABLE void reset();
    Q_INVOKABLE void save();
    QCoro::Task<> send();

signals:
    void dependenciesChanged();
    void changed();
    void saved();

private:
    QPointer<ApiClient> m_api;
    QString m_current;
    QString m_new;
    bool m_saving = false;
    QString m_error;
};

} // namespace palvio
