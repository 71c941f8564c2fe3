// The current position for a location message, from Qt Positioning: the desktop's own source
// (GeoClue) or Qt's NMEA plug-in reading a file (demo and tests).

#include "core/api/latch.h"
#include "core/media/attachments.h"

#include <QCoroSignal>
#include <QGeoPositionInfoSource>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcAttachments)

namespace palvio {

namespace {

constexpr QLatin1String kNmeaPrefix("nmea:");

std::unique_ptr<QGeoPositionInfoSource> openSource(const QString &configured) {
    if (configured.startsWith(kNmeaPrefix)) {
        const QVariantMap parameters{
            {QStringLiteral("nmea.source"), configured.mid(kNmeaPrefix.size())}};
        return std::unique_ptr<QGeoPositionInfoSource>(
            QGeoPositionInfoSource::createSource(QStringLiteral("nmea"), parameters, nullptr));
    }
    if (!configured.isEmpty()) {
        qCWarning(lcAttachments).noquote() << "[Attachments] unknown position source" << configured;
        return nullptr;
    }
    // GeoClue asks the desktop whether this app may know where the machine is, by its
    // desktop entry's name.
    QVariantMap parameters;
    if (!QGuiApplication::desktopFileName().isEmpty())
        parameters.insert(QStringLiteral("desktopId"), QGuiApplication::desktopFileName());
    return std::unique_ptr<QGeoPositionInfoSource>(
        QGeoPositionInfoSource::createDefaultSource(parameters, nullptr));
}

} // namespace

QCoro::Task<Position> Attachments::location() {
    const QString configured = m_options.positionSource
                                   ? *m_options.positionSource
                                   : qEnvironmentVariable("PALVIO_POSITION_SOURCE");
    const auto limit = m_options.locationLimit;

    // Everything below lives in this frame, so nothing of `this` is touched after waiting.
    std::unique_ptr<QGeoPositionInfoSource> source = openSource(configured);
    if (!source)
        throw AttachmentRefused(kServicesOff);
    // A street-level fix is plenty for a map link; any method may give it.
    source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);

    Latch answered;
    bool done = false;
    std::optional<QGeoPositionInfo> fix;
    std::optional<QGeoPositionInfoSource::Error> failure;
    QObject::connect(source.get(), &QGeoPositionInfoSource::positionUpdated, &answered,
                     [&](const QGeoPositionInfo &info) {
                         if (done || !info.isValid())
                             return;
                         fix = info;
                         done = true;
                         answered.release();
                     });
    QObject::connect(source.get(), &QGeoPositionInfoSource::errorOccurred, &answered,
                     [&](QGeoPositionInfoSource::Error error) {
                         if (done || error == QGeoPositionInfoSource::NoError)
                             return;
                         failure = error;
                         done = true;
                         answered.release();
                     });
    // Some sources never report their own timeout; this one ends the wait regardless.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &answered, [&] {
        if (done)
            return;
        failure = QGeoPositionInfoSource::UpdateTimeoutError;
        done = true;
        answered.release();
    });

    source->requestUpdate(int(limit.count()));
    // A source may refuse at once, before there is anything to wait for.
    if (!done && source->error() != QGeoPositionInfoSource::NoError) {
        failure = source->error();
        done = true;
    }
    if (!done) {
        deadline.start(limit);
        co_await qCoro(&answered, &Latch::released);
    }
    deadline.stop();
    source->stopUpdates();

    if (fix) {
        const QGeoCoordinate where = fix->coordinate();
        co_return Position{where.latitude(), where.longitude()};
    }
    qCInfo(lcAttachments) << "[Attachments] no position:" << (failure ? int(*failure) : -1);
    if (failure == QGeoPositionInfoSource::AccessError)
        throw AttachmentRefused(kPermissionOff);
    throw AttachmentRefused(kServicesOff);
}

} // namespace palvio
