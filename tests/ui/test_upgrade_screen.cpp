// The update screen rendered offscreen in both themes, with and without a store address.
// PNGs are written to $PALVIO_TEST_OUTPUT for looking at.

#include "ui/inbox_app.h"
#include "ui/kit/app_fonts.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

// Loads the update screen in a small QML window once per data row and checks what a user would
// see: the button, the heading and the background colour. Each row pairs a theme with a store
// address or an empty one, along with the colours expected for that theme. The rendered window is
// saved as a PNG, and rows with an address also click the button and expect one signal from the
// screen.
class UpgradeScreenTest : public QObject {
    Q_OBJECT

    QString outputDir() const {
        const QString dir = qEnvironmentVariable("PALVIO_TEST_OUTPUT", QDir::tempPath());
        // QImage::save does not create directories, so the folder has to exist before the first
        // shot is written.
        QDir().mkpath(dir);
        return dir;
    }

private slots:
    void initTestCase() {
        QVERIFY(palvio::mainQmlUrl().isValid());
        palvio::installAppFonts();
    }

    void renders_data() {
        // The column names and types must match the QFETCH calls in renders(), since a mismatch
        // shows up only at run time.
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("storeUrl");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("title");

        QTest::newRow("light with store")
            << false << "https://store.example/palvio" << QColor("#F8FAFC") << QColor("#0F172A");
        QTest::newRow("light without store")
            << false << "" << QColor("#F8FAFC") << QColor("#0F172A");
        QTest::newRow("dark with store")
            << true << "https://store.example/palvio" << QColor("#090D14") << QColor("#E2E8F0");
        QTest::newRow("dark without store") << true << "" << QColor("#090D14") << QColor("#E2E8F0");
    }
    void renders() {
        QFETCH(bool, dark);
        QFETCH(QString, storeUrl);
        QFETCH(QColor, background);
        QFETCH(QColor, title);

        // Declared before the component and the root object, so it is destroyed after both of
        // them.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // The window sets no colour of its own, so the background checked later has to be painted
        // by the screen.
        component.setData("import QtQuick\n"
                          "import Palvio\n"
                          "Window {\n"
                          "    id: window\n"
                          "    property bool dark\n"
                          "    property string storeUrl\n"
                          "    width: 900; height: 640\n"
                          "    property alias screen: screen\n"
                          "    PalvioTheme { id: tokens; dark: window.dark }\n"
                          "    UpgradeScreen {\n"
                          "        id: screen\n"
                          "        anchors.fill: parent\n"
                          "        theme: tokens\n"
                          "        message: \"This version of PalVio is too old to work with the "
                          "server. Install the latest one to carry on.\"\n"
                          "        storeUrl: window.storeUrl\n"
                          "    }\n"
                          "}\n",
                          QUrl("qrc:/test/UpgradeHost.qml"));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // Passing both values at creation means the bindings never see the unset defaults first.
        std::unique_ptr<QObject> root(
            component.createWithInitialProperties({{"dark", dark}, {"storeUrl", storeUrl}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(window);
        auto *screen = root->property("screen").value<QQuickItem *>();
        QVERIFY(screen);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        auto *button = screen->findChild<QQuickItem *>("updateNow");
        QVERIFY(button);
        // The button exists in every row; without an address it is only hidden, so it is still
        // found above.
        QCOMPARE(button->isVisible(), !storeUrl.isEmpty());
        auto *heading = screen->findChild<QQuickItem *>("upgradeTitle");
        QCOMPARE(heading->property("text").toString(), QString("Time to update"));
        QCOMPARE(heading->property("color").value<QColor>(), title);

        const QImage shot = window->grabWindow();
        // A pixel near the corner stays clear of the screen's content.
        QCOMPARE(shot.pixelColor(5, 5), background);
        // A dark row with an empty address gives upgrade-dark-no-store.png, so the four rows write
        // four different files.
        const QString name =
            QStringLiteral("upgrade-%1-%2.png")
                .arg(dark ? "dark" : "light", storeUrl.isEmpty() ? "no-store" : "store");
        QVERIFY(shot.save(QDir(outputDir()).filePath(name)));

        if (!storeUrl.isEmpty()) {
            // The screen is known here only as a QQuickItem, so the signal is looked up by its
            // text signature.
            QSignalSpy pressed(screen, SIGNAL(updateRequested()));
            // The click takes window coordinates, while the button's width and height are in its
            // own.
            const QPointF centre =
                button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
            QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
            QCOMPARE(pressed.size(), 1);
        }
    }
};

QTEST_MAIN(UpgradeScreenTest)
#include "test_upgrade_screen.moc"
