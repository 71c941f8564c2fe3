#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>
#include <stdexcept>

namespace palvio {

// What the platform hands back for an Apple ID. The identity token is what the service checks;
// a platform may return a credential without one.
struct AppleCredential {
    std::optional<QString> identityToken;
    QString email;
};

// The platform refused to authorise (the user cancelled, or declined). Callers stay quiet about
// it: the user knows what they did.
class AppleAuthorizationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sign in with Apple, asked for an Apple ID credential with the e-mail scope only. Any failure
// other than AppleAuthorizationError means the platform could not do it at all.
class AppleSignIn : public QObject {
    Q_OBJECT
    // False where the system has no Sign in with Apple at all: the sign-in screen then offers
    // no button that could only fail.
    Q_PROPERTY(bool available READ isAvailable CONSTANT)
public:
    using QObject::QObject;
    virtual bool isAvailable() const { return true; }
    virtual QCoro::Task<AppleCredential> requestCredential() = 0;
};

// For systems that offer no Sign in with Apple (Linux): every request fails as a platform
// error, never as an authorisation failure, so the user is told that it did not work.
class UnavailableAppleSignIn final : public AppleSignIn {
    Q_OBJECT
public:
    using AppleSignIn::AppleSignIn;
    bool isAvailable() const override { return false; }
    QCoro::Task<AppleCredential> requestCredential() override;
};

} // namespace palvio
