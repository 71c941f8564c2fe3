/*
 * Reads the service's build reply into an AppVersion leniently: a value of a kind it cannot
 * convert becomes zero or empty text instead of failing the read.
 */
#include "core/api/app_version.h"

#include <QJsonValue>
#include <cmath>
#include <limits>

namespace palvio {

namespace {

int truncatedInt(const QJsonValue &v) {
    if (!v.isDouble())
        return 0;
    const double d = std::trunc(v.toDouble());
    // The range is checked before the cast because converting an out-of-range double to int is
    // undefined; 12.9 gives 12, while 3e9 gives 0.
    if (!std::isfinite(d) || d > std::numeric_limits<int>::max() ||
        d < std::numeric_limits<int>::min())
        return 0;
    return static_cast<int>(d);
}

QString text(const QJsonValue &v) {
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble());
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

} // namespace

AppVersion AppVersion::fromJson(const QJsonObject &json) {
    AppVersion v;
    v.minimumBuild = truncatedInt(json.value(QLatin1String("minimumBuild")));
    v.latestBuild = truncatedInt(json.value(QLatin1String("latestBuild")));
    v.storeUrl = text(json.value(QLatin1String("storeUrl")));
    v.message = text(json.value(QLatin1String("message")));
    return v;
}

} // namespace palvio
