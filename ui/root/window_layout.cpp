#include "ui/root/window_layout.h"

#include "core/platform/preferences.h"

#include <algorithm>

#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QWindow>

Q_LOGGING_CATEGORY(lcWindowLayout, "palvio.window")

namespace palvio {

namespace {

const QString kX = QStringLiteral("palvio_window_x");
const QString kY = QStringLiteral("palvio_window_y");
const QString kWidth = QStringLiteral("palvio_window_width");
const QString kHeight = QStringLiteral("palvio_window_height");
const QString kMaximized = QStringLiteral("palvio_window_maximized");
const QString kList = QStringLiteral("palvio_list_width");
const QString kDetails = QStringLiteral("palvio_details_width");

std::optional<int> readInt(const Preferences &preferences, const QString &key) {
    const std::optional<QString> text = preferences.value(key);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int value = text->toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

qreal readWidth(const Preferences &preferences, const QString &key, qreal fallback, qreal min,
                qreal max) {
    const std::optional<int> stored = readInt(preferences, key);
    return stored ? std::clamp(qreal(*stored), min, max) : fallback;
}

} // namespace

WindowLayout::WindowLayout(Preferences *preferences, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences) {
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(saveDelay);
    connect(&m_saveTimer, &QTimer::timeout, this, &WindowLayout::save);
    restore();
}

WindowLayout::~WindowLayout() {
    save();
}

void WindowLayout::restore() {
    if (!m_preferences)
        return;
    const Preferences &p = *m_preferences;
    const std::optional<int> x = readInt(p, kX), y = readInt(p, kY), w = readInt(p, kWidth),
                             h = readInt(p, kHeight);
    if (x && y && w && h && *w > 0 && *h > 0)
        m_normal = QRect(*x, *y, *w, *h);
    m_maximized = p.value(kMaximized).value_or(QString()) == QLatin1String("true");
    m_listWidth = readWidth(p, kList, listDefault, listMin, listMax);
    m_detailsWidth = readWidth(p, kDetails, detailsDefault, detailsMin, detailsMax);
}

QRect WindowLayout::place(std::optional<QRect> stored, const QList<QRect> &screens, QRect primary,
                          QSize fallbackSize, QSize minimum) {
    auto fit = [&minimum](QSize size, const QRect &screen) {
        return size.boundedTo(screen.size()).expandedTo(minimum);
    };
    if (stored) {
        const QRect strip(stored->x(), stored->y(), stored->width(), reachableHeight);
        for (const QRect &screen : screens) {
            const QRect shown = strip.intersected(screen);
            if (shown.width() >= std::min(reachableWidth, stored->width()) &&
                shown.height() >= reachableHeight)
                return QRect(stored->topLeft(), fit(stored->size(), screen));
        }
    }
    const QSize size = fit(stored ? stored->size() : fallbackSize, primary);
    return QRect(primary.x() + (primary.width() - size.width()) / 2,
                 primary.y() + (primary.height() - size.height()) / 2, size.width(), size.height());
}

WindowLayout::Placement WindowLayout::placement() const {
    QList<QRect> areas;
    QRect primary(QPoint(0, 0), defaultSize);
    for (QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    if (QScreen *screen = QGuiApplication::primaryScreen())
        primary = screen->availableGeometry();
    return {place(m_normal, areas, primary), m_maximized};
}

void WindowLayout::attach(QWindow *window) {
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (!window)
        return;
    window->installEventFilter(this);
    for (auto signal :
         {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(window, signal, this, &WindowLayout::sampleSoon);
    connect(window, &QWindow::windowStateChanged, this, &WindowLayout::onStateChanged);
    m_states = window->windowStates();
    sample();
}

bool WindowLayout::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_window && event->type() == QEvent::Close) {
        sample();
        save();
    }
    return QObject::eventFilter(watched, event);
}

void WindowLayout::sampleSoon() {
    // One move or resize arrives as up to four changes: they are looked at together.
    if (m_samplePending)
        return;
    m_samplePending = true;
    QMetaObject::invokeMethod(this, &WindowLayout::sample, Qt::QueuedConnection);
}

void WindowLayout::sample() {
    m_samplePending = false;
    // The state is the one last announced: a sample that runs while the window is taken down
    // would otherwise read a maximised size as a normal one.
    if (!m_window || !m_window->isVisible() ||
        (m_states & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QRect geometry = m_window->geometry();
    if (geometry == m_normal)
        return;
    m_previousNormal = m_normal;
    m_normal = geometry;
    changed();
}

void WindowLayout::onStateChanged() {
    if (!m_window)
        return;
    m_states = m_window->windowStates();
    if (m_states & Qt::WindowMinimized)
        return; // a minimised window keeps the state it will come back in
    const bool maximized = m_states & (Qt::WindowMaximized | Qt::WindowFullScreen);
    if (maximized) {
        // Some window managers send the maximised size a moment before the maximised state:
        // that size was never the window's normal one.
        if (m_normal == m_window->geometry() && m_previousNormal)
            m_normal = m_previousNormal;
    } else {
        sampleSoon();
    }
    if (maximized != m_maximized) {
        m_maximized = maximized;
        changed();
    }
}

void WindowLayout::setListWidth(qreal width) {
    width = std::clamp(width, listMin, listMax);
    if (qFuzzyCompare(width, m_listWidth))
        return;
    m_listWidth = width;
    emit columnsChanged();
    changed();
}

void WindowLayout::setDetailsWidth(qreal width) {
    width = std::clamp(width, detailsMin, detailsMax);
    if (qFuzzyCompare(width, m_detailsWidth))
        return;
    m_detailsWidth = width;
    emit columnsChanged();
    changed();
}

void WindowLayout::changed() {
    m_dirty = true;
    m_saveTimer.start();
}

void WindowLayout::save() {
    m_saveTimer.stop();
    if (!m_dirty || !m_preferences)
        return;
    m_dirty = false;
    Preferences &p = *m_preferences;
    if (m_normal) {
        p.setValue(kX, QString::number(m_normal->x()));
        p.setValue(kY, QString::number(m_normal->y()));
        p.setValue(kWidth, QString::number(m_normal->width()));
        p.setValue(kHeight, QString::number(m_normal->height()));
    }
    p.setValue(kMaximized, m_maximized ? QStringLiteral("true") : QStringLiteral("false"));
    p.setValue(kList, QString::number(qRound(m_listWidth)));
    p.setValue(kDetails, QString::number(qRound(m_detailsWidth)));
    qCDebug(lcWindowLayout) << "[Window] kept" << m_normal.value_or(QRect()) << "maximised"
                            << m_maximized << "columns" << m_listWidth << m_detailsWidth;
}

} // namespace palvio
