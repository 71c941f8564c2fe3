// The app window across runs, on two offscreen screens side by side: where it opens for a table
// of stored places, and the whole app against a real stand-in service keeping its size, place,
// maximised state and list column in its preferences file from one start to the next. Also its
// title, which leads with the unread count.

#include "core/api/api_client.h"
#include "core/chat/chat_store.h"
#include "core/platform/reduce_motion.h"
#include "core/platform/settings_preferences.h"
#include "core/platform/url_opener.h"
#include "core/session/inbox_app_state.h"
#include "core/session/session.h"
#include "screen_host.h"
#include "support/dev_service.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"
#include "ui/inbox_app.h"
#include "ui/root/window_layout.h"
#include "ui/shell/shell_state.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>

using namespace palvio;
using namespace palvio::test;

Q_DECLARE_METATYPE(std::optional<QRect>)

namespace {

// The offscreen platform's screens for this test: the primary one and one to its right.
const QRect kPrimary(0, 0, 1600, 1000);
const QRect kSecond(1600, 0, 1280, 900);

class NoUrls final : public UrlOpener {
public:
    bool open(const QUrl &) override { return false; }
};

} // namespace

class WindowTest : public QObject {
    Q_OBJECT

    DevService m_service;
    QTemporaryDir m_home;
    MemorySecretStore m_secrets;
    NoUrls m_urls;
    FixedReduceMotion m_still{true};
    std::unique_ptr<SettingsPreferences> m_prefs;

    InboxApp::Services services() {
        InboxApp::Services s;
        s.preferences = m_prefs.get();
        s.secrets = &m_secrets;
        s.urls = &m_urls;
        s.reduceMotion = &m_still;
        return s;
    }
    static QQuickWindow *windowOf(QQmlApplicationEngine &engine) {
        return qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    }
    static ShellState *frameOf(QQuickWindow *window) {
        QObject *shell = window->findChild<QObject *>("shell");
        return shell ? shell->property("frame").value<ShellState *>() : nullptr;
    }
    // A fresh start of the app, signed in from the remembered session, with its shell shown.
    bool startSignedIn(InboxApp &app, QQmlApplicationEngine &engine) {
        if (!app.show(engine))
            return false;
        return QTest::qWaitFor([&] { return frameOf(windowOf(engine)) != nullptr; }, 15000);
    }

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), kPrimary);
        QVERIFY(m_home.isValid());
        qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath("cache").toUtf8());
        QVERIFY2(m_service.start(), qPrintable(m_service.error()));
        qputenv("PALVIO_SERVICE_URL", m_service.baseUrl().toUtf8());
        m_prefs = std::make_unique<SettingsPreferences>(m_home.filePath("palvio.ini"));
    }

    void place_data() {
        QTest::addColumn<std::optional<QRect>>("stored");
        QTest::addColumn<QRect>("expected");
        const QSize def = WindowLayout::defaultSize;
        const QSize min = WindowLayout::minimumSize;
        auto centred = [](QSize size) {
            return QRect(QPoint((kPrimary.width() - size.width()) / 2,
                                (kPrimary.height() - size.height()) / 2),
                         size);
        };
        QTest::newRow("nothing stored") << std::optional<QRect>() << centred(def);
        QTest::newRow("on the primary screen")
            << std::optional(QRect(40, 30, 1000, 700)) << QRect(40, 30, 1000, 700);
        QTest::newRow("on the second screen")
            << std::optional(QRect(1700, 60, 1000, 700)) << QRect(1700, 60, 1000, 700);
        QTest::newRow("partly off, its top reachable")
            << std::optional(QRect(1400, 500, 1000, 700)) << QRect(1400, 500, 1000, 700);
        QTest::newRow("where a third screen was")
            << std::optional(QRect(5000, 200, 1000, 700)) << centred({1000, 700});
        QTest::newRow("below every screen")
            << std::optional(QRect(200, 1400, 1000, 700)) << centred({1000, 700});
        QTest::newRow("top above the screens")
            << std::optional(QRect(200, -400, 1000, 700)) << centred({1000, 700});
        QTest::newRow("only a sliver on screen")
            << std::optional(QRect(-960, 100, 1000, 700)) << centred({1000, 700});
        QTest::newRow("larger than its screen")
            << std::optional(QRect(1650, 10, 2000, 1200)) << QRect(1650, 10, 1280, 900);
        QTest::newRow("smaller than the minimum")
            << std::optional(QRect(100, 100, 200, 150)) << QRect(QPoint(100, 100), min);
    }
    void place() {
        QFETCH(std::optional<QRect>, stored);
        QFETCH(QRect, expected);
        QCOMPARE(WindowLayout::place(stored, {kPrimary, kSecond}, kPrimary), expected);
    }

    // Signed in, moved to the second screen, resized, the list column widened by keyboard; the
    // next start opens the same; maximised, the next start opens maximised and keeps the normal
    // size under it.
    void roundTrip() {
        const QRect moved(1700, 80, 1000, 700);
        qreal listWidth = 0;
        {
            InboxApp app(services());
            QQmlApplicationEngine engine;
            QVERIFY(app.show(engine));
            QQuickWindow *window = windowOf(engine);
            QCOMPARE(window->title(), QString("PalVio"));
            QTRY_COMPARE_WITH_TIMEOUT(app.state().screenName(), QString("login"), 15000);
            QCOMPARE(
                settleVoid(app.state().api()->signIn("agent@palvio.test", DevService::password))
                    .kind,
                Ending::ok);
            app.state().onSignedIn();
            QTRY_VERIFY(frameOf(window));
            window->setGeometry(moved);
            QTRY_COMPARE(window->geometry(), moved);
            QTRY_VERIFY(frameOf(window)->wide());
            QQuickItem *handle = findItem(window->contentItem(), "listHandle");
            QVERIFY(handle && handle->isVisible());
            handle->forceActiveFocus();
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(window, Qt::Key_Right);
            listWidth = WindowLayout::listDefault + 3 * 16;
            QTRY_COMPARE(findItem(window->contentItem(), "listArea")->width(), listWidth);
            window->close();
        }
        QCOMPARE(m_prefs->value("palvio_window_x"), std::optional<QString>("1700"));
        {
            InboxApp app(services());
            QQmlApplicationEngine engine;
            QVERIFY(startSignedIn(app, engine));
            QQuickWindow *window = windowOf(engine);
            QTRY_COMPARE(window->screen()->geometry(), kSecond);
            QTRY_COMPARE(window->geometry(), moved);
            QVERIFY(!(window->windowStates() & Qt::WindowMaximized));
            QTRY_COMPARE(findItem(window->contentItem(), "listArea")->width(), listWidth);
            window->showMaximized();
            QTRY_VERIFY(window->windowStates() & Qt::WindowMaximized);
            QTRY_VERIFY(window->width() > moved.width());
            // Closed by quitting rather than through the window: what was seen is still kept.
        }
        {
            InboxApp app(services());
            QQmlApplicationEngine engine;
            QVERIFY(startSignedIn(app, engine));
            QQuickWindow *window = windowOf(engine);
            QTRY_VERIFY(window->windowStates() & Qt::WindowMaximized);
            QTRY_COMPARE(window->screen()->geometry(), kSecond);
            // The normal place under the maximised window is still the one to go back to (the
            // offscreen platform cannot show it: it knows no normal size for a window that
            // opened maximised).
            QCOMPARE(app.windowLayout().storedGeometry(), std::optional<QRect>(moved));
        }
        QCOMPARE(m_prefs->value("palvio_window_maximized"), std::optional<QString>("true"));
        QCOMPARE(m_prefs->value("palvio_window_width"), std::optional<QString>("1000"));
    }

    // A place stored on a screen that is no longer there opens centred on the primary screen,
    // at the stored size.
    void offScreenPlaceFallsBack() {
        m_prefs->setValue("palvio_window_x", "4200");
        m_prefs->setValue("palvio_window_y", "300");
        m_prefs->setValue("palvio_window_width", "1000");
        m_prefs->setValue("palvio_window_height", "700");
        m_prefs->setValue("palvio_window_maximized", "false");
        InboxApp app(services());
        QQmlApplicationEngine engine;
        QVERIFY(app.show(engine));
        QQuickWindow *window = windowOf(engine);
        QTRY_COMPARE(window->geometry(), QRect(300, 150, 1000, 700));
        QCOMPARE(window->screen()->geometry(), kPrimary);
        QCOMPARE(window->minimumSize(), WindowLayout::minimumSize);
    }

    // At the smallest size the window allows, in the narrow layout and at the first width of
    // the wide one, every control of the frame lies whole inside the window, with both of the
    // strips above it showing (offline, notifications off).
    void minimumSizeHoldsTheControls_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("controls");
        QTest::newRow("narrow") << WindowLayout::minimumSize.width()
                                << QStringList{"newMessage", "sortButton", "inboxSearch",
                                               "pill_mine",  "bottom_0",   "bottom_4",
                                               "inboxFooter"};
        QTest::newRow("wide") << int(ShellState::wideFrom)
                              << QStringList{"newMessage", "sortButton",  "inboxSearch", "rail_0",
                                             "rail_4",     "inboxFooter", "listHandle"};
    }
    void minimumSizeHoldsTheControls() {
        QFETCH(int, width);
        QFETCH(QStringList, controls);
        InboxApp app(services());
        QQmlApplicationEngine engine;
        QVERIFY(startSignedIn(app, engine));
        QQuickWindow *window = windowOf(engine);
        window->showNormal();
        window->resize(width, WindowLayout::minimumSize.height());
        QTRY_COMPARE(window->size(), QSize(width, WindowLayout::minimumSize.height()));
        QTRY_VERIFY(frameOf(window)->width() == width);
        QTest::qWait(50);
        window->grabWindow().save(QDir(screenOutputDir())
                                      .filePath(QStringLiteral("window-minimum-%1x%2.png")
                                                    .arg(width)
                                                    .arg(WindowLayout::minimumSize.height())));
        const QRectF bounds(QPointF(0, 0), window->size());
        for (const QString &name : controls) {
            QQuickItem *item = findItem(window->contentItem(), name);
            QVERIFY2(item && item->isVisible(), qPrintable(name));
            const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            QVERIFY2(bounds.contains(rect), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                                                           .arg(name)
                                                           .arg(rect.x())
                                                           .arg(rect.y())
                                                           .arg(rect.width())
                                                           .arg(rect.height())));
        }
    }

    // The title leads with the unread count while there is one, and is the app's name alone
    // once everything is read.
    void titleCountsUnread() {
        InboxApp app(services());
        QQmlApplicationEngine engine;
        QVERIFY(startSignedIn(app, engine));
        QQuickWindow *window = windowOf(engine);
        ChatStore *chat = app.state().session()->chat();
        QTRY_VERIFY_WITH_TIMEOUT(chat->totalUnread() > 0, 10000);
        QTRY_COMPARE(window->title(), QString("(%1) PalVio").arg(chat->totalUnread()));
        // A conversation is read once the service has delivered its thread.
        const QList<Conversation> listed = chat->conversations();
        for (const Conversation &c : listed) {
            if (c.unreadCount == 0)
                continue;
            chat->openConversation(c.id);
            QTRY_VERIFY(std::none_of(
                chat->conversations().begin(), chat->conversations().end(),
                [&](const Conversation &o) { return o.id == c.id && o.unreadCount > 0; }));
        }
        QCOMPARE(chat->totalUnread(), 0);
        QTRY_COMPARE(window->title(), QString("PalVio"));
    }
};

int main(int argc, char *argv[]) {
    // Two screens, written for the offscreen platform before the application starts.
    QTemporaryDir config;
    const QString path = config.filePath("screens.json");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    auto screen = [](const char *name, QRect r) {
        return QStringLiteral("{\"name\": \"%1\", \"x\": %2, \"y\": %3, \"width\": %4, "
                              "\"height\": %5, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, "
                              "\"dpr\": 1}")
            .arg(QLatin1String(name))
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height());
    };
    file.write(QStringLiteral("{\"screens\": [%1, %2]}")
                   .arg(screen("primary", kPrimary), screen("second", kSecond))
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).toUtf8());
    QGuiApplication app(argc, argv);
    // The test closes windows; the application goes on.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    WindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window.moc"
