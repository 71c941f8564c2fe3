#pragma once

#include <QObject>
#include <QPointer>

#include <QtQml/qqml.h>

namespace palvio {

class AppleSignIn;
class ReduceMotion;

// The platform services the window's screens use, as the launcher handed them in.
class AppPlatform : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the app")
    // The desktop asks apps to keep still.
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(palvio::AppleSignIn *apple READ apple CONSTANT)

public:
    AppPlatform(ReduceMotion *reduceMotion, AppleSignIn *apple, QObject *parent = nullptr);

    bool reduceMotion() const;
    AppleSignIn *apple() const { return m_apple; }

signals:
    void reduceMotionChanged();

private:
    QPointer<ReduceMotion> m_reduceMotion;
    QPointer<AppleSignIn> m_apple;
};

} // namespace palvio
