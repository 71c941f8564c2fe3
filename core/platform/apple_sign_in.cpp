/*
 * Fails each credential request with a plain runtime error, delivered through the task.
 */
#include "core/platform/apple_sign_in.h"

namespace palvio {

QCoro::Task<AppleCredential> UnavailableAppleSignIn::requestCredential() {
    throw std::runtime_error("Sign in with Apple is not available on this system");
    // Never reached, but co_return makes this a coroutine, so the exception surfaces at co_await.
    co_return {};
}

} // namespace palvio
