// The contacts section rendered offscreen against a real stand-in service: its two tabs, the
// label filter chip, the error state, the subscriber editor opened, cancelled and saved, and the
// contact card's menu (right click, Menu key) with its copy commands. PNGs go to
// $PALVIO_TEST_OUTPUT.

#include "core/api/api_client.h"
#include "core/session/session.h"
#include "screen_host.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"
#include "ui/people/people_model.h"
#include "ui/people/subscriber_editor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <functional>

using namespace palvio;
using namespace palvio::test;

namespace {

// The root has to be a Window with these property names, because load() sets dark, session, width
// and height on it by name. The tests find the screen by its objectName. NoticeHost comes after
// the screen, so it is drawn above it, and it shows the notices of the copy commands.
const QByteArray kHost = "import QtQuick\n"
                         "import Palvio\n"
                         "Window {\n"
                         "    id: window\n"
                         "    property bool dark\n"
                         "    property Session session\n"
                         "    color: kit.background\n"
                         "    PalvioTheme { id: kit; dark: window.dark; stillness: true }\n"
                         "    PeopleScreen {\n"
                         "        objectName: \"people\"\n"
                         "        anchors.fill: parent\n"
                         "        theme: kit\n"
                         "        session: window.session\n"
                         "    }\n"
                         "    NoticeHost { theme: kit }\n"
                         "}\n";

// Collects the visible items with this name, from the top of the window to the bottom. Children
// are not promised to be in screen order, hence the sort by scene position, and first() is then
// the topmost. Items at the same height, such as cards side by side, come in no fixed order.
QList<QQuickItem *> findAll(QQuickItem *root, const QString &name) {
    QList<QQuickItem *> found;
    // A std::function, because a lambda cannot call itself by name while it is being defined.
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (item->objectName() == name && item->isVisible())
            found << item;
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(root);
    std::sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
    });
    return found;
}

// The visible contact card of this subscriber.
QQuickItem *cardOf(QQuickItem *root, const QString &id) {
    // Stays null when the contact has no card on screen, for instance because it is further down
    // the list. Callers use this to ask whether a card is there at all.
    QQuickItem *found = nullptr;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        // Items without a subscriber property give an invalid QVariant and are passed over before
        // the value is read.
        if (item->isVisible() && item->property("subscriber").isValid() &&
            item->property("subscriber").value<Subscriber>().id == id)
            found = item;
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(root);
    return found;
}

} // namespace

// The service, the client and the session are made once and shared. The window is made anew by
// load() in each test and dropped in cleanup(), so the tab, query and filter of one test do not
// reach the next. Saved contacts may stay in the service.
class PeopleViewTest : public QObject {
    Q_OBJECT

    DevService m_service;
    // Members are destroyed in reverse order, so the window goes first, then the session, the
    // client and the stores. Keep that order when adding one, as each is built from those before
    // it.
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<ScreenHost> m_host;

    // Asks the screen for its model on each call, because the model belongs to the window of the
    // current test. It may be called only after load() has made one.
    PeopleModel *people() const {
        return m_host->find("people")->property("model").value<PeopleModel *>();
    }
    // Found as a plain QObject, since a popup is not a QQuickItem. Its state is read through
    // properties such as "opened".
    QObject *editorSheet() const { return m_host->find<QObject>("subscriberEditor"); }
    SubscriberEditor *editor() const {
        return editorSheet()->property("editor").value<SubscriberEditor *>();
    }
    QQuickItem *root() const { return m_host->window()->contentItem(); }
    QObject *cardMenu() const { return m_host->find<QObject>("cardMenu"); }
    // The first contact whose card is on screen, with or without an email.
    const Subscriber *contactWhere(bool email) const {
        // Goes down the rows in list order and stops at the first one without a card, since those
        // after it are out of sight too. The result points into the model's list, so a caller
        // should copy it before something reloads the list, and it is null when no such contact is
        // on screen.
        SubscriberListModel *visible = people()->visible();
        for (int row = 0; row < visible->count(); ++row) {
            const Subscriber &s = visible->at(row);
            if (!cardOf(root(), s.id))
                break;
            if (s.hasEmail() == email)
                return &s;
        }
        return nullptr;
    }
    // The point is half the card's width across and 24 below its top edge, turned into window
    // coordinates, which is what mouseClick expects.
    void rightClick(QQuickItem *item) {
        QTest::mouseClick(m_host->window(), Qt::RightButton, {},
                          item->mapToScene(QPointF(item->width() / 2, 24)).toPoint());
    }
    // False when the QML does not load, with the host's error logged, or when the first load is
    // still running after the wait. A load that failed has ended too, so it gives true, and the
    // error state can then be tested.
    bool load(bool dark, QSize size) {
        m_host = std::make_unique<ScreenHost>();
        QQuickWindow *window =
            m_host->load(kHost, {{"dark", dark},
                                 {"width", size.width()},
                                 {"height", size.height()},
                                 {"session", QVariant::fromValue(m_session.get())}});
        if (!window)
            qWarning() << m_host->error();
        return window && QTest::qWaitFor([&] { return !people()->loading(); });
    }
    QString shotName(const QString &what, bool dark, QSize size) const {
        // The two texts fill %1 and %2 in one call, then the numbers take the lowest markers left.
        // "labels" in light at 420 by 800 gives people-labels-light-420x800.png.
        return QStringLiteral("people-%1-%2-%3x%4.png")
            .arg(what, dark ? "dark" : "light")
            .arg(size.width())
            .arg(size.height());
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_service.start(), qPrintable(m_service.error()));
        // The address is asked for after the service has started, and the sign-in must be done
        // before the session is made. The tests share this one sign-in, so it has to last through
        // the resets between them.
        m_api = std::make_unique<ApiClient>(m_service.baseUrl(), m_prefs, m_secrets);
        QCOMPARE(settleVoid(m_api->signIn("agent@palvio.test", DevService::password)).kind,
                 Ending::ok);
        // The contacts section needs only the client of the session.
        m_session = std::make_unique<Session>(Session::Engines{.api = m_api.get()});
    }
    void init() { m_service.reset(); }
    // Also runs after a failed test, so a window left with an open menu or editor does not reach
    // the next one.
    void cleanup() { m_host.reset(); }

    void labelThenChipKeepsQuery() {
        QVERIFY(load(false, {420, 800}));
        people()->setQuery("a");
        people()->setTab(1);
        QTRY_VERIFY(m_host->find("labelList")->isVisible());
        // Tapping the first label card shows its contacts on the Subscribers tab.
        const QList<QQuickItem *> details = findAll(root(), "labelDetail");
        QVERIFY(!details.isEmpty());
        // The click lands on the card's second line of text, and the card must still take it as
        // its own.
        m_host->click(details.first());
        QTRY_COMPARE(people()->tab(), 0);
        // The topmost card is expected to be the first label of the model, so the two orders have
        // to agree.
        QCOMPARE(people()->labelFilter(), people()->labels().first().name);
        QTRY_VERIFY(m_host->find("labelFilterChip")->isVisible());
        QCOMPARE(people()->query(), QString("a"));
        // Kept for the comparison after the chip is removed: taking a condition away may add
        // contacts but not lose any.
        const int filtered = people()->visible()->count();
        m_host->click(m_host->find("labelFilterChip")->findChild<QQuickItem *>("chipDelete"));
        QTRY_COMPARE(people()->labelFilter(), QString());
        QCOMPARE(people()->query(), QString("a"));
        QVERIFY(people()->visible()->count() >= filtered);
        QVERIFY(!m_host->find("labelFilterChip")->isVisible());
    }

    void failedLoadOffersTryAgain() {
        // Set before load(), because the screen starts to load as soon as it has its session.
        m_service.fail("/api/subscribers", 500);
        QVERIFY(load(false, {420, 800}));
        QVERIFY(m_host->find("peopleError")->isVisible());
        // The failure is said once, with what to do about it under it.
        QStringList lines;
        // Gathers the texts drawn inside the error state. A hidden item ends its branch. Requiring
        // a QQuickText leaves out controls that have a text property of their own, whose label
        // would otherwise be counted twice.
        std::function<void(QQuickItem *)> read = [&](QQuickItem *item) {
            if (!item->isVisible())
                return;
            const QString text = item->property("text").toString();
            if (!text.isEmpty() && item->inherits("QQuickText"))
                lines << text;
            for (QQuickItem *child : item->childItems())
                read(child);
        };
        read(m_host->find("peopleError"));
        QCOMPARE(lines.count("Could not load contacts"), 1);
        QVERIFY2(lines.size() >= 3, qPrintable(lines.join(" | "))); // title, message, button
        QVERIFY(m_host->save(m_host->grab(), "people-error-light-420x800.png"));
        // The forced failure was used up by the first load, so this second attempt gets the
        // service's real reply and the list appears.
        m_host->click(m_host->find("peopleError")->findChild<QQuickItem *>("emptyAction"));
        QTRY_VERIFY(!people()->loading());
        QVERIFY(!m_host->find("peopleError")->isVisible());
        QTRY_VERIFY(m_host->find("contactList")->isVisible());
    }

    // Each label card is one row centred on the card: the tile, the two lines starting at the
    // same edge beside it, and the chevron at the card's end.
    void labelCardsAligned_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("narrow") << QSize(420, 800);
        QTest::newRow("wide") << QSize(1280, 800);
    }
    void labelCardsAligned() {
        QFETCH(QSize, size);
        QVERIFY(load(false, size));
        people()->setTab(1);
        QTRY_VERIFY(m_host->find("labelList")->isVisible());
        // The list can be visible before its rows are laid out, and positions measured too early
        // would be wrong.
        QTest::qWait(100);
        const QList<QQuickItem *> rows = findAll(root(), "labelCardRow");
        QVERIFY(rows.size() >= 3);
        auto rect = [](QQuickItem *item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        for (QQuickItem *row : rows) {
            // Climbs from the row to the nearest ancestor with an accessible name, which is the
            // card. That name also tells which label failed in the messages below.
            QQuickItem *card = row;
            while (card && card->property("accessibleName").toString().isEmpty())
                card = card->parentItem();
            QVERIFY(card);
            const QString label = card->property("accessibleName").toString();
            // The card's drawn box: inside its margin.
            const qreal margin = card->property("margin").toReal();
            // The card's item is larger than its drawn box, so the margin is taken off on each
            // side before centres and edges are compared.
            const QRectF box = rect(card).adjusted(margin, margin, -margin, -margin);
            const QRectF text = rect(findItem(row, "labelText"));
            const QRectF name = rect(findItem(row, "labelName"));
            const QRectF detail = rect(findItem(row, "labelDetail"));
            const QRectF chevron = rect(findItem(row, "labelChevron"));
            QVERIFY2(qAbs(text.center().y() - box.center().y()) <= 2, qPrintable(label));
            QVERIFY2(qAbs(chevron.center().y() - box.center().y()) <= 2, qPrintable(label));
            // Both lines start where the column starts, right after the tile.
            QVERIFY2(qAbs(name.left() - text.left()) < 0.5, qPrintable(label));
            QVERIFY2(qAbs(detail.left() - text.left()) < 0.5, qPrintable(label));
            auto *nameText = findItem(row, "labelName");
            // The width of the text itself must fit in its item, with half a pixel for rounding. A
            // name that ran past its column would fail here.
            QVERIFY2(nameText->property("contentWidth").toReal() <= name.width() + 0.5,
                     qPrintable(label));
            // The chevron ends at the inner edge of the box. With a right edge at 400 and a
            // padding of 16 it should end at 384, give or take 1.
            const qreal padding = card->property("padding").toReal();
            QVERIFY2(qAbs(chevron.right() - (box.right() - padding)) <= 1, qPrintable(label));
        }
        QVERIFY(m_host->save(m_host->grab(), shotName("labels", false, size)));
    }

    void editorShapeByWidth_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dialog");
        QTest::newRow("wide") << QSize(1280, 800) << true;
        // The limit itself: at 900 the editor is a dialog, and at 899, in the next row, a sheet.
        QTest::newRow("just wide enough") << QSize(900, 700) << true;
        QTest::newRow("narrow") << QSize(899, 800) << false;
    }
    void editorShapeByWidth() {
        // A wide window shows the editor as a centred dialog that a stray click beside it does
        // not close; a narrow one as a sheet on the bottom edge that a tap outside closes.
        QFETCH(QSize, size);
        QFETCH(bool, dialog);
        QVERIFY(load(false, size));
        // A function written in QML takes its arguments as QVariant, so the type in Q_ARG must be
        // QVariant too. The empty value asks for a new subscriber.
        QMetaObject::invokeMethod(m_host->find("people"), "edit", Q_ARG(QVariant, QVariant()));
        // "opened" turns true only when the opening transition is over. Measuring before that
        // could catch the box on its way.
        QTRY_VERIFY(editorSheet()->property("opened").toBool());
        QCOMPARE(editorSheet()->property("dialog").toBool(), dialog);
        QQuickItem *box = m_host->find("sheetBackground");
        QVERIFY(box);
        const QRectF r = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
        if (dialog) {
            QVERIFY2(qAbs(r.center().y() - size.height() / 2.0) <= 1,
                     qPrintable(QString::number(r.center().y())));
            // A gap below the box tells a dialog from a tall sheet, whose lower edge would be at
            // the window's.
            QVERIFY(r.bottom() < size.height() - 40);
            QVERIFY(!m_host->find("sheetHandle")->isVisible());
        } else {
            QCOMPARE(qRound(r.bottom()), size.height());
            QVERIFY(m_host->find("sheetHandle")->isVisible());
        }
        QVERIFY(qAbs(r.center().x() - size.width() / 2.0) <= 1);
        // The window's top left corner, which lies outside the editor in both shapes.
        QTest::mouseClick(m_host->window(), Qt::LeftButton, {}, QPoint(4, 4));
        // A fixed wait, because for the dialog the point is that nothing happens, and there is no
        // change to wait for. After it, the dialog is still open and the sheet is closed.
        QTest::qWait(200);
        QCOMPARE(editorSheet()->property("opened").toBool(), dialog);
        // Without closing on a click beside it, the dialog has a close button of its own.
        QCOMPARE(m_host->find("sheetClose")->isVisible(), dialog);
        if (dialog) {
            m_host->click(m_host->find("sheetClose"));
            QTRY_VERIFY(!editorSheet()->property("opened").toBool());
        }
    }

    void editorCancelThenSave() {
        QVERIFY(load(false, {1280, 800}));
        // Taken after the first load, so the checks below count only the requests made since then.
        const int loads = int(m_service.requests("/api/subscribers").size());
        // Open on the first contact card, then close without saving: no reload.
        m_host->click(findAll(root(), "contactName").first());
        QTRY_VERIFY(editorSheet()->property("opened").toBool());
        QVERIFY(!editor()->isNew());
        QMetaObject::invokeMethod(editorSheet(), "close");
        QTRY_VERIFY(!editorSheet()->property("opened").toBool());
        // Gives an unwanted reload the time to reach the service before the count is compared.
        QTest::qWait(100);
        QCOMPARE(int(m_service.requests("/api/subscribers").size()), loads);

        // "Add subscriber", typed through the fields; the save reloads behind placeholders.
        QMetaObject::invokeMethod(m_host->find("people"), "edit", Q_ARG(QVariant, QVariant()));
        QTRY_VERIFY(editorSheet()->property("opened").toBool());
        QVERIFY(editor()->isNew());
        // A new contact starts without a name or number, so the editor is not valid and the button
        // is off.
        QVERIFY(!m_host->find("saveButton")->isEnabled());
        m_host->click(m_host->find("nameFieldInput"));
        m_host->typeText("Noor Al Amri");
        m_host->click(m_host->find("phoneFieldInput"));
        m_host->typeText("+968 9444 1234");
        QCOMPARE(editor()->cleanPhone(), QString("+96894441234"));
        QTRY_VERIFY(m_host->find("saveButton")->isEnabled());
        // Slows the reload that follows the save, so that the placeholders stay long enough to be
        // seen. It is set this late so that no earlier load is held up.
        m_service.delay("/api/subscribers", 400);
        m_host->click(m_host->find("saveButton"));
        QTRY_VERIFY(!editorSheet()->property("opened").toBool());
        QTRY_VERIFY(m_host->find("peopleSkeletons")->isVisible());
        QTRY_VERIFY(!people()->loading());
        // Exactly one more than before: a save reloads the list once, while closing without saving
        // did not.
        QCOMPARE(int(m_service.requests("/api/subscribers").size()), loads + 1);
        QVERIFY(std::any_of(people()->subscribers().begin(), people()->subscribers().end(),
                            [](const Subscriber &s) { return s.name == "Noor Al Amri"; }));
    }

    // A right click on a contact card offers to edit it and to copy its number, and its email
    // only when it has one. Copying puts the text on the clipboard and says so.
    void cardMenuCopies_data() {
        QTest::addColumn<bool>("email");
        QTest::addColumn<QString>("choice");
        QTest::newRow("copy number") << false << "cardMenuCopyNumber";
        QTest::newRow("copy email") << true << "cardMenuCopyEmail";
        QTest::newRow("copy number, with email") << true << "cardMenuCopyNumber";
        QTest::newRow("edit") << false << "cardMenuEdit";
    }
    void cardMenuCopies() {
        QFETCH(bool, email);
        QFETCH(QString, choice);
        QVERIFY(load(false, {1280, 800}));
        // The model can be filled before the list has made its cards, and contactWhere() stops at
        // the first missing card, so it would find nothing too early.
        QTRY_VERIFY(cardOf(root(), people()->visible()->at(0).id));
        const Subscriber *found = contactWhere(email);
        QVERIFY2(found, "no such contact near the top of the demo list");
        const Subscriber contact = *found;
        QTRY_VERIFY(cardOf(root(), contact.id));
        // A known text, so that the "edit" row can show that the clipboard was left alone and the
        // copy rows that it was replaced.
        QGuiApplication::clipboard()->setText("before");

        rightClick(cardOf(root(), contact.id));
        QTRY_VERIFY(cardMenu()->property("opened").toBool());
        QQuickItem *copyEmail = m_host->find("cardMenuCopyEmail");
        QCOMPARE(m_host->find("cardMenuEdit")->property("text").toString(),
                 QString("Edit contact"));
        QVERIFY(m_host->find("cardMenuEdit")->isVisible());
        QVERIFY(m_host->find("cardMenuCopyNumber")->isVisible());
        QCOMPARE(copyEmail->isVisible(), email);
        // Absent, it takes no room: the menu ends right after "Copy number".
        QQuickItem *box = cardMenu()->property("background").value<QQuickItem *>();
        QQuickItem *last = email ? copyEmail : m_host->find("cardMenuCopyNumber");
        // The distance from the bottom of the last visible entry to the bottom of the menu. At
        // most 8 leaves room for padding but not for a hidden entry still holding its place.
        const qreal gap =
            box->mapToScene({0, box->height()}).y() - last->mapToScene({0, last->height()}).y();
        QVERIFY2(gap >= 0 && gap <= 8, qPrintable(QString::number(gap)));

        m_host->click(m_host->find(choice));
        // Waits for "visible" and not for "opened", which turns false as soon as closing starts,
        // while the menu may still be on screen.
        QTRY_VERIFY(!cardMenu()->property("visible").toBool());
        if (choice == "cardMenuEdit") {
            QTRY_VERIFY(editorSheet()->property("opened").toBool());
            QCOMPARE(editor()->property("name").toString(), contact.name);
            QVERIFY(!editor()->isNew());
            QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
            return;
        }
        const bool number = choice == "cardMenuCopyNumber";
        // The email is read only when the email command was chosen, and that row asked for a
        // contact that has one, so there is a value behind the star.
        QCOMPARE(QGuiApplication::clipboard()->text(), number ? contact.phone : *contact.email);
        QTRY_COMPARE(m_host->find<QObject>("noticeText")->property("text").toString(),
                     QString(number ? "Number copied" : "Email copied"));
        QVERIFY(!editorSheet()->property("opened").toBool());
    }

    // With the list focused, Shift+F10 opens the current card's menu; Enter on "Edit contact"
    // opens the editor and the editor keeps the focus; Escape on "Copy number" leaves the focus
    // on the list.
    void cardMenuFromKeyboard() {
        QVERIFY(load(false, {1280, 800}));
        QQuickItem *list = m_host->find("contactList");
        QVERIFY(m_host->tabTo(list));
        // The list may start with no current row or with the first. From -1 it takes two presses
        // to reach row 1, from 0 it takes one, and the limit of three keeps a list that ignores
        // the key from looping forever.
        for (int i = 0; i < 3 && list->property("currentIndex").toInt() < 1; ++i)
            QTest::keyClick(m_host->window(), Qt::Key_Down);
        QCOMPARE(list->property("currentIndex").toInt(), 1);
        // The second row and not the first, so a menu that took the first card whatever the
        // current one was would be noticed.
        const Subscriber second = people()->visible()->at(1);

        QTest::keyClick(m_host->window(), Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(cardMenu()->property("opened").toBool());
        QCOMPARE(cardMenu()->property("subscriber").value<Subscriber>().id, second.id);
        // The first entry must have the focus before a key is sent, or Escape, and later Return,
        // could go to the list instead.
        QTRY_VERIFY(m_host->find("cardMenuEdit")->hasActiveFocus());
        QTest::keyClick(m_host->window(), Qt::Key_Escape);
        QTRY_VERIFY(!cardMenu()->property("visible").toBool());
        QTRY_VERIFY(list->hasActiveFocus());
        QCOMPARE(list->property("currentIndex").toInt(), 1);

        // The Menu key is the other way to open it. It is used after Escape has given the focus
        // back, which also shows that the list still takes keys.
        QTest::keyClick(m_host->window(), Qt::Key_Menu);
        QTRY_VERIFY(m_host->find("cardMenuEdit")->hasActiveFocus());
        QTest::keyClick(m_host->window(), Qt::Key_Return);
        QTRY_VERIFY(editorSheet()->property("opened").toBool());
        QCOMPARE(editor()->property("name").toString(), second.name);
        QTRY_VERIFY(!cardMenu()->property("visible").toBool());
        // The editor opened by the menu keeps the focus; the list does not take it back.
        QTest::qWait(100);
        QVERIFY(!list->hasActiveFocus());
        QQuickItem *focus = m_host->window()->activeFocusItem();
        auto *sheet = editorSheet()->property("contentItem").value<QQuickItem *>();
        QVERIFY(focus && sheet);
        // The parent of the content item is the popup's own item, which also holds parts outside
        // the content. The focus may be on it or on something inside it.
        QVERIFY2(focus == sheet->parentItem() || sheet->parentItem()->isAncestorOf(focus),
                 focus->metaObject()->className());
    }

    void screenshots_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light wide") << false << QSize(1280, 800);
        QTest::newRow("dark wide") << true << QSize(1280, 800);
        QTest::newRow("light narrow") << false << QSize(420, 800);
        QTest::newRow("dark narrow") << true << QSize(420, 800);
    }
    // The pictures are not compared with earlier ones. The test fails when a state cannot be
    // reached or a picture cannot be saved.
    void screenshots() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        QVERIFY(load(dark, size));
        QVERIFY(m_host->save(m_host->grab(), shotName("contacts", dark, size)));
        if (size.width() >= 900) {
            // The menu of a contact with an email.
            const auto withEmail = std::find_if(
                people()->subscribers().begin(), people()->subscribers().end(),
                [&](const Subscriber &s) { return s.hasEmail() && cardOf(root(), s.id); });
            QVERIFY(withEmail != people()->subscribers().end());
            rightClick(cardOf(root(), withEmail->id));
            QTRY_VERIFY(cardMenu()->property("opened").toBool());
            // Puts the pointer on an entry, so the picture includes its hover look.
            m_host->hover(m_host->find("cardMenuCopyNumber"));
            QVERIFY(m_host->save(m_host->grab(), shotName("card-menu", dark, size)));
            QTest::keyClick(m_host->window(), Qt::Key_Escape);
            QTRY_VERIFY(!cardMenu()->property("visible").toBool());
        }
        people()->setTab(1);
        QTRY_VERIFY(m_host->find("labelList")->isVisible());
        QVERIFY(m_host->save(m_host->grab(), shotName("labels", dark, size)));
        // Back to the contacts, so that they and not the labels are behind the editor in the
        // pictures below.
        people()->setTab(0);

        // The editor on a contact with labels, and an empty one for a new contact.
        const auto tagged =
            std::find_if(people()->subscribers().begin(), people()->subscribers().end(),
                         [](const Subscriber &s) { return s.tags.size() >= 2 && s.hasEmail(); });
        QVERIFY(tagged != people()->subscribers().end());
        QMetaObject::invokeMethod(m_host->find("people"), "edit",
                                  Q_ARG(QVariant, QVariant::fromValue(*tagged)));
        QTRY_VERIFY(editorSheet()->property("opened").toBool());
        QTest::qWait(250);
        QVERIFY(m_host->save(m_host->grab(), shotName("editor", dark, size)));
        // The editor must be fully closed before it is opened again. Otherwise the next wait could
        // be satisfied by the old one.
        QMetaObject::invokeMethod(editorSheet(), "close");
        QTRY_VERIFY(!editorSheet()->property("opened").toBool());
        QMetaObject::invokeMethod(m_host->find("people"), "edit", Q_ARG(QVariant, QVariant()));
        QTRY_VERIFY(editorSheet()->property("opened").toBool());
        QTest::qWait(250);
        QVERIFY(m_host->save(m_host->grab(), shotName("editor-new", dark, size)));
    }
};

QTEST_MAIN(PeopleViewTest)
#include "test_people_view.moc"
