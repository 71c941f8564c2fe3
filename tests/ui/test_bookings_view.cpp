// The bookings section offscreen against a real stand-in service: the list opens, a filter chip
// narrows it, a booking whose payment was sent is confirmed (the request reaches the service and
// the list follows), a second confirmation shows the service's refusal, a payment proof is
// approved by someone allowed to and refused to an agent with the service's sentence, and the
// detail sheet opens from a card and copies a voucher code. PNGs go to $PALVIO_TEST_OUTPUT.

#include "screen_session.h"
#include "ui/bookings/bookings_screen.h"
#include "ui/bookings/order_sheet_model.h"
#include "ui/kit/notices.h"
#include "ui/kit/palvio_theme.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QQuickItem>
#include <QSet>
#include <QTest>

using namespace palvio;
using namespace palvio::test;

namespace {

const QByteArray kHost = "import QtQuick\n"
                         "import QtQuick.Templates as T\n"
                         "import Palvio\n"
                         "Window {\n"
                         "    id: window\n"
                         "    property bool dark\n"
                         "    property Session session\n"
                         "    color: kit.background\n"
                         "    PalvioTheme { id: kit; dark: window.dark; stillness: true }\n"
                         "    BookingsScreen {\n"
                         "        objectName: \"bookings\"\n"
                         "        anchors.fill: parent\n"
                         "        theme: kit\n"
                         "        session: window.session\n"
                         "        showOrderDetails: (id, closed) => sheet.show(id, closed)\n"
                         "    }\n"
                         "    OrderSheet { id: sheet; objectName: \"orderSheet\"; theme: kit;\n"
                         "                 session: window.session }\n"
                         "    NoticeHost { theme: kit; parent: T.Overlay.overlay }\n"
                         "}\n";

} // namespace

class BookingsViewTest : public QObject, ScreenSession {
    Q_OBJECT

    QQuickItem m_nothing;

    BookingsScreen *screen() const {
        return m_host->find("bookings")->property("model").value<BookingsScreen *>();
    }
    QObject *sheet() const { return m_host->find<QObject>("orderSheet"); }
    OrderSheetModel *sheetModel() const {
        return sheet()->property("model").value<OrderSheetModel *>();
    }
    QQuickItem *item(const QString &name) {
        QQuickItem *found = findItem(m_host->window()->contentItem(), name);
        return found ? found : &m_nothing;
    }
    QString lastNotice() const {
        return screen()->noticeLog().isEmpty() ? QString() : screen()->noticeLog().last();
    }
    QList<QVariantMap> orders() const { return screen()->orders()->records(); }
    QList<QVariantMap> payments() const { return screen()->payments()->records(); }
    QJsonObject serviceOrder(const QString &id, const QString &email) {
        const QByteArray auth = "Bearer " + m_service->signInToken(email).toUtf8();
        return m_service->call("GET", "/api/orders/" + id, {}, {{"Authorization", auth}})
            .json()["order"]
            .toObject();
    }

    void signIn(const QString &email) { signInAs(email, "b"); }
    bool load(bool dark, QSize size) {
        if (!loadHost(kHost, {{"dark", dark}, {"width", size.width()}, {"height", size.height()}}))
            return false;
        return QTest::qWaitFor([&] { return !screen()->loading() && screen()->orders()->count(); });
    }
    // Whether the keyboard focus is on the item named `name` or inside it.
    bool focusWithin(const QString &name) const {
        for (QQuickItem *up = m_host->window()->activeFocusItem(); up; up = up->parentItem()) {
            if (up->objectName() == name)
                return true;
        }
        return false;
    }
    QString accessibleName(QQuickItem *control) {
        QAccessible::setActive(true);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(control);
        return face ? face->text(QAccessible::Name) : QString();
    }
    // Presses a control as a keyboard user does: focus, then Space.
    // How many items under `root` are named `name`.
    static int named(QQuickItem *root, const QString &name) {
        int found = root->objectName() == name ? 1 : 0;
        for (QQuickItem *child : root->childItems())
            found += named(child, name);
        return found;
    }
    void press(QQuickItem *control) {
        control->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_host->window(), Qt::Key_Space);
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void init() { startService(); }
    void cleanup() {
        release();
        m_service.reset();
    }

    // Filter, confirm, the refusal of a second confirmation, an approval and the sheet.
    void workThroughBookings_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light wide") << false << QSize(1100, 820);
        QTest::newRow("dark wide") << true << QSize(1100, 820);
        QTest::newRow("light narrow") << false << QSize(420, 860);
        QTest::newRow("dark narrow") << true << QSize(420, 860);
    }
    void workThroughBookings() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        const QString theme = QString(QTest::currentDataTag()).replace(' ', '-');
        signIn("admin@palvio.test");
        QVERIFY(load(dark, size));
        QVERIFY(m_host->save(m_host->grab(), "bookings-list-" + theme + ".png"));
        // No card looks chosen before the user goes to one.
        QCOMPARE(item("orderList")->property("currentIndex").toInt(), -1);

        // The "Checking" chip asks for the bookings whose payment was sent, and only those.
        m_host->click(item("chip_PAYMENT_SUBMITTED"));
        QTRY_VERIFY(screen()->status() == "PAYMENT_SUBMITTED" && !orders().isEmpty() &&
                    orders().first()["orderStatus"] == "PAYMENT_SUBMITTED");
        for (const QVariantMap &order : orders())
            QCOMPARE(order["orderStatus"].toString(), QString("PAYMENT_SUBMITTED"));
        const QString id = orders().first()["id"].toString();
        const int before = int(orders().size());

        // Confirm: the service moves the booking on and the filtered list drops it.
        // The filtered list reuses, moves and drops the cards of the whole list; the button is
        // pressed once the card that was dropped for it has gone.
        QTRY_COMPARE(named(m_host->window()->contentItem(), "confirm_" + id), 1);
        QQuickItem *confirm = item("confirm_" + id);
        QVERIFY(confirm->isVisible());
        press(confirm);
        // A round trip to the service: on a loaded machine it can take a few seconds.
        QTRY_COMPARE_WITH_TIMEOUT(lastNotice(), QString("Booking confirmed"), 15000);
        QTRY_COMPARE(int(orders().size()), before - 1);
        QCOMPARE(screen()->orders()->indexOf(id), -1);
        QCOMPARE(serviceOrder(id, "admin@palvio.test")["orderStatus"].toString(),
                 QString("CONFIRMED"));
        // The keyboard was on the card's button: it moves on to the card now in its place.
        QVERIFY(!orders().isEmpty());
        QTRY_VERIFY(focusWithin("orderCard_" + orders().first()["id"].toString()));

        // The same confirmation again is refused with the service's own sentence.
        const int notices = int(screen()->noticeLog().size());
        settleVoid(screen()->act(id, "CONFIRM_PAYMENT", "Booking confirmed"));
        QCOMPARE(int(screen()->noticeLog().size()), notices + 1);
        QCOMPARE(lastNotice(), QString("This booking is already confirmed"));

        // Payments: approve the first proof; the badge count and the list follow.
        screen()->setTab(1);
        QTRY_VERIFY(!payments().isEmpty());
        QTest::qWait(300);
        QVERIFY(m_host->save(m_host->grab(), "bookings-payments-" + theme + ".png"));
        QCOMPARE(item("paymentList")->property("currentIndex").toInt(), -1);
        // Every proof's buttons name the booking they decide on.
        QSet<QString> approvals;
        for (const QVariantMap &proof : payments()) {
            const QString subject =
                proof["orderNumber"].toString() + ", " + proof["customerName"].toString();
            QCOMPARE(accessibleName(item("approve_" + proof["id"].toString())),
                     "Approve payment for " + subject);
            QCOMPARE(accessibleName(item("reject_" + proof["id"].toString())),
                     "Reject payment for " + subject);
            approvals.insert(subject);
        }
        QCOMPARE(int(approvals.size()), int(payments().size()));
        const QString payment = payments().first()["id"].toString();
        const int pending = int(payments().size());
        press(item("approve_" + payment));
        QTRY_COMPARE(lastNotice(), QString("Payment approved"));
        QTRY_COMPARE(int(payments().size()), pending - 1);
        QCOMPARE(screen()->payments()->indexOf(payment), -1);
        QVERIFY(!payments().isEmpty());
        QTRY_VERIFY(focusWithin("paymentCard_" + payments().first()["id"].toString()));

        // The sheet of a confirmed booking, with its vouchers, copied by the keyboard.
        screen()->setTab(0);
        m_host->click(item("chip_CONFIRMED"));
        QTRY_VERIFY(screen()->status() == "CONFIRMED" && !orders().isEmpty() &&
                    orders().first()["orderStatus"] == "CONFIRMED");
        // The cards of the new list are made on the next frames.
        QQuickItem *card = nullptr;
        QTRY_VERIFY((card = item("orderCard_" + id)) != &m_nothing);
        press(card);
        QTRY_VERIFY(sheet()->property("opened").toBool() && sheetModel()->loaded());
        QCOMPARE(sheetModel()->orderId(), id);
        QVERIFY(!sheetModel()->detail()->vouchers.isEmpty());
        QTest::qWait(300);
        QVERIFY(m_host->save(m_host->grab(), "bookings-sheet-" + theme + ".png"));
        QGuiApplication::clipboard()->setText("before");
        press(item("voucher_0"));
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 sheetModel()->detail()->vouchers.first().voucherCode);
        PalvioTheme *kit = m_host->window()->findChild<PalvioTheme *>();
        QVERIFY(kit);
        QCOMPARE(kit->notices()->message(), QString("Voucher code copied"));

        QQuickItem *scroller = item("orderScroller");
        const qreal top = scroller->property("originY").toReal();
        QVERIFY2(scroller->property("contentY").toReal() > top,
                 "the voucher was in sight without scrolling");

        // Closing the sheet reloads the screen.
        const QJsonArray asked = m_service->requests("/api/orders");
        QMetaObject::invokeMethod(sheet(), "close");
        QTRY_VERIFY(m_service->requests("/api/orders").size() > asked.size());

        // F5 loads the screen again.
        const qsizetype loads = m_service->requests("/api/orders").size();
        QTest::keyClick(m_host->window(), Qt::Key_F5);
        QTRY_VERIFY(m_service->requests("/api/orders").size() > loads);

        // Opened again, the sheet starts at its top, not where it was left.
        QTRY_VERIFY(!sheet()->property("visible").toBool());
        press(item("orderCard_" + id));
        QTRY_VERIFY(sheet()->property("opened").toBool() && sheetModel()->loaded());
        QCOMPARE(scroller->property("contentY").toReal(), top);
    }

    // An agent sees Approve too; the service refuses and its sentence is what the agent reads.
    void agentCannotApprove() {
        signIn("agent@palvio.test");
        QVERIFY(load(false, QSize(900, 800)));
        screen()->setTab(1);
        QTRY_VERIFY(!payments().isEmpty());
        const QString payment = payments().first()["id"].toString();
        const int pending = int(payments().size());
        // The tab's cards are laid out on the next frames.
        QTRY_VERIFY(item("approve_" + payment)->isVisible() &&
                    item("approve_" + payment)->width() > 0);
        m_host->grab();
        press(item("approve_" + payment));
        QTRY_COMPARE(lastNotice(), QString("Only finance staff can verify payments"));
        QCOMPARE(int(payments().size()), pending);
        QTRY_VERIFY(item("approve_" + payment)->property("busy") == false);
    }
};

QTEST_MAIN(BookingsViewTest)
#include "test_bookings_view.moc"
