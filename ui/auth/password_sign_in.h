#pragma once

#include "core/session/inbox_app_state.h"
#include <QObject>

#include <QtQml/qqml.h>

namespace palvio {

// A plain password sign-in used until the full sign-in screen exists: signs in through the
// client and hands over to the root.
class PasswordSignIn : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(palvio::InboxAppState *appState READ appState WRITE setAppState NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    using QObject::QObject;

    InboxAppState *appState() const { return m_appState; }
    void setAppState(InboxAppState *state);
    bool busy() const { return m_busy; }
    QString errorText() const { return m_errorText; }

    Q_INVOKABLE void signIn(const QString &identifier, const QString &password);

signals:
    void changed();

private:
    InboxAppState *m_appState = nullptr;
    bool m_busy = false;
    QString m_errorText;
};

} // namespace palvio
