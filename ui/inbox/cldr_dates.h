#pragma once

#include <QDateTime>
#include <QString>

namespace palvio {

// Dates as the app shows them: US English, by CLDR skeleton ("jm", "E", "MMMd") or by a fixed
// pattern ("d MMM"), in local time.
class CldrDates {
public:
    static QString skeleton(const QDateTime &when, const QString &skeleton);
    static QString pattern(const QDateTime &when, const QString &pattern);
};

} // namespace palvio
