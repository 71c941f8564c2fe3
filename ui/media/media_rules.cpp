/*
 * Gives views the shared media functions for addresses and initials, and passes addresses to the
 * desktop's opener.
 */
#include "ui/media/media_rules.h"

#include "core/media/media_address.h"
#include "core/platform/url_opener.h"

namespace palvio {

MediaRules::MediaRules(QObject *parent)
    : QObject(parent) {}

QString MediaRules::avatarAddress(const QString &url, const QString &serviceBaseUrl) const {
    return media::avatarAddress(url, serviceBaseUrl).value_or(QString());
}

QString MediaRules::initials(const QString &name) const {
    return media::initials(name);
}

bool MediaRules::fetchable(const QString &address) const {
    return media::isFetchable(address);
}

bool MediaRules::openExternally(const QString &address) const {
    DesktopUrlOpener opener;
    // Whitespace at either end is cut off first, so that it does not become part of the parsed
    // URL.
    return opener.open(QUrl(address.trimmed()));
}

} // namespace palvio
