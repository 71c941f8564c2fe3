#pragma once

// Shared by the screen tests: loads a scene of the "Palvio" module into an offscreen window,
// renders it and saves PNGs to $PALVIO_TEST_OUTPUT for looking at.

#include "ui/inbox_app.h"
#include "ui/kit/app_fonts.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

namespace palvio::test {

inline QString screenOutputDir() {
    const QString dir = qEnvironmentVariable("PALVIO_TEST_OUTPUT", QDir::tempPath());
    QDir().mkpath(dir);
    return dir;
}

// The first item named `name` in the visual tree under `root`: items a Repeater or a list makes
// are only reachable that way. A list's delegate on its way out (its QML context already gone,
// deleted later) stays in the tree for a moment; it is not something a user can reach, so it is
// passed over.
inline QQuickItem *findItem(QQuickItem *root, const QString &name) {
    if (!root)
        return nullptr;
    if (const QQmlContext *context = qmlContext(root); context && !context->isValid())
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// Where `item` lies in its window.
inline QRectF sceneRect(const QQuickItem *item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

class ScreenHost {
public:
    ScreenHost() {
        installAppFonts();
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }

    QQmlEngine &engine() { return m_engine; }

    // Creates `qml` (a Window) with the given initial properties and shows it. Null, with the
    // reason in `error()`, when it does not load.
    QQuickWindow *load(const QByteArray &qml, const QVariantMap &properties = {}) {
        m_window.reset();
        QQmlComponent component(&m_engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/Host.qml")));
        if (!component.isReady()) {
            m_error = component.errorString();
            return nullptr;
        }
        std::unique_ptr<QObject> root(component.createWithInitialProperties(properties));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        if (!window) {
            m_error = component.errorString();
            return nullptr;
        }
        root.release();
        m_window.reset(window);
        window->show();
        if (!QTest::qWaitForWindowExposed(window)) {
            m_error = QStringLiteral("window not exposed");
            return nullptr;
        }
        return window;
    }

    QString error() const { return m_error; }
    QQuickWindow *window() const { return m_window.get(); }

    template <typename T = QQuickItem> T *find(const QString &name) const {
        if (!m_window)
            return nullptr;
        // Items declared in a Window are QObject children of the window, not of its content item.
        if (T *found = m_window->findChild<T *>(name))
            return found;
        return m_window->contentItem()->findChild<T *>(name);
    }

    // Lets pending bindings, layouts and frames settle, then grabs the window.
    QImage grab() {
        QTest::qWait(50);
        return m_window->grabWindow();
    }

    bool save(const QImage &image, const QString &name) const {
        return image.save(QDir(screenOutputDir()).filePath(name));
    }

    // Types text into whatever has the keyboard focus.
    void typeText(const QString &text) {
        for (const QChar c : text)
            QTest::keyClick(m_window.get(), c.toLatin1());
    }

    // Clicks the middle of an item.
    void click(QQuickItem *item) {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint());
    }

    // Moves the mouse over the middle of an item.
    void hover(QQuickItem *item) {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseMove(m_window.get(), centre.toPoint());
    }

    // Presses Tab until `item` (or an item inside it) has the active focus; false when a whole
    // round of the Tab chain never reaches it.
    bool tabTo(QQuickItem *item, int limit = 80) {
        for (int i = 0; i < limit; ++i) {
            QQuickItem *focus = m_window->activeFocusItem();
            if (focus && (focus == item || item->isAncestorOf(focus)))
                return true;
            QTest::keyClick(m_window.get(), Qt::Key_Tab);
        }
        return false;
    }

    // One round of the Tab chain from wherever the focus is: for each stop, the objectName of the
    // nearest item in `names` that is the stop or holds it, or "(ClassName objectName)" for a
    // stop that is none of them. Empty when the chain does not come round within `limit` steps.
    QStringList tabRound(const QStringList &names, int limit = 120) {
        const auto label = [&](QQuickItem *focus) {
            for (QQuickItem *item = focus; item; item = item->parentItem()) {
                if (names.contains(item->objectName()))
                    return item->objectName();
            }
            return focus ? QStringLiteral("(%1 %2)").arg(focus->metaObject()->className(),
                                                         focus->objectName())
                         : QStringLiteral("(none)");
        };
        QStringList round;
        QList<QQuickItem *> seen;
        for (int i = 0; i < limit; ++i) {
            QTest::keyClick(m_window.get(), Qt::Key_Tab);
            QQuickItem *focus = m_window->activeFocusItem();
            if (!seen.isEmpty() && focus == seen.first())
                return round;
            seen.append(focus);
            round.append(label(focus));
        }
        return {};
    }

private:
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QString m_error;
};

} // namespace palvio::test
