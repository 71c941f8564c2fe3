/*
 * Backs the profile screen: it shows the signed-in staff member, three list models and the theme,
 * and carries out the actions offered there. Setting a session supplies the API client and starts
 * reload(), which fills m_staff first and the lists afterwards. Each action is a plain method that
 * starts a coroutine, and the coroutine checks after waiting that the screen still exists before
 * it touches members. changed() covers the staff member and the flags, listsChanged() the models,
 * and notify() carries failures of single actions.
 */
#include "ui/profile/profile_screen.h"

#include "core/api/api_client.h"
#include "core/chat/chat_api.h"
#include "core/media/attachments.h"
#include "core/platform/package_info.h"
#include "core/profile/profile_api.h"
#include "core/session/appearance.h"

#include <QLoggingCategory>
#include <QRegularExpression>

// The one definition of the category that account_editors.cpp declares. It stays at global scope
// to match that declaration, and its string is the name used in Qt logging rules.
Q_LOGGING_CATEGORY(lcProfile, "palvio.profile")

namespace palvio {

namespace {

// Fixed sentences for failures; where the service's own text is used, they step in when it is
// empty or the failure came from elsewhere.
const QString kLoadFailed = QStringLiteral("Could not load your profile");
const QString kPictureFailed = QStringLiteral("That picture was not saved");
const QString kPreferenceFailed = QStringLiteral("That preference was not saved");
const QString kDeviceFailed = QStringLiteral("That device was not removed");
const QString kAvatarKey = QStringLiteral("avatar");

// A profile picture never needs more than this many pixels across.
constexpr int kPictureWidth = 512;

} // namespace

ProfileScreen::ProfileScreen(QObject *parent)
    : QObject(parent) {
    // One firing per start: the notice clears itself once and the timer then rests until
    // showNotice() starts it again.
    m_noticeTimer.setSingleShot(true);
    connect(&m_noticeTimer, &QTimer::timeout, this, [this] {
        m_notice.clear();
        emit noticeChanged();
    });
}

ProfileScreen::~ProfileScreen() = default;

void ProfileScreen::setSession(Session *session) {
    if (session == m_session)
        return;
    m_session = session;
    // Taken from the session before the signal, so slots of sessionChanged() already read the new
    // client.
    m_api = session ? session->api() : nullptr;
    emit sessionChanged();
    if (m_api)
        load();
}

void ProfileScreen::setAppearance(Appearance *appearance) {
    if (appearance == m_appearance)
        return;
    // Drops every connection from the former object to this screen. Otherwise its later changes
    // would still be reported as theme changes here.
    if (m_appearance)
        disconnect(m_appearance, nullptr, this, nullptr);
    m_appearance = appearance;
    if (appearance)
        connect(appearance, &Appearance::changed, this, &ProfileScreen::themeModeChanged);
    emit appearanceChanged();
    // The new object may hold another mode, so the theme is announced along with the appearance.
    emit themeModeChanged();
}

QVariant ProfileScreen::staffValue() const {
    return m_staff ? QVariant::fromValue(*m_staff) : QVariant();
}

QString ProfileScreen::name() const {
    return m_staff ? m_staff->name : QString();
}

QString ProfileScreen::avatarName() const {
    // The question mark stands in until a staff member is loaded, while name() stays empty.
    return m_staff ? m_staff->name : QStringLiteral("?");
}

QString ProfileScreen::email() const {
    return m_staff ? m_staff->email : QString();
}

QString ProfileScreen::picture() const {
    return m_staff ? m_staff->avatarText() : QString();
}

// Does the same conversion as the helper of this name in profile_lists.cpp. The two need to change
// together, or the badge and the workspace rows would word one role differently.
QString ProfileScreen::spokenRole(const QString &role) {
    return role.toLower().replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString ProfileScreen::roleBadge() const {
    return m_staff ? spokenRole(m_staff->role) : QString();
}

// A staff member without a number and no staff member at all read the same.
QString ProfileScreen::phoneValue() const {
    const QString phone = m_staff ? m_staff->phoneText() : QString();
    return phone.isEmpty() ? QStringLiteral("No phone number") : phone;
}

// Unlike spokenRole(), this keeps underscores: "SUPER_ADMIN" gives "SUPER_ADMIN Access". With
// nobody loaded it reads "AGENT Access".
QString ProfileScreen::roleAccess() const {
    return (m_staff ? m_staff->role : QStringLiteral("Agent")).toUpper() +
           QStringLiteral(" Access");
}

QString ProfileScreen::roleTitle() const {
    return (m_staff ? m_staff->role : QStringLiteral("AGENT")).toUpper() +
           QStringLiteral(" Role Access");
}

// Builds a list of maps that QML can read by the keys "text" and "granted". Until a staff member
// is loaded the rows come from noneGranted().
QVariantList ProfileScreen::rolePermissions() const {
    const QList<RolePermission> rows =
        m_staff ? role_permissions::forRole(m_staff->role) : role_permissions::noneGranted();
    QVariantList list;
    for (const RolePermission &row : rows)
        list.append(QVariantMap{{QStringLiteral("text"), row.text},
                                {QStringLiteral("granted"), row.granted}});
    return list;
}

// Without an Appearance the mode reads as system.
QString ProfileScreen::themeMode() const {
    return Appearance::text(m_appearance ? m_appearance->mode() : Appearance::Mode::system);
}

// Version 2.1.0 with build 45 would read "2.1.0 (45)".
QString ProfileScreen::version() const {
    const PackageInfo info = PackageInfo::current();
    return info.version + QStringLiteral(" (") + info.buildNumber + QLatin1Char(')');
}

QString ProfileScreen::privacyAddress() const {
    if (!m_api)
        return {};
    QString base = m_api->baseUrl();
    // Removes only a leading scheme with its "://". The pattern is anchored at the start, so the
    // rest of the base address, including a port or path, stays as it is.
    base.remove(QRegularExpression(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://")));
    return base + QStringLiteral("/privacy");
}

QString ProfileScreen::termsAddress() const {
    QString address = privacyAddress();
    // Without a client there is no address; going on would return a bare "/terms".
    if (address.isEmpty())
        return {};
    // Cuts the eight characters of "/privacy" that privacyAddress() appended, so the two methods
    // must agree on that suffix.
    address.chop(int(QStringLiteral("/privacy").size()));
    return address + QStringLiteral("/terms");
}

QString ProfileScreen::serviceBaseUrl() const {
    return m_api ? m_api->baseUrl() : QString();
}

void ProfileScreen::load() {
    // The load reports through the screen's state; the task has nothing left to say.
    QCoro::connect(reload(), this, [] {});
}

QCoro::Task<> ProfileScreen::reload() {
    // The task does not keep the screen or the client alive. Both are held as QPointer, which
    // turns null on destruction, and are checked again after the waits.
    const QPointer<ProfileScreen> self(this);
    const QPointer<ApiClient> api = m_api;
    if (!api)
        co_return;
    try {
        const Staff staff = co_await ProfileApi::profile(api);
        if (!self)
            co_return;
        // Published before the lists are asked for, so the name and picture appear without waiting
        // for three more requests.
        m_staff = staff;
        m_loading = false;
        emit changed();

        QList<NotificationType> types = co_await ProfileApi::notificationTypes(api);
        if (!self || !api)
            co_return;
        QList<RegisteredDevice> devices = co_await ProfileApi::devices(api);
        if (!self || !api)
            co_return;
        Workspaces workspaces = co_await ProfileApi::workspaces(api);
        if (!self || !api)
            co_return;
        // The business the client already talks to wins over the service's idea of current.
        const QString current = api->workspace().value_or(workspaces.current.value_or(QString()));
        // The lists are filled only after all three requests have succeeded. If one throws, none
        // of them changes and the error is shown beside the staff member already loaded.
        m_alerts.setTypes(std::move(types));
        // Tokens go in before the devices, so the new rows are built with "This computer" where it
        // applies and need no second update.
        m_devices.setOwnTokens(m_session ? m_session->deviceTokens() : QStringList());
        m_devices.setDevices(std::move(devices));
        m_workspaces.setWorkspaces(std::move(workspaces.all), current);
        emit listsChanged();
    } catch (const ApiException &e) {
        // A request can also fail after the screen has gone, so the handler checks self before
        // writing the error.
        if (self) {
            m_error = e.error();
            m_loading = false;
            emit changed();
        }
    } catch (const std::exception &e) {
        qCInfo(lcProfile) << "[Profile] the profile was not loaded:" << e.what();
        if (self) {
            m_error = kLoadFailed;
            m_loading = false;
            emit changed();
        }
    }
}

void ProfileScreen::switchTo(const QString &slug) {
    // One switch runs at a time, and choosing the business already marked does nothing.
    if (!m_session || m_switching || slug == m_workspaces.current())
        return;
    // A switch has no failure of its own to report.
    QCoro::connect(runSwitch(slug), this, [] {});
}

// Takes the slug by value because the caller's string need not live until the coroutine resumes.
// The name is looked up before waiting, since the rows may be replaced meanwhile.
QCoro::Task<> ProfileScreen::runSwitch(QString slug) {
    const QPointer<ProfileScreen> self(this);
    const QPointer<Session> session = m_session;
    QString name;
    for (const Workspace &workspace : m_workspaces.workspaces()) {
        if (workspace.slug == slug)
            name = workspace.name;
    }
    // The mark moves before the request is sent, so the choice shows at once.
    m_switching = true;
    m_workspaces.setCurrent(slug);
    emit listsChanged();
    try {
        co_await session->switchWorkspace(slug);
    } catch (const std::exception &e) {
        // The client is pointed at the business already; only its first list did not load.
        qCInfo(lcProfile) << "[Profile] the conversations of the new business did not load:"
                          << e.what();
    }
    if (!self)
        co_return;
    // Reached after success and after a caught exception alike. If it were skipped, switchTo()
    // would refuse every later switch.
    m_switching = false;
    // The session read the staff member again for the new business: their role there. The
    // alert switches are the business's too.
    if (m_api && m_api->staff())
        m_staff = *m_api->staff();
    emit changed();
    showNotice(QStringLiteral("Now looking at ") + name);
    // Read again here, because the session may have been replaced during the wait.
    const QPointer<ApiClient> api = m_api;
    if (!api)
        co_return;
    try {
        QList<NotificationType> types = co_await ProfileApi::notificationTypes(api);
        if (!self)
            co_return;
        // Another business may have other alerts, so the whole list is replaced instead of single
        // rows being switched.
        m_alerts.setTypes(std::move(types));
        emit listsChanged();
    } catch (const std::exception &e) {
        qCInfo(lcProfile) << "[Profile] the alerts of the new business did not load:" << e.what();
    }
}

void ProfileScreen::revoke(const QString &id) {
    // Failures are reported by the task itself.
    QCoro::connect(runRevoke(id), this, [] {});
}

// The row goes only after the service has confirmed, unlike an alert switch, which shows its new
// value first. On failure the list stays as it was and the user gets a fixed sentence.
QCoro::Task<> ProfileScreen::runRevoke(QString id) {
    const QPointer<ProfileScreen> self(this);
    const QPointer<ApiClient> api = m_api;
    if (!api)
        co_return;
    bool removed = false;
    try {
        co_await ProfileApi::revokeDevice(api, id);
        removed = true;
    } catch (const std::exception &e) {
        qCInfo(lcProfile) << "[Profile] a device was not removed:" << e.what();
    }
    if (!self)
        co_return;
    if (removed) {
        // Removes every row with this id, which is why the service is asked only once.
        m_devices.remove(id);
        emit listsChanged();
    } else {
        emit notify(kDeviceFailed, QStringLiteral("danger"));
    }
}

void ProfileScreen::toggleAlert(const QString &key, bool enabled) {
    // Switches are not queued behind each other: each shows its value at once and puts back
    // the opposite of what it asked for when the service refuses it.
    m_alerts.setEnabled(key, enabled);
    QCoro::connect(runToggle(key, enabled), this, [] {});
}

QCoro::Task<> ProfileScreen::runToggle(QString key, bool enabled) {
    const QPointer<ProfileScreen> self(this);
    const QPointer<ApiClient> api = m_api;
    bool saved = false;
    try {
        // Without a client nothing is sent and saved stays false, so the switch goes back as it
        // does after a refusal. Turning on an alert that cannot be saved ends in setEnabled(key,
        // false).
        if (api) {
            co_await ProfileApi::setNotificationType(api, key, enabled);
            saved = true;
        }
    } catch (const std::exception &e) {
        qCInfo(lcProfile) << "[Profile] an alert switch was not saved:" << e.what();
    }
    if (!self || saved)
        co_return;
    m_alerts.setEnabled(key, !enabled);
    emit notify(kPreferenceFailed, QStringLiteral("danger"));
}

void ProfileScreen::setUploading(bool uploading) {
    if (uploading == m_uploading)
        return;
    m_uploading = uploading;
    emit changed();
}

// Raises the busy flag before a file is known. changePicture() raises it again, which does nothing
// if it is already up, and cancelPicture() lowers it when no file follows.
void ProfileScreen::beginPicture() {
    setUploading(true);
}

void ProfileScreen::cancelPicture() {
    setUploading(false);
}

void ProfileScreen::changePicture(const QUrl &file) {
    setUploading(true);
    // Failures are reported by the task itself.
    QCoro::connect(runPicture(file), this, [] {});
}

// Works in three steps: read the picked file as an image, upload its bytes, then save the returned
// address in the profile. The picture on screen changes only after the last step, when the
// service's staff member replaces m_staff.
QCoro::Task<> ProfileScreen::runPicture(QUrl file) {
    const QPointer<ProfileScreen> self(this);
    const QPointer<ApiClient> api = m_api;
    if (!api) {
        // changePicture() has already raised the flag, so leaving here without lowering it would
        // keep the screen busy.
        setUploading(false);
        co_return;
    }
    QString failure;
    std::optional<Staff> saved;
    try {
        AttachmentOptions options;
        options.pictureWidth = kPictureWidth;
        // Lives in the coroutine frame, so it still exists while image() is awaited.
        Attachments attachments(options);
        const PickedFile picked = co_await attachments.image(file.toString());
        if (!self || !api)
            co_return;
        const QString address =
            co_await ChatApi::uploadImage(api, picked.name, picked.bytes, picked.mimeType);
        if (!self || !api)
            co_return;
        // Holds the picture's address alone; name, e-mail and phone are not part of this request.
        QJsonObject changes;
        changes.insert(kAvatarKey, address);
        saved = co_await ProfileApi::updateProfile(api, changes);
    } catch (const ApiException &e) {
        failure = e.error();
    } catch (const std::exception &e) {
        qCInfo(lcProfile) << "[Profile] the picture was not saved:" << e.what();
        failure = kPictureFailed;
    }
    if (!self)
        co_return;
    if (saved)
        m_staff = *saved;
    // Set directly instead of through setUploading(), so one changed() announces the flag and the
    // new staff member together.
    m_uploading = false;
    emit changed();
    if (!saved)
        emit notify(failure.isEmpty() ? kPictureFailed : failure, QStringLiteral("danger"));
}

// Accepts a Staff in a variant, the form in which DetailsEditor::saved() hands it over. Anything
// else leaves the current staff member in place.
void ProfileScreen::applyStaff(const QVariant &staff) {
    if (!staff.canConvert<Staff>() || staff.isNull())
        return;
    m_staff = staff.value<Staff>();
    emit changed();
}

// Unknown words are ignored. themeModeChanged() is not emitted here; it follows from the
// Appearance's own changed() signal, connected in setAppearance().
void ProfileScreen::chooseTheme(const QString &mode) {
    if (!m_appearance)
        return;
    if (mode == QLatin1String("light"))
        m_appearance->set(Appearance::Mode::light);
    else if (mode == QLatin1String("dark"))
        m_appearance->set(Appearance::Mode::dark);
    else if (mode == QLatin1String("system"))
        m_appearance->set(Appearance::Mode::system);
}

void ProfileScreen::showNotice(const QString &text) {
    m_notice = text;
    m_noticeLog.append(text);
    // Starting a running timer restarts it, so a newer notice gets its full time. If that were
    // three seconds, a notice replaced after two would clear at second five. Only m_notice is
    // cleared then; the log keeps the text.
    m_noticeTimer.start(m_noticeTime);
    emit noticeChanged();
}

} // namespace palvio
