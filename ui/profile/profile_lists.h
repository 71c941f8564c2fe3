#pragma once

#include "core/profile/profile_records.h"

#include <QAbstractListModel>
#include <QList>

namespace palvio {

// The profile screen's lists. Each keeps its rows' delegates (and with them the keyboard focus)
// across a change of one row: a switched alert or a new current workspace changes that row in
// place, and a removed device takes only its own rows away.

// The workspace's alert switches, in the service's order.
class AlertListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, LabelRole, DescriptionRole, EnabledRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<NotificationType> &types() const { return m_types; }
    void setTypes(QList<NotificationType> types);
    // Gives every entry with `key` the value `enabled`; how many there were.
    int setEnabled(const QString &key, bool enabled);

private:
    QList<NotificationType> m_types;
};

// The registered devices, with the texts of their rows.
class DeviceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, LineRole, CallsRole, OwnRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<RegisteredDevice> &devices() const { return m_devices; }
    void setDevices(QList<RegisteredDevice> devices);
    // Removes every entry with `id`, each as its own row removal; how many went.
    int remove(const QString &id);
    // The tokens this computer registered: the rows that carry one are this computer's.
    void setOwnTokens(QStringList tokens);
    bool isOwn(const RegisteredDevice &device) const;

    // "iPhone · calls", "Android · notifications"; "This computer · notifications" for a
    // registration of this computer, which goes to the service as the same platform as a
    // phone's and would otherwise read as one.
    static QString title(const RegisteredDevice &device, bool own = false);
    // "Last seen Mar 4 3:05 PM".
    static QString line(const RegisteredDevice &device);

private:
    QList<RegisteredDevice> m_devices;
    QStringList m_ownTokens;
};

// The businesses the staff member belongs to, in the service's order, and which is in use.
class WorkspaceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SlugRole = Qt::UserRole + 1, NameRole, ValueRole, CurrentRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Workspace> &workspaces() const { return m_workspaces; }
    QString current() const { return m_current; }
    void setWorkspaces(QList<Workspace> workspaces, QString current);
    // Marks `slug` as the one in use; the rows whose mark changed are told.
    void setCurrent(const QString &slug);

private:
    QList<Workspace> m_workspaces;
    QString m_current;
};

} // namespace palvio
