#pragma once

// How the benchmarks write their figures.

#include <QList>
#include <QString>
#include <algorithm>

namespace palvio::bench {

struct Figures {
    QList<double> values;
    // "min / median / max unit (count)", with p95 after the median from 20 values on.
    QString text(const char *unit = "ms", int decimals = 2) const {
        QList<double> v = values;
        std::sort(v.begin(), v.end());
        if (v.isEmpty())
            return QStringLiteral("-");
        const auto n = [decimals](double x) { return QString::number(x, 'f', decimals); };
        QString line =
            QStringLiteral("min %1 / median %2").arg(n(v.first()), n(v.at(v.size() / 2)));
        if (v.size() >= 20)
            line += QStringLiteral(" / p95 %1").arg(n(v.at(qsizetype(v.size() * 0.95))));
        return line + QStringLiteral(" / max %1 %2 (%3)")
                          .arg(n(v.last()), QLatin1String(unit))
                          .arg(v.size());
    }
};

} // namespace palvio::bench
