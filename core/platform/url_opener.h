#pragma once

#include <QUrl>

namespace palvio {

// The system's URL opener. Only http and https addresses are ever handed out.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when the address was refused or could not be opened.
    virtual bool open(const QUrl &url) = 0;

    static bool isOpenable(const QUrl &url) {
        const QString scheme = url.scheme().toLower();
        return url.isValid() && !url.host().isEmpty() &&
               (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
    }
};

// Opens addresses with QDesktopServices.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override;
};

} // namespace palvio
