/*
 * Registers core types with the QML engine. Every struct here is an empty carrier: QML_FOREIGN
 * names the real type, and the macros beside it apply to that type rather than to the struct. The
 * object types are uncreatable, so QML can name them in properties while the instances have to
 * come from C++.
 */
#pragma once

// Makes the core's observable objects and records known to QML by name.

#include "core/api/api_client.h"
#include "core/api/app_version.h"
#include "core/platform/apple_sign_in.h"
#include "core/session/appearance.h"
#include "core/session/inbox_app_state.h"
#include "core/session/navigation.h"
#include "core/session/session.h"

#include <QtQml/qqml.h>

namespace palvio::qml {

struct InboxAppStateForeign {
    Q_GADGET
    QML_FOREIGN(palvio::InboxAppState)
    QML_NAMED_ELEMENT(InboxAppState)
    QML_UNCREATABLE("Created by the app")
};

struct SessionForeign {
    Q_GADGET
    QML_FOREIGN(palvio::Session)
    QML_NAMED_ELEMENT(Session)
    QML_UNCREATABLE("Created per session by the app")
};

struct NavigationForeign {
    Q_GADGET
    QML_FOREIGN(palvio::Navigation)
    QML_NAMED_ELEMENT(Navigation)
    QML_UNCREATABLE("Created by the app")
};

struct AppearanceForeign {
    Q_GADGET
    QML_FOREIGN(palvio::Appearance)
    QML_NAMED_ELEMENT(Appearance)
    QML_UNCREATABLE("Created by the app")
};

struct ApiClientForeign {
    Q_GADGET
    QML_FOREIGN(palvio::ApiClient)
    QML_NAMED_ELEMENT(ApiClient)
    QML_UNCREATABLE("Created by the app")
};

// Handed from the platform to the sign-in screen; never made in QML.
struct AppleSignInForeign {
    Q_GADGET
    QML_FOREIGN(palvio::AppleSignIn)
    QML_NAMED_ELEMENT(AppleSignIn)
    QML_UNCREATABLE("Provided by the platform")
};

// A value type, so QML works on copies instead of a shared object. QML requires such names to
// begin in lower case, unlike the object types above.
struct AppVersionForeign {
    Q_GADGET
    QML_FOREIGN(palvio::AppVersion)
    QML_VALUE_TYPE(appVersion)
};

} // namespace palvio::qml
