#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace palvio::media {

// Only http and https addresses with a host are ever fetched or opened: service and customer
// data may hold anything else ("file:", "javascript:", bare paths).
bool isFetchable(const QUrl &url);
bool isFetchable(const QString &address);

// The picture address of an avatar: none for an absent or blank `url`; "file://" leftovers of
// uploads become service paths; http(s) addresses are kept; anything else is a path on the
// service below `serviceBaseUrl`.
std::optional<QString> avatarAddress(const QString &url, const QString &serviceBaseUrl);

// The letters of an avatar without a picture: "?" for a blank name, the first two characters
// of a single word, else the first characters of the first and last words; upper-cased. A
// character is one UTF-16 code unit.
QString initials(QStringView name);

// "mm:ss" of a duration, minutes within the hour (1 h 2 min 5 s is "02:05").
QString clockText(qint64 milliseconds);

} // namespace palvio::media
