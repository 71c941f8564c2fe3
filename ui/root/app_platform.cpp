#include "ui/root/app_platform.h"

#include "core/platform/apple_sign_in.h"
#include "core/platform/reduce_motion.h"

namespace palvio {

AppPlatform::AppPlatform(ReduceMotion *reduceMotion, AppleSignIn *apple, QObject *parent)
    : QObject(parent)
    , m_reduceMotion(reduceMotion)
    , m_apple(apple) {
    if (reduceMotion)
        connect(reduceMotion, &ReduceMotion::changed, this, &AppPlatform::reduceMotionChanged);
}

bool AppPlatform::reduceMotion() const {
    return m_reduceMotion && m_reduceMotion->reduced();
}

} // namespace palvio
