// The profile's records read from the service's JSON, and the role sheet's rows for each role:
// one table of cases, each read into one line.

#include "core/profile/profile_records.h"

#include <QJsonDocument>
#include <QTest>

using namespace palvio;

namespace {

// Parses a fixture and stops the whole run through qFatal when it is malformed. Without that stop,
// a typo in a fixture would give an empty object and the row would quietly test the defaults
// instead.
QJsonObject object(const QByteArray &json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Both checks are needed: "[]" parses without an error, yet it is no object and
    // document.object() would come back empty.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qFatal("bad fixture: %s", json.constData());
    return document.object();
}

// "now" stands for a time within a minute of the test's clock.
QString when(const QDateTime &at) {
    // A record that falls back to the current time has no fixed text to compare with, so a time
    // less than 60 seconds away in either direction becomes the word "now".
    if (std::abs(at.secsTo(QDateTime::currentDateTime())) < 60)
        return QStringLiteral("now");
    // Printed in UTC so that the expected text is the same in every time zone the test runs in.
    return at.toUTC().toString(Qt::ISODate);
}

// One reading of `json` as the record named by `kind`, as one line.
QString reading(const QString &kind, const QByteArray &json) {
    if (kind == QLatin1String("workspace")) {
        const Workspace w = Workspace::fromJson(object(json));
        // Empty fields keep their separators, so a workspace with three empty fields reads as "||"
        // and a value in the wrong field still shows.
        return QStringList{w.slug, w.name, w.role}.join(QLatin1Char('|'));
    }
    if (kind == QLatin1String("device")) {
        const RegisteredDevice d = RegisteredDevice::fromJson(object(json));
        return QStringList{d.id, d.platform, d.kind, when(d.lastSeenAt),
                           d.isCalls() ? QStringLiteral("calls") : QStringLiteral("alerts")}
            .join(QLatin1Char('|'));
    }
    if (kind == QLatin1String("alert")) {
        const NotificationType t = NotificationType::fromJson(object(json));
        return QStringList{t.key, t.label, t.description,
                           t.enabled ? QStringLiteral("on") : QStringLiteral("off")}
            .join(QLatin1Char('|'));
    }
    // A role: the granted rows as 1, the others as 0, in the sheet's order.
    QString granted;
    // For a role the input is the bare role text, not JSON, so it does not go through object(). A
    // kind that matches none of the names above also ends up here.
    for (const RolePermission &row : role_permissions::forRole(QString::fromUtf8(json)))
        granted += row.granted ? QLatin1Char('1') : QLatin1Char('0');
    return granted;
}

// Declared ahead because read_data() calls it before the table is defined in the reopened
// namespace below.
void cases();

} // namespace

class ProfileRecordsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before read(), then runs read() once for each row that cases()
    // added.
    void read_data() { cases(); }
    void read() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, input);
        QFETCH(QString, expected);
        QCOMPARE(reading(kind, input), expected);
    }

    // The rows' texts and order, which the role sheet shows as they are.
    void roleRows() {
        QStringList texts;
        for (const RolePermission &row : role_permissions::forRole(QStringLiteral("OWNER")))
            texts << row.text;
        // The parentheses around the braced list are needed: the preprocessor would otherwise
        // split the macro's arguments at the commas inside the braces.
        QCOMPARE(texts, QStringList({"Chat Messages & Voice Notes",
                                     "Generate AmwalPay Payment Links", "Manage Customer CRM Tags",
                                     "Add Internal Staff Notes", "Toggle AI Bot & Automations"}));
        for (const RolePermission &row : role_permissions::noneGranted())
            QVERIFY(!row.granted);
        // The loop above would also pass on an empty list; the size check requires as many rows as
        // a real role has.
        QCOMPARE(role_permissions::noneGranted().size(), texts.size());
    }
};

namespace {

// Each row streams kind, input and expected in column order. A bare literal is stored as a
// QString, so the input must be wrapped in QByteArray to match its column's type.
void cases() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("workspace full")
        << "workspace"
        << QByteArray(R"({"slug": "oman-tours", "name": "Oman Tours", "role": "OWNER"})")
        << "oman-tours|Oman Tours|OWNER";
    QTest::newRow("workspace empty") << "workspace" << QByteArray("{}") << "||";
    // Scalars are turned into text, 7 into "7" and true into "true", while null gives an empty
    // field.
    QTest::newRow("workspace numbers and null")
        << "workspace" << QByteArray(R"({"slug": 7, "name": null, "role": true})") << "7||true";

    QTest::newRow("device full") << "device"
                                 << QByteArray(
                                        R"({"id": "dev_1", "platform": "ANDROID", "kind": "VOIP",
                          "lastSeenAt": "2025-03-04T15:05:00Z"})")
                                 << "dev_1|ANDROID|VOIP|2025-03-04T15:05:00Z|calls";
    // A missing platform reads as IOS, a missing kind as ALERT and a missing date as the current
    // time.
    QTest::newRow("device without a date")
        << "device" << QByteArray(R"({"id": "d2"})") << "d2|IOS|ALERT|now|alerts";
    QTest::newRow("device unreadable date and null kind")
        << "device" << QByteArray(R"({"id": "d3", "kind": null, "lastSeenAt": "yesterday"})")
        << "d3|IOS|ALERT|now|alerts";
    // The kind is kept as sent and compared with its case, so "voip" does not count as calls. The
    // missing id leaves the first field empty.
    QTest::newRow("device lower-case voip is no call registration")
        << "device" << QByteArray(R"({"kind": "voip"})") << "|IOS|voip|now|alerts";

    QTest::newRow("alert full") << "alert"
                                << QByteArray(R"({"key": "NEW_MESSAGE", "label": "New messages",
                          "description": "A customer writes", "enabled": false})")
                                << "NEW_MESSAGE|New messages|A customer writes|off";
    QTest::newRow("alert empty") << "alert" << QByteArray("{}") << "|Alert||on";
    QTest::newRow("alert enabled null")
        << "alert" << QByteArray(R"({"enabled": null})") << "|Alert||on";
    // An alert is on unless it carries the JSON boolean false; 0, null and the text "false" all
    // leave it on.
    QTest::newRow("alert enabled 0 is not false")
        << "alert" << QByteArray(R"({"enabled": 0})") << "|Alert||on";
    QTest::newRow("alert enabled text false is not false")
        << "alert" << QByteArray(R"({"enabled": "false"})") << "|Alert||on";

    // Rows: messages, payment links, tags, notes, bot.
    QTest::newRow("role owner") << "role" << QByteArray("OWNER") << "11111";
    QTest::newRow("role admin lower-case") << "role" << QByteArray("admin") << "11111";
    QTest::newRow("role agent") << "role" << QByteArray("Agent") << "11110";
    // Finance has messages, payment links and notes, but neither tags nor the bot: 1, 1, 0, 1, 0.
    QTest::newRow("role finance") << "role" << QByteArray("finance") << "11010";
    QTest::newRow("role viewer") << "role" << QByteArray("viewer") << "00000";
    // A role that is not recognised, the empty one included, still gets messages and notes, which
    // is more than a viewer has.
    QTest::newRow("role manager (unknown)") << "role" << QByteArray("manager") << "10010";
    QTest::newRow("role empty") << "role" << QByteArray("") << "10010";
}

} // namespace

QTEST_GUILESS_MAIN(ProfileRecordsTest)
#include "test_profile_records.moc"
