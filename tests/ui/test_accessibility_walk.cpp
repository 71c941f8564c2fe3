// Every screen of the app as a screen reader user meets it, one after another in the real window
// under Xvfb: the sign-in methods, the inbox wide and narrow, its sort menu, "New message", the
// shortcuts sheet, Contacts with both tabs and the contact editor, and the other sections. The
// screens are reached by the screen reader's actions and by real key presses. On each one:
//   - no control the screen reader reports showing is nameless;
//   - nothing reported showing lies outside the window or has no size, and the lists read out
//     hold just the rows on screen;
//   - one round of Tab (the arrows in a menu) shows the focus ring on every stop, on screen,
//     without leaving an open sheet;
//   - the headings are announced as headings;
//   - every control can be reached from the keyboard.

#include "atspi_desktop.h"
#include "ui/auth/login_screen.h"
#include "ui/inbox/compose_model.h"
#include "ui/inbox/inbox_model.h"
#include "ui/inbox/visible_conversations.h"
#include "ui/people/people_model.h"
#include "ui/people/subscriber_list_model.h"
#include "ui/shell/shell_state.h"
#include "ui/thread/thread_screen.h"

#include <QAccessible>
#include <QQuickItem>

using namespace palvio;
using namespace palvio::test;

namespace {

// Roles a person acts on: each must say what it is.
bool isControl(const SpiNode &node) {
    static const QStringList roles{
        "push button",     "toggle button",   "check box", "radio button", "page tab",
        "entry",           "password text",   "combo box", "list item",    "menu item",
        "check menu item", "radio menu item", "slider",    "spin button",  "link"};
    if (roles.contains(node.role))
        return true;
    // Editable text; a static text's role is "label" or "static".
    if (node.role == "text")
        return node.states.contains("editable") || node.states.contains("focusable");
    // A column edge that the arrow keys move.
    if (node.role == "separator")
        return node.states.contains("focusable");
    return false;
}

// What the screen reader gets wrong on this window: nameless controls, nodes reported showing
// that are not on screen, controls no key reaches.
QStringList readerFaults(const SpiWindow &window) {
    QStringList faults;
    if (window.extents.isEmpty())
        return {"the window reports no extents"};
    for (const SpiNode &node : window.nodes) {
        if (node.role == "application" || node.role == "frame" || node.role == "window")
            continue;
        const bool control = isControl(node);
        // A password field reports no name whatever it is given (Qt 6.4); it reads its label
        // as its description instead.
        if (control && node.name.isEmpty() &&
            !(node.role == "password text" && !node.description.isEmpty()))
            faults << "nameless: " + node.describe();
        if (node.extents.isEmpty())
            faults << "showing with no size: " + node.describe();
        else if (!node.extents.intersects(window.extents))
            faults << "showing outside the window: " + node.describe();
        // A list or a menu moves the focus between its rows with the arrows; a list item
        // only read, as the shortcuts sheet's rows, needs no key.
        if (control && node.role != "list item" && !node.states.contains("focusable") &&
            node.keyboard != "list" && node.keyboard != "menu")
            faults << "no key reaches it: " + node.describe();
    }
    return faults;
}

QStringList headingsOf(const SpiWindow &window) {
    QStringList headings;
    for (const SpiNode &node : window.nodes) {
        if (node.role == "heading")
            headings << node.name;
    }
    return headings;
}

// Names the controls of a role that start with one of `names` followed by ", " (the list rows
// read as "name, detail"), sorted.
QStringList rowsRead(const SpiWindow &window, const QStringList &names) {
    QStringList read;
    for (const SpiNode &node : window.nodes) {
        if (node.role != "push button")
            continue;
        for (const QString &name : names) {
            if (node.name.startsWith(name + ", ")) {
                read << name;
                break;
            }
        }
    }
    read.sort();
    return read;
}

QRectF sceneRect(const QQuickItem *item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

void collectRings(QQuickItem *item, QList<QQuickItem *> &rings) {
    if (item->objectName() == QLatin1String("focusRing"))
        rings << item;
    for (QQuickItem *child : item->childItems())
        collectRings(child, rings);
}

// How a stop of the Tab chain is named in a failure.
QString labelOf(QQuickItem *item) {
    if (!item)
        return "(nothing)";
    QString name;
    if (QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item))
        name = face->text(QAccessible::Name);
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(item->metaObject()->className(), name, item->objectName());
}

// The ring showing `focus`: a FocusRing whose control is the focused item or holds it.
QQuickItem *ringFor(QQuickItem *focus, QQuickItem *root) {
    QList<QQuickItem *> rings;
    collectRings(root, rings);
    for (QQuickItem *ring : std::as_const(rings)) {
        auto *control = ring->property("control").value<QQuickItem *>();
        if (!control || !(control == focus || control->isAncestorOf(focus)))
            continue;
        auto *outline = ring->findChild<QQuickItem *>("focusOutline");
        if (ring->property("shown").toBool() && ring->isVisible() && outline &&
            outline->opacity() > 0)
            return ring;
    }
    return nullptr;
}

// Whether the ring can be seen: its middle is inside the window and inside every ancestor
// that clips (a list or a sheet scrolled so that the focused control is out of sight).
bool ringOnScreen(QQuickItem *ring, QQuickWindow *window) {
    const QPointF middle = sceneRect(ring).center();
    if (!QRectF(0, 0, window->width(), window->height()).contains(middle))
        return false;
    for (QQuickItem *item = ring->parentItem(); item; item = item->parentItem()) {
        if (item->clip() && !sceneRect(item).contains(middle))
            return false;
    }
    return true;
}

} // namespace

class AccessibilityWalkTest : public QObject {
    Q_OBJECT
public:
    QString unavailable;

private:
    AccessibleApp m_fixture;
    Reader *m_reader = nullptr;
    QString m_label; // the label the contacts are filtered by

    QQuickWindow *window() const { return m_fixture.window(); }
    template <typename T = QObject> T *find(const char *name) const {
        return window()->findChild<T *>(QString::fromLatin1(name));
    }
    template <typename T> T *modelOf(const char *name) const {
        QObject *screen = find(name);
        return screen ? screen->property("model").value<T *>() : nullptr;
    }
    // The item of an open popup (sheet or menu): the Tab chain must stay inside it.
    QQuickItem *popupItem(const QString &name) const {
        if (name.isEmpty())
            return nullptr;
        QObject *popup = window()->findChild<QObject *>(name);
        auto *content = popup ? popup->property("contentItem").value<QQuickItem *>() : nullptr;
        return content ? content->parentItem() : nullptr;
    }
    bool popupOpen(const char *name) const {
        QObject *popup = find(name);
        return popup && popup->property("opened").toBool();
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window(), Qt::Key(key), modifiers);
    }

    // One round of `key` from wherever the focus is: each stop must wear a ring that can be
    // seen, and stay inside `container` when one is given. The round ends where it started, or
    // where the key no longer moves the focus (the last row of a menu).
    QStringList ringFaults(int key, QQuickItem *container, QStringList *round) {
        QStringList faults;
        QList<QQuickItem *> seen;
        for (int i = 0; i < 80; ++i) {
            QTest::keyClick(window(), Qt::Key(key));
            QQuickItem *focus = window()->activeFocusItem();
            if (!seen.isEmpty() && (focus == seen.first() || focus == seen.last()))
                return faults;
            seen << focus;
            *round << labelOf(focus);
            if (!focus) {
                faults << "the key leaves nothing focused";
                return faults;
            }
            if (container && !(focus == container || container->isAncestorOf(focus)))
                faults << "leaves the open sheet for " + labelOf(focus);
            QQuickItem *ring = nullptr;
            if (!QTest::qWaitFor(
                    [&] { return (ring = ringFor(focus, window()->contentItem())) != nullptr; },
                    1000))
                faults << "no focus ring on " + labelOf(focus);
            else if (!ringOnScreen(ring, window()))
                faults << "focus ring out of sight on " + labelOf(focus);
        }
        faults << "the round does not come back: " + round->join(", ");
        return faults;
    }

    // Goes to the screen of one row of the walk, as a person would.
    void arrive(const QString &screen) {
        auto *frame =
            find("shell") ? find("shell")->property("frame").value<ShellState *>() : nullptr;
        auto *inbox = modelOf<InboxModel>("conversationListScreen");
        auto *people = modelOf<PeopleModel>("peopleScreen");
        if (screen == "sign-in, one-time code") {
            QVERIFY(m_reader->wait("push button", "Sign in"));
            QCOMPARE(m_reader->press("page tab", "One-time code")["pressed"].toString(),
                     QString("One-time code"));
            QVERIFY(m_reader->wait("push button", "Send me a code"));
        } else if (screen == "sign-in, password") {
            QCOMPARE(m_reader->press("page tab", "Password")["pressed"].toString(),
                     QString("Password"));
            QVERIFY(m_reader->wait("push button", "Sign in"));
        } else if (screen == "inbox, wide" || screen == "inbox, narrow") {
            if (screen == "inbox, narrow") {
                window()->resize(420, 800);
                QTRY_VERIFY(!frame->wide());
            }
            key(Qt::Key_1, Qt::ControlModifier);
            QTRY_COMPARE(frame->section(), 0);
            QTRY_VERIFY_WITH_TIMEOUT(!inbox->loading() && inbox->conversations()->count() > 0,
                                     15000);
        } else if (screen == "sort menu") {
            QCOMPARE(m_reader->press("push button", "Sort conversations")["pressed"].toString(),
                     QString("Sort conversations"));
            QTRY_VERIFY(popupOpen("sortMenu"));
        } else if (screen == "new message" || screen == "new message, narrow") {
            QCOMPARE(m_reader->press("push button", "New message")["pressed"].toString(),
                     QString("New message"));
            QTRY_VERIFY(popupOpen("composeSheet"));
            auto *compose = find("composeSheet")->property("model").value<ComposeModel *>();
            QTRY_VERIFY_WITH_TIMEOUT(!compose->loading() && compose->contacts()->count() > 0,
                                     10000);
        } else if (screen == "keyboard shortcuts") {
            key(Qt::Key_Slash, Qt::ControlModifier);
            QTRY_VERIFY(popupOpen("shortcutsSheet"));
        } else if (screen == "contacts, subscribers") {
            key(Qt::Key_3, Qt::ControlModifier);
            QTRY_VERIFY((people = modelOf<PeopleModel>("peopleScreen")));
            QTRY_VERIFY_WITH_TIMEOUT(!people->loading() && people->visible()->count() > 0, 10000);
        } else if (screen == "contacts, labels") {
            QCOMPARE(m_reader->press("page tab", "Labels")["pressed"].toString(),
                     QString("Labels"));
            QTRY_COMPARE(people->tab(), 1);
            QVERIFY(!people->labelList().isEmpty());
        } else if (screen == "contacts, one label") {
            const QVariantMap label = people->labelList().constFirst().toMap();
            m_label = label.value("name").toString();
            const QString name = m_label + ", " + label.value("detail").toString();
            QCOMPARE(m_reader->press("push button", name)["pressed"].toString(), name);
            QTRY_COMPARE(people->labelFilter(), m_label);
            QTRY_COMPARE(people->tab(), 0);
        } else if (screen == "contact editor, new") {
            QCOMPARE(m_reader->press("push button", "Add subscriber")["pressed"].toString(),
                     QString("Add subscriber"));
            QTRY_VERIFY(popupOpen("subscriberEditor"));
        } else if (screen == "contact editor, with labels") {
            // The first contact with the label: its labels read as chips to remove.
            const QModelIndex first = people->visible()->index(0);
            const QString name =
                QStringLiteral("%1, %2, %3")
                    .arg(first.data(SubscriberListModel::NameRole).toString(),
                         first.data(SubscriberListModel::DetailRole).toString(),
                         first.data(SubscriberListModel::WhatsappOptInRole).toBool()
                             ? "WhatsApp"
                             : "No WhatsApp");
            QCOMPARE(m_reader->press("push button", name)["pressed"].toString(), name);
            QTRY_VERIFY(popupOpen("subscriberEditor"));
            QVERIFY(m_reader->wait("push button", "Remove " + m_label));
        } else if (screen == "bookings" || screen == "calls" || screen == "profile") {
            const int section = screen == "bookings" ? 1 : screen == "calls" ? 3 : 4;
            key(Qt::Key_1 + section, Qt::ControlModifier);
            QTRY_COMPARE(frame->section(), section);
        } else if (screen == "thread, narrow") {
            // The first conversation's tile, pressed as the screen reader reads it.
            VisibleConversations *rows = inbox->conversations();
            const QString title =
                rows->data(rows->index(0), VisibleConversations::TitleRole).toString();
            QString name;
            for (const SpiNode &node : m_reader->audit().nodes) {
                if (node.role == "push button" && node.name.startsWith(title + ",")) {
                    name = node.name;
                    break;
                }
            }
            QVERIFY2(!name.isEmpty(), qPrintable("no tile reads " + title));
            QCOMPARE(m_reader->press("push button", name)["pressed"].toString(), name);
            QTRY_VERIFY(frame->threadMode());
            auto *thread = find("threadArea")->property("screen").value<ThreadScreen *>();
            QTRY_VERIFY_WITH_TIMEOUT(!thread->loadingThread() && thread->rows()->count() > 0,
                                     10000);
        } else if (screen == "message menu") {
            auto *list = qobject_cast<QQuickItem *>(find("messageList"));
            QVERIFY(list);
            list->forceActiveFocus(Qt::TabFocusReason);
            key(Qt::Key_Menu);
            QTRY_VERIFY(popupOpen("messageMenu"));
        } else {
            QFAIL(qPrintable("no way to " + screen));
        }
    }

    // Leaves a sheet or a menu the way a keyboard user does.
    void leave(const QString &popup) {
        if (popup.isEmpty())
            return;
        key(Qt::Key_Escape);
        QTRY_VERIFY(!popupOpen(popup.toLatin1().constData()));
    }

    // The contacts read out are the rows of the list's model, after a search too.
    void contactsReadAreTheRows() {
        auto *people = modelOf<PeopleModel>("peopleScreen");
        SubscriberListModel *rows = people->visible();
        const auto names = [&] {
            QStringList all;
            for (int r = 0; r < rows->rowCount(); ++r)
                all << rows->index(r).data(SubscriberListModel::NameRole).toString();
            all.sort();
            return all;
        };
        const QStringList shown = names();
        QVERIFY(!shown.isEmpty());
        const QStringList read = rowsRead(m_reader->audit(), shown);
        QVERIFY2(!read.isEmpty(), "no contact is read out");
        for (const QString &name : read)
            QVERIFY2(shown.contains(name), qPrintable(name + " is not in the list"));

        // A search for one of them: the cards pooled by the search are not read out.
        const QString query = shown.constFirst();
        const QString before = people->query();
        people->setQuery(query);
        QTRY_VERIFY(rows->rowCount() < shown.size() || shown.size() == 1);
        const QStringList matching = names();
        QTest::qWait(200);
        QCOMPARE(rowsRead(m_reader->audit(), shown), matching);
        people->setQuery(before);
        QTRY_COMPARE(names(), shown);
    }

    void walkTable() {
        QTest::addColumn<QString>("screen");
        // The headings the screen must announce as such.
        QTest::addColumn<QStringList>("headings");
        // The open sheet or menu the keyboard must stay in; left with Escape.
        QTest::addColumn<QString>("popup");
    }

    void walkOne() {
        QFETCH(QString, screen);
        QFETCH(QStringList, headings);
        QFETCH(QString, popup);
        arrive(screen);
        if (QTest::currentTestFailed())
            return;
        // Layouts and the screen reader's view settle.
        QTest::qWait(300);

        const SpiWindow read = m_reader->audit();
        QVERIFY2(!read.nodes.isEmpty(), "the screen reader found nothing");
        const QStringList faults = readerFaults(read);
        QVERIFY2(faults.isEmpty(), qPrintable(screen + ":\n  " + faults.join("\n  ")));
        const QStringList announced = headingsOf(read);
        for (const QString &heading : headings)
            QVERIFY2(announced.contains(heading),
                     qPrintable(heading + " is not a heading; headings: " + announced.join(", ")));

        if (screen.startsWith("contacts, subscribers") || screen == "contacts, one label")
            contactsReadAreTheRows();

        QStringList round;
        const int roundKey =
            popup == "sortMenu" || popup == "messageMenu" ? Qt::Key_Down : Qt::Key_Tab;
        const QStringList rings = ringFaults(roundKey, popupItem(popup), &round);
        QVERIFY2(rings.isEmpty(), qPrintable(screen + ":\n  " + rings.join("\n  ") +
                                             "\n  round: " + round.join(", ")));
        QVERIFY2(round.size() > 0, "no stop in the round");
        leave(popup);

        // The label filter's chip takes the filter away when the screen reader presses it.
        if (screen == "contact editor, new") {
            const QString remove = "Remove " + m_label;
            QCOMPARE(m_reader->press("push button", remove)["pressed"].toString(), remove);
            QTRY_VERIFY(modelOf<PeopleModel>("peopleScreen")->labelFilter().isEmpty());
        }
    }

private slots:
    void initTestCase() {
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        const QString failed = m_fixture.start();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        m_reader = m_fixture.reader.get();
        window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window()));
    }

    void cleanupTestCase() { m_fixture.stop(); }

    // A screen that failed leaves no sheet or menu open over the next one.
    void cleanup() {
        for (const char *name :
             {"sortMenu", "composeSheet", "shortcutsSheet", "subscriberEditor", "messageMenu"}) {
            if (popupOpen(name))
                QMetaObject::invokeMethod(find(name), "close");
        }
    }

    void signInScreens_data() {
        walkTable();
        QTest::newRow("one-time code")
            << "sign-in, one-time code" << QStringList{"Welcome back"} << QString();
        QTest::newRow("password") << "sign-in, password" << QStringList{"Welcome back"}
                                  << QString();
    }
    void signInScreens() { walkOne(); }

    void signIn() {
        auto *model = modelOf<LoginScreen>("loginView");
        QVERIFY(model);
        model->setIdentifier("owner@palvio.test");
        model->setPassword(DevService::password);
        QCOMPARE(m_reader->press("push button", "Sign in")["pressed"].toString(),
                 QString("Sign in"));
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.app->state().screenName(), QString("shell"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(find("conversationListScreen"), 10000);
    }

    void signedInScreens_data() {
        walkTable();
        const QStringList contacts{"Contacts"};
        QTest::newRow("inbox, wide") << "inbox, wide" << QStringList() << QString();
        QTest::newRow("sort menu") << "sort menu" << QStringList() << "sortMenu";
        QTest::newRow("new message")
            << "new message" << QStringList{"New message"} << "composeSheet";
        QTest::newRow("keyboard shortcuts")
            << "keyboard shortcuts"
            << QStringList{"Keyboard shortcuts", "Sections", "Conversations", "General"}
            << "shortcutsSheet";
        QTest::newRow("contacts, subscribers") << "contacts, subscribers" << contacts << QString();
        QTest::newRow("contacts, labels") << "contacts, labels" << contacts << QString();
        QTest::newRow("contacts, one label") << "contacts, one label" << contacts << QString();
        QTest::newRow("contact editor, with labels")
            << "contact editor, with labels" << QStringList{"Edit subscriber"}
            << "subscriberEditor";
        QTest::newRow("contact editor, new")
            << "contact editor, new" << QStringList{"New subscriber"} << "subscriberEditor";
        QTest::newRow("bookings") << "bookings" << QStringList{"Bookings"} << QString();
        QTest::newRow("calls") << "calls" << QStringList{"Calls"} << QString();
        QTest::newRow("profile") << "profile" << QStringList{"Profile"} << QString();
        QTest::newRow("inbox, narrow") << "inbox, narrow" << QStringList() << QString();
        QTest::newRow("new message, narrow")
            << "new message, narrow" << QStringList{"New message"} << "composeSheet";
        QTest::newRow("thread, narrow") << "thread, narrow" << QStringList() << QString();
        QTest::newRow("message menu") << "message menu" << QStringList() << "messageMenu";
    }
    void signedInScreens() { walkOne(); }
};

int main(int argc, char *argv[]) {
    return runOnDesktop<AccessibilityWalkTest>(argc, argv);
}

#include "test_accessibility_walk.moc"
