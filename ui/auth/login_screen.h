#pragma once

#include "core/api/api_client.h"
#include "core/platform/apple_sign_in.h"
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QtQml/qqml.h>

namespace palvio {

// The sign-in screen's state machine: password or one-time code (sent over WhatsApp for phone
// numbers, by e-mail otherwise) or Sign in with Apple. The view lays out these properties and
// forwards input; every rule and every text shown lives here. Once the client holds the new
// credentials the screen emits signedIn(), which the root answers by starting the session.
class LoginScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Handed in by the view.
    Q_PROPERTY(palvio::ApiClient *api READ api WRITE setApi NOTIFY dependenciesChanged)
    Q_PROPERTY(palvio::AppleSignIn *appleSignIn READ appleSignIn WRITE setAppleSignIn NOTIFY
                   dependenciesChanged)
    // Whether to offer Sign in with Apple: only where the platform has it.
    Q_PROPERTY(bool appleAvailable READ appleAvailable NOTIFY dependenciesChanged)

    // "password" or "code".
    Q_PROPERTY(QString method READ methodName WRITE chooseMethod NOTIFY changed)
    Q_PROPERTY(bool remember READ remember WRITE setRemember NOTIFY changed)
    Q_PROPERTY(bool codeSent READ codeSent NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool obscure READ obscure WRITE setObscure NOTIFY changed)
    // Empty when there is none.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString identifierError READ identifierError NOTIFY changed)
    Q_PROPERTY(QString infoText READ infoText NOTIFY changed)

    // The three inputs.
    Q_PROPERTY(QString identifier READ identifier WRITE setIdentifier NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)

    // Derived for the view.
    Q_PROPERTY(bool looksLikePhone READ looksLikePhone NOTIFY changed)
    Q_PROPERTY(bool identifierEditable READ identifierEditable NOTIFY changed)
    Q_PROPERTY(QString identifierIcon READ identifierIcon NOTIFY changed)
    Q_PROPERTY(QString codeHint READ codeHint NOTIFY changed)
    Q_PROPERTY(QString codeHintIcon READ codeHintIcon NOTIFY changed)
    Q_PROPERTY(QString mainLabel READ mainLabel NOTIFY changed)
    Q_PROPERTY(QString obscureTooltip READ obscureTooltip NOTIFY changed)

public:
    enum class Method { password, code };
    Q_ENUM(Method)

    explicit LoginScreen(QObject *parent = nullptr);
    ~LoginScreen() override;

    ApiClient *api() const { return m_api; }
    void setApi(ApiClient *api);
    AppleSignIn *appleSignIn() const { return m_apple; }
    void setAppleSignIn(AppleSignIn *apple);
    bool appleAvailable() const { return m_apple && m_apple->isAvailable(); }

    Method method() const { return m_method; }
    QString methodName() const;
    bool remember() const { return m_remember; }
    void setRemember(bool remember);
    bool codeSent() const { return m_codeSent; }
    bool busy() const { return m_busy; }
    bool obscure() const { return m_obscure; }
    void setObscure(bool obscure);
    QString errorText() const { return m_errorText; }
    QString identifierError() const { return m_identifierError; }
    QString infoText() const { return m_infoText; }

    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString &text);
    QString password() const { return m_password; }
    void setPassword(const QString &text);
    QString code() const { return m_code; }
    // A change to exactly six characters (trimmed) signs in at once.
    void setCode(const QString &text);

    bool looksLikePhone() const;
    bool identifierEditable() const { return !m_codeSent; }
    QString identifierIcon() const;
    QString codeHint() const;
    QString codeHintIcon() const;
    QString mainLabel() const;
    QString obscureTooltip() const;

    // The two-way switch: also returns to the "ask" step and clears both lines.
    void setMethod(Method method);
    Q_INVOKABLE void chooseMethod(const QString &method);
    Q_INVOKABLE void toggleObscure() { setObscure(!m_obscure); }
    Q_INVOKABLE void toggleRemember() { setRemember(!m_remember); }
    // Sets identifierError from the identifier as it is now.
    Q_INVOKABLE void validateIdentifier();
    // Enter in the identifier field, and the main button.
    Q_INVOKABLE void submitIdentifier();
    Q_INVOKABLE void submitMain();

    Q_INVOKABLE void signInWithPassword();
    Q_INVOKABLE void sendCode();
    Q_INVOKABLE void signInWithCode();
    Q_INVOKABLE void useDifferentAddress();
    Q_INVOKABLE void forgotPassword();
    Q_INVOKABLE void apple();

    static QString genericFailure() { return QStringLiteral("Something went wrong. Try again."); }

signals:
    void changed();
    void dependenciesChanged();
    // The client holds the new credentials; the root starts the session.
    void signedIn();
    // The view takes the keyboard focus away from every field.
    void focusReleased();

private:
    enum class Action { password, sendCode, code };
    void run(Action action);
    static QCoro::Task<> perform(QPointer<LoginScreen> self, QPointer<ApiClient> api, Action action,
                                 QString identifier, QString secret, bool remember,
                                 bool viaWhatsApp);
    static QCoro::Task<> performApple(QPointer<LoginScreen> self, QPointer<ApiClient> api,
                                      QPointer<AppleSignIn> apple);

    QPointer<ApiClient> m_api;
    QPointer<AppleSignIn> m_apple;

    Method m_method = Method::password;
    bool m_remember = true;
    bool m_codeSent = false;
    bool m_busy = false;
    bool m_obscure = true;
    QString m_errorText;
    QString m_identifierError;
    QString m_infoText;
    QString m_identifier;
    QString m_password;
    QString m_code;
};

} // namespace palvio
