// The keyboard of the signed-in frame, rendered offscreen against a real stand-in service: the
// "Keyboard shortcuts" sheet lists the shortcut table row for row, Ctrl+K reaches the inbox search
// from anywhere, and Escape closes what is on top before it goes back. PNGs go to
// $PALVIO_TEST_OUTPUT.

#include "core/api/api_client.h"
#include "core/chat/chat_store.h"
#include "core/notify/method_channel.h"
#include "core/notify/notifier.h"
#include "core/session/session.h"
#include "screen_host.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"
#include "ui/shell/shell_state.h"
#include "ui/shell/shortcuts.h"

#include <QAccessible>
#include <QQuickItem>
#include <QTest>

#include <algorithm>

using namespace palvio;
using namespace palvio::test;

namespace {

const QByteArray kHost = "import QtQuick\n"
                         "import Palvio\n"
                         "Window {\n"
                         "    id: window\n"
                         "    property bool dark\n"
                         "    property Session session\n"
                         "    color: kit.background\n"
                         "    PalvioTheme { id: kit; dark: window.dark; stillness: true }\n"
                         "    Shell {\n"
                         "        objectName: \"shell\"\n"
                         "        anchors.fill: parent\n"
                         "        focus: true\n"
                         "        theme: kit\n"
                         "        session: window.session\n"
                         "    }\n"
                         "}\n";

// Items of popups and Repeaters are only reachable through the visual tree.
void collect(QQuickItem *root, const QString &name, QList<QQuickItem *> &found) {
    if (!root)
        return;
    if (root->objectName() == name)
        found.append(root);
    for (QQuickItem *child : root->childItems())
        collect(child, name, found);
}

} // namespace

class ShortcutsTest : public QObject {
    Q_OBJECT

    DevService m_service;
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<ChatStore> m_chat;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<ScreenHost> m_host;

    QQuickItem *root() const { return m_host->window()->contentItem(); }
    QQuickItem *item(const QString &name) const { return findItem(root(), name); }
    ShellState *frame() const {
        return m_host->find("shell")->property("frame").value<ShellState *>();
    }
    QQuickItem *search() const { return item("inboxSearch"); }
    bool shown(const QString &name) const {
        QQuickItem *found = item(name);
        return found && found->isVisible() && found->width() > 0;
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(m_host->window(), Qt::Key(key), modifiers);
    }
    bool load(QSize size, bool dark = false) {
        m_host = std::make_unique<ScreenHost>();
        QQuickWindow *window =
            m_host->load(kHost, {{"dark", dark},
                                 {"width", size.width()},
                                 {"height", size.height()},
                                 {"session", QVariant::fromValue(m_session.get())}});
        if (!window)
            qWarning() << m_host->error();
        return window != nullptr;
    }
    // Opens the first conversation the way a tap on its row does.
    bool openFirst() {
        if (!QTest::qWaitFor([this] { return !m_chat->conversations().isEmpty(); }))
            return false;
        frame()->openFromList(m_chat->conversations().first().id);
        return QTest::qWaitFor([this] { return frame()->hasOpenConversation(); });
    }

private slots:
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.error())); }

    void init() {
        m_service.reset();
        m_api = std::make_unique<ApiClient>(m_service.baseUrl(), m_prefs, m_secrets);
        QCOMPARE(settleVoid(m_api->signIn("agent@palvio.test", DevService::password)).kind,
                 Ending::ok);
        m_chat = std::make_unique<ChatStore>(*m_api, nullptr, nullptr);
        m_session =
            std::make_unique<Session>(Session::Engines{.api = m_api.get(), .chat = m_chat.get()});
    }

    void cleanup() {
        m_host.reset();
        m_session.reset();
        if (m_chat)
            m_chat->dispose();
        m_chat.reset();
        m_api.reset();
    }

    // Ctrl+/ opens the sheet; it holds one named row per entry of the table, in the table's
    // order, under one heading per group, and Escape closes it.
    void sheetListsTheTable_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void sheetListsTheTable() {
        QFETCH(bool, dark);
        QVERIFY(load({1280, 860}, dark));
        QTRY_VERIFY(m_chat->connected());
        key(Qt::Key_Slash, Qt::ControlModifier);
        QObject *sheet = m_host->window()->findChild<QObject *>("shortcutsSheet");
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());

        QAccessible::setActive(true);
        QQuickItem *title = item("shortcutsTitle");
        QVERIFY(title && title->isVisible());
        QAccessibleInterface *heading = QAccessible::queryAccessibleInterface(title);
        QCOMPARE(heading->role(), QAccessible::Heading);
        QCOMPARE(heading->text(QAccessible::Name), QString("Keyboard shortcuts"));

        QList<QQuickItem *> rows;
        collect(root(), "shortcutRow", rows);
        const QList<ShortcutEntry> &table = shortcutTable();
        QCOMPARE(rows.size(), table.size());
        QStringList groups;
        for (qsizetype i = 0; i < table.size(); ++i) {
            const ShortcutEntry &entry = table.at(i);
            QQuickItem *row = rows.at(i);
            QCOMPARE(row->property("keys").toString(), entry.keysText());
            QCOMPARE(row->property("description").toString(), entry.description);
            QVERIFY(!entry.keysText().isEmpty());
            QVERIFY2(row->isVisible() && row->height() > 0, qPrintable(entry.description));
            QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(row);
            QCOMPARE(a11y->text(QAccessible::Name), entry.description + ", " + entry.keysText());
            if (!groups.contains(entry.group))
                groups.append(entry.group);
        }
        // The shortcuts bound by the frame and the keys the sheet names are one list.
        for (const char *keys : {"Ctrl+1", "Ctrl+5", "Ctrl+K", "Esc", "Ctrl+/"}) {
            QVERIFY2(std::any_of(table.begin(), table.end(),
                                 [&](const ShortcutEntry &e) { return e.keysText() == keys; }),
                     keys);
        }
        QList<QQuickItem *> headings;
        collect(root(), "shortcutGroup", headings);
        QStringList shownGroups;
        for (QQuickItem *h : headings) {
            if (!h->isVisible())
                continue;
            QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(h);
            QCOMPARE(a11y->role(), QAccessible::Heading);
            shownGroups.append(a11y->text(QAccessible::Name));
        }
        QCOMPARE(shownGroups, groups);

        QVERIFY(m_host->save(
            m_host->grab(), QStringLiteral("shortcuts-sheet-%1.png").arg(dark ? "dark" : "light")));
        key(Qt::Key_Escape);
        QTRY_VERIFY(!sheet->property("visible").toBool());
    }

    // Ctrl+K puts the keyboard in the inbox search from another section, from the narrow
    // layout's thread, and from the list itself.
    void ctrlKFocusesSearch_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("section");
        QTest::addColumn<bool>("thread");
        QTest::newRow("wide, Contacts") << 1280 << 2 << false;
        QTest::newRow("narrow, thread open") << 420 << 0 << true;
        QTest::newRow("narrow, thread open, Calls") << 420 << 3 << true;
        QTest::newRow("wide, Chats") << 1280 << 0 << false;
    }
    // Ctrl+F searches the open conversation; Escape ends that search before it leaves the
    // thread.
    void ctrlFSearchesTheConversation() {
        QVERIFY(load({420, 800}));
        QVERIFY(openFirst());
        QVERIFY(frame()->threadMode());
        key(Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(item("threadSearchField") && item("threadSearchField")->hasActiveFocus());
        key(Qt::Key_Escape);
        QTRY_VERIFY(!item("threadSearchField"));
        QVERIFY(frame()->threadMode());
        key(Qt::Key_Escape);
        QTRY_VERIFY(!frame()->threadMode());
    }

    void ctrlKFocusesSearch() {
        QFETCH(int, width);
        QFETCH(int, section);
        QFETCH(bool, thread);
        QVERIFY(load({width, 800}));
        if (thread) {
            QVERIFY(openFirst());
            QVERIFY(frame()->threadMode());
        }
        frame()->select(section);
        QTRY_VERIFY(!search() || !search()->hasActiveFocus());
        key(Qt::Key_K, Qt::ControlModifier);
        QTRY_COMPARE(frame()->section(), 0);
        QVERIFY(!frame()->threadMode());
        QTRY_VERIFY(search() && search()->hasActiveFocus());
        QVERIFY(shown("inboxSearch"));
        // What is typed next goes into the search.
        m_host->typeText("zq");
        QCOMPARE(search()->property("text").toString(), QString("zq"));
    }

    // Escape takes away what is on top, one thing at a time: the sheet, then the narrow
    // layout's thread; on the list, the search; in the wide layout the details panel; and then
    // nothing more.
    void escapeClosesTheTopmostFirst() {
        QVERIFY(load({420, 800}));
        QVERIFY(openFirst());
        QVERIFY(frame()->threadMode());
        QObject *sheet = m_host->window()->findChild<QObject *>("shortcutsSheet");
        key(Qt::Key_Slash, Qt::ControlModifier);
        QTRY_VERIFY(sheet->property("opened").toBool());

        key(Qt::Key_Escape);
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QVERIFY2(frame()->threadMode(), "one Escape closed the sheet and left the thread");

        key(Qt::Key_Escape);
        QTRY_VERIFY(!frame()->threadMode());
        QTRY_VERIFY(shown("listArea"));

        key(Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(search()->hasActiveFocus());
        m_host->typeText("zq");
        QTRY_COMPARE(search()->property("text").toString(), QString("zq"));
        key(Qt::Key_Escape);
        QTRY_COMPARE(search()->property("text").toString(), QString());
        QVERIFY(!search()->hasActiveFocus());
        QCOMPARE(frame()->section(), 0);

        // The wide layout has no thread to leave: Escape puts the details panel away and keeps
        // the conversation.
        m_host->window()->resize(1280, 800);
        QTRY_VERIFY(frame()->wide());
        frame()->openFromList(m_chat->conversations().first().id);
        QTRY_VERIFY(shown("detailsArea"));
        key(Qt::Key_Escape);
        QTRY_VERIFY(!shown("detailsArea"));
        QVERIFY(frame()->hasOpenConversation());
        QVERIFY(shown("threadArea"));
        key(Qt::Key_Escape);
        QVERIFY(frame()->hasOpenConversation());
    }
};

QTEST_MAIN(ShortcutsTest)
#include "test_shortcuts.moc"
