// The app as a screen reader meets it: the real window under Xvfb with the AT-SPI bus, read by
// Debian's pyatspi against a real stand-in service. The sign-in fields are found by name before
// any has the focus, pressing "Sign in" through the accessibility action signs in, and in the
// inbox the conversations read out after a filter or a search are exactly the rows left on
// screen, with the message hits under a real heading.

#include "atspi_desktop.h"
#include "ui/auth/login_screen.h"
#include "ui/inbox/inbox_model.h"
#include "ui/inbox/visible_conversations.h"

#include <QQuickItem>

#include <cstring>

using namespace palvio;
using namespace palvio::test;

namespace {

QStringList titlesOf(const VisibleConversations *rows) {
    QStringList titles;
    for (int r = 0; r < rows->count(); ++r)
        titles << rows->data(rows->index(r), VisibleConversations::TitleRole).toString();
    titles.sort();
    return titles;
}

} // namespace

class SignInAccessibilityTest : public QObject {
    Q_OBJECT
public:
    QString unavailable;

private:
    AccessibleApp m_fixture;
    DevService *m_service = nullptr;
    InboxApp *m_app = nullptr;
    Reader *m_reader = nullptr;
    QStringList m_allTitles;

    QQuickWindow *window() const { return m_fixture.window(); }
    // The conversation tiles the screen reader reports showing, as the titles they start with.
    QStringList tilesRead() {
        QStringList titles;
        for (const QString &control : m_reader->controls()) {
            if (!control.startsWith("push button: "))
                continue;
            const QString name = control.mid(int(strlen("push button: ")));
            for (const QString &title : std::as_const(m_allTitles)) {
                if (name.startsWith(title + ", ")) {
                    titles << title;
                    break;
                }
            }
        }
        titles.sort();
        return titles;
    }

private slots:
    void initTestCase() {
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        const QString failed = m_fixture.start();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        m_service = m_fixture.service.get();
        m_app = m_fixture.app.get();
        m_reader = m_fixture.reader.get();
    }

    void cleanupTestCase() { m_fixture.stop(); }

    void signInThroughTheScreenReader() {
        // The sign-in screen follows the start-up animation.
        QVERIFY(m_reader->wait("push button", "Sign in"));
        QObject *view = window()->findChild<QObject *>("loginView");
        QVERIFY(view);
        auto *model = view->property("model").value<LoginScreen *>();
        QVERIFY(model);

        // Every control is there with its name and role before anything has the focus or any
        // text: empty fields included.
        const QStringList seen = m_reader->controls();
        for (const QString expected :
             {"push button: Sign in", "push button: Forgot password?", "push button: Show password",
              "check box: Remember me", "page tab: Password", "page tab: One-time code",
              "text: Email or phone number", "label: Password", "password text: "}) {
            QVERIFY2(seen.contains(expected), qPrintable(expected + "\n" + seen.join('\n')));
        }
        // This system has no Sign in with Apple, so no button offers it.
        QVERIFY2(!seen.join('\n').contains("Apple"), qPrintable(seen.join('\n')));
        QVERIFY(model->identifier().isEmpty());

        const QJsonArray controls = m_reader->ask("controls")["controls"].toArray();
        for (const QJsonValue &c : controls) {
            if (c["role"].toString() == "push button")
                QVERIFY2(c["actions"].toArray().contains("Press"),
                         qPrintable(c["name"].toString()));
        }

        // Text fields offer the screen reader no way to type; a person types with the keyboard.
        model->setIdentifier("owner@palvio.test");
        model->setPassword(DevService::password);
        const QJsonObject pressed = m_reader->press("push button", "Sign in");
        QCOMPARE(pressed["pressed"].toString(), QString("Sign in"));
        QTRY_COMPARE_WITH_TIMEOUT(m_service->requests("/api/auth/admin-login").size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_app->state().screenName(), QString("shell"), 10000);
    }

    // After a filter and after a search, the tiles read out are the rows left on screen: none
    // that the filter took away, and the message hits come under a heading.
    void inboxReadsOnlyTheRowsOnScreen() {
        QCOMPARE(m_app->state().screenName(), QString("shell"));
        QObject *screen = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (screen = window()->findChild<QObject *>("conversationListScreen")) != nullptr, 10000);
        auto *inbox = screen->property("model").value<InboxModel *>();
        QVERIFY(inbox);
        VisibleConversations *rows = inbox->conversations();
        QTRY_VERIFY_WITH_TIMEOUT(!inbox->loading() && rows->count() > 0, 15000);
        m_allTitles = titlesOf(rows);
        auto *list = window()->findChild<QQuickItem *>("conversationList");
        QVERIFY(list);

        // All conversations: more than fit, so the list builds and pools tiles.
        QTRY_VERIFY_WITH_TIMEOUT(!tilesRead().isEmpty(), 10000);
        const QStringList before = tilesRead();
        QVERIFY2(before.size() < rows->count(), qPrintable(before.join(", ")));
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTest::qWait(300);
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        QTest::qWait(300);

        // "Needs me", pressed as a screen reader user would.
        const QString needsMe = QStringLiteral("Needs me, %1").arg(inbox->needsMeCount());
        QVERIFY(inbox->needsMeCount() > 0);
        QCOMPARE(m_reader->press("push button", needsMe)["pressed"].toString(), needsMe);
        QTRY_COMPARE(inbox->filter(), QString("mine"));
        const QStringList mine = titlesOf(rows);
        QVERIFY(!mine.isEmpty() && mine.size() < m_allTitles.size());
        QTest::qWait(300);
        for (const QString &title : tilesRead())
            QVERIFY2(mine.contains(title), qPrintable(title + " was filtered out"));

        // Then a name typed into the search: a row or two, all on screen. The tiles the
        // search took away must not be read out.
        inbox->onQueryChanged(mine.first());
        QTRY_VERIFY(titlesOf(rows).size() < mine.size());
        const QStringList named = titlesOf(rows);
        QVERIFY2(!named.isEmpty() && named.size() <= 3, qPrintable(named.join(", ")));
        QTest::qWait(300);
        QCOMPARE(tilesRead(), named);

        // A word from inside messages on "All": the rows it leaves, and the hits under a
        // heading the screen reader announces as one.
        inbox->onQueryChanged(QString());
        inbox->setFilter("all");
        inbox->onQueryChanged("pickup");
        QTRY_VERIFY_WITH_TIMEOUT(!inbox->shownHits().isEmpty(), 5000);
        // Hits are read as "title, the matching text", so they count as matches too.
        QStringList found = titlesOf(rows);
        for (const QVariant &hit : inbox->shownHits())
            found << hit.toMap().value("title").toString();
        // The last row at the top, so that the hits' heading below it is on screen.
        if (rows->count() > 0)
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, rows->count() - 1),
                                      Q_ARG(int, 0));
        QTest::qWait(300);
        for (const QString &title : tilesRead())
            QVERIFY2(found.contains(title), qPrintable(title + " does not match the search"));
        const QStringList seen = m_reader->controls();
        QVERIFY2(seen.contains("heading: Found in messages"), qPrintable(seen.join('\n')));
    }
};

int main(int argc, char *argv[]) {
    return runOnDesktop<SignInAccessibilityTest>(argc, argv);
}

#include "test_sign_in_accessibility.moc"
