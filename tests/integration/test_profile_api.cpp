// The profile's operations against a real stand-in service: the staff member's own record and
// its changes with the service's refusals, the workspaces with the role in each, the registered
// devices and their removal, and the workspace's alert switches.

#include "core/api/api_client.h"
#include "core/notify/devices_api.h"
#include "core/profile/profile_api.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"

#include <QJsonDocument>
#include <QTest>

using namespace palvio;
using namespace palvio::test;

namespace {

const QString kOwner = QStringLiteral("owner@palvio.test");
const QString kViewer = QStringLiteral("viewer@palvio.test");
const QString kFinance = QStringLiteral("finance@palvio.test");
const QString kStaffMe = QStringLiteral("/api/staff/me");
const QString kDevices = QStringLiteral("/api/notifications/devices");
const QString kPrefs = QStringLiteral("/api/notification-prefs");

// The latest request to `path`, of any method or of `method`.
QJsonObject lastRequest(DevService &service, const QString &path, const QString &method = {}) {
    const QJsonArray asked = service.requests(path);
    for (qsizetype i = asked.size() - 1; i >= 0; --i) {
        const QJsonObject request = asked.at(i).toObject();
        if (method.isEmpty() || request.value("method").toString() == method)
            return request;
    }
    return {};
}

QJsonObject bodyOf(const QJsonObject &request) {
    return QJsonDocument::fromJson(request.value("body").toString().toUtf8()).object();
}

QString describe(const QList<Workspace> &workspaces) {
    QStringList lines;
    for (const Workspace &w : workspaces)
        lines << w.slug + ":" + w.name + ":" + w.role;
    return lines.join(',');
}

QString switches(const QList<NotificationType> &types) {
    QStringList lines;
    for (const NotificationType &t : types)
        lines << t.key + (t.enabled ? "=on" : "=off");
    return lines.join(',');
}

void refusalCases();
void workspaceReplyCases();

} // namespace

class ProfileApiTest : public QObject {
    Q_OBJECT

    DevService m_service;
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;
    std::unique_ptr<ApiClient> m_api;

    void signIn(const QString &email, const QString &password = DevService::password) {
        m_api = std::make_unique<ApiClient>(m_service.baseUrl(), m_prefs, m_secrets);
        QCOMPARE(settleVoid(m_api->signIn(email, password)).kind, Ending::ok);
    }
    QJsonObject cachedStaff() {
        return QJsonDocument::fromJson(m_prefs.value(keys::staff).value_or("").toUtf8()).object();
    }
    Settled<Staff> update(const QJsonObject &changes) {
        return settle(ProfileApi::updateProfile(m_api.get(), changes));
    }

private slots:
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.error())); }
    void init() { m_service.reset(); }
    void cleanup() { m_api.reset(); }

    // The profile read makes the service's staff member current and caches it; in the second
    // business the owner is an agent, and the request carried that business's header.
    void profileFollowsTheWorkspace() {
        signIn(kOwner);
        const Settled<Staff> first = settle(ProfileApi::profile(m_api.get()));
        QCOMPARE(first.ending.kind, Ending::ok);
        QCOMPARE(first.value->email, kOwner);
        QCOMPARE(first.value->role, QString("OWNER"));

        settleVoid(m_api->useWorkspace("desert-trails"));
        const Settled<Staff> second = settle(ProfileApi::profile(m_api.get()));
        QCOMPARE(second.value->role, QString("AGENT"));
        QCOMPARE(m_api->staff()->role, QString("AGENT"));
        QCOMPARE(cachedStaff().value("role").toString(), QString("AGENT"));
        const QJsonObject headers = lastRequest(m_service, kStaffMe).value("headers").toObject();
        QCOMPARE(headers.value("x-palvio-workspace").toString(), QString("desert-trails"));
        QVERIFY(headers.value("authorization").toString().startsWith("Bearer "));

        // The shared read's failures.
        m_service.fail(kStaffMe, 401);
        QCOMPARE(settle(ProfileApi::profile(m_api.get())).ending.kind, Ending::expired);
        m_service.fail(kStaffMe, 503);
        QCOMPARE(settle(ProfileApi::profile(m_api.get())).ending.text,
                 QString("Request failed (503)"));
        QCOMPARE(m_api->staff()->role, QString("AGENT"));
    }

    // A change of name, e-mail and phone is saved, comes back as the current staff member and
    // is cached; the body went out as given. Clearing the phone removes it.
    void detailsAreSavedAndCached() {
        signIn(kViewer);
        const QJsonObject changes{
            {"name", "Sara T."}, {"email", "sara@palvio.test"}, {"phone", "+968 9111 2222"}};
        const Settled<Staff> saved = update(changes);
        QCOMPARE(saved.ending.kind, Ending::ok);
        QCOMPARE(saved.value->name, QString("Sara T."));
        QCOMPARE(saved.value->email, QString("sara@palvio.test"));
        QCOMPARE(saved.value->phone, std::optional<QString>("+96891112222"));
        QCOMPARE(m_api->staff()->email, QString("sara@palvio.test"));
        QCOMPARE(cachedStaff().value("name").toString(), QString("Sara T."));
        const QJsonObject sent = lastRequest(m_service, kStaffMe);
        QCOMPARE(sent.value("method").toString(), QString("PATCH"));
        QCOMPARE(bodyOf(sent), changes);
        QCOMPARE(sent.value("headers").toObject().value("content-type").toString(),
                 QString("application/json"));

        const Settled<Staff> cleared = update({{"phone", ""}});
        QCOMPARE(cleared.value->phone, std::optional<QString>());
        // The new address signs in; the old one no longer does.
        ApiClient other(m_service.baseUrl(), m_prefs, m_secrets);
        QCOMPARE(settleVoid(other.signIn(kViewer, DevService::password)).kind, Ending::api);
        QCOMPARE(settleVoid(other.signIn("sara@palvio.test", DevService::password)).kind,
                 Ending::ok);
        // Back as it was, for the other tests.
        QCOMPARE(update({{"name", "Sara Thomas"}, {"email", kViewer}, {"phone", "+96890000005"}})
                     .ending.kind,
                 Ending::ok);
    }

    // Every refusal, 401 included, is an ApiException with the service's sentence or the
    // fallback; the staff member held and cached stays as it was.
    void refusals_data() { refusalCases(); }
    void refusals() {
        QFETCH(QJsonObject, changes);
        QFETCH(int, faultStatus);
        QFETCH(QByteArray, faultBody);
        QFETCH(QString, expected);
        signIn(kFinance);
        const Staff before = *m_api->staff();
        const QJsonObject cachedBefore = cachedStaff();
        if (faultStatus)
            m_service.fail(kStaffMe, faultStatus, 1, faultBody, "application/json", "PATCH");
        const Settled<Staff> refused = update(changes);
        QCOMPARE(refused.ending.kind, Ending::api);
        QCOMPARE(refused.ending.text, expected);
        QCOMPARE(*m_api->staff(), before);
        QCOMPARE(cachedStaff(), cachedBefore);
    }

    // A changed password is the one that signs in next time; the old one is refused.
    void aChangedPasswordSignsInNextTime() {
        signIn(kFinance);
        const QString next = QStringLiteral("new pass word");
        QCOMPARE(
            update({{"currentPassword", DevService::password}, {"newPassword", next}}).ending.kind,
            Ending::ok);
        ApiClient other(m_service.baseUrl(), m_prefs, m_secrets);
        QCOMPARE(settleVoid(other.signIn(kFinance, DevService::password)).kind, Ending::api);
        QCOMPARE(settleVoid(other.signIn(kFinance, next)).kind, Ending::ok);
        QCOMPARE(
            update({{"currentPassword", next}, {"newPassword", DevService::password}}).ending.kind,
            Ending::ok);
        QCOMPARE(settleVoid(other.signIn(kFinance, DevService::password)).kind, Ending::ok);
    }

    // The picture is saved as an address: one the service's own upload gave.
    void aPictureIsSavedByItsAddress() {
        signIn(kFinance);
        const ApiClient::Reply uploaded =
            *settle(m_api->upload("/api/media/upload", "me.png", QByteArray("\x89PNG fake", 9),
                                  "image/png"))
                 .value;
        QCOMPARE(uploaded.status < 300, true);
        const QString address = ApiClient::decode(uploaded.body).value("url").toString();
        QVERIFY2(!address.isEmpty(), uploaded.body.constData());
        const Settled<Staff> saved = update({{"avatar", address}});
        QCOMPARE(saved.ending.kind, Ending::ok);
        QCOMPARE(saved.value->avatar, std::optional<QString>(address));
        QCOMPARE(cachedStaff().value("avatar").toString(), address);
    }

    // A success reply without a "staff" object keeps the staff member held, in memory and in
    // the stored session, for both the read and the change.
    void aReplyWithoutStaffKeepsTheStaffMember() {
        signIn(kOwner);
        const Staff before = *m_api->staff();
        const QJsonObject cachedBefore = cachedStaff();
        m_service.fail(kStaffMe, 200, 1, "{}", "application/json", "GET");
        const Settled<Staff> read = settle(ProfileApi::profile(m_api.get()));
        QCOMPARE(read.ending.kind, Ending::ok);
        QCOMPARE(*read.value, before);
        m_service.fail(kStaffMe, 200, 1, "[1]", "application/json", "PATCH");
        const Settled<Staff> changed = update({{"name", "Whoever"}});
        QCOMPARE(changed.ending.kind, Ending::ok);
        QCOMPARE(*changed.value, before);
        QCOMPARE(*m_api->staff(), before);
        QCOMPARE(cachedStaff(), cachedBefore);
    }

    // The owner's two businesses with the role in each; "current" follows the header.
    void workspacesWithTheirRoles() {
        signIn(kOwner);
        const Settled<Workspaces> first = settle(ProfileApi::workspaces(m_api.get()));
        QCOMPARE(first.ending.kind, Ending::ok);
        QCOMPARE(describe(first.value->all),
                 QString("oman-tours:Oman Tours:OWNER,desert-trails:Desert Trails:AGENT"));
        QCOMPARE(first.value->current, std::optional<QString>("oman-tours"));
        settleVoid(m_api->useWorkspace("desert-trails"));
        QCOMPARE(settle(ProfileApi::workspaces(m_api.get())).value->current,
                 std::optional<QString>("desert-trails"));
    }

    // How each reply reads: anything but 200 is no workspace at all, without failing; a 200
    // must be an object of object entries.
    void workspaceReplies_data() { workspaceReplyCases(); }
    void workspaceReplies() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, expected);
        signIn(kOwner);
        m_service.fail("/api/workspaces", status, 1, body);
        const Settled<Workspaces> read = settle(ProfileApi::workspaces(m_api.get()));
        QCOMPARE(int(read.ending.kind), kind);
        if (read.value)
            QCOMPARE(describe(read.value->all) + "|" + read.value->current.value_or("-"), expected);
    }

    // This machine's registration beside the owner's two other phones, one never seen since it
    // registered; removing one by its id leaves the rest.
    void devicesAndTheirRemoval() {
        signIn(kOwner);
        const QString token = "ab12" + QString(60, 'c');
        QCOMPARE(settleVoid(DevicesApi::registerDevice(m_api.get(), "ALERT", token)).kind,
                 Ending::ok);
        const QList<RegisteredDevice> devices = *settle(ProfileApi::devices(m_api.get())).value;
        QStringList seen;
        QString mine;
        for (const RegisteredDevice &d : devices) {
            const bool recent = std::abs(d.lastSeenAt.secsTo(QDateTime::currentDateTime())) < 60;
            seen << d.platform + "/" + d.kind + (recent ? "/now" : "/earlier");
            if (d.id.startsWith("dev_") && !d.id.startsWith("dev_seed"))
                mine = d.id;
        }
        seen.sort();
        // The call registration without a date reads as seen now.
        QCOMPARE(seen, QStringList({"ANDROID/ALERT/earlier", "IOS/ALERT/now", "IOS/VOIP/now"}));
        QVERIFY(!mine.isEmpty());

        QCOMPARE(settleVoid(ProfileApi::revokeDevice(m_api.get(), "dev_seed_android")).kind,
                 Ending::ok);
        QCOMPARE(settle(ProfileApi::devices(m_api.get())).value->size(), 2);
        QCOMPARE(lastRequest(m_service, kDevices, "DELETE").value("query").toString(),
                 QString("id=dev_seed_android"));

        // An id is a query value: whatever it holds cannot name the token of another device.
        const QString hostile = QStringLiteral("x&token=%1 #y").arg(token);
        const Ending refused = settleVoid(ProfileApi::revokeDevice(m_api.get(), hostile));
        QCOMPARE(refused.kind, Ending::api);
        QCOMPARE(refused.text, QString("That device was not removed"));
        QCOMPARE(lastRequest(m_service, kDevices, "DELETE").value("query").toString(),
                 QString("id=x%26token%3D%1%20%23y").arg(token));
        QCOMPARE(settle(ProfileApi::devices(m_api.get())).value->size(), 2);

        // 401 is a refusal like any other here.
        m_service.fail(kDevices, 401, 1, {}, "application/json", "DELETE");
        QCOMPARE(settleVoid(ProfileApi::revokeDevice(m_api.get(), mine)).text,
                 QString("That device was not removed"));
        QCOMPARE(settleVoid(ProfileApi::revokeDevice(m_api.get(), mine)).kind, Ending::ok);
    }

    // Alert switches belong to the workspace: one switched off in the first business stays on in
    // the second. The body names the one alert.
    void alertSwitchesPerWorkspace() {
        signIn(kOwner);
        const QString all = "NEW_MESSAGE=on,NEW_BOOKING=on,PAYMENT_PROOF=on,INCOMING_CALL=on,"
                            "DAILY_SUMMARY=off";
        const QList<NotificationType> types =
            *settle(ProfileApi::notificationTypes(m_api.get())).value;
        QCOMPARE(switches(types), all);
        QCOMPARE(types.first().label, QString("New messages"));
        QVERIFY(!types.first().description.isEmpty());

        QCOMPARE(
            settleVoid(ProfileApi::setNotificationType(m_api.get(), "NEW_BOOKING", false)).kind,
            Ending::ok);
        QCOMPARE(bodyOf(lastRequest(m_service, kPrefs)), QJsonObject({{"NEW_BOOKING", false}}));
        QCOMPARE(lastRequest(m_service, kPrefs).value("method").toString(), QString("PUT"));
        QCOMPARE(switches(*settle(ProfileApi::notificationTypes(m_api.get())).value),
                 QString(all).replace("NEW_BOOKING=on", "NEW_BOOKING=off"));
        settleVoid(m_api->useWorkspace("desert-trails"));
        QCOMPARE(switches(*settle(ProfileApi::notificationTypes(m_api.get())).value), all);
        settleVoid(m_api->useWorkspace("oman-tours"));

        // Refusals: 401 expires the session, anything else is the fixed sentence.
        m_service.fail(kPrefs, 401, 1, {}, "application/json", "PUT");
        QCOMPARE(settleVoid(ProfileApi::setNotificationType(m_api.get(), "NEW_BOOKING", true)).kind,
                 Ending::expired);
        const Ending unknown =
            settleVoid(ProfileApi::setNotificationType(m_api.get(), "NO_SUCH_ALERT", true));
        QCOMPARE(unknown.text, QString("That preference was not saved"));
        QCOMPARE(settleVoid(ProfileApi::setNotificationType(m_api.get(), "NEW_BOOKING", true)).kind,
                 Ending::ok);
        QCOMPARE(switches(*settle(ProfileApi::notificationTypes(m_api.get())).value), all);
    }
};

namespace {

void refusalCases() {
    QTest::addColumn<QJsonObject>("changes");
    QTest::addColumn<int>("faultStatus");
    QTest::addColumn<QByteArray>("faultBody");
    QTest::addColumn<QString>("expected");
    QTest::newRow("e-mail of another staff member")
        << QJsonObject{{"email", "AGENT@palvio.test"}} << 0 << QByteArray()
        << "That e-mail address belongs to another staff member";
    QTest::newRow("phone of another staff member")
        << QJsonObject{{"phone", "+968 9000 0001"}} << 0 << QByteArray()
        << "That phone number belongs to another staff member";
    QTest::newRow("wrong current password")
        << QJsonObject{{"currentPassword", "not it"}, {"newPassword", "long enough"}} << 0
        << QByteArray() << "Your current password is not right";
    QTest::newRow("new password of seven")
        << QJsonObject{{"currentPassword", DevService::password}, {"newPassword", "1234567"}} << 0
        << QByteArray() << "The new password must be at least eight characters";
    QTest::newRow("empty name") << QJsonObject{{"name", "  "}} << 0 << QByteArray()
                                << "Your name cannot be empty";
    QTest::newRow("picture that is no address")
        << QJsonObject{{"avatar", "file:///etc/passwd"}} << 0 << QByteArray()
        << "The picture must be given by its address";
    QTest::newRow("401 with a sentence is no expiry")
        << QJsonObject{{"name", "x"}} << 401 << QByteArray(R"({"error": "Sign in again"})")
        << "Sign in again";
    QTest::newRow("500 without a body")
        << QJsonObject{{"name", "x"}} << 500 << QByteArray() << "Those changes were not saved";
    QTest::newRow("422 that is not JSON") << QJsonObject{{"name", "x"}} << 422
                                          << QByteArray("<html>") << "Those changes were not saved";
}

void workspaceReplyCases() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
    const QByteArray one = R"({"workspaces": [{"slug": "a", "name": "A", "role": "ADMIN"}],
                               "current": {"slug": "a"}})";
    QTest::newRow("500") << 500 << one << int(Ending::ok) << "|-";
    QTest::newRow("201 is not 200") << 201 << one << int(Ending::ok) << "|-";
    QTest::newRow("401") << 401 << QByteArray() << int(Ending::ok) << "|-";
    QTest::newRow("200 one") << 200 << one << int(Ending::ok) << "a:A:ADMIN|a";
    QTest::newRow("200 empty object") << 200 << QByteArray("{}") << int(Ending::ok) << "|-";
    QTest::newRow("200 current without slug")
        << 200 << QByteArray(R"({"workspaces": [], "current": {}})") << int(Ending::ok) << "|-";
    QTest::newRow("200 array") << 200 << QByteArray("[]") << int(Ending::transport) << "";
    QTest::newRow("200 not JSON") << 200 << QByteArray("oops") << int(Ending::transport) << "";
    QTest::newRow("200 entry not an object")
        << 200 << QByteArray(R"({"workspaces": [{"slug": "a"}, 1]})") << int(Ending::transport)
        << "";
    QTest::newRow("200 list not a list")
        << 200 << QByteArray(R"({"workspaces": {"slug": "a"}})") << int(Ending::transport) << "";
}

} // namespace

QTEST_GUILESS_MAIN(ProfileApiTest)
#include "test_profile_api.moc"
