// The update screen rendered offscreen in both themes, with and without a store address.
// PNGs are written to $PALVIO_TEST_OUTPUT for looking at.

#include "ui/inbox_app.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

class UpgradeScreenTest : public QObject {
    Q_OBJECT

    QString outputDir() const
    {
        const QString dir = qEnvironmentVariable("PALVIO_TEST_OUTPUT", QDir::tempPath());
        QDir().mkpath(dir);
        return dir;
    }

private slots:
    void initTestCase() { QVERIFY(palvio::mainQmlUrl().isValid()); }

    void renders_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("storeUrl");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("title");

        QTest::newRow("light with store") << false << "https://store.example/palvio"
                                          << QColor("#F8FAFC") << QColor("#0F172A");
        QTest::newRow("light without store") << false << "" << QColor("#F8FAFC")
                                             << QColor("#0F172A");
        QTest::newRow("dark with store") << true << "https://store.example/palvio"
                                         << QColor("#090D14") << QColor("#E2E8F0");
        QTest::newRow("dark without store") << true << "" << QColor("#090D14")
                                            << QColor("#E2E8F0");
    }
    void renders()
    {
        QFETCH(bool, dark);
        QFETCH(QString, storeUrl);
        QFETCH(QColor, background);
        QFETCH(QColor, title);

        QQuickView view;
        QQmlComponent paletteComponent(view.engine(),
                                       QUrl("qrc:/qt/qml/Palvio/kit/Palette.qml"));
        std::unique_ptr<QObject> palette(paletteComponent.createWithInitialProperties(
            {{"dark", dark}}));
        QVERIFY2(palette, qPrintable(paletteComponent.errorString()));

        view.setInitialProperties({{"theme", QVariant::fromValue(palette.get())},
                                   {"message", "This version of PalVio is too old to work with "
                                               "the server. Install the latest one to carry on."},
                                   {"storeUrl", storeUrl}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(900, 640);
        view.setSource(QUrl("qrc:/qt/qml/Palvio/root/UpgradeScreen.qml"));
        QVERIFY2(view.status() == QQuickView::Ready, qPrintable(view.errors().value(0).toString()));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        auto *button = view.rootObject()->findChild<QQuickItem *>("updateNow");
        QVERIFY(button);
        QCOMPARE(button->isVisible(), !storeUrl.isEmpty());
        auto *heading = view.rootObject()->findChild<QQuickItem *>("upgradeTitle");
        QCOMPARE(heading->property("text").toString(), QString("Time to update"));
        QCOMPARE(heading->property("color").value<QColor>(), title);

        const QImage shot = view.grabWindow();
        QCOMPARE(shot.pixelColor(5, 5), background);
        const QString name = QStringLiteral("upgrade-%1-%2.png")
                                 .arg(dark ? "dark" : "light",
                                      storeUrl.isEmpty() ? "no-store" : "store");
        QVERIFY(shot.save(QDir(outputDir()).filePath(name)));

        if (!storeUrl.isEmpty()) {
            QSignalSpy pressed(view.rootObject(), SIGNAL(updateRequested()));
            const QPointF centre = button->mapToScene(QPointF(button->width() / 2,
                                                             button->height() / 2));
            QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
            QCOMPARE(pressed.size(), 1);
        }
    }
};

QTEST_MAIN(UpgradeScreenTest)
#include "test_upgrade_screen.moc"
