/*
 * Decides which base address service requests may use. fromEnvironment picks the configured text
 * or the built-in default and passes it through check, which returns either a normalised base or
 * nothing and a reason. Both sources meet the same rules, so a default that breaks them is refused
 * too.
 */
#include "core/api/service_url.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcServiceUrl, "palvio.api")

namespace palvio {

namespace {

bool isLoopback(const QString &host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

} // namespace

std::optional<QString> ServiceUrl::check(const QString &text, QString *why) {
    const auto refuse = [why](const QString &reason) -> std::optional<QString> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return refuse(QStringLiteral("not an absolute address with a host"));
    if (!url.query().isEmpty() || !url.fragment().isEmpty() || !url.userInfo().isEmpty())
        return refuse(QStringLiteral("must not carry a query, fragment or user name"));
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http")) {
        if (!isLoopback(url.host()))
            return refuse(QStringLiteral("plain http is only allowed for loopback addresses"));
    } else if (scheme != QLatin1String("https")) {
        return refuse(QStringLiteral("only https (or http on loopback) is allowed"));
    }
    QString base = url.toString(QUrl::FullyEncoded);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

std::optional<QString> ServiceUrl::fromEnvironment() {
    const QString configured = qEnvironmentVariable("PALVIO_SERVICE_URL");
    const QString url =
        configured.isEmpty() ? QStringLiteral(PALVIO_DEFAULT_SERVICE_URL) : configured;
    QString why;
    auto checked = check(url, &why);
    if (!checked)
        qCCritical(lcServiceUrl).noquote() << "[ApiClient] Refusing service address" << url << ":"
                                           << why << "- no request will be sent";
    return checked;
}

} // namespace palvio
