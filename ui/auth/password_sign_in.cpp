/*
 * Signs in with an identifier and a password through the app state's client, one attempt at a
 * time. signIn() checks the inputs and sets m_busy, the coroutine run() waits for the client, and
 * its callback stores the result and calls onSignedIn() on success.
 */
#include "ui/auth/password_sign_in.h"

#include "core/api/api_client.h"
#include "core/session/inbox_app_state.h"

#include <QPointer>

namespace palvio {

void PasswordSignIn::setAppState(InboxAppState *state) {
    if (state == m_appState)
        return;
    m_appState = state;
    emit changed();
}

namespace {

QCoro::Task<> run(QPointer<PasswordSignIn> self, InboxAppState *state, QString identifier,
                  QString password, std::function<void(bool, QString)> done) {
    QString error;
    try {
        co_await state->api()->signIn(identifier.trimmed(), password);
    } catch (const ApiException &e) {
        error = e.error();
    } catch (const std::exception &) {
        error = QStringLiteral("Something went wrong. Try again.");
    }
    // done writes to the PasswordSignIn that created it, so it is called only while that object
    // still exists.
    if (self)
        done(error.isEmpty(), error);
}

} // namespace

void PasswordSignIn::signIn(const QString &identifier, const QString &password) {
    if (m_busy || !m_appState)
        return;
    if (identifier.trimmed().isEmpty() || password.isEmpty()) {
        m_errorText = QStringLiteral("Enter your email and password");
        emit changed();
        return;
    }
    m_busy = true;
    m_errorText.clear();
    emit changed();
    QPointer<InboxAppState> state(m_appState);
    QCoro::connect(run(this, m_appState, identifier, password,
                       [this, state](bool ok, QString error) {
                           // Busy is cleared and announced before onSignedIn() is called. The
                           // QPointer is tested because the app state may have gone during the
                           // request.
                           m_busy = false;
                           m_errorText = error;
                           emit changed();
                           if (ok && state)
                               state->onSignedIn();
                       }),
                   this, [] {});
}

} // namespace palvio
