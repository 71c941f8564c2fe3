/*
 * Feeds the profile screen's three flat lists to QML: alert switches, registered devices and
 * workspaces. Each model owns a copy of its records and turns them into role values in data(),
 * working out display texts on request instead of storing them. Whole lists are replaced through a
 * model reset, while single changes are announced row by row with dataChanged or a row removal.
 */
#include "ui/profile/profile_lists.h"

#include "ui/inbox/cldr_dates.h"

namespace palvio {

namespace {

// A role as a badge or a row's value shows it: "SUPER_ADMIN" reads "super admin".
QString spokenRole(const QString &role) {
    return role.toLower().replace(QLatin1Char('_'), QLatin1Char(' '));
}

} // namespace

// A valid parent means a view is asking for children of a row; a flat list has none.
int AlertListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_types.size());
}

QVariant AlertListModel::data(const QModelIndex &index, int role) const {
    // Turns away indexes of another model, rows out of range and indexes with a parent, so at()
    // below is never called with a bad row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const NotificationType &type = m_types.at(index.row());
    switch (role) {
    case KeyRole:
        return type.key;
    case Qt::DisplayRole:
    case LabelRole:
        return type.label;
    case DescriptionRole:
        return type.description;
    case EnabledRole:
        return type.enabled;
    default:
        return {};
    }
}

QHash<int, QByteArray> AlertListModel::roleNames() const {
    return {{KeyRole, "key"},
            {LabelRole, "label"},
            {DescriptionRole, "description"},
            {EnabledRole, "enabled"}};
}

void AlertListModel::setTypes(QList<NotificationType> types) {
    beginResetModel();
    m_types = std::move(types);
    endResetModel();
}

// The count includes entries that already had the value. With two entries under one key, one on
// and one off, switching on returns 2 but emits dataChanged once.
int AlertListModel::setEnabled(const QString &key, bool enabled) {
    int changed = 0;
    for (qsizetype row = 0; row < m_types.size(); ++row) {
        if (m_types.at(row).key != key)
            continue;
        ++changed;
        if (m_types.at(row).enabled == enabled)
            continue;
        m_types[row] = m_types.at(row).withEnabled(enabled);
        const QModelIndex at = index(int(row));
        emit dataChanged(at, at, {EnabledRole});
    }
    return changed;
}

int DeviceListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_devices.size());
}

QVariant DeviceListModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const RegisteredDevice &device = m_devices.at(index.row());
    switch (role) {
    case IdRole:
        return device.id;
    case Qt::DisplayRole:
    case TitleRole:
        return title(device, isOwn(device));
    case LineRole:
        return line(device);
    case CallsRole:
        return device.isCalls();
    case OwnRole:
        return isOwn(device);
    default:
        return {};
    }
}

QHash<int, QByteArray> DeviceListModel::roleNames() const {
    return {{IdRole, "deviceId"},
            {TitleRole, "title"},
            {LineRole, "line"},
            {CallsRole, "calls"},
            {OwnRole, "own"}};
}

// A reset makes views rebuild their rows, which suits a fresh list from the service; remove() is
// the way to drop one device.
void DeviceListModel::setDevices(QList<RegisteredDevice> devices) {
    beginResetModel();
    m_devices = std::move(devices);
    endResetModel();
}

int DeviceListModel::remove(const QString &id) {
    int removed = 0;
    // Runs from the end so a removal does not shift rows still to be visited. For ids a, b, a,
    // removing a takes row 2, then row 0, and returns 2.
    for (qsizetype row = m_devices.size() - 1; row >= 0; --row) {
        if (m_devices.at(row).id != id)
            continue;
        // Views must hear of the removal before the list shrinks, as Qt's model contract requires.
        beginRemoveRows({}, int(row), int(row));
        m_devices.removeAt(row);
        endRemoveRows();
        ++removed;
    }
    return removed;
}

void DeviceListModel::setOwnTokens(QStringList tokens) {
    if (tokens == m_ownTokens)
        return;
    m_ownTokens = std::move(tokens);
    // Titles depend on the tokens, so every row is announced. An empty list is skipped because its
    // last row would be -1.
    if (!m_devices.isEmpty())
        emit dataChanged(index(0), index(int(m_devices.size()) - 1), {TitleRole, OwnRole});
}

bool DeviceListModel::isOwn(const RegisteredDevice &device) const {
    // Without the empty check, a device with no token would match an empty entry among the own
    // tokens.
    return !device.token.isEmpty() && m_ownTokens.contains(device.token);
}

QString DeviceListModel::title(const RegisteredDevice &device, bool own) {
    // Own registration wins over the platform. The comparison is exact, so any platform other than
    // "IOS" reads as Android.
    const QString platform = own ? QStringLiteral("This computer")
                             : device.platform == QLatin1String("IOS") ? QStringLiteral("iPhone")
                                                                       : QStringLiteral("Android");
    return platform + QStringLiteral(" · ") +
           (device.isCalls() ? QStringLiteral("calls") : QStringLiteral("notifications"));
}

QString DeviceListModel::line(const RegisteredDevice &device) {
    // The skeletons ask for month and day, then hour and minute in the locale's own hour style.
    // There is no year in the text.
    return QStringLiteral("Last seen ") +
           CldrDates::skeleton(device.lastSeenAt, QStringLiteral("MMMd")) + QLatin1Char(' ') +
           CldrDates::skeleton(device.lastSeenAt, QStringLiteral("jm"));
}

int WorkspaceListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_workspaces.size());
}

QVariant WorkspaceListModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Workspace &workspace = m_workspaces.at(index.row());
    switch (role) {
    case SlugRole:
        return workspace.slug;
    case Qt::DisplayRole:
    case NameRole:
        return workspace.name;
    case ValueRole:
        return spokenRole(workspace.role);
    case CurrentRole:
        return workspace.slug == m_current;
    default:
        return {};
    }
}

QHash<int, QByteArray> WorkspaceListModel::roleNames() const {
    return {{SlugRole, "slug"}, {NameRole, "name"}, {ValueRole, "value"}, {CurrentRole, "current"}};
}

void WorkspaceListModel::setWorkspaces(QList<Workspace> workspaces, QString current) {
    // Rows and current slug change within one reset, so no view pairs the new rows with the old
    // mark.
    beginResetModel();
    m_workspaces = std::move(workspaces);
    m_current = std::move(current);
    endResetModel();
}

void WorkspaceListModel::setCurrent(const QString &slug) {
    if (slug == m_current)
        return;
    const QString before = m_current;
    // Stored before the signals, because views call data() while handling them. Moving from a to b
    // among a, b, c announces rows 0 and 1 only; a slug found in no row leaves just the old row
    // announced.
    m_current = slug;
    for (qsizetype row = 0; row < m_workspaces.size(); ++row) {
        const QString &each = m_workspaces.at(row).slug;
        if (each == before || each == slug) {
            const QModelIndex at = index(int(row));
            emit dataChanged(at, at, {CurrentRole});
        }
    }
}

} // namespace palvio
