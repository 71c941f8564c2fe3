#include "native_bridge.h"

#include "launcher_platform.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QVariantMap>
#include <array>
#include <optional>

Q_LOGGING_CATEGORY(lcBridge, "palvio.launcher")

namespace palvio {

namespace {

const QString kAppTitle = QStringLiteral("PalVio");

std::optional<QString> textOf(const QVariant &value) {
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

// Integers only: a count sent as text, a boolean or a fraction is not a count.
std::optional<qint64> integerOf(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toLongLong();
    case QMetaType::ULongLong:
        return qint64(qMin(value.toULongLong(), quint64(std::numeric_limits<qint64>::max())));
    default:
        return std::nullopt;
    }
}

} // namespace

NativeBridge::NativeBridge(MethodChannel &channel, LauncherPlatform &platform, QString deviceToken,
                           QObject *parent)
    : QObject(parent)
    , m_channel(&channel)
    , m_platform(&platform)
    , m_deviceToken(std::move(deviceToken)) {
    QPointer<NativeBridge> self(this);
    auto handler = [self](QString method, QVariant argument) -> QCoro::Task<ChannelReply> {
        if (!self)
            co_return ChannelReply::notImplemented();
        ChannelReply reply = co_await self->answer(std::move(method), std::move(argument));
        co_return reply;
    };
    channel.setHandler(handler);
    connect(&platform, &LauncherPlatform::notificationOpened, this,
            &NativeBridge::openConversation);
}

NativeBridge::~NativeBridge() = default;

QCoro::Task<ChannelReply> NativeBridge::answer(QString method, QVariant argument) {
    QPointer<LauncherPlatform> platform = m_platform;
    if (!platform)
        co_return ChannelReply::notImplemented();

    if (method == QStringLiteral("register")) {
        // There is no remote push service on this desktop: the grant is answered with the
        // installation's own token at once, and no "apnsToken" follows. The app registers it
        // as it would a push token, so this computer is listed among the staff member's devices.
        const bool granted = co_await platform->requestPermission();
        if (!granted)
            co_return ChannelReply::absent();
        co_return ChannelReply::of(m_deviceToken.isEmpty() ? QStringLiteral("granted")
                                                           : m_deviceToken);
    }
    if (method == QStringLiteral("showNotification")) {
        if (argument.typeId() != QMetaType::QVariantMap)
            co_return ChannelReply::absent();
        const QVariantMap map = argument.toMap();
        LauncherPlatform::Notification notification;
        notification.title = textOf(map.value(QStringLiteral("title"))).value_or(kAppTitle);
        notification.body = textOf(map.value(QStringLiteral("body"))).value_or(QString());
        notification.conversationId =
            textOf(map.value(QStringLiteral("conversationId"))).value_or(QString());
        co_await platform->post(std::move(notification));
        // Handed over, whether or not the desktop managed to show it.
        co_return ChannelReply::of(true);
    }
    if (method == QStringLiteral("badge")) {
        // Channel calls arrive on the main thread, where the badge is set.
        if (argument.typeId() == QMetaType::QVariantMap) {
            if (const auto count = integerOf(argument.toMap().value(QStringLiteral("count"))))
                platform->setBadge(*count);
        }
        co_return ChannelReply::of(true);
    }
    if (method == QStringLiteral("registerVoip"))
        co_return ChannelReply::absent();
    co_return ChannelReply::notImplemented();
}

QString NativeBridge::deviceTokenFrom(QSettings &settings) {
    static const QString key = QStringLiteral("push/deviceToken");
    static const QRegularExpression shape(QStringLiteral("^[0-9a-f]{64}$"));
    const QString kept = settings.value(key).toString();
    if (shape.match(kept).hasMatch())
        return kept;
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->generate(words.begin(), words.end());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), sizeof(words));
    const QString made = QString::fromLatin1(bytes.toHex());
    settings.setValue(key, made);
    return made;
}

void NativeBridge::openConversation(const QString &conversationId) {
    if (!m_channel || conversationId.isEmpty())
        return;
    auto send = [](QPointer<MethodChannel> channel, QString id) -> QCoro::Task<> {
        try {
            if (channel)
                co_await channel->invoke(QStringLiteral("openConversation"), id);
        } catch (const std::exception &e) {
            // The app is not listening (no session yet): the click only ends the notification.
            qCDebug(lcBridge) << "openConversation not delivered:" << e.what();
        }
    };
    QCoro::Task<> sent = send(m_channel, conversationId);
    QCoro::connect(std::move(sent), this, [] {});
}

} // namespace palvio
