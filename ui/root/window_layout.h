#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <chrono>
#include <optional>

#include <QtQml/qqml.h>

class QWindow;

namespace palvio {

class Preferences;

// The window's size, place and maximised state and the wide layout's column widths, kept in the
// app's preferences from one run to the next. The launcher's window is placed from it before it
// is shown and followed while it runs; the shell reads and sets the column widths.
class WindowLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the app")
    // The conversation list's width and the details panel's, as the user left them.
    Q_PROPERTY(qreal listWidth READ listWidth WRITE setListWidth NOTIFY columnsChanged)
    Q_PROPERTY(qreal detailsWidth READ detailsWidth WRITE setDetailsWidth NOTIFY columnsChanged)

public:
    // Measured offscreen with both strips above the frame showing (offline, notifications
    // off): at 420 wide the narrow inbox header just holds its buttons whole, and 560 high
    // leaves one whole conversation row between the header and the bottom bar (at the former
    // 520 not even one). The window test checks the frame's controls at this size.
    static constexpr QSize minimumSize{420, 560};
    static constexpr QSize defaultSize{1180, 780};
    static constexpr qreal listDefault = 340;
    static constexpr qreal listMin = 280;
    static constexpr qreal listMax = 560;
    static constexpr qreal detailsDefault = 300;
    static constexpr qreal detailsMin = 260;
    static constexpr qreal detailsMax = 440;
    // How much of the window's top strip (where it is grabbed to move it) must lie on a screen
    // for a stored place to be used.
    static constexpr int reachableWidth = 64;
    static constexpr int reachableHeight = 24;

    // Changes are written this long after the last one, and at once when the window closes.
    static constexpr std::chrono::milliseconds saveDelay{800};

    struct Placement {
        QRect geometry;
        bool maximized = false;
    };

    // Without preferences nothing is kept beyond this object.
    explicit WindowLayout(Preferences *preferences, QObject *parent = nullptr);
    ~WindowLayout() override;

    // Where the window opens: the stored place when its top strip lies on one of the screens
    // (`screens` are their available areas), sized to fit that screen; otherwise the stored or
    // default size centred on `primary`.
    static QRect place(std::optional<QRect> stored, const QList<QRect> &screens, QRect primary,
                       QSize fallbackSize = WindowLayout::defaultSize,
                       QSize minimum = WindowLayout::minimumSize);

    // The stored place on the current screens.
    Placement placement() const;

    // Follows a window from now on: its normal geometry and maximised state are kept and saved.
    void attach(QWindow *window);
    // Writes what is not written yet.
    void save();

    qreal listWidth() const { return m_listWidth; }
    void setListWidth(qreal width);
    qreal detailsWidth() const { return m_detailsWidth; }
    void setDetailsWidth(qreal width);

    // The stored normal geometry, if any.
    std::optional<QRect> storedGeometry() const { return m_normal; }
    bool maximized() const { return m_maximized; }

signals:
    void columnsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restore();
    void sampleSoon();
    void sample();
    void onStateChanged();
    void changed();

    Preferences *m_preferences;
    QPointer<QWindow> m_window;
    QTimer m_saveTimer;
    bool m_samplePending = false;
    Qt::WindowStates m_states;
    bool m_dirty = false;
    std::optional<QRect> m_normal;
    std::optional<QRect> m_previousNormal;
    bool m_maximized = false;
    qreal m_listWidth = listDefault;
    qreal m_detailsWidth = detailsDefault;
};

} // namespace palvio
