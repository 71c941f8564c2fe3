// The profile section offscreen against a real stand-in service: every section with the
// service's data (one business or two, switching between them), alert switches put back when
// the service refuses them, removing devices, the role sheet by role, the account editors with
// their refusals, the theme choice, the picture, a failed load and the sign-out confirmation.
// PNGs go to $PALVIO_TEST_OUTPUT.

#include "core/notify/method_channel.h"
#include "core/notify/push.h"
#include "core/platform/package_info.h"
#include "core/profile/profile_api.h"
#include "core/session/appearance.h"
#include "screen_session.h"
#include "ui/kit/notices.h"
#include "ui/kit/palvio_theme.h"
#include "ui/profile/account_editors.h"
#include "ui/profile/profile_screen.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QJsonDocument>
#include <QQuickItem>
#include <QTest>
#include <functional>

using namespace palvio;
using namespace palvio::test;

namespace {

const QByteArray kHost = "import QtQuick\n"
                         "import Palvio\n"
                         "Window {\n"
                         "    id: window\n"
                         "    property bool dark\n"
                         "    property Session session\n"
                         "    property Appearance appearance\n"
                         "    property int signOuts: 0\n"
                         "    color: kit.background\n"
                         "    PalvioTheme { id: kit; dark: window.dark; stillness: true }\n"
                         "    ProfileScreen {\n"
                         "        objectName: \"profile\"\n"
                         "        anchors.fill: parent\n"
                         "        theme: kit\n"
                         "        session: window.session\n"
                         "        appearance: window.appearance\n"
                         "        signOut: function() { window.signOuts += 1 }\n"
                         "    }\n"
                         "    NoticeHost { theme: kit }\n"
                         "}\n";

const QString kOwner = QStringLiteral("owner@palvio.test");
const QString kAgent = QStringLiteral("agent@palvio.test");
const QString kStaffMe = QStringLiteral("/api/staff/me");
const QString kPrefs = QStringLiteral("/api/notification-prefs");
const QString kDevices = QStringLiteral("/api/notifications/devices");

QJsonObject bodyOf(const QJsonObject &request) {
    return QJsonDocument::fromJson(request.value("body").toString().toUtf8()).object();
}

// The latest request to `path` made with `method`.
QJsonObject lastRequest(DevService &service, const QString &path, const QString &method) {
    const QJsonArray asked = service.requests(path);
    for (qsizetype i = asked.size() - 1; i >= 0; --i) {
        const QJsonObject request = asked.at(i).toObject();
        if (request.value("method").toString() == method)
            return request;
    }
    return {};
}

int countOf(DevService &service, const QString &path, const QString &method) {
    int n = 0;
    for (const QJsonValue &request : service.requests(path))
        n += request["method"].toString() == method ? 1 : 0;
    return n;
}

} // namespace

class ProfileViewTest : public QObject, ScreenSession {
    Q_OBJECT

    QQuickItem m_nothing;
    std::unique_ptr<Appearance> m_appearance;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> m_testers;
    // Run by load() between signing in and showing the screen.
    std::function<bool()> m_beforeHost;

    ProfileScreen *screen() const {
        return m_host->find("profile")->property("model").value<ProfileScreen *>();
    }
    PalvioTheme *kit() const { return m_host->window()->findChild<PalvioTheme *>(); }
    QQuickItem *item(const QString &name) {
        QQuickItem *found = findItem(m_host->window()->contentItem(), name);
        if (!found)
            found = findItem(m_host->window()->contentItem()->parentItem(), name);
        return found ? found : &m_nothing;
    }
    // Items of popups live in the window's overlay, beside the content item.
    QQuickItem *popupItem(const QString &popup, const QString &name) {
        QObject *sheet = m_host->find<QObject>(popup);
        if (!sheet)
            return &m_nothing;
        auto *content = sheet->property("contentItem").value<QQuickItem *>();
        QQuickItem *found = findItem(content, name);
        return found ? found : &m_nothing;
    }
    bool shown(const QString &name) {
        QQuickItem *found = item(name);
        return found != &m_nothing && found->isVisible();
    }
    bool popupOpen(const QString &popup) {
        QObject *sheet = m_host->find<QObject>(popup);
        return sheet && sheet->property("opened").toBool();
    }
    // The title and value of a profile row.
    QString rowText(QQuickItem *row) {
        return findItem(row, "rowTitle")->property("text").toString() + " | " +
               findItem(row, "rowValue")->property("text").toString();
    }
    bool load(const QString &email, bool dark = false, QSize size = {900, 1500}) {
        signInAs(email, "p");
        if (m_beforeHost && !m_beforeHost())
            return false;
        m_appearance = std::make_unique<Appearance>(m_prefs);
        if (!loadHost(kHost, {{"dark", dark},
                              {"width", size.width()},
                              {"height", size.height()},
                              {"appearance", QVariant::fromValue(m_appearance.get())}}))
            return false;
        // Before the lists arrive: their resets, row changes and removals are checked too.
        for (QAbstractItemModel *list :
             {screen()->alerts(), screen()->devices(), screen()->workspaces()})
            m_testers.push_back(std::make_unique<QAbstractItemModelTester>(
                list, QAbstractItemModelTester::FailureReportingMode::QtTest));
        m_host->window()->requestActivate();
        if (!QTest::qWaitForWindowActive(m_host->window()))
            return false;
        // The staff member first, then the lists one after the other.
        return QTest::qWaitFor([&] { return !screen()->loading(); }) &&
               QTest::qWaitFor([&] { return screen()->alertCount() > 0; });
    }
    // Presses a control the way a keyboard user does.
    bool press(QQuickItem *control, Qt::Key key = Qt::Key_Space) {
        if (!m_host->tabTo(control))
            return false;
        QTest::keyClick(m_host->window(), key);
        return true;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void init() { startService(); }
    void cleanup() {
        m_beforeHost = nullptr;
        m_testers.clear();
        release();
        m_appearance.reset();
        m_service.reset();
    }

    // The owner belongs to two businesses: every section with the service's data, in both
    // themes and widths.
    void sections_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light wide") << false << QSize(1000, 1700);
        QTest::newRow("dark wide") << true << QSize(1000, 1700);
        QTest::newRow("light narrow") << false << QSize(400, 1900);
        QTest::newRow("dark narrow") << true << QSize(400, 1900);
    }
    void sections() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        const QString tag = QString(QTest::currentDataTag()).replace(' ', '-');
        QVERIFY(load(kOwner, dark, size));
        QTRY_COMPARE(screen()->deviceCount(), 2);
        QVERIFY(!shown("profileSkeletons"));

        QCOMPARE(item("profileName")->property("text").toString(), QString("Aisha Al-Balushi"));
        QCOMPARE(item("profileEmail")->property("text").toString(), QString("owner@palvio.test"));
        QCOMPARE(item("profileRole")->property("label").toString(), QString("owner"));

        // Both businesses, the one in use marked and not actionable.
        QVERIFY(shown("workspaceSection"));
        QQuickItem *first = item("workspace_oman-tours");
        QQuickItem *second = item("workspace_desert-trails");
        QCOMPARE(rowText(first), QString("Oman Tours | owner"));
        QCOMPARE(rowText(second), QString("Desert Trails | agent"));
        QVERIFY(!first->property("tappable").toBool());
        QVERIFY(second->property("tappable").toBool());
        QCOMPARE(screen()->currentWorkspace(), QString("oman-tours"));

        QCOMPARE(rowText(item("editDetails")), QString("Name, email and phone | +96890000001"));
        QCOMPARE(rowText(item("changePassword")), QString("Password | Change it"));
        QCOMPARE(rowText(item("rolePermissions")), QString("Role Permissions | OWNER Access"));

        QStringList alerts;
        for (const char *key :
             {"NEW_MESSAGE", "NEW_BOOKING", "PAYMENT_PROOF", "INCOMING_CALL", "DAILY_SUMMARY"}) {
            QQuickItem *row = item(QString("alert_") + key);
            alerts << row->property("title").toString() + "=" +
                          (findItem(row, "alertSwitch")->property("checked").toBool() ? "on"
                                                                                      : "off");
        }
        QCOMPARE(alerts, QStringList({"New messages=on", "New bookings=on", "Payment proofs=on",
                                      "Calls=on", "Daily summary=off"}));
        QVERIFY(!shown("alertPlaceholder"));

        // The seeded devices: an Android phone seen lately, a call registration never seen.
        const RegisteredDevice &android = screen()->deviceList().devices().at(0);
        QCOMPARE(rowText(item("device_0")),
                 "Android · notifications | " + DeviceListModel::line(android));
        QVERIFY(rowText(item("device_1")).startsWith("iPhone · calls | Last seen "));
        QCOMPARE(findItem(item("device_0"), "removeDevice")->property("tooltip").toString(),
                 QString("Remove this device"));
        QVERIFY(!shown("noDevices"));

        const PackageInfo build = PackageInfo::current();
        QCOMPARE(rowText(item("aboutVersion")),
                 "Version | " + build.version + " (" + build.buildNumber + ")");
        const QString host = m_service->baseUrl().mid(QString("http://").size());
        QCOMPARE(rowText(item("aboutPrivacy")), "Privacy policy | " + host + "/privacy");
        QCOMPARE(rowText(item("aboutTerms")), "Terms | " + host + "/terms");
        QVERIFY(!item("aboutVersion")->property("tappable").toBool());
        QVERIFY(!shown("profileError"));
        QCOMPARE(item("signOut")->property("text").toString(), QString("Sign out"));
        QVERIFY(item("signOut")->height() >= 48);

        QVERIFY(m_host->save(m_host->grab(), "profile-" + tag + ".png"));
    }

    // One business: no Workspace section. The first load's placeholders are four 84-high blocks.
    void oneBusinessAndPlaceholders() {
        m_service.reset();
        m_service = std::make_unique<DevService>();
        QVERIFY2(m_service->start({"--workspaces", "1"}), qPrintable(m_service->error()));
        m_service->delay(kStaffMe, 600);
        signInAs(kAgent, "p");
        m_appearance = std::make_unique<Appearance>(m_prefs);
        QVERIFY(loadHost(kHost, {{"width", 600},
                                 {"height", 900},
                                 {"appearance", QVariant::fromValue(m_appearance.get())}}));
        QVERIFY(screen()->loading());
        QVERIFY(shown("profileSkeletons"));
        QQuickItem *skeletons = item("profileSkeletons");
        int blocks = 0;
        for (QQuickItem *child : skeletons->childItems()) {
            if (child->height() == 84) {
                ++blocks;
            }
        }
        QCOMPARE(blocks, 4);
        QTRY_VERIFY(!screen()->loading());
        QTRY_VERIFY(screen()->alertCount() > 0);
        QCOMPARE(screen()->workspaceList().workspaces().size(), 1);
        QVERIFY(!shown("workspaceSection"));
        QCOMPARE(rowText(item("rolePermissions")), QString("Role Permissions | AGENT Access"));
        // The agent has registered nothing.
        QVERIFY(shown("noDevices"));
        QCOMPARE(item("noDevices")->property("text").toString(),
                 QString("No device is registered yet. Allow notifications when asked, and this "
                         "phone appears here."));
    }

    // Choosing the other business by the keyboard: the client talks to it, the conversation list
    // is the new business's, the rows swap their marks and the plain notice says so.
    void switchesBusiness() {
        QVERIFY(load(kOwner));
        QTRY_COMPARE(screen()->workspaceList().workspaces().size(), 2);
        screen()->setNoticeTime(std::chrono::milliseconds(800));
        QVERIFY(press(item("workspace_desert-trails"), Qt::Key_Return));
        QTRY_COMPARE(screen()->notice(), QString("Now looking at Desert Trails"));
        QVERIFY(shown("profileNotice"));
        QCOMPARE(m_api->workspace(), std::optional<QString>("desert-trails"));
        QCOMPARE(screen()->currentWorkspace(), QString("desert-trails"));
        // The owner of Oman Tours is an agent in Desert Trails, in the client as on the page.
        QCOMPARE(m_api->staff()->role, QString("AGENT"));
        QCOMPARE(rowText(item("rolePermissions")), QString("Role Permissions | AGENT Access"));
        QCOMPARE(item("profileRole")->property("label").toString(), QString("agent"));
        QVERIFY(!m_chat->conversations().isEmpty());
        for (const Conversation &c : m_chat->conversations())
            QVERIFY2(c.id.startsWith("cv-2-"), qPrintable(c.id));
        QVERIFY(item("workspace_oman-tours")->property("tappable").toBool());
        QVERIFY(!item("workspace_desert-trails")->property("tappable").toBool());
        // The keyboard is on the row of the business left, the one that can be pressed now.
        QCOMPARE(m_host->window()->activeFocusItem(), item("workspace_oman-tours"));
        QVERIFY(!item("workspace_desert-trails")->activeFocusOnTab());
        // The role and the alert switches are read again for the business in use: the owner
        // of the first is an agent in the second.
        QTRY_COMPARE(item("profileRole")->property("label").toString(), QString("agent"));
        QCOMPARE(rowText(item("rolePermissions")), QString("Role Permissions | AGENT Access"));
        QCOMPARE(lastRequest(*m_service, kPrefs, "GET")["headers"]
                     .toObject()["x-palvio-workspace"]
                     .toString(),
                 QString("desert-trails"));
        QCOMPARE(screen()->alertCount(), 5);
        QTRY_VERIFY(!shown("profileNotice"));

        // The business in use again does nothing.
        const int lists = int(m_service->requests("/api/conversations").size());
        screen()->switchTo("desert-trails");
        QTest::qWait(100);
        QCOMPARE(int(m_service->requests("/api/conversations").size()), lists);
        QCOMPARE(screen()->noticeLog(), QStringList({"Now looking at Desert Trails"}));
    }

    // A switch the service refuses turns back with the window's danger notice; one it takes
    // stays and sends exactly the key and the value.
    void alertSwitches() {
        QVERIFY(load(kOwner));
        QQuickItem *messages = findItem(item("alert_NEW_MESSAGE"), "alertSwitch");
        QVERIFY(messages->property("checked").toBool());
        // Refused after a moment, so that the switch is seen off first.
        QCOMPARE(
            m_service
                ->control("POST", "/control/faults",
                          {{"path", kPrefs}, {"method", "PUT"}, {"status", 500}, {"delayMs", 400}})
                .status,
            200);
        QVERIFY(press(messages));
        // Off at once, before the service has answered.
        QVERIFY(!messages->property("checked").toBool());
        QTRY_VERIFY(messages->property("checked").toBool());
        QCOMPARE(kit()->notices()->message(), QString("That preference was not saved"));
        QCOMPARE(kit()->notices()->toneName(), QString("danger"));
        QVERIFY(m_host->window()->activeFocusItem() == messages);

        QQuickItem *summary = findItem(item("alert_DAILY_SUMMARY"), "alertSwitch");
        QVERIFY(press(summary, Qt::Key_Return));
        QVERIFY(summary->property("checked").toBool());
        QTRY_COMPARE(bodyOf(lastRequest(*m_service, kPrefs, "PUT")),
                     QJsonObject({{"DAILY_SUMMARY", true}}));
        QTest::qWait(100);
        QVERIFY(summary->property("checked").toBool());
        const auto stored = settle(ProfileApi::notificationTypes(m_api.get()));
        QVERIFY(stored.value);
        QCOMPARE(stored.value->last().key, QString("DAILY_SUMMARY"));
        QVERIFY(stored.value->last().enabled);
        QVERIFY(stored.value->first().enabled);
    }

    // The registration this computer made in the session reads as this computer, not as the
    // phone its platform value names; the others keep their titles.
    void thisComputerIsMarked() {
        // The launcher's end answers the permission request with this installation's token.
        const QString token = QString(64, QLatin1Char('c'));
        MethodChannel app(QStringLiteral("test/push"));
        MethodChannel launcher(QStringLiteral("test/push"));
        MethodChannel::join(app, launcher);
        launcher.setHandler([token](QString method, QVariant) -> QCoro::Task<ChannelReply> {
            co_return method == QLatin1String("register") ? ChannelReply::of(token)
                                                          : ChannelReply::absent();
        });
        std::unique_ptr<Push> push;
        m_beforeHost = [&] {
            push = std::make_unique<Push>(*m_api, nullptr, app);
            m_session->setPush(push.get());
            push->start();
            return QTest::qWaitFor([&] { return countOf(*m_service, kDevices, "POST") == 1; });
        };
        QVERIFY(load(kOwner));
        QTRY_COMPARE(screen()->deviceCount(), 3);
        QStringList titles;
        QString ownIcon;
        for (int row = 0; row < 3; ++row) {
            QQuickItem *device = item("device_" + QString::number(row));
            titles << device->property("title").toString();
            if (titles.last().startsWith("This computer"))
                ownIcon = device->property("iconName").toString();
        }
        titles.sort();
        QCOMPARE(titles, QStringList({"Android · notifications", "This computer · notifications",
                                      "iPhone · calls"}));
        QCOMPARE(ownIcon, QString("computer"));
        push.reset();
    }

    // Removing a device takes its row away; a refused removal keeps it and says so.
    void removesDevices() {
        QVERIFY(load(kOwner));
        QTRY_COMPARE(screen()->deviceCount(), 2);
        m_service->fail(kDevices, 500, 1, {}, "application/json", "DELETE");
        QVERIFY(press(findItem(item("device_0"), "removeDevice")));
        QTRY_COMPARE(kit()->notices()->message(), QString("That device was not removed"));
        QCOMPARE(kit()->notices()->toneName(), QString("danger"));
        QCOMPARE(screen()->deviceCount(), 2);

        const QString id = screen()->deviceList().devices().at(0).id;
        QVERIFY(press(findItem(item("device_0"), "removeDevice")));
        QTRY_COMPARE(screen()->deviceCount(), 1);
        QCOMPARE(lastRequest(*m_service, kDevices, "DELETE")["query"].toString(), "id=" + id);
        QVERIFY(screen()->deviceList().devices().at(0).id != id);
        QVERIFY(press(findItem(item("device_0"), "removeDevice")));
        QTRY_COMPARE(screen()->deviceCount(), 0);
        QTRY_VERIFY(shown("noDevices"));
    }

    // The role sheet's rows for each kind of role, and the role row's value.
    void roleSheet_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("granted");
        QTest::newRow("finance") << "FINANCE"
                                 << "11010";
        QTest::newRow("viewer") << "VIEWER"
                                << "00000";
        QTest::newRow("unknown") << "manager"
                                 << "10010";
        QTest::newRow("admin") << "admin"
                               << "11111";
        QTest::newRow("agent") << "AGENT"
                               << "11110";
    }
    void roleSheet() {
        QFETCH(QString, role);
        QFETCH(QString, granted);
        QVERIFY(load(kOwner, false, {1000, 900}));
        Staff staff = *screen()->staff();
        staff.role = role;
        screen()->applyStaff(QVariant::fromValue(staff));
        QCOMPARE(rowText(item("rolePermissions")),
                 "Role Permissions | " + role.toUpper() + " Access");
        QVERIFY(press(item("rolePermissions"), Qt::Key_Return));
        QTRY_VERIFY(popupOpen("roleSheet"));
        QCOMPARE(popupItem("roleSheet", "roleSheetTitle")->property("text").toString(),
                 role.toUpper() + " Role Access");
        const QStringList texts{"Chat Messages & Voice Notes", "Generate AmwalPay Payment Links",
                                "Manage Customer CRM Tags", "Add Internal Staff Notes",
                                "Toggle AI Bot & Automations"};
        QString seen;
        for (int i = 0; i < 5; ++i) {
            QQuickItem *row = popupItem("roleSheet", "perm_" + QString::number(i));
            QCOMPARE(row->property("text").toString(), texts.at(i));
            seen += row->property("granted").toBool() ? '1' : '0';
        }
        QCOMPARE(seen, granted);
        if (role == "FINANCE") {
            QVERIFY(m_host->save(m_host->grab(), "profile-role-sheet-light.png"));
            kit()->setDark(true);
            QVERIFY(m_host->save(m_host->grab(), "profile-role-sheet-dark.png"));
        }
        // "Done" has the keyboard when the sheet opens.
        QTest::keyClick(m_host->window(), Qt::Key_Space);
        QTRY_VERIFY(!popupOpen("roleSheet"));
    }

    // The details editor: the service's refusal keeps the sheet and what was typed; a save
    // sends the fields trimmed (an emptied phone as "") and the screen shows the returned staff.
    void detailsEditor_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void detailsEditor() {
        QFETCH(bool, dark);
        QVERIFY(load(kOwner, dark, {1000, 900}));
        QVERIFY(press(item("editDetails"), Qt::Key_Return));
        QTRY_VERIFY(popupOpen("detailsEditor"));
        auto *editor =
            m_host->find<QObject>("detailsEditor")->property("editor").value<DetailsEditor *>();
        QCOMPARE(editor->name(), QString("Aisha Al-Balushi"));
        QCOMPARE(editor->email(), QString("owner@palvio.test"));
        QCOMPARE(editor->phone(), QString("+96890000001"));
        QCOMPARE(popupItem("detailsEditor", "detailsSave")->property("text").toString(),
                 QString("Save"));

        // The name field has the keyboard; Tab reaches the e-mail.
        QQuickItem *email = popupItem("detailsEditor", "detailsEmailInput");
        QVERIFY(m_host->tabTo(email));
        QTest::keyClick(m_host->window(), Qt::Key_A, Qt::ControlModifier);
        m_host->typeText("admin@palvio.test");
        QCOMPARE(editor->email(), QString("admin@palvio.test"));
        m_service->delay(kStaffMe, 300);
        QVERIFY(press(popupItem("detailsEditor", "detailsSave")));
        QCOMPARE(popupItem("detailsEditor", "detailsSave")->property("text").toString(),
                 QString("Saving"));
        QTRY_COMPARE(editor->error(),
                     QString("That e-mail address belongs to another staff member"));
        QVERIFY(popupOpen("detailsEditor"));
        QVERIFY(shown("detailsError") || popupItem("detailsEditor", "detailsError")->isVisible());
        QCOMPARE(email->property("text").toString(), QString("admin@palvio.test"));
        QCOMPARE(popupItem("detailsEditor", "detailsSave")->property("text").toString(),
                 QString("Save"));
        QVERIFY(m_host->save(
            m_host->grab(), QString("profile-details-editor-%1.png").arg(dark ? "dark" : "light")));

        // A refusal of another kind, then the save that goes through.
        QVERIFY(m_host->tabTo(email));
        QTest::keyClick(m_host->window(), Qt::Key_A, Qt::ControlModifier);
        m_host->typeText("  aisha@palvio.test ");
        QVERIFY(m_host->tabTo(popupItem("detailsEditor", "detailsPhoneInput")));
        QTest::keyClick(m_host->window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_host->window(), Qt::Key_Backspace);
        QVERIFY(m_host->tabTo(popupItem("detailsEditor", "detailsNameInput")));
        QTest::keyClick(m_host->window(), Qt::Key_End);
        m_host->typeText("  ");
        QVERIFY(press(popupItem("detailsEditor", "detailsSave")));
        QTRY_VERIFY(!popupOpen("detailsEditor"));
        QCOMPARE(
            bodyOf(lastRequest(*m_service, kStaffMe, "PATCH")),
            QJsonObject(
                {{"name", "Aisha Al-Balushi"}, {"email", "aisha@palvio.test"}, {"phone", ""}}));
        QCOMPARE(item("profileEmail")->property("text").toString(), QString("aisha@palvio.test"));
        QCOMPARE(rowText(item("editDetails")), QString("Name, email and phone | No phone number"));
    }

    // The password editor: the button waits for a current password and eight characters
    // (spaces count); a wrong current password is refused with the sheet kept; a change closes
    // it with the success notice. Both go exactly as typed.
    void passwordEditor_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void passwordEditor() {
        QFETCH(bool, dark);
        QVERIFY(load(kOwner, dark, {1000, 900}));
        QVERIFY(press(item("changePassword"), Qt::Key_Return));
        QTRY_VERIFY(popupOpen("passwordEditor"));
        auto *editor =
            m_host->find<QObject>("passwordEditor")->property("editor").value<PasswordEditor *>();
        QQuickItem *save = popupItem("passwordEditor", "passwordSave");
        QCOMPARE(save->property("text").toString(), QString("Change password"));

        struct Case {
            QString current, next;
            bool enabled;
        };
        for (const Case &c : {Case{"", "12345678", false}, Case{"x", "1234567", false},
                              Case{"x", "        ", true}, Case{" ", "12345678", true}}) {
            editor->setCurrentPassword(c.current);
            editor->setNewPassword(c.next);
            QCOMPARE(save->isEnabled(), c.enabled);
        }
        editor->setCurrentPassword({});
        editor->setNewPassword({});

        // Typed into the fields: the current one has the keyboard.
        m_host->typeText("wrong one");
        QVERIFY(m_host->tabTo(popupItem("passwordEditor", "newPasswordInput")));
        m_host->typeText(" new pass ");
        QCOMPARE(editor->newPassword(), QString(" new pass "));
        QVERIFY(save->isEnabled());
        QVERIFY(press(save));
        QTRY_COMPARE(editor->error(), QString("Your current password is not right"));
        QVERIFY(popupOpen("passwordEditor"));
        QCOMPARE(popupItem("passwordEditor", "newPasswordInput")->property("text").toString(),
                 QString(" new pass "));
        QVERIFY(save->isEnabled());
        QVERIFY(
            m_host->save(m_host->grab(),
                         QString("profile-password-editor-%1.png").arg(dark ? "dark" : "light")));

        QVERIFY(m_host->tabTo(popupItem("passwordEditor", "currentPasswordInput")));
        QTest::keyClick(m_host->window(), Qt::Key_A, Qt::ControlModifier);
        m_host->typeText(DevService::password);
        QVERIFY(press(save));
        QTRY_VERIFY(!popupOpen("passwordEditor"));
        QCOMPARE(bodyOf(lastRequest(*m_service, kStaffMe, "PATCH")),
                 QJsonObject(
                     {{"currentPassword", DevService::password}, {"newPassword", " new pass "}}));
        QTRY_COMPARE(kit()->notices()->message(), QString("Password changed"));
        QCOMPARE(kit()->notices()->toneName(), QString("success"));
        // The new password signs in.
        ApiClient again(m_service->baseUrl(), m_prefs, m_secrets);
        QCOMPARE(settleVoid(again.signIn(kOwner, " new pass ")).kind, Ending::ok);
    }

    // The theme choice writes the setting; the mode already chosen writes nothing.
    void themeChoice() {
        QVERIFY(load(kOwner));
        QCOMPARE(screen()->themeMode(), QString("system"));
        QVERIFY(item("theme_system")->property("picked").toBool());
        const int writes = m_prefs.writes;
        QVERIFY(press(item("theme_dark")));
        QCOMPARE(m_appearance->mode(), Appearance::Mode::dark);
        QCOMPARE(m_prefs.value("palvio_theme_mode"), std::optional<QString>("dark"));
        QCOMPARE(m_prefs.writes, writes + 1);
        QTRY_VERIFY(item("theme_dark")->property("picked").toBool());
        QTest::keyClick(m_host->window(), Qt::Key_Return);
        QCOMPARE(m_prefs.writes, writes + 1);
        m_host->click(item("theme_light"));
        QCOMPARE(m_appearance->mode(), Appearance::Mode::light);
        QCOMPARE(m_prefs.writes, writes + 2);
    }

    // A picture: the progress ring while it is sent, then the new address on the staff member;
    // a chooser closed without a file changes nothing; a refused upload says so.
    void picture() {
        QVERIFY(load(kOwner, false, {600, 900}));
        const QString file = m_dir.filePath("me.png");
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(file));

        const int patches = countOf(*m_service, kStaffMe, "PATCH");
        screen()->beginPicture();
        QVERIFY(screen()->uploading());
        QVERIFY(!item("changePicture")->isEnabled());
        screen()->cancelPicture();
        QVERIFY(!screen()->uploading());
        QVERIFY(item("changePicture")->isEnabled());
        QCOMPARE(countOf(*m_service, kStaffMe, "PATCH"), patches);

        m_service->delay("/api/media/upload", 300);
        screen()->changePicture(QUrl::fromLocalFile(file));
        QVERIFY(screen()->uploading());
        QTRY_VERIFY(shown("pictureProgress"));
        QTRY_VERIFY(!screen()->uploading());
        const QString avatar =
            bodyOf(lastRequest(*m_service, kStaffMe, "PATCH"))["avatar"].toString();
        QVERIFY(!avatar.isEmpty());
        QCOMPARE(screen()->picture(), avatar);
        QVERIFY(!kit()->notices()->showing());

        m_service->fail("/api/media/upload", 500, 1, "{\"error\":\"The picture is too large\"}");
        screen()->changePicture(QUrl::fromLocalFile(file));
        QTRY_VERIFY(!screen()->uploading());
        QCOMPARE(kit()->notices()->message(), QString("The picture is too large"));
        QCOMPARE(kit()->notices()->toneName(), QString("danger"));
        QCOMPARE(screen()->picture(), avatar);
    }

    // A failed step of the load: the staff member stays, the sentence shows near the bottom and
    // the lists show their empty forms.
    void failedLoad() {
        m_service->fail(kDevices, 500);
        signInAs(kOwner, "p");
        m_appearance = std::make_unique<Appearance>(m_prefs);
        QVERIFY(loadHost(kHost, {{"width", 600},
                                 {"height", 1500},
                                 {"appearance", QVariant::fromValue(m_appearance.get())}}));
        QTRY_VERIFY(shown("profileError"));
        QCOMPARE(item("profileError")->property("text").toString(),
                 QString("Request failed (500)"));
        QCOMPARE(item("profileName")->property("text").toString(), QString("Aisha Al-Balushi"));
        QVERIFY(shown("alertPlaceholder"));
        QVERIFY(shown("noDevices"));
        QVERIFY(!shown("workspaceSection"));
        QVERIFY(m_host->save(m_host->grab(), "profile-failed-load.png"));
    }

    // Sign out asks first: "Stay" does nothing, "Sign out" runs the sign-out once.
    void signOutConfirmation() {
        QVERIFY(load(kOwner, false, {1000, 900}));
        QVERIFY(press(item("signOut")));
        QTRY_VERIFY(popupOpen("signOutDialog"));
        QCOMPARE(popupItem("signOutDialog", "signOutTitle")->property("text").toString(),
                 QString("Sign out?"));
        QCOMPARE(popupItem("signOutDialog", "signOutText")->property("text").toString(),
                 QString("This phone will stop receiving messages and calls for this account."));
        QVERIFY(m_host->save(m_host->grab(), "profile-sign-out.png"));
        // "Stay" has the keyboard.
        QTest::keyClick(m_host->window(), Qt::Key_Space);
        QTRY_VERIFY(!popupOpen("signOutDialog"));
        QCOMPARE(m_host->window()->property("signOuts").toInt(), 0);

        QVERIFY(press(item("signOut")));
        QTRY_VERIFY(popupOpen("signOutDialog"));
        QTest::keyClick(m_host->window(), Qt::Key_Escape);
        QTRY_VERIFY(!popupOpen("signOutDialog"));
        QCOMPARE(m_host->window()->property("signOuts").toInt(), 0);

        QVERIFY(press(item("signOut")));
        QTRY_VERIFY(popupOpen("signOutDialog"));
        m_host->click(popupItem("signOutDialog", "signOutConfirm"));
        QTRY_VERIFY(!popupOpen("signOutDialog"));
        QCOMPARE(m_host->window()->property("signOuts").toInt(), 1);
    }
};

QTEST_MAIN(ProfileViewTest)
#include "test_profile_view.moc"
