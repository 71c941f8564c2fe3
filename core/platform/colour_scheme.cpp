/*
 * Decides whether the desktop prefers dark colours from two sources: the settings portal on the
 * session bus and a toolkit callback. A stated portal preference wins, and the toolkit is asked
 * only while the portal states none. Starting subscribes to portal changes and then reads the
 * current value; both paths decode the value the same way and store it through one setter, which
 * announces only a change in the combined answer.
 */
#include "core/platform/colour_scheme.h"

#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPalette>
#include <QPointer>

Q_LOGGING_CATEGORY(lcColourScheme, "palvio.colourscheme")

namespace palvio {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColourScheme = QStringLiteral("color-scheme");

// The portal's Read wraps its answer in one or two variants depending on its version.
QVariant unwrap(QVariant value) {
    // Peels however many layers there are, so a value that arrives bare passes through untouched.
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

bool DesktopColourScheme::paletteIsDark() {
    // The palette needs a GUI application; with a core application, or none yet, the answer is
    // light.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    // Lightness runs from 0 to 255, so 128 splits it in the middle: a window colour of #202020
    // gives 32 and counts as dark, #f0f0f0 gives 240 and counts as light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

DesktopColourScheme::DesktopColourScheme(Sources sources, QObject *parent)
    : QObject(parent)
    , m_sources(std::move(sources)) {}

bool DesktopColourScheme::prefersDark() const {
    if (m_portal)
        return *m_portal;
    return m_sources.toolkitDark ? m_sources.toolkitDark() : false;
}

// 1 means dark and 2 means light. 0, any other number or a value that is not a number gives no
// preference, which hands the decision back to the toolkit.
std::optional<bool> DesktopColourScheme::darkOf(const QVariant &value) {
    bool ok = false;
    const uint scheme = unwrap(value).toUInt(&ok);
    if (!ok)
        return std::nullopt;
    if (scheme == 1)
        return true;
    if (scheme == 2)
        return false;
    return std::nullopt;
}

void DesktopColourScheme::setPortal(std::optional<bool> portal) {
    // Compares the combined answer, not the stored value: going from no portal preference to dark
    // emits nothing if the toolkit was already dark.
    const bool before = prefersDark();
    m_portal = portal;
    if (prefersDark() != before)
        emit changed();
}

void DesktopColourScheme::start() {
    // Its failures are already folded into "the portal states nothing".
    QCoro::connect(refresh(), this, [] {});
}

QCoro::Task<> DesktopColourScheme::refresh() {
    if (!m_sources.askPortal)
        co_return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return;
    // Subscribing before the read means a change made while the read is pending is not missed. The
    // flag prevents a second subscription, and a failed one is tried again on the next refresh.
    if (!m_listening) {
        m_listening = bus.connect(kPortalService, kPortalPath, kPortalSettings,
                                  QStringLiteral("SettingChanged"), this,
                                  SLOT(onPortalSettingChanged(QDBusMessage)));
    }
    const QPointer<DesktopColourScheme> self(this);
    // Asynchronous only: a blocking call could wait for a portal that is slow to start.
    QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings,
                                                       QStringLiteral("Read"));
    read << kAppearance << kColourScheme;
    // The wait is capped at 3000 ms; a timeout comes back as an error message and takes the else
    // branch below.
    const QDBusMessage reply = co_await bus.asyncCall(read, 3000);
    // This object may have been destroyed during the wait, so no member is touched before this
    // check.
    if (!self)
        co_return;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        setPortal(darkOf(reply.arguments().constFirst()));
    } else {
        qCDebug(lcColourScheme) << "[Appearance] the portal did not give color-scheme:"
                                << reply.errorMessage();
        setPortal(std::nullopt);
    }
}

void DesktopColourScheme::onPortalSettingChanged(const QDBusMessage &message) {
    const QVariantList args = message.arguments();
    // The signal carries namespace, key and value, and it fires for other settings too, so both
    // names must match before the value is used.
    if (args.size() < 3 || args.at(0).toString() != kAppearance ||
        args.at(1).toString() != kColourScheme)
        return;
    setPortal(darkOf(args.at(2)));
}

} // namespace palvio
