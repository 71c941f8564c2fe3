/*
 * Passes web addresses to the desktop's handler and refuses all others.
 */
#include "core/platform/url_opener.h"

#include <QDesktopServices>

namespace palvio {

bool DesktopUrlOpener::open(const QUrl &url) {
    if (!isOpenable(url))
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace palvio
