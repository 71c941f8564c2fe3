#pragma once

#include "core/records/staff.h"
#include "core/session/session.h"
#include "ui/profile/profile_lists.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantList>

#include <QtQml/qqml.h>

#include <chrono>
#include <optional>

Q_MOC_INCLUDE("core/session/appearance.h")

namespace palvio {

class ApiClient;
class Appearance;

// The profile section: the signed-in staff member's own account, the businesses they belong to,
// their role and what it may do, the workspace's alert switches, the theme, the devices
// registered for notifications, and signing out. Loads once when given its session: the staff
// member first (the page shows as soon as they arrive), then the alerts, the devices and the
// workspaces, one after the other. Every result is applied only while the model still exists.
//
// In QML it is ProfileScreenModel: the name ProfileScreen belongs to the view.
class ProfileScreen : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ProfileScreenModel)
    Q_PROPERTY(palvio::Session *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(
        palvio::Appearance *appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)

    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool uploading READ uploading NOTIFY changed)
    // The sentence of a failed load; "" when none.
    Q_PROPERTY(QString error READ error NOTIFY changed)

    // The staff member as last loaded (a Staff), or nothing.
    Q_PROPERTY(QVariant staff READ staffValue NOTIFY changed)
    Q_PROPERTY(bool hasStaff READ hasStaff NOTIFY changed)
    // "?" without a staff member, for the avatar's initials.
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString avatarName READ avatarName NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString picture READ picture NOTIFY changed)
    // The role lower-cased, "_" read as a space; "" without a staff member.
    Q_PROPERTY(QString roleBadge READ roleBadge NOTIFY changed)
    // The phone, or "No phone number".
    Q_PROPERTY(QString phoneValue READ phoneValue NOTIFY changed)
    // "ADMIN Access"; "AGENT Access" without a staff member.
    Q_PROPERTY(QString roleAccess READ roleAccess NOTIFY changed)
    // The role sheet: "ADMIN Role Access" and its rows [{text, granted}] in their fixed order.
    Q_PROPERTY(QString roleTitle READ roleTitle NOTIFY changed)
    Q_PROPERTY(QVariantList rolePermissions READ rolePermissions NOTIFY changed)

    Q_PROPERTY(QAbstractItemModel *alerts READ alerts CONSTANT)
    Q_PROPERTY(QAbstractItemModel *devices READ devices CONSTANT)
    Q_PROPERTY(QAbstractItemModel *workspaces READ workspaces CONSTANT)
    Q_PROPERTY(int alertCount READ alertCount NOTIFY listsChanged)
    Q_PROPERTY(int deviceCount READ deviceCount NOTIFY listsChanged)
    // Whether the Workspace section is shown: two businesses or more.
    Q_PROPERTY(bool showsWorkspaces READ showsWorkspaces NOTIFY listsChanged)
    Q_PROPERTY(QString currentWorkspace READ currentWorkspace NOTIFY listsChanged)

    // "system", "light" or "dark", as the theme choice shows it.
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY themeModeChanged)

    // "1.0.0 (1)": this build's version and build number.
    Q_PROPERTY(QString version READ version CONSTANT)
    // The service's web address without its scheme, ending in "/privacy" and "/terms".
    Q_PROPERTY(QString privacyAddress READ privacyAddress NOTIFY sessionChanged)
    Q_PROPERTY(QString termsAddress READ termsAddress NOTIFY sessionChanged)
    // The service's address, for pictures given as paths on it.
    Q_PROPERTY(QString serviceBaseUrl READ serviceBaseUrl NOTIFY sessionChanged)

    // The plain notice on screen ("" when none).
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)

public:
    explicit ProfileScreen(QObject *parent = nullptr);
    ~ProfileScreen() override;

    Session *session() const { return m_session; }
    void setSession(Session *session);
    Appearance *appearance() const { return m_appearance; }
    void setAppearance(Appearance *appearance);

    bool loading() const { return m_loading; }
    bool uploading() const { return m_uploading; }
    QString error() const { return m_error; }
    const std::optional<Staff> &staff() const { return m_staff; }
    QVariant staffValue() const;
    bool hasStaff() const { return m_staff.has_value(); }
    QString name() const;
    QString avatarName() const;
    QString email() const;
    QString picture() const;
    QString roleBadge() const;
    QString phoneValue() const;
    QString roleAccess() const;
    QString roleTitle() const;
    QVariantList rolePermissions() const;

    QAbstractItemModel *alerts() { return &m_alerts; }
    QAbstractItemModel *devices() { return &m_devices; }
    QAbstractItemModel *workspaces() { return &m_workspaces; }
    const AlertListModel &alertList() const { return m_alerts; }
    const DeviceListModel &deviceList() const { return m_devices; }
    const WorkspaceListModel &workspaceList() const { return m_workspaces; }
    int alertCount() const { return m_alerts.rowCount(); }
    int deviceCount() const { return m_devices.rowCount(); }
    bool showsWorkspaces() const { return m_workspaces.rowCount() >= 2; }
    QString currentWorkspace() const { return m_workspaces.current(); }

    QString themeMode() const;
    QString version() const;
    QString privacyAddress() const;
    QString termsAddress() const;
    QString serviceBaseUrl() const;

    QString notice() const { return m_notice; }
    const QStringList &noticeLog() const { return m_noticeLog; }
    // How long the plain notice stays (4 s); tests shorten it.
    void setNoticeTime(std::chrono::milliseconds time) { m_noticeTime = time; }

    // A role as the screen reads it: lower-cased, "_" as a space.
    static QString spokenRole(const QString &role);

    Q_INVOKABLE void load();
    QCoro::Task<> reload();
    // Moves the app to the business `slug` unless it is already the one in use or a switch runs.
    Q_INVOKABLE void switchTo(const QString &slug);
    QCoro::Task<> runSwitch(QString slug);
    Q_INVOKABLE void revoke(const QString &id);
    QCoro::Task<> runRevoke(QString id);
    Q_INVOKABLE void toggleAlert(const QString &key, bool enabled);
    QCoro::Task<> runToggle(QString key, bool enabled);
    // The picture: beginPicture() when the file chooser opens, then changePicture() with the
    // chosen file or cancelPicture() when it is closed without one.
    Q_INVOKABLE void beginPicture();
    Q_INVOKABLE void cancelPicture();
    Q_INVOKABLE void changePicture(const QUrl &file);
    QCoro::Task<> runPicture(QUrl file);
    // The details editor closed with a saved staff member (a Staff).
    Q_INVOKABLE void applyStaff(const QVariant &staff);
    // "system", "light" or "dark"; the mode already chosen writes nothing.
    Q_INVOKABLE void chooseTheme(const QString &mode);

signals:
    void sessionChanged();
    void appearanceChanged();
    void changed();
    void listsChanged();
    void themeModeChanged();
    void noticeChanged();
    // A notice for the window's notice, in a tone ("danger", "success").
    void notify(const QString &message, const QString &tone);

private:
    void setUploading(bool uploading);
    void showNotice(const QString &text);

    QPointer<Session> m_session;
    QPointer<ApiClient> m_api;
    QPointer<Appearance> m_appearance;
    bool m_loading = true;
    bool m_uploading = false;
    bool m_switching = false;
    QString m_error;
    std::optional<Staff> m_staff;
    AlertListModel m_alerts;
    DeviceListModel m_devices;
    WorkspaceListModel m_workspaces;
    QString m_notice;
    QStringList m_noticeLog;
    QTimer m_noticeTimer;
    std::chrono::milliseconds m_noticeTime{4000};
};

} // namespace palvio
