// The owner works through their own profile as they would at the desk: the real program under
// Xvfb against a real stand-in service, read through the screen reader (AT-SPI) and used with
// real key presses and clicks (xdotool). They switch to their second business, where they are
// an agent; choose the dark theme, which survives the program being killed and started again;
// go back to light and then to "Automatic", which follows a stand-in desktop portal live; remove
// one of their registered devices; change their name and their password and sign in again with
// the new one; and sign out, after which nothing of the session is left: no token in the
// keyring, no rows in the cache, no event stream, and no request with the old token.
// Every step is checked on the screen and in what the service saw or holds. Screenshots of the
// profile in both themes, the role sheet and both editors go to $PALVIO_TEST_OUTPUT.

#include "launcher_session.h"
#include "support/dev_service.h"
#include "support/settle.h"
#include "support/stand_in_portal.h"

#include "core/api/api_client.h"
#include "core/platform/keychain_secret_store.h"

#include <QColor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QSettings>
#include <QTest>

#include <sqlite3.h>

using namespace palvio;
using namespace palvio::test;

namespace {

const QString kOwner = QStringLiteral("owner@palvio.test");
const QString kInbox = QStringLiteral("Search name, number or message");
const QString kIdentifier = QStringLiteral("Email or phone number");
const QString kNewName = QStringLiteral("Aisha Al-Harthy");
const QString kNewPassword = QStringLiteral("dunes-at-dawn-42");
constexpr uint kPortalDark = 1;
constexpr uint kPortalLight = 2;

// Every row of every table of an SQLite file, as "table: value | value | ...", read while the
// program may still have the file open. Empty when there is no such file.
QStringList rowsOf(const QString &path) {
    QStringList rows;
    if (!QFileInfo::exists(path))
        return rows;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return {QStringLiteral("(unreadable)")};
    }
    sqlite3_busy_timeout(db, 2000);
    QStringList tables;
    sqlite3_stmt *list = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &list,
                       nullptr);
    while (list && sqlite3_step(list) == SQLITE_ROW)
        tables << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(list, 0)));
    sqlite3_finalize(list);
    for (const QString &table : std::as_const(tables)) {
        sqlite3_stmt *rowsOfTable = nullptr;
        const QByteArray sql = "SELECT * FROM \"" + table.toUtf8() + "\"";
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &rowsOfTable, nullptr) != SQLITE_OK)
            continue;
        while (sqlite3_step(rowsOfTable) == SQLITE_ROW) {
            QStringList values;
            for (int c = 0; c < sqlite3_column_count(rowsOfTable); ++c) {
                const auto *text = sqlite3_column_text(rowsOfTable, c);
                values << (text ? QString::fromUtf8(reinterpret_cast<const char *>(text))
                                : QStringLiteral("null"));
            }
            rows << table + ": " + values.join(" | ");
        }
        sqlite3_finalize(rowsOfTable);
    }
    sqlite3_close(db);
    return rows;
}

} // namespace

class LauncherProfileTest : public QObject {
    Q_OBJECT

    LauncherSession m_launcher;
    DevService m_service;
    std::unique_ptr<StandInPortal> m_portal;
    // The app's bearer token of the session running now, read from the keyring.
    QString m_token;
    // A token of the test's own, for asking the service what it holds.
    QString m_serviceToken;
    // Per business: the ids of its conversations and bookings, and its customers' names.
    QHash<QString, QStringList> m_ids;
    QHash<QString, QSet<QString>> m_customers;
    bool m_switched = false;
    bool m_themed = false;
    bool m_revoked = false;
    bool m_edited = false;

    DevService::Result api(const QByteArray &verb, const QString &path,
                           const QString &workspace = {}) {
        QList<std::pair<QByteArray, QByteArray>> headers{
            {"Authorization", "Bearer " + m_serviceToken.toUtf8()}};
        if (!workspace.isEmpty())
            headers.append({"x-palvio-workspace", workspace.toUtf8()});
        return m_service.call(verb, path, {}, headers);
    }
    QString focused() { return m_launcher.reader->focused(); }
    bool showing(const QString &role, const QString &name) {
        return m_launcher.reader->names(role).contains(name);
    }
    // The static texts on show (a static text's role is "label" or "static").
    QStringList texts() {
        return m_launcher.reader->names("label") + m_launcher.reader->names("static");
    }
    // Every showing node as "role: name", for a failure's message.
    QString everything() {
        QStringList all;
        for (const SpiNode &n : m_launcher.reader->audit().nodes)
            all << n.role + ": " + n.name;
        return all.join('\n');
    }
    // Tab until the keyboard is on `control` ("role: name"; a prefix when `prefix`), at most
    // `limit` times. False when it never got there.
    bool tabTo(const QString &control, bool prefix = false, int limit = 40) {
        QStringList seen;
        for (int i = 0; i <= limit; ++i) {
            const QString now = focused();
            if (prefix ? now.startsWith(control) : now == control)
                return true;
            seen << now;
            if (i < limit) {
                m_launcher.key("Tab");
                // One Tab at a time: the next is pressed once this one has moved the focus.
                (void)QTest::qWaitFor([&] { return focused() != now; }, 1500);
            }
        }
        qWarning().noquote() << "Tab never reached" << control << "; it went through:\n"
                             << seen.join('\n');
        return false;
    }
    // The profile section, by its shortcut. Under a bare X server the window takes keys only
    // after a click into it, so the click goes to a place that does nothing by itself: the
    // section's own heading when a section shows one, else the inbox's search field.
    bool openProfile() {
        const bool onProfile = m_launcher.reader->names("heading").contains("Profile");
        if (!(onProfile ? m_launcher.click("heading", "Profile", {"1"}, true)
                        : m_launcher.click("text", kInbox)))
            return false;
        m_launcher.key("ctrl+5");
        return m_launcher.reader->wait("heading", "Profile");
    }
    // The colour of one screen pixel, as another program sees the screen.
    QColor pixel(const QPoint &at) {
        QProcess import;
        import.start("/usr/bin/import",
                     {"-window", "root", "-crop",
                      QStringLiteral("1x1+%1+%2").arg(at.x()).arg(at.y()), "png:-"});
        if (!import.waitForFinished(20000))
            return {};
        const QImage image = QImage::fromData(import.readAllStandardOutput(), "PNG");
        return image.isNull() ? QColor() : image.pixelColor(0, 0);
    }
    // The profile page's own background: just left of the "Profile" heading (the page is a
    // centred column), half-way down the window.
    QColor pageBackground() {
        const QRect heading = m_launcher.reader->locate("heading", "Profile", true).second;
        if (heading.isNull())
            return {};
        // Half-way down the screen: inside the window whichever way the page has scrolled.
        return pixel(QPoint(heading.left() - 6, 400));
    }
    // 1 dark, 0 light, -1 when the page could not be read.
    int pageIsDark() {
        const QColor colour = pageBackground();
        qInfo() << "page background" << colour.name();
        if (!colour.isValid())
            return -1;
        return colour.lightness() < 100 ? 1 : colour.lightness() > 200 ? 0 : -1;
    }
    // The theme choice the keyboard reaches, chosen with Space.
    bool chooseTheme(const QString &label) {
        if (!tabTo("radio button: " + label))
            return false;
        m_launcher.key("space");
        return QTest::qWaitFor(
            [&] {
                for (const SpiNode &n : m_launcher.reader->audit().nodes) {
                    if (n.role == "radio button" && n.name == label)
                        return n.states.contains("checked");
                }
                return false;
            },
            10000);
    }
    // The staff member's cache: the one SQLite file in the program's data folder.
    QString cacheFile() {
        QDirIterator files(m_launcher.home(".local/share"), {"inbox_*.db"}, QDir::Files,
                           QDirIterator::Subdirectories);
        return files.hasNext() ? files.next() : QString();
    }
    // The cache rows that name anything of `workspace`.
    QStringList cacheRowsOf(const QString &workspace) {
        QStringList found;
        const QStringList ids = m_ids.value(workspace);
        for (const QString &row : rowsOf(cacheFile())) {
            for (const QString &id : ids) {
                if (row.contains('"' + id + '"') || row.contains(": " + id + " |")) {
                    found << row.left(160);
                    break;
                }
            }
        }
        return found;
    }
    // The customers of the conversation rows on show.
    QSet<QString> listedCustomers() {
        QSet<QString> names;
        for (const SpiNode &n : m_launcher.reader->audit().nodes) {
            if (n.role == "push button" && n.inside.contains("list Conversations"))
                names << n.name.section(", ", 0, 0);
        }
        return names;
    }
    std::optional<QString> storedToken() {
        KeychainSecretStore keyring;
        return settle(keyring.read(keys::token)).value.value_or(std::nullopt);
    }
    // Marks the service's request log: what the app sends after this comes after the mark.
    QString markRequests() {
        const QString mark = QString::number(QDateTime::currentMSecsSinceEpoch());
        m_service.call("GET", "/api/ping?mark=" + mark);
        return mark;
    }
    // The requests the service saw after `mark`.
    QJsonArray requestsSince(const QString &mark) {
        const QJsonArray all =
            m_service.control("GET", "/control/requests").json()["requests"].toArray();
        QJsonArray after;
        bool seen = false;
        for (const QJsonValue &r : all) {
            if (seen)
                after.append(r);
            else if (r["path"].toString() == "/api/ping" && r["query"].toString() == "mark=" + mark)
                seen = true;
        }
        return seen ? after : QJsonArray{QJsonObject{{"path", "(the mark was lost)"}}};
    }
    // Signs in on the sign-in screen, clearing what the fields held.
    bool signIn(const QString &identifier, const QString &password) {
        if (!m_launcher.reader->wait("text", kIdentifier) || !m_launcher.click("text", kIdentifier))
            return false;
        m_launcher.key("ctrl+a");
        m_launcher.type(identifier);
        m_launcher.key("Tab");
        m_launcher.key("ctrl+a");
        m_launcher.type(password);
        m_launcher.key("Return");
        return true;
    }
    // Signs out through the profile's confirmation, and waits for the sign-in screen.
    void signOut(const QString &screenshot = {}) {
        QVERIFY(openProfile());
        QVERIFY(tabTo("push button: Sign out"));
        m_launcher.key("space");
        QVERIFY2(m_launcher.reader->wait("heading", "Sign out?"), qPrintable(everything()));
        QTRY_COMPARE_WITH_TIMEOUT(focused(), QString("push button: Stay"), 10000);
        if (!screenshot.isEmpty())
            m_launcher.screenshot(screenshot);
        m_launcher.key("Tab");
        QTRY_COMPARE_WITH_TIMEOUT(focused(), QString("push button: Sign out"), 10000);
        m_launcher.key("Return");
        QVERIFY2(m_launcher.reader->wait("text", kIdentifier),
                 "no sign-in screen after signing out");
    }

private slots:
    void initTestCase() {
        const QString unavailable = m_launcher.prepare();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        if (!QFileInfo::exists("/usr/bin/import"))
            QSKIP("/usr/bin/import (ImageMagick) is not installed");
        QVERIFY(m_launcher.unlockKeyring());
        // The desktop's portal, light to begin with; the program asks it at start.
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
            StandInPortal::service));
        m_portal = std::make_unique<StandInPortal>();
        m_portal->values.insert(StandInPortal::appearance + " color-scheme", kPortalLight);
        QVERIFY(m_portal->start());

        QVERIFY2(m_service.start({"--db", m_launcher.home("service.sqlite")}),
                 qPrintable(m_service.error()));
        m_serviceToken = m_service.signInToken(kOwner);
        QVERIFY(!m_serviceToken.isEmpty());
        // Oman Tours last: a request naming a business makes it the one the service's event
        // stream follows, and the program starts in the owner's first business.
        for (const QString workspace : {"desert-trails", "oman-tours"}) {
            for (const QJsonValue &c :
                 api("GET", "/api/conversations", workspace).json()["conversations"].toArray()) {
                m_ids[workspace] << c["id"].toString();
                m_customers[workspace] << c["customer"]["name"].toString();
            }
            for (const QJsonValue &o :
                 api("GET", "/api/orders", workspace).json()["orders"].toArray())
                m_ids[workspace] << o["id"].toString();
            QVERIFY2(!m_customers[workspace].isEmpty(), qPrintable(workspace));
        }
        // Only what belongs to one business tells the two apart.
        const QSet<QString> shared =
            QSet<QString>(m_ids["oman-tours"].begin(), m_ids["oman-tours"].end()) &
            QSet<QString>(m_ids["desert-trails"].begin(), m_ids["desert-trails"].end());
        for (const QString &id : shared) {
            m_ids["oman-tours"].removeAll(id);
            m_ids["desert-trails"].removeAll(id);
        }

        const QString failure = m_launcher.start(m_service.baseUrl());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(signIn(kOwner, DevService::password));
        QVERIFY2(m_launcher.reader->wait("text", kInbox), "the inbox did not open");
        QTRY_VERIFY_WITH_TIMEOUT(m_service.openStreams() >= 1, 20000);
    }

    // What the screen showed when a step failed, for whoever reads the failure.
    void cleanup() {
        if (QTest::currentTestFailed())
            m_launcher.screenshot(QStringLiteral("launcher-profile-") +
                                  QTest::currentTestFunction());
    }

    void cleanupTestCase() {
        m_launcher.finish();
        m_portal.reset();
    }

    // Desert Trails, where the owner is an agent: every request after the switch names it, the
    // inbox lists its conversations, the cache holds nothing of Oman Tours, and the profile
    // shows the agent's role.
    void switchWorkspace() {
        const std::optional<QString> token = storedToken();
        QVERIFY2(token && !token->isEmpty(), "no token in the keyring after signing in");
        m_token = *token;
        // Oman Tours is in the cache, as the inbox showed it.
        QTRY_VERIFY_WITH_TIMEOUT(!cacheRowsOf("oman-tours").isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(listedCustomers().intersects(m_customers["oman-tours"]), 20000);

        QVERIFY(openProfile());
        QVERIFY2(showing("push button", "Role Permissions, OWNER Access"),
                 qPrintable(everything()));
        QVERIFY(texts().contains("owner"));
        const QString mark = markRequests();
        QVERIFY(m_launcher.click("push button", "Desert Trails, agent", {"1"}, true));

        // The business left is the one to press now; the role is the new business's.
        QVERIFY2(m_launcher.reader->wait("push button", "Oman Tours, owner"),
                 qPrintable(everything()));
        QTRY_VERIFY2_WITH_TIMEOUT(showing("push button", "Role Permissions, AGENT Access"),
                                  qPrintable(everything()), 15000);
        QVERIFY(texts().contains("agent"));
        QVERIFY(!texts().contains("owner"));
        m_launcher.screenshot("launcher-profile-light");

        // The service's view: once the first request named Desert Trails, every one of the
        // app's requests does (the event stream names none), and the new list was asked for.
        bool named = false;
        bool listed = false;
        QStringList stray;
        for (const QJsonValue &r : requestsSince(mark)) {
            const QJsonObject headers = r["headers"].toObject();
            if (headers["authorization"].toString() != "Bearer " + m_token)
                continue;
            const QString workspace = headers["x-palvio-workspace"].toString();
            named = named || workspace == "desert-trails";
            if (!named || r["path"].toString() == "/api/realtime/stream")
                continue;
            listed = listed || r["path"].toString() == "/api/conversations";
            if (workspace != "desert-trails")
                stray << r["method"].toString() + " " + r["path"].toString() + " " + workspace;
        }
        QVERIFY2(named && listed, "the app never asked Desert Trails for its conversations");
        QVERIFY2(stray.isEmpty(), qPrintable(stray.join('\n')));

        // The role sheet says what an agent may do.
        QVERIFY(m_launcher.click("push button", "Role Permissions, AGENT Access", {"1"}, true));
        QVERIFY2(m_launcher.reader->wait("heading", "AGENT Role Access"), qPrintable(everything()));
        m_launcher.screenshot("launcher-profile-role-sheet");
        m_launcher.key("Escape");
        QTRY_VERIFY_WITH_TIMEOUT(!showing("heading", "AGENT Role Access"), 10000);

        // The inbox is Desert Trails'; the cache has its rows and none of Oman Tours'.
        m_launcher.key("ctrl+1");
        QVERIFY(m_launcher.reader->wait("text", kInbox));
        QTRY_VERIFY_WITH_TIMEOUT(listedCustomers().intersects(m_customers["desert-trails"]), 20000);
        const QSet<QString> onlyOman = m_customers["oman-tours"] - m_customers["desert-trails"];
        QVERIFY2(!listedCustomers().intersects(onlyOman),
                 qPrintable(QStringList(listedCustomers().values()).join(", ")));
        QTRY_VERIFY_WITH_TIMEOUT(!cacheRowsOf("desert-trails").isEmpty(), 20000);
        QVERIFY2(cacheRowsOf("oman-tours").isEmpty(),
                 qPrintable(cacheRowsOf("oman-tours").join('\n')));
        m_switched = true;
    }

    // Dark survives the program being killed and started again; light is back; "Automatic"
    // follows the desktop's portal while the program runs.
    void theme() {
        QVERIFY(m_switched);
        QVERIFY(openProfile());
        QTRY_COMPARE_WITH_TIMEOUT(pageIsDark(), 0, 10000);
        qInfo("step: chooseTheme('Dark'));");
        QVERIFY(chooseTheme("Dark"));
        QTRY_COMPARE_WITH_TIMEOUT(pageIsDark(), 1, 10000);
        m_launcher.screenshot("launcher-profile-dark");
        QSettings stored(m_launcher.home(".config/Palvio/palvio.ini"), QSettings::IniFormat);
        QCOMPARE(stored.value("palvio_theme_mode").toString(), QString("dark"));

        qInfo("step: m_launcher.kill());");
        QVERIFY(m_launcher.kill());
        const QString failure = m_launcher.start(m_service.baseUrl());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(m_launcher.reader->wait("text", kInbox), "the session was not restored");
        QVERIFY(openProfile());
        // Still dark, still in Desert Trails.
        QTRY_COMPARE_WITH_TIMEOUT(pageIsDark(), 1, 10000);
        QVERIFY(m_launcher.reader->wait("push button", "Oman Tours, owner"));

        qInfo("step: chooseTheme('Light'));");
        QVERIFY(chooseTheme("Light"));
        QTRY_COMPARE_WITH_TIMEOUT(pageIsDark(), 0, 10000);

        // The portal says light; then the desktop turns dark and back.
        qInfo("step: chooseTheme('Automatic'));");
        QVERIFY(chooseTheme("Automatic"));
        QTest::qWait(300); // nothing is expected to change: give a wrong repaint its chance
        QCOMPARE(pageIsDark(), 0);
        m_portal->change(kPortalDark);
        QTRY_COMPARE_WITH_TIMEOUT(pageIsDark(), 1, 10000);
        m_portal->change(kPortalLight);
        QTRY_COMPARE_WITH_TIMEOUT(pageIsDark(), 0, 10000);
        QSettings again(m_launcher.home(".config/Palvio/palvio.ini"), QSettings::IniFormat);
        QCOMPARE(again.value("palvio_theme_mode").toString(), QString("system"));
        m_themed = true;
    }

    // "Remove this device" on the Android phone's row: the row goes, and the service no longer
    // lists the phone; the other registrations stay.
    void removeDevice() {
        QVERIFY(m_themed);
        const auto devices = [&] {
            QStringList ids;
            for (const QJsonValue &d :
                 api("GET", "/api/notifications/devices").json()["devices"].toArray())
                ids << d["id"].toString();
            return ids;
        };
        const QStringList before = devices();
        QVERIFY2(before.contains("dev_seed_android") && before.contains("dev_seed_iphone_calls"),
                 qPrintable(before.join(", ")));
        QVERIFY(openProfile());
        QVERIFY(
            !m_launcher.reader->locate("list item", "Android · notifications, ").first.isEmpty());

        // The row's remove button, by the keyboard: its description names the row.
        bool onAndroid = false;
        for (int i = 0; i < 12 && !onAndroid; ++i) {
            QVERIFY(tabTo("push button: Remove this device"));
            for (const SpiNode &n : m_launcher.reader->audit().nodes) {
                if (n.states.contains("focused") && n.name == "Remove this device")
                    onAndroid = n.description.startsWith("Android · notifications");
            }
            if (!onAndroid) {
                m_launcher.key("Tab");
                (void)QTest::qWaitFor(
                    [&] { return focused() != QString("push button: Remove this device"); }, 3000);
            }
        }
        QVERIFY2(onAndroid, "the keyboard never reached the Android phone's remove button");
        m_launcher.key("space");

        QTRY_VERIFY_WITH_TIMEOUT(
            !m_launcher.reader->names("list item").join('\n').contains("Android · notifications"),
            10000);
        QVERIFY(!m_launcher.reader->locate("list item", "iPhone · calls").first.isEmpty());
        const QStringList after = devices();
        QVERIFY2(!after.contains("dev_seed_android"), qPrintable(after.join(", ")));
        QCOMPARE(after.size(), before.size() - 1);
        m_revoked = true;
    }

    // A new name through the details editor shows on the profile; a new password through its
    // editor is the one that signs in next time, and the old one is refused with the service's
    // sentence.
    void nameAndPassword() {
        QVERIFY(m_revoked);
        QVERIFY(openProfile());
        QVERIFY(tabTo("push button: Name, email and phone", true));
        m_launcher.key("space");
        QVERIFY2(m_launcher.reader->wait("heading", "Your details"), qPrintable(everything()));
        QTRY_VERIFY_WITH_TIMEOUT(focused().startsWith("text: Name"), 10000);
        m_launcher.key("ctrl+a");
        m_launcher.type(kNewName);
        m_launcher.screenshot("launcher-profile-details-editor");
        m_launcher.key("Return");
        QTRY_VERIFY_WITH_TIMEOUT(!showing("heading", "Your details"), 15000);
        QTRY_VERIFY2_WITH_TIMEOUT(showing("heading", kNewName), qPrintable(everything()), 10000);
        QCOMPARE(api("GET", "/api/staff/me").json()["staff"].toObject()["name"].toString(),
                 kNewName);

        QVERIFY(tabTo("push button: Password, Change it"));
        m_launcher.key("space");
        QVERIFY2(m_launcher.reader->wait("heading", "Change password"), qPrintable(everything()));
        QTRY_VERIFY_WITH_TIMEOUT(focused().startsWith("password text: Current password"), 10000);
        m_launcher.type(DevService::password);
        m_launcher.key("Tab");
        m_launcher.type(kNewPassword);
        m_launcher.screenshot("launcher-profile-password-editor");
        m_launcher.key("Return");
        QTRY_VERIFY_WITH_TIMEOUT(!showing("heading", "Change password"), 15000);
        m_edited = true;

        signOut();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(signIn(kOwner, DevService::password));
        QVERIFY2(m_launcher.reader->wait("alert", "Wrong email or password"),
                 qPrintable(everything()));
        QVERIFY(signIn(kOwner, kNewPassword));
        QVERIFY2(m_launcher.reader->wait("text", kInbox), "the new password did not sign in");
        QTRY_VERIFY_WITH_TIMEOUT(storedToken().value_or(QString()) != m_token, 10000);
        m_token = storedToken().value_or(QString());
        QVERIFY(!m_token.isEmpty());
        QVERIFY(openProfile());
        QVERIFY(m_launcher.reader->wait("heading", kNewName));
    }

    // Signing out leaves nothing of the session: the keyring has no token, the cache no rows,
    // the service no open stream, and no later request carries the old token.
    void signOutLeavesNothing() {
        QVERIFY(m_edited);
        QVERIFY(storedToken().has_value());
        QTRY_VERIFY_WITH_TIMEOUT(!cacheRowsOf("desert-trails").isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(m_service.openStreams() >= 1, 20000);

        signOut("launcher-profile-sign-out");
        if (QTest::currentTestFailed())
            return;
        const QString mark = markRequests();
        QTRY_VERIFY_WITH_TIMEOUT(!storedToken().has_value(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_service.openStreams(), 0, 10000);
        QVERIFY2(rowsOf(cacheFile()).isEmpty(), qPrintable(rowsOf(cacheFile()).join('\n')));
        // Nor do the file's bytes keep what was deleted from it.
        QByteArray bytes;
        for (const QString &path : {cacheFile(), cacheFile() + "-wal"}) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                bytes += file.readAll();
        }
        for (const QString &id : m_ids["desert-trails"])
            QVERIFY2(!bytes.contains('"' + id.toUtf8() + '"'), qPrintable(id));

        // The next sign-in goes out bare: a wrong password, refused.
        QVERIFY(signIn(kOwner, "not-the-password"));
        QVERIFY(m_launcher.reader->wait("alert", "Wrong email or password"));
        const QJsonArray after = requestsSince(mark);
        bool signInSeen = false;
        for (const QJsonValue &r : after) {
            signInSeen = signInSeen || r["path"].toString().startsWith("/api/auth/");
            QVERIFY2(!r["headers"]["authorization"].toString().contains(m_token),
                     qPrintable(r["method"].toString() + " " + r["path"].toString()));
        }
        QVERIFY2(signInSeen, "the service saw no sign-in after signing out");
    }
};

QTEST_GUILESS_MAIN(LauncherProfileTest)
#include "test_launcher_profile.moc"
