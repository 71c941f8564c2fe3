/*
 * Checks the typed input, runs one sign-in request at a time and turns its outcome into text and
 * signals for the view. The password and code actions end in run(), which does the local checks
 * and starts perform(); Apple goes its own way through apple() and performApple(). Both ways share
 * m_busy, which is set before the coroutine starts and refuses a second action until it is
 * cleared. The coroutines may outlast the screen, so they reach it only through a QPointer tested
 * once the requests are over.
 */
#include "ui/auth/login_screen.h"

#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/platform/apple_sign_in.h"
#include "ui/auth/sign_in_identifier.h"

namespace palvio {

LoginScreen::LoginScreen(QObject *parent)
    : QObject(parent) {}

// The three inputs go with the screen: nothing typed outlives it.
LoginScreen::~LoginScreen() = default;

// The client is held through a QPointer and not owned, so m_api turns null by itself when the
// client is destroyed; perform() and performApple() test for that.
void LoginScreen::setApi(ApiClient *api) {
    if (api == m_api)
        return;
    m_api = api;
    emit dependenciesChanged();
}

// appleAvailable is computed from m_apple and shares dependenciesChanged, so this one signal also
// makes bindings read it again.
void LoginScreen::setAppleSignIn(AppleSignIn *apple) {
    if (apple == m_apple)
        return;
    m_apple = apple;
    emit dependenciesChanged();
}

QString LoginScreen::methodName() const {
    return m_method == Method::code ? QStringLiteral("code") : QStringLiteral("password");
}

void LoginScreen::setRemember(bool remember) {
    if (remember == m_remember)
        return;
    m_remember = remember;
    emit changed();
}

void LoginScreen::setObscure(bool obscure) {
    if (obscure == m_obscure)
        return;
    m_obscure = obscure;
    emit changed();
}

// An input without a complaint gets none here; validateIdentifier() and run() are what first raise
// one. While one is shown it is worked out again on each change, so it can also switch between the
// e-mail and the phone wording.
void LoginScreen::setIdentifier(const QString &text) {
    if (text == m_identifier)
        return;
    m_identifier = text;
    // A shown complaint goes away as soon as the input becomes valid.
    if (!m_identifierError.isEmpty())
        m_identifierError = SignInIdentifier::validationError(m_identifier);
    emit changed();
}

void LoginScreen::setPassword(const QString &text) {
    if (text == m_password)
        return;
    m_password = text;
    emit changed();
}

void LoginScreen::setCode(const QString &text) {
    if (text == m_code)
        return;
    m_code = text;
    emit changed();
    // A code typed as " 123456 " counts six after trimming and starts the sign-in. Before a code
    // has been sent, six characters do nothing.
    if (m_method == Method::code && m_codeSent && m_code.trimmed().size() == 6)
        signInWithCode();
}

bool LoginScreen::looksLikePhone() const {
    return SignInIdentifier::looksLikePhone(m_identifier);
}

QString LoginScreen::identifierIcon() const {
    return looksLikePhone() ? QStringLiteral("phone") : QStringLiteral("mail");
}

QString LoginScreen::codeHint() const {
    return looksLikePhone() ? QStringLiteral("A six-digit code will arrive on WhatsApp.")
                            : QStringLiteral("A six-digit code will be emailed to you.");
}

QString LoginScreen::codeHintIcon() const {
    return looksLikePhone() ? QStringLiteral("chat") : QStringLiteral("mail");
}

// Takes the same branches as submitMain(), so the label names what the main button does; the two
// have to change together.
QString LoginScreen::mainLabel() const {
    if (m_method == Method::password)
        return QStringLiteral("Sign in");
    return m_codeSent ? QStringLiteral("Verify code") : QStringLiteral("Send me a code");
}

QString LoginScreen::obscureTooltip() const {
    return m_obscure ? QStringLiteral("Show password") : QStringLiteral("Hide password");
}

void LoginScreen::setMethod(Method method) {
    // Picking the current method again still counts as a change while a code is out or a line of
    // text is showing.
    const bool same =
        method == m_method && !m_codeSent && m_errorText.isEmpty() && m_infoText.isEmpty();
    if (same)
        return;
    m_method = method;
    m_codeSent = false;
    m_errorText.clear();
    m_infoText.clear();
    emit changed();
}

void LoginScreen::chooseMethod(const QString &method) {
    // Any text other than "code" selects the password method.
    setMethod(method == QLatin1String("code") ? Method::code : Method::password);
}

void LoginScreen::validateIdentifier() {
    const QString error = SignInIdentifier::validationError(m_identifier);
    if (error == m_identifierError)
        return;
    m_identifierError = error;
    emit changed();
}

// In code mode this asks for a new code even when one has been sent, whereas submitMain() would
// then verify the typed one.
void LoginScreen::submitIdentifier() {
    if (m_method == Method::code)
        sendCode();
    else
        signInWithPassword();
}

void LoginScreen::submitMain() {
    if (m_method == Method::password)
        signInWithPassword();
    else if (!m_codeSent)
        sendCode();
    else
        signInWithCode();
}

void LoginScreen::signInWithPassword() {
    run(Action::password);
}

void LoginScreen::sendCode() {
    run(Action::sendCode);
}

void LoginScreen::signInWithCode() {
    run(Action::code);
}

// Refused while busy, as the running request would still write its outcome into the step being
// left. Clearing m_codeSent makes identifierEditable true again; the identifier itself stays.
void LoginScreen::useDifferentAddress() {
    if (m_busy)
        return;
    m_codeSent = false;
    m_code.clear();
    m_infoText.clear();
    emit changed();
}

void LoginScreen::forgotPassword() {
    // The fields are set directly, since setMethod() would empty the info line and announce a
    // state without the hint.
    m_method = Method::code;
    m_codeSent = false;
    m_errorText.clear();
    m_infoText =
        QStringLiteral("Sign in with a one-time code instead, then set a new password from your "
                       "profile.");
    emit changed();
}

void LoginScreen::run(Action action) {
    // One action at a time: a second press, or the sixth digit typed during a sign-in, is dropped.
    if (m_busy)
        return;
    emit focusReleased();
    m_busy = true;
    m_errorText.clear();
    m_infoText.clear();

    // The checks that need no request end the action at once.
    if (action != Action::code && !SignInIdentifier::looksValid(m_identifier)) {
        m_identifierError = SignInIdentifier::validationError(m_identifier);
        // Cleared before changed() goes out, so no signal has shown the view a busy state for an
        // action that ends here.
        m_busy = false;
        emit changed();
        return;
    }
    // Tested untrimmed, in line with the password being sent exactly as typed: one made of spaces
    // passes.
    if (action == Action::password && m_password.isEmpty()) {
        m_errorText = QStringLiteral("Enter your password");
        m_busy = false;
        emit changed();
        return;
    }
    emit changed();

    // Copies are taken now, so edits made while the request runs do not alter it. For sendCode the
    // secret is filled in too, but perform() does not use it.
    const QString identifier = SignInIdentifier::normalized(m_identifier);
    // The password is sent as typed; the code without surrounding spaces.
    const QString secret = action == Action::password ? m_password : m_code.trimmed();
    QCoro::connect(perform(this, m_api, action, identifier, secret, m_remember, looksLikePhone()),
                   this, [] {});
}

// Static and given its arguments by value: the coroutine frame then holds its own copies and does
// not depend on the screen, which may be destroyed during a co_await.
QCoro::Task<> LoginScreen::perform(QPointer<LoginScreen> self, QPointer<ApiClient> api,
                                   Action action, QString identifier, QString secret, bool remember,
                                   bool viaWhatsApp) {
    QString error;
    bool done = false;
    try {
        // Thrown inside the try block, so a missing client ends like other failures, with the
        // generic text and busy cleared.
        if (!api)
            throw std::runtime_error("no API client");
        // done is set only after a request that signs in has returned. Asking for a code leaves it
        // false, so neither forgetOnClose() nor signedIn() follows.
        switch (action) {
        case Action::password:
            co_await api->signIn(identifier, secret);
            done = true;
            break;
        case Action::code:
            co_await api->signInWithOtp(identifier, secret);
            done = true;
            break;
        case Action::sendCode:
            co_await api->requestOtp(identifier, viaWhatsApp);
            break;
        }
        // "Remember me" off: the session runs, but its credentials are not kept for next time.
        if (done && !remember && api)
            co_await api->forgetOnClose();
    } catch (const ApiException &e) {
        error = e.error();
    } catch (const std::exception &) {
        error = genericFailure();
    }

    if (!self)
        co_return;
    if (!error.isEmpty()) {
        self->m_errorText = error;
    } else if (action == Action::sendCode) {
        // Moves the main button on to "Verify code" and arms the automatic sign-in in setCode().
        self->m_codeSent = true;
        // Never says whether the address belongs to an account.
        self->m_infoText = viaWhatsApp
                               ? QStringLiteral("Code sent over WhatsApp. It lasts five minutes.")
                               : QStringLiteral("If that account exists, a code is on its way. It "
                                                "lasts five minutes.");
    }
    // done alone is not enough: forgetOnClose() can throw after the sign-in itself succeeded, and
    // the error text then holds signedIn() back.
    if (done && error.isEmpty()) {
        emit self->signedIn();
        // The root may have replaced the screen already.
        if (!self)
            co_return;
    }
    self->m_busy = false;
    emit self->changed();
}

void LoginScreen::apple() {
    if (m_busy)
        return;
    m_busy = true;
    m_errorText.clear();
    emit changed();
    QCoro::connect(performApple(this, m_api, m_apple), this, [] {});
}

QCoro::Task<> LoginScreen::performApple(QPointer<LoginScreen> self, QPointer<ApiClient> api,
                                        QPointer<AppleSignIn> apple) {
    QString error;
    bool quiet = false;
    try {
        if (!apple || !api)
            throw std::runtime_error("no Apple sign-in on this system");
        const AppleCredential credential = co_await apple->requestCredential();
        // The token is optional, so an absent one has to be refused before it is dereferenced
        // below.
        if (!credential.identityToken || credential.identityToken->isEmpty())
            throw ApiException(QStringLiteral("Apple did not return a usable sign-in"));
        // Tested again because the client may have been destroyed while the Apple request was
        // waiting.
        if (!api)
            throw std::runtime_error("the API client went away");
        // Always kept for the next start: "Remember me" applies to password and code only.
        co_await api->signInWithProvider(*credential.identityToken);
    } catch (const AppleAuthorizationError &) {
        // An authorization error ends without a message: error stays empty, so the block below
        // only clears the error line and busy.
        quiet = true;
    } catch (const ApiException &e) {
        error = e.error();
    } catch (const std::exception &) {
        error = QStringLiteral("Apple sign-in did not work");
    }

    if (!self)
        co_return;
    if (quiet || !error.isEmpty()) {
        self->m_errorText = error;
        self->m_busy = false;
        emit self->changed();
        co_return;
    }
    // Stays busy: the screen is about to be replaced.
    emit self->signedIn();
}

} // namespace palvio
