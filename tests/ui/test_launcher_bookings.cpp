// The program as the office works through bookings, driven as a screen-reader user drives it:
// the real app under Xvfb against a real stand-in service, the controls found by their accessible
// names (AT-SPI) and used with real key presses and clicks (xdotool). An admin signs in, narrows
// the bookings to those whose payment was sent and confirms one with the keyboard, approves a
// payment proof, copies a voucher code from a booking's sheet, and then, from a conversation,
// switches the bot off and on, writes a private note and opens one of the customer's bookings
// from the details panel. Every step is checked twice: on the screen as the screen reader reads
// it, and in what the service recorded.

#include "launcher_session.h"
#include "support/dev_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

using namespace palvio;
using namespace palvio::test;

namespace {

// Confirming a booking and deciding on a proof are the finance team's; the bot switch is an
// admin's. The admin may do all of them.
const QString kStaff = QStringLiteral("admin@palvio.test");

} // namespace

class LauncherBookingsTest : public QObject {
    Q_OBJECT

    LauncherSession m_launcher;
    DevService m_service;
    QString m_token;
    // The booking confirmed in the first step, then opened from its card.
    QJsonObject m_confirmed;
    bool m_signedIn = false;

    DevService::Result api(const QByteArray &verb, const QString &path) {
        return m_service.call(verb, path, {}, {{"Authorization", "Bearer " + m_token.toUtf8()}});
    }
    QJsonArray list(const QString &path, const QString &key) {
        return api("GET", path).json()[key].toArray();
    }
    QJsonObject order(const QString &id) {
        return api("GET", "/api/orders/" + id).json()["order"].toObject();
    }
    // The requests the service recorded for `path` with `verb`, their bodies parsed.
    QList<QJsonObject> recorded(const QString &path, const QString &verb) {
        QList<QJsonObject> bodies;
        for (const QJsonValue &r : m_service.requests(path)) {
            if (r["method"].toString() == verb)
                bodies << QJsonDocument::fromJson(r["body"].toString().toUtf8()).object();
        }
        return bodies;
    }
    QString focused() { return m_launcher.reader->focused(); }
    // The names of the showing push buttons that start with `prefix`.
    QStringList buttons(const QString &prefix) {
        QStringList found;
        for (const QString &name : m_launcher.reader->names("push button")) {
            if (name.startsWith(prefix))
                found << name;
        }
        return found;
    }
    // Tab until the keyboard is on `control` ("role: name"; a prefix when `prefix`), at most
    // `limit` times. False when it never got there.
    bool tabTo(const QString &control, bool prefix = false, int limit = 40) {
        for (int i = 0; i <= limit; ++i) {
            const QString now = focused();
            if (prefix ? now.startsWith(control) : now == control)
                return true;
            if (i < limit)
                m_launcher.key("Tab");
        }
        return false;
    }
    // Clicks the showing node of `role` named `name` (a prefix unless `exact`) that sits furthest
    // right: the section rail and a screen's own tab bar both have a "Bookings" tab.
    bool clickRightmost(const QString &role, const QString &name, bool exact = false) {
        if (m_launcher.reader->locate(role, name, exact).first.isEmpty())
            return false;
        const SpiNode *best = nullptr;
        const SpiWindow window = m_launcher.reader->audit();
        for (const SpiNode &node : window.nodes) {
            if (node.role == role && (exact ? node.name == name : node.name.startsWith(name)) &&
                (!best || node.extents.x() > best->extents.x()))
                best = &node;
        }
        if (!best)
            return false;
        xdotool({"mousemove", QString::number(best->extents.center().x()),
                 QString::number(best->extents.center().y()), "click", "1"});
        return true;
    }
    // The clipboard of the app's display, as another program reads it.
    QString clipboard() {
        return output("/usr/bin/xclip", {"-o", "-selection", "clipboard"}, 5000);
    }
    // The first node of `role` named `name` lies inside the booking sheet's dialog, not scrolled
    // out of it.
    bool inSheet(const QString &role, const QString &name) {
        const QRect sheet = m_launcher.reader->locate("dialog", "Booking Details", true).second;
        const QRect box = m_launcher.reader->locate(role, name, true).second;
        return !sheet.isNull() && !box.isNull() && sheet.contains(box);
    }

private slots:
    void initTestCase() {
        const QString unavailable = m_launcher.prepare();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        if (!QFileInfo::exists("/usr/bin/xclip"))
            QSKIP("/usr/bin/xclip is not installed");
        QVERIFY(m_launcher.unlockKeyring());
        QVERIFY2(m_service.start({"--db", m_launcher.home("service.sqlite")}),
                 qPrintable(m_service.error()));
        m_token = m_service.signInToken(kStaff);
        QVERIFY(!m_token.isEmpty());

        const QString failure = m_launcher.start(m_service.baseUrl());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(m_launcher.signIn(kStaff, DevService::password));
        QVERIFY2(m_launcher.reader->wait("text", "Search name, number or message"),
                 "the inbox did not open after signing in");
        m_signedIn = true;
    }

    // What the screen showed when a step failed, for whoever reads the failure.
    void cleanup() {
        if (QTest::currentTestFailed())
            m_launcher.screenshot(QStringLiteral("launcher-bookings-") +
                                  QTest::currentTestFunction());
    }

    void cleanupTestCase() { m_launcher.finish(); }

    // The "Checking" filter lists the bookings whose payment was sent; the first is confirmed
    // with Tab and Space. Its card leaves the filtered list, the keyboard moves on to the next
    // card, and the service confirmed the booking.
    void confirmABookingWhosePaymentWasSent() {
        QVERIFY(m_signedIn);
        const QJsonArray sent = list("/api/orders?status=PAYMENT_SUBMITTED", "orders");
        QVERIFY2(sent.size() >= 2, "the demo data needs two bookings whose payment was sent");
        m_confirmed = sent[0].toObject();
        const QString number = m_confirmed["orderNumber"].toString();
        const QString next = sent[1]["orderNumber"].toString();

        QVERIFY(m_launcher.click("page tab", "Bookings", {"1"}, true));
        QVERIFY(m_launcher.reader->wait("list", "Status filter"));
        QVERIFY(m_launcher.click("push button", "Checking", {"1"}, true));
        // Only bookings whose payment was sent, in the service's order; nothing looks chosen.
        QStringList cards;
        const auto checkingCards = [&] {
            cards.clear();
            for (const SpiNode &node : m_launcher.reader->audit().nodes) {
                if (node.role == "push button" && node.inside.contains("list Bookings")) {
                    cards << node.name;
                    if (node.states.contains("selected"))
                        return false;
                }
            }
            return !cards.isEmpty() && cards.first().endsWith(", " + number);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(checkingCards(), qPrintable(cards.join('\n')), 20000);
        for (const QString &card : std::as_const(cards)) {
            if (!card.startsWith("Confirm booking "))
                QVERIFY2(card.contains(", Payment submitted, "), qPrintable(card));
        }

        const QString confirm = "push button: Confirm booking " + number;
        QVERIFY2(tabTo(confirm), qPrintable("Tab never reached " + confirm + "; " + focused()));
        m_launcher.key("space");

        QTRY_COMPARE_WITH_TIMEOUT(order(m_confirmed["id"].toString())["orderStatus"].toString(),
                                  QString("CONFIRMED"), 20000);
        const QList<QJsonObject> patches =
            recorded("/api/orders/" + m_confirmed["id"].toString(), "PATCH");
        QCOMPARE(patches.size(), 1);
        QCOMPARE(patches.first()["action"].toString(), QString("CONFIRM_PAYMENT"));
        QVERIFY(!m_launcher.reader->locate("alert", "Booking confirmed", true).first.isEmpty());
        // The card left the filter's list and the keyboard went on to the next one.
        QTRY_VERIFY_WITH_TIMEOUT(buttons("Confirm booking " + number).isEmpty(), 20000);
        QTRY_VERIFY2_WITH_TIMEOUT(focused().startsWith("push button: ") &&
                                      focused().endsWith(", " + next),
                                  qPrintable("the focus is on " + focused()), 20000);

        // Among every booking the card now reads as confirmed and offers "Complete".
        QVERIFY(m_launcher.click("push button", "All", {"1"}, true));
        QTRY_VERIFY_WITH_TIMEOUT(
            !buttons("Complete booking " + number).isEmpty() &&
                !m_launcher.reader
                     ->locate("push button",
                              m_confirmed["customerName"].toString() + ", Confirmed, ")
                     .first.isEmpty(),
            20000);
    }

    // A payment proof is approved with a click on its own "Approve" (each card names its
    // booking); it leaves the list, the keyboard moves on to the next proof, and the service
    // verified it.
    void approveAPaymentProof() {
        QVERIFY(!m_confirmed.isEmpty());
        const QJsonArray waiting = list("/api/payments?status=SUBMITTED", "payments");
        QVERIFY2(waiting.size() >= 2, "the demo data needs two payment proofs waiting");
        const auto subject = [&](int i) {
            const QJsonObject booking = waiting[i]["order"].toObject();
            return booking["orderNumber"].toString() + ", " + booking["customerName"].toString();
        };

        QVERIFY(clickRightmost("page tab", "Payments"));
        const QString approve = "Approve payment for " + subject(0);
        QVERIFY2(!m_launcher.reader->locate("push button", approve, true).first.isEmpty(),
                 qPrintable(buttons("Approve").join('\n')));
        // A screen reader tells the proofs' buttons apart by their names alone.
        const QStringList approvals = buttons("Approve payment for ");
        QCOMPARE(QSet<QString>(approvals.begin(), approvals.end()).size(), approvals.size());

        const QString id = waiting[0]["id"].toString();
        QVERIFY(m_launcher.click("push button", approve, {"1"}, true));
        QTRY_VERIFY_WITH_TIMEOUT(buttons(approve).isEmpty(), 20000);
        const QList<QJsonObject> posts = recorded("/api/payments/" + id + "/verify", "POST");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first()["approved"], QJsonValue(true));
        bool stillWaiting = false;
        for (const QJsonValue &p : list("/api/payments?status=SUBMITTED", "payments"))
            stillWaiting |= p["id"].toString() == id;
        QVERIFY(!stillWaiting);
        QTRY_VERIFY2_WITH_TIMEOUT(focused().contains(" for " + subject(1)),
                                  qPrintable("the focus is on " + focused()), 20000);
    }

    // The sheet of the booking confirmed above: the keyboard reaches its voucher, Enter copies the
    // code, and another program reads it from the clipboard.
    void copyAVoucherCode() {
        QVERIFY(!m_confirmed.isEmpty());
        const QJsonArray vouchers = order(m_confirmed["id"].toString())["vouchers"].toArray();
        QVERIFY2(!vouchers.isEmpty(), "the confirmed booking has no voucher");
        const QString code = vouchers[0]["voucherCode"].toString();

        QVERIFY(clickRightmost("page tab", "Bookings", true));
        QVERIFY(m_launcher.click("push button", "Confirmed", {"1"}, true));
        const QString prefix = m_confirmed["customerName"].toString() + ", Confirmed, ";
        const QString suffix = ", " + m_confirmed["orderNumber"].toString();
        QString card;
        const auto findCard = [&] {
            for (const QString &name : buttons(prefix)) {
                if (name.endsWith(suffix))
                    card = name;
            }
            return !card.isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(findCard(), 20000);
        QVERIFY(m_launcher.click("push button", card, {"1"}, true));
        const QString tour = m_confirmed["tour"].toObject()["name"].toString();
        QVERIFY2(m_launcher.reader->wait("heading", tour), "the booking sheet did not open");
        QVERIFY2(inSheet("heading", "Booking Details"), "the sheet did not open at its top");

        const QString voucher = "push button: Voucher " + code + ", ";
        QVERIFY2(tabTo(voucher, true), qPrintable("Tab never reached the voucher; " + focused()));
        m_launcher.key("Return");
        QTRY_COMPARE_WITH_TIMEOUT(clipboard(), code, 10000);
        QVERIFY(!m_launcher.reader->locate("alert", "Voucher code copied", true).first.isEmpty());

        m_launcher.key("Escape");
        QTRY_VERIFY_WITH_TIMEOUT(m_launcher.reader->names("dialog").isEmpty(), 10000);
    }

    // From a conversation: the details panel switches the bot off and on, keeps a private note
    // and opens one of the customer's bookings, at the top of its sheet.
    void workFromTheCustomerDetails() {
        QVERIFY(m_signedIn);
        // A customer with bookings whose conversation is among the first of the inbox. Customers
        // may have more than one conversation: the tile is told by its last message too.
        const QJsonArray conversations = list("/api/conversations", "conversations");
        QString conversation;
        QString customer;
        QString lastText;
        QJsonArray orders;
        for (int i = 0; i < std::min<qsizetype>(6, conversations.size()) && orders.isEmpty(); ++i) {
            const QJsonObject c = conversations[i].toObject();
            const QString customerId = c["customer"].toObject()["id"].toString();
            if (customerId.isEmpty() || c["lastMessageText"].toString().isEmpty())
                continue;
            orders = api("GET", "/api/customers/" + customerId)
                         .json()["customer"]
                         .toObject()["orders"]
                         .toArray();
            conversation = c["id"].toString();
            customer = c["customer"].toObject()["name"].toString();
            lastText = c["lastMessageText"].toString();
        }
        QVERIFY2(!orders.isEmpty(), "no customer near the top of the inbox has bookings");
        const auto service = [&] {
            return api("GET", "/api/conversations/" + conversation + "/messages")
                .json()["conversation"]
                .toObject();
        };
        const bool botWasOn = service()["botActive"].toBool();

        QVERIFY(m_launcher.click("page tab", "Chats"));
        QString tile;
        const auto findTile = [&] {
            for (const QString &name : buttons(customer + ", ")) {
                if (name.endsWith(", " + lastText))
                    tile = name;
            }
            return !tile.isEmpty();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(findTile(), qPrintable(customer + " is not in the inbox"), 20000);
        QVERIFY(m_launcher.click("push button", tile, {"1"}, true));
        QVERIFY2(m_launcher.reader->wait("heading", "Details"), "the details panel did not show");

        // The bot off, then on again: the button says which, the service follows each time.
        for (const bool on : {!botWasOn, botWasOn}) {
            const QString now = on ? "You reply" : "Bot on";
            QVERIFY(m_launcher.click("push button", now, {"1"}, true));
            QTRY_COMPARE_WITH_TIMEOUT(service()["botActive"].toBool(), on, 20000);
            QVERIFY(!m_launcher.reader->locate("push button", on ? "Bot on" : "You reply", true)
                         .first.isEmpty());
        }
        QList<QJsonObject> switches = recorded("/api/conversations/" + conversation, "PATCH");
        switches.removeIf([](const QJsonObject &body) { return !body.contains("botActive"); });
        QCOMPARE(switches.size(), 2);

        // A private note, typed into the note dialog.
        const QString note = QStringLiteral("Prefers a morning pick-up");
        QVERIFY(m_launcher.click("push button", "Note", {"1"}, true));
        QTRY_COMPARE_WITH_TIMEOUT(focused(), QString("text: Private note"), 10000);
        m_launcher.type(note);
        QVERIFY(m_launcher.click("push button", "Save", {"1"}, true));
        // Read as a text, with who wrote it.
        QString shown;
        const auto noteShown = [&] {
            for (const SpiNode &node : m_launcher.reader->audit().nodes) {
                if (node.name.startsWith(note + ", "))
                    shown = node.role + ": " + node.name;
            }
            return !shown.isEmpty();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(noteShown(), "the note is not shown", 20000);
        QVERIFY2(shown.startsWith("label: "), qPrintable(shown));
        bool stored = false;
        for (const QJsonValue &n : service()["notes"].toArray())
            stored |= n["content"].toString() == note;
        QVERIFY2(stored, "the service did not keep the note");

        // The customer's bookings, then one of them in its sheet, from its top.
        QString record;
        for (const QString &name : m_launcher.reader->names("push button")) {
            if (name.endsWith(", See all bookings"))
                record = name;
        }
        QVERIFY2(!record.isEmpty(), "the details panel offers no bookings");
        QVERIFY(m_launcher.click("push button", record, {"1"}, true));
        // One whose tour no other booking of the customer's shares, so its row is known by it.
        QJsonObject booking;
        for (const QJsonValue &candidate : std::as_const(orders)) {
            int namesakes = 0;
            for (const QJsonValue &other : std::as_const(orders))
                namesakes += other["tour"]["name"] == candidate["tour"]["name"];
            if (booking.isEmpty() && namesakes == 1)
                booking = candidate.toObject();
        }
        QVERIFY2(!booking.isEmpty(), "every booking of the customer is for the same tour");
        const QString tour = booking["tour"].toObject()["name"].toString();
        const QString row = m_launcher.reader->locate("push button", tour + ", ").first;
        QVERIFY2(!row.isEmpty(), qPrintable("no row for " + tour));
        const qsizetype asked = recorded("/api/orders/" + booking["id"].toString(), "GET").size();
        QVERIFY(m_launcher.click("push button", row, {"1"}, true));
        QVERIFY2(m_launcher.reader->wait("dialog", "Booking Details"),
                 "the booking sheet did not open");
        QTRY_COMPARE_WITH_TIMEOUT(recorded("/api/orders/" + booking["id"].toString(), "GET").size(),
                                  asked + 1, 10000);
        // The sheet was left scrolled down to the voucher above; this booking starts at its top,
        // with its title in sight.
        QVERIFY2(inSheet("heading", "Booking Details") && inSheet("heading", tour),
                 "the sheet did not open at its top");
        m_launcher.screenshot("launcher-bookings-sheet");
    }
};

QTEST_GUILESS_MAIN(LauncherBookingsTest)
#include "test_launcher_bookings.moc"
