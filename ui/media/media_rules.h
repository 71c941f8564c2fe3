#pragma once

#include <QObject>
#include <QString>

#include <QtQml/qqml.h>

namespace palvio {

// The address and text rules of the media pieces, for views. Holds no state.
class MediaRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit MediaRules(QObject *parent = nullptr);

    // "" when the avatar has no picture address.
    Q_INVOKABLE QString avatarAddress(const QString &url, const QString &serviceBaseUrl) const;
    Q_INVOKABLE QString initials(const QString &name) const;
    Q_INVOKABLE bool fetchable(const QString &address) const;
    // Hands an http(s) address to the system (browser or player); false when refused or it
    // could not be opened. Failures are for the caller to ignore.
    Q_INVOKABLE bool openExternally(const QString &address) const;
};

} // namespace palvio
