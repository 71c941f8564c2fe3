#include "ui/kit/key_focus.h"

#include <QFocusEvent>

namespace palvio {

KeyFocus::KeyFocus(QObject *parent)
    : QObject(parent) {}

KeyFocus::~KeyFocus() {
    if (m_item)
        m_item->removeEventFilter(this);
    if (m_window)
        m_window->removeEventFilter(this);
}

bool KeyFocus::fromKeyboard(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason;
}

void KeyFocus::setItem(QQuickItem *item) {
    if (item == m_item)
        return;
    if (m_item) {
        m_item->removeEventFilter(this);
        disconnect(m_focusConnection);
    }
    m_item = item;
    m_keyboard = false;
    if (m_item) {
        m_item->installEventFilter(this);
        m_focusConnection =
            connect(m_item, &QQuickItem::activeFocusChanged, this, &KeyFocus::update);
    }
    emit itemChanged();
    setKeyboard(false);
}

bool KeyFocus::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_item) {
        if (event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // Back from a menu or another window: as it was.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                setKeyboard(fromKeyboard(reason));
            update();
        } else if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                setKeyboard(false);
            update();
        }
    } else if (watched == m_window) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            setKeyboard(false);
            break;
        default:
            break;
        }
    }
    return false;
}

void KeyFocus::setKeyboard(bool keyboard) {
    m_keyboard = keyboard;
    // Presses are watched only while there is a ring to take away, so a window with many
    // controls does not filter every press through each of them.
    QQuickWindow *window = keyboard && m_item ? m_item->window() : nullptr;
    if (window != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        if (m_window)
            m_window->installEventFilter(this);
    }
    update();
}

void KeyFocus::update() {
    const bool shown = m_keyboard && m_item && m_item->hasActiveFocus();
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit shownChanged();
}

} // namespace palvio
