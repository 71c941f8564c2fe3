/*
 * Turns raw addresses, names and durations into checked or displayable values; the functions keep
 * no state between calls beyond constant patterns.
 */
#include "core/media/media_address.h"

#include <QRegularExpression>

namespace palvio::media {

bool isFetchable(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool isFetchable(const QString &address) {
    // Strict parsing makes a malformed address invalid, where Qt's default tolerant mode would try
    // to repair it.
    return isFetchable(QUrl(address.trimmed(), QUrl::StrictMode));
}

std::optional<QString> avatarAddress(const QString &url, const QString &serviceBaseUrl) {
    QString address = url.trimmed();
    if (address.isEmpty())
        return std::nullopt;
    static const QRegularExpression fileScheme(QStringLiteral("^file://+"));
    address.replace(fileScheme, QStringLiteral("/"));
    if (address.startsWith(QLatin1String("http://")) ||
        address.startsWith(QLatin1String("https://")))
        return address;
    if (!address.startsWith(QLatin1Char('/')))
        address.prepend(QLatin1Char('/'));
    // The path starts with a slash by now, so a base ending in one yields a double slash.
    return serviceBaseUrl + address;
}

QString initials(QStringView name) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // The words are views into `name`; toString() below copies the letters out.
    const QList<QStringView> words = name.trimmed().split(space, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("?");
    if (words.size() == 1)
        return words.first().left(2).toString().toUpper();
    return (words.first().left(1).toString() + words.last().left(1).toString()).toUpper();
}

QString clockText(qint64 milliseconds) {
    // Negative input counts as zero and part seconds are dropped: 59999 ms gives "00:59".
    const qint64 seconds = qMax<qint64>(0, milliseconds) / 1000;
    const qint64 minutes = (seconds / 60) % 60;
    return QStringLiteral("%1:%2")
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace palvio::media
