// The media pieces rendered offscreen against a real stand-in service: avatars with a picture,
// with a broken address and without one; a voice note bubble, a video tile and media lines; the
// picture viewer zoomed by the wheel (four times at most) and with a picture that fails. PNGs go
// to $PALVIO_TEST_OUTPUT.

#include "core/api/api_client.h"
#include "screen_host.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "ui/media/audio_bubble_state.h"
#include "ui/media/media_network.h"
#include "ui/media/pan_zoom.h"

#include <QDesktopServices>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using namespace palvio;
using namespace palvio::test;

namespace {

// The scene each test loads. ScreenHost is handed dark, base, width and height, and the tests
// reach the items by objectName, so renaming one here breaks its lookups. The four avatars cover a
// relative path, a file leftover, a missing picture and no address at all.
const QByteArray kHost =
    "import QtQuick\n"
    "import Palvio\n"
    "Window {\n"
    "    id: window\n"
    "    property bool dark\n"
    "    property string base\n"
    "    color: kit.background\n"
    "    PalvioTheme { id: kit; dark: window.dark; stillness: true }\n"
    "    Column {\n"
    "        x: 24; y: 24; spacing: 16\n"
    "        Row {\n"
    "            spacing: 16\n"
    "            Avatar { objectName: 'withPicture'; theme: kit; name: 'Aisha Al-Balushi'\n"
    "                     size: 64; url: 'media/avatars/st-1.bmp'; serviceBaseUrl: window.base }\n"
    "            Avatar { objectName: 'fromFile'; theme: kit; name: 'Khalid'; size: 64\n"
    "                     url: 'file:///media/avatars/st-2.bmp'; serviceBaseUrl: window.base }\n"
    "            Avatar { objectName: 'broken'; theme: kit; name: 'Maya Fernandes'; size: 64\n"
    "                     url: '/media/avatars/missing.png'; serviceBaseUrl: window.base }\n"
    "            Avatar { objectName: 'noPicture'; theme: kit; name: 'Al Said Trading LLC'\n"
    "                     size: 64; serviceBaseUrl: window.base\n"
    "                     badge: Component { Rectangle { width: 17; height: 17; radius: 8.5\n"
    "                                                    color: '#25D366' } } }\n"
    "        }\n"
    "        AudioPlayerBubble { objectName: 'audio'; theme: kit\n"
    "                            url: window.base + '/media/demo/voice-1.wav' }\n"
    "        VideoBubble { objectName: 'video'; url: 'https://videos.example.com/tour.mp4' }\n"
    "        Row {\n"
    "            spacing: 8\n"
    "            MediaNote { theme: kit; text: 'Open Document'; action: function() {} }\n"
    "            MediaNote { theme: kit; iconName: 'error_outline'\n"
    "                        text: 'Attachment was not saved' }\n"
    "        }\n"
    "    }\n"
    "    MediaLightbox { objectName: 'lightbox'; theme: kit }\n"
    "}\n";

} // namespace

// Each test calls load for a fresh window over the shared service and API client, acts on it by
// clicks, wheel events or direct calls, and waits for the scene to catch up. cleanup then takes
// the window down, so no zoom or playback state passes from one test to the next.
class MediaViewTest : public QObject {
    Q_OBJECT

    DevService m_service;
    // Holds the picture cache for every load in the run, so a later test can find pictures that an
    // earlier one fetched.
    QTemporaryDir m_dir;
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<ScreenHost> m_host;
    std::unique_ptr<MediaNetworkFactory> m_media;
    QList<QUrl> m_opened;

    // Returns false when the scene did not load, with the reason in the log, so callers wrap it in
    // QVERIFY and stop before touching a missing window.
    bool load(bool dark) {
        m_host = std::make_unique<ScreenHost>();
        // Installed on the engine before the scene is loaded, so that the very first avatar
        // requests already go through the cache.
        m_media = installMediaCache(m_host->engine(), m_api.get(), m_dir.filePath("media"));
        QQuickWindow *window = m_host->load(
            kHost,
            {{"dark", dark}, {"base", m_service.baseUrl()}, {"width", 640}, {"height", 480}});
        if (!window)
            qWarning() << m_host->error();
        return window != nullptr;
    }
    QObject *lightbox() const { return m_host->find<QObject>("lightbox"); }
    // The name must belong to an Avatar in kHost, since the lookups are used without a check.
    // Hidden initials are the sign that the picture has taken their place.
    bool initialsShown(const QString &avatar) const {
        return m_host->find(avatar)->findChild<QQuickItem *>("avatarInitials")->isVisible();
    }
    // Sends one event of 120 units per notch, positive to zoom in, at the middle of the 640 by 480
    // window. sendEvent delivers it before returning.
    void wheel(int notches) {
        const QPointF at(320, 240);
        QWheelEvent event(at, m_host->window()->mapToGlobal(at.toPoint()), QPoint(),
                          QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QCoreApplication::sendEvent(m_host->window(), &event);
    }

public slots:
    // QDesktopServices calls this by its name through the meta-object system, so it must stay a
    // slot that takes a QUrl, and a rename has to be repeated in initTestCase.
    void recordOpen(const QUrl &url) { m_opened << url; }

private slots:
    void initTestCase() {
        QVERIFY2(m_service.start(), qPrintable(m_service.error()));
        // Made only after the service has started, because its base address is read here.
        m_api = std::make_unique<ApiClient>(m_service.baseUrl(), m_prefs, m_secrets);
        // The system's opener is replaced for web addresses, so nothing leaves the test.
        QDesktopServices::setUrlHandler("https", this, "recordOpen");
        QDesktopServices::setUrlHandler("http", this, "recordOpen");
    }
    // The handlers are global to the process and point to this object, so they must be gone before
    // it is.
    void cleanupTestCase() {
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("http");
    }
    // The window and its engine go first and the network factory after them, so the engine never
    // outlives the factory it was given.
    void cleanup() {
        m_host.reset();
        m_media.reset();
        m_opened.clear();
    }

    void avatars() {
        QVERIFY(load(false));
        // Pictures by path and by "file://" leftover load from the service.
        QTRY_VERIFY(!initialsShown("withPicture"));
        QTRY_VERIFY(!initialsShown("fromFile"));
        QCOMPARE(m_host->find("fromFile")->property("address").toString(),
                 m_service.baseUrl() + "/media/avatars/st-2.bmp");
        // An address that fails keeps the initials; without one they are all there is.
        QTRY_COMPARE(m_host->find("broken")
                         ->findChild<QQuickItem *>("avatarPicture")
                         ->property("status")
                         .toString(),
                     QString("failed"));
        QVERIFY(initialsShown("broken"));
        QCOMPARE(m_host->find("broken")
                     ->findChild<QQuickItem *>("avatarInitials")
                     ->property("text")
                     .toString(),
                 QString("MF"));
        QCOMPARE(m_host->find("noPicture")
                     ->findChild<QQuickItem *>("avatarInitials")
                     ->property("text")
                     .toString(),
                 QString("AL"));
    }

    void audioBubbleBeforePlaying() {
        QVERIFY(load(false));
        QQuickItem *audio = m_host->find("audio");
        QCOMPARE(audio->width(), 240.0);
        QCOMPARE(audio->findChild<QQuickItem *>("audioPosition")->property("text").toString(),
                 QString("00:00"));
        // The item hands out its C++ state object, which lets the test compare the rate after real
        // clicks on the item.
        auto *state = audio->property("audio").value<AudioBubbleState *>();
        m_host->click(audio->findChild<QQuickItem *>("audioRate"));
        // From 1x the first tap gives 1.5x and the second 2x; the third, below, wraps round to 1x.
        m_host->click(audio->findChild<QQuickItem *>("audioRate"));
        QCOMPARE(state->rateText(), QString("2x"));
        m_host->click(audio->findChild<QQuickItem *>("audioRate"));
        QCOMPARE(state->rateText(), QString("1x"));
        m_host->click(audio->findChild<QQuickItem *>("audioPlay"));
        // The length is known only once the player has read the file from the service, hence the
        // longer wait.
        QTRY_COMPARE_WITH_TIMEOUT(
            audio->findChild<QQuickItem *>("audioDuration")->property("text").toString(),
            QString("02:05"), 10000);
        m_host->click(audio->findChild<QQuickItem *>("audioPlay"));
        QTRY_VERIFY(!state->playing());
    }

    void videoOpensOutside() {
        QVERIFY(load(false));
        m_host->click(m_host->find("video"));
        // The click reaches recordOpen through the https handler set in initTestCase, so no
        // browser starts.
        QTRY_COMPARE(m_opened, QList<QUrl>{QUrl("https://videos.example.com/tour.mp4")});
    }

    void lightboxZoomsFourTimesAtMost() {
        QVERIFY(load(false));
        // An untyped parameter of a QML function is a QVariant to the meta-object system, so the
        // string has to be passed as one for the call to match.
        QMetaObject::invokeMethod(lightbox(), "show",
                                  Q_ARG(QVariant, m_service.baseUrl() + "/media/demo/photo-1.bmp"));
        QTRY_VERIFY(lightbox()->property("opened").toBool());
        QTRY_COMPARE(m_host->find("lightboxPicture")->property("status").toInt(), 1); // Ready
        auto *zoom = lightbox()->property("panZoom").value<PanZoom *>();
        wheel(3);
        // At 1.2 a notch, three notches come to about 1.73, so 1.5 leaves some room.
        QTRY_VERIFY(zoom->scale() > 1.5);
        // Twenty more notches, far beyond what is needed to reach 4, so the comparison below tests
        // the limit itself.
        for (int i = 0; i < 10; ++i)
            wheel(2);
        QTRY_COMPARE(zoom->scale(), 4.0);
        // Thirty notches out in a single event would shrink the picture far below its fitted size;
        // the scale must stop at 1.
        wheel(-30);
        QTRY_COMPARE(zoom->scale(), 1.0);
        m_host->click(m_host->find("lightboxOpen"));
        QTRY_COMPARE(m_opened.size(), 1);
        m_host->click(m_host->find("lightboxClose"));
        QTRY_VERIFY(!lightbox()->property("opened").toBool());
    }

    void lightboxBrokenPicture() {
        QVERIFY(load(true));
        // A file address is not one the app fetches, so the viewer has to show its broken state
        // even if such a file exists on the machine.
        QMetaObject::invokeMethod(lightbox(), "show",
                                  Q_ARG(QVariant, QString("file:///etc/hostname")));
        QTRY_VERIFY(m_host->find("lightboxBroken")->isVisible());
        QVERIFY(m_host->save(m_host->grab(), "media-lightbox-broken.png"));
    }

    void screenshots_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void screenshots() {
        QFETCH(bool, dark);
        QVERIFY(load(dark));
        // Waiting for both pictures keeps the screenshot from catching the initials shown during
        // loading.
        QTRY_VERIFY(!initialsShown("withPicture"));
        QTRY_VERIFY(!initialsShown("fromFile"));
        auto *state = m_host->find("audio")->property("audio").value<AudioBubbleState *>();
        state->cycleRate();
        state->toggle();
        // Position and length must both be known before the seek, which shows that playback is
        // really under way.
        QTRY_VERIFY_WITH_TIMEOUT(state->position() > 0 && state->duration() > 0, 10000);
        state->seek(41'000);
        QTRY_VERIFY_WITH_TIMEOUT(state->position() >= 41'000, 10000);
        // Paused before the grab so that the clock and slider stand still in the picture.
        state->toggle();
        QTRY_VERIFY(!state->playing());
        const QString theme = dark ? "dark" : "light";
        // The theme is part of the file name, so the light and dark rows do not overwrite each
        // other.
        QVERIFY(m_host->save(m_host->grab(), "media-pieces-" + theme + ".png"));

        QMetaObject::invokeMethod(lightbox(), "show",
                                  Q_ARG(QVariant, m_service.baseUrl() + "/media/demo/photo-4.bmp"));
        QTRY_COMPARE(m_host->find("lightboxPicture")->property("status").toInt(), 1);
        wheel(2);
        // Gives the event loop a moment to draw the zoomed picture before it is grabbed.
        QTest::qWait(100);
        QVERIFY(m_host->save(m_host->grab(), "media-lightbox-" + theme + ".png"));
    }
};

QTEST_MAIN(MediaViewTest)
#include "test_media_view.moc"
