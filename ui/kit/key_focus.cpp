#include "ui/kit/key_focus.h"

#include <QFocusEvent>

namespace palvio {

namespace {

// What the last input in a window was: a key, or a press of a pointer. One per window, made by
// the first focus ring in it.
class InputModality : public QObject {
public:
    explicit InputModality(QQuickWindow *window)
        : QObject(window) {
        window->installEventFilter(this);
    }

    static InputModality *of(QQuickWindow *window) {
        if (!window)
            return nullptr;
        // Without Q_OBJECT, findChild's qobject_cast would take any child of the window for one.
        for (QObject *child : window->children()) {
            if (auto *found = dynamic_cast<InputModality *>(child))
                return found;
        }
        return new InputModality(window);
    }

    bool keyboard() const { return m_keyboard; }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            m_keyboard = true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            m_keyboard = false;
            break;
        default:
            break;
        }
        return false;
    }

private:
    bool m_keyboard = false;
};

} // namespace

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
        connect(m_item, &QQuickItem::windowChanged, this, &KeyFocus::watchInput);
        watchInput();
    }
    emit itemChanged();
    setKeyboard(false);
}

bool KeyFocus::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_item) {
        if (event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (fromKeyboard(reason)) {
                setKeyboard(true);
            } else if (reason == Qt::OtherFocusReason) {
                const InputModality *input = InputModality::of(m_item->window());
                setKeyboard(input && input->keyboard());
            } else if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
                // Back from a menu or another window it stays as it was; a click is no key.
                setKeyboard(false);
            }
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

void KeyFocus::watchInput() {
    if (m_item)
        InputModality::of(m_item->window());
}

void KeyFocus::update() {
    const bool shown = m_keyboard && m_item && m_item->hasActiveFocus();
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit shownChanged();
}

} // namespace palvio
