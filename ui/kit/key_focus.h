#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <QtQml/qqml.h>

namespace palvio {

// Whether an item holds the active focus because the keyboard put it there (Tab, Backtab or a
// shortcut), which is when the kit draws its focus ring. Focus given by a click does not count,
// and a mouse press or a touch anywhere in the window ends it: someone who has picked up the mouse
// does not need to be shown where the keyboard is. Focus moved by the app itself counts when the
// last input in the window was a key (the arrows moving a list's current row, which takes the
// focus with it), not otherwise. Focus that leaves for a popup (a menu) or another window and
// comes back keeps what it had.
class KeyFocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *item READ item WRITE setItem NOTIFY itemChanged)
    // The item has the active focus, and the keyboard gave it.
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

public:
    explicit KeyFocus(QObject *parent = nullptr);
    ~KeyFocus() override;

    QQuickItem *item() const { return m_item; }
    void setItem(QQuickItem *item);
    bool shown() const { return m_shown; }

    // True for the focus reasons that come from the keyboard.
    static bool fromKeyboard(Qt::FocusReason reason);

signals:
    void itemChanged();
    void shownChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setKeyboard(bool keyboard);
    void update();
    void watchInput();

    QPointer<QQuickItem> m_item;
    // The window watched for presses while the keyboard focus is shown.
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_focusConnection;
    bool m_keyboard = false;
    bool m_shown = false;
};

} // namespace palvio
