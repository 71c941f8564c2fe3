/*
 * Works out whether animations should be off, from a forced value or from what KDE and GNOME say.
 * Without a forced value, refresh() reads the kdeglobals file first, then subscribes to the
 * portal's change signal and asks the portal for both settings. Later signals update the same two
 * flags, one per desktop. Each update goes through set(), which announces a change only when the
 * combined answer differs.
 */
#include "core/platform/reduce_motion.h"

#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcMotion, "palvio.motion")

namespace palvio {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString gnomeGroup = QStringLiteral("org.gnome.desktop.interface");
const QString gnomeKey = QStringLiteral("enable-animations");
const QString kdeGroup = QStringLiteral("org.kde.kdeglobals.KDE");
const QString kdeKey = QStringLiteral("AnimationDurationFactor");

// The portal wraps its answer in one or two variants depending on its version.
QVariant unwrap(QVariant value) {
    // Loops rather than unwrapping once, so one layer, two layers or a bare value all end as the
    // plain value.
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

// Goes through text so that a number and a string both work: 0, "0" and "0.0" count as zero. Text
// that is not a number does not.
bool isZero(const QVariant &value) {
    bool ok = false;
    const double factor = value.toString().toDouble(&ok);
    return ok && factor == 0.0;
}

} // namespace

void FixedReduceMotion::setReduced(bool reduced) {
    // Setting the value already held emits nothing, so listeners hear only of real changes.
    if (reduced == m_reduced)
        return;
    m_reduced = reduced;
    emit changed();
}

DesktopReduceMotion::Sources DesktopReduceMotion::fromEnvironment() {
    Sources sources;
    // A variable that is set but empty still fills `forced`; parseForced() then finds no meaning
    // in it and the desktop is read as usual.
    if (qEnvironmentVariableIsSet("PALVIO_REDUCE_MOTION"))
        sources.forced = qEnvironmentVariable("PALVIO_REDUCE_MOTION");
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!config.isEmpty())
        sources.kdeGlobalsPath = QDir(config).filePath(QStringLiteral("kdeglobals"));
    return sources;
}

DesktopReduceMotion::DesktopReduceMotion(Sources sources, QObject *parent)
    : ReduceMotion(parent)
    , m_sources(std::move(sources)) {
    // Parsed once here, so the forced value stays fixed for the object's lifetime. Unrecognised
    // text such as "maybe" leaves m_forced empty.
    if (m_sources.forced)
        m_forced = parseForced(*m_sources.forced);
}

bool DesktopReduceMotion::reduced() const {
    if (m_forced)
        return *m_forced;
    // Either desktop asking for stillness is enough; neither can overrule the other.
    return m_kdeStill || m_gnomeStill;
}

std::optional<bool> DesktopReduceMotion::parseForced(const QString &value) {
    const QString v = value.trimmed().toLower();
    if (v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes") ||
        v == QLatin1String("on"))
        return true;
    if (v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("no") ||
        v == QLatin1String("off"))
        return false;
    return std::nullopt;
}

std::optional<double> DesktopReduceMotion::kdeAnimationFactor(const QString &kdeGlobalsPath) {
    if (kdeGlobalsPath.isEmpty() || !QFileInfo::exists(kdeGlobalsPath))
        return std::nullopt;
    QSettings file(kdeGlobalsPath, QSettings::IniFormat);
    const QVariant value = file.value(QStringLiteral("KDE/AnimationDurationFactor"));
    // `ok` separates a factor of 0, which means still, from a missing or non-numeric value, which
    // would also convert to 0.
    bool ok = false;
    const double factor = value.toString().toDouble(&ok);
    return ok ? std::optional<double>(factor) : std::nullopt;
}

void DesktopReduceMotion::set(bool kdeStill, bool gnomeStill) {
    // Compares the combined answer, not the flags. If KDE already asks for stillness and GNOME now
    // does too, reduced() stays true and nothing is emitted.
    const bool before = reduced();
    m_kdeStill = kdeStill;
    m_gnomeStill = gnomeStill;
    if (reduced() != before)
        emit changed();
}

void DesktopReduceMotion::start() {
    // Its failures are already folded into "the desktop does not say".
    QCoro::connect(refresh(), this, [] {});
}

QCoro::Task<> DesktopReduceMotion::refresh() {
    if (m_forced)
        co_return;
    // The file's answer is applied before any portal call, so it counts at once and still stands
    // when there is no session bus. The GNOME flag keeps its earlier value meanwhile.
    const std::optional<double> factor = kdeAnimationFactor(m_sources.kdeGlobalsPath);
    bool kdeStill = factor && *factor == 0.0;
    set(kdeStill, m_gnomeStill);
    if (!m_sources.askPortal)
        co_return;

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return;
    // Subscribes once however often refresh() runs; a failed subscription is tried again next
    // time. It comes before the reads so that a change made while they are under way is still
    // reported.
    if (!m_listening) {
        m_listening =
            bus.connect(portalService, portalPath, portalSettings, QStringLiteral("SettingChanged"),
                        this, SLOT(onPortalSettingChanged(QDBusMessage)));
    }

    // The object can be destroyed while a reply is awaited. Each co_await is therefore followed by
    // a check of this pointer before any member is touched.
    QPointer<DesktopReduceMotion> self(this);
    // Asynchronous calls only: a blocking call could wait for a portal that is slow to start.
    QDBusMessage gnome = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings,
                                                        QStringLiteral("Read"));
    gnome << gnomeGroup << gnomeKey;
    const QDBusMessage gnomeReply = co_await bus.asyncCall(gnome, 3000);
    if (!self)
        co_return;
    // Stays false when the portal fails or answers with nothing, so silence counts as animations
    // allowed. The setting says "enabled", hence the negation below.
    bool gnomeStill = false;
    if (gnomeReply.type() == QDBusMessage::ReplyMessage && !gnomeReply.arguments().isEmpty())
        gnomeStill = !unwrap(gnomeReply.arguments().constFirst()).toBool();
    else
        qCDebug(lcMotion) << "[Motion] the portal did not give enable-animations:"
                          << gnomeReply.errorMessage();

    QDBusMessage kde = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings,
                                                      QStringLiteral("Read"));
    kde << kdeGroup << kdeKey;
    const QDBusMessage kdeReply = co_await bus.asyncCall(kde, 3000);
    if (!self)
        co_return;
    // Adds to the file's answer instead of replacing it: with a file factor of 1 and a portal
    // value of 0, kdeStill becomes true. A failed reply leaves the file's answer alone.
    if (kdeReply.type() == QDBusMessage::ReplyMessage && !kdeReply.arguments().isEmpty())
        kdeStill = kdeStill || isZero(unwrap(kdeReply.arguments().constFirst()));
    set(kdeStill, gnomeStill);
}

void DesktopReduceMotion::onPortalSettingChanged(const QDBusMessage &message) {
    const QVariantList args = message.arguments();
    if (m_forced || args.size() < 3)
        return;
    const QString group = args.at(0).toString();
    const QString key = args.at(1).toString();
    const QVariant v = unwrap(args.at(2));
    // Each signal carries one setting, so only that desktop's flag is replaced and the other is
    // passed back unchanged. Signals for other settings are ignored.
    if (group == gnomeGroup && key == gnomeKey)
        set(m_kdeStill, !v.toBool());
    else if (group == kdeGroup && key == kdeKey)
        set(isZero(v), m_gnomeStill);
}

} // namespace palvio
