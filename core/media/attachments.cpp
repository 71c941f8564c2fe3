#include "core/media/attachments.h"

#include <QBuffer>
#include <QCameraDevice>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QPainter>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

Q_LOGGING_CATEGORY(lcAttachments, "palvio.attachments")

namespace palvio {

const QString Attachments::kPermissionOff =
    QStringLiteral("Location permission is off. Turn it on in Settings to share a location.");
const QString Attachments::kServicesOff =
    QStringLiteral("Location services are switched off on this device.");

namespace {

// Recordings this old are removed at start-up.
constexpr qint64 kRecordingLifetimeSeconds = 14 * 24 * 60 * 60;

constexpr QFileDevice::Permissions kPrivateFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
    QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
constexpr QFileDevice::Permissions kOthersBits = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                 QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                 QFileDevice::WriteOther | QFileDevice::ExeOther;

// What a worker gives back: the file, or the sentence saying why it was refused. Exceptions do
// not cross QtConcurrent's futures as themselves, so the refusal travels as data.
struct Outcome {
    std::optional<PickedFile> file;
    QString refusal;
};

Outcome refused(QString sentence) {
    return {std::nullopt, std::move(sentence)};
}

// A size as people read it: megabytes (or kilobytes, or bytes for tiny limits) with at most
// one decimal. The file's size is rounded up and the limit down, so a refused file never reads
// as within the limit.
QString sizeText(qint64 bytes, bool roundUp) {
    constexpr qint64 kKilo = 1024;
    constexpr qint64 kMega = 1024 * 1024;
    if (bytes < kKilo)
        return QStringLiteral("%1 bytes").arg(bytes);
    const qint64 unit = bytes >= kMega ? kMega : kKilo;
    const qint64 tenths = roundUp ? (bytes * 10 + unit - 1) / unit : bytes * 10 / unit;
    QString number = QString::number(tenths / 10);
    if (tenths % 10 != 0)
        number += QLatin1Char('.') + QString::number(tenths % 10);
    return number + (unit == kMega ? QStringLiteral(" MB") : QStringLiteral(" KB"));
}

// Paths from the file chooser may arrive as file: URLs.
QString localPath(const QString &pathOrUrl) {
    if (pathOrUrl.startsWith(QLatin1String("file:")))
        return QUrl(pathOrUrl).toLocalFile();
    return pathOrUrl;
}

// The size check every picked file passes before a byte of it is read; the refusal or none.
std::optional<QString> sizeRefusal(const QFileInfo &info, qint64 limit) {
    if (!info.exists() || !info.isFile())
        return QStringLiteral("That file could not be read.");
    if (info.size() == 0)
        return QStringLiteral("That file is empty.");
    if (info.size() > limit)
        return QStringLiteral("That file is %1. Files up to %2 can be sent.")
            .arg(sizeText(info.size(), true), sizeText(limit, false));
    return std::nullopt;
}

// The size a picture of `size` is scaled to: at most `maxWidth` wide, aspect kept, never
// enlarged.
QSize fittedSize(QSize size, int maxWidth) {
    if (size.width() <= maxWidth)
        return size;
    const double factor = double(maxWidth) / size.width();
    return {maxWidth, std::max(1, int(std::lround(size.height() * factor)))};
}

// JPEG has no transparency: transparent parts are laid on white rather than turning black.
QByteArray encodeJpeg(QImage picture, int quality) {
    if (picture.hasAlphaChannel()) {
        QImage flat(picture.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, picture);
        painter.end();
        picture = std::move(flat);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(picture))
        return {};
    return bytes;
}

Outcome scaledPicture(QImage picture, int maxWidth, int quality, QString name) {
    if (picture.isNull())
        return refused(QStringLiteral("That picture could not be read."));
    const QSize target = fittedSize(picture.size(), maxWidth);
    if (target != picture.size())
        picture = picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes = encodeJpeg(std::move(picture), quality);
    if (bytes.isEmpty())
        return refused(QStringLiteral("That picture could not be prepared for sending."));
    return {PickedFile{std::move(name), std::move(bytes), QStringLiteral("image/jpeg")}, {}};
}

Outcome readPicture(const QString &path, const AttachmentOptions &options) {
    const QFileInfo info(path);
    if (auto refusal = sizeRefusal(info, options.maxUploadBytes))
        return refused(*refusal);

    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return refused(QStringLiteral("That file is not a picture."));

    // Decode straight to (about) the size that is sent: a camera's 12-megapixel JPEG is then
    // never held whole. The reader scales before it turns the picture upright, so the target
    // is worked out on the upright size and turned back.
    QSize stored = reader.size();
    if (stored.isValid()) {
        const bool turned =
            reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        const QSize upright = turned ? stored.transposed() : stored;
        const QSize target = fittedSize(upright, options.pictureWidth);
        if (target != upright)
            reader.setScaledSize(turned ? target.transposed() : target);
    }
    QImage picture = reader.read();
    if (picture.isNull()) {
        qCInfo(lcAttachments).noquote()
            << "[Attachments] picture not decoded:" << reader.errorString();
        return refused(QStringLiteral("That file is not a picture."));
    }
    return scaledPicture(std::move(picture), options.pictureWidth, options.jpegQuality,
                         info.fileName());
}

Outcome readDocument(const QString &path, qint64 limit) {
    const QFileInfo info(path);
    if (auto refusal = sizeRefusal(info, limit))
        return refused(*refusal);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused(QStringLiteral("That file could not be read."));
    // Read at most one byte past the limit: a file that grew since it was measured is still
    // caught without reading all of it.
    QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError || bytes.isEmpty())
        return refused(QStringLiteral("That file could not be read."));
    if (bytes.size() > limit)
        return refused(QStringLiteral("That file is over %1. Files up to %1 can be sent.")
                           .arg(sizeText(limit, false)));
    return {
        PickedFile{info.fileName(), std::move(bytes), QStringLiteral("application/octet-stream")},
        {}};
}

PickedFile taken(Outcome outcome) {
    if (!outcome.file)
        throw AttachmentRefused(outcome.refusal);
    return std::move(*outcome.file);
}

} // namespace

Attachments::Attachments(AttachmentOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options)) {}

QCoro::Task<PickedFile> Attachments::image(QString path) {
    QFuture<Outcome> work = QtConcurrent::run(
        [path = localPath(path), options = m_options] { return readPicture(path, options); });
    Outcome outcome = co_await work;
    co_return taken(std::move(outcome));
}

QCoro::Task<PickedFile> Attachments::document(QString path) {
    QFuture<Outcome> work =
        QtConcurrent::run([path = localPath(path), limit = m_options.maxUploadBytes] {
            return readDocument(path, limit);
        });
    Outcome outcome = co_await work;
    co_return taken(std::move(outcome));
}

QCoro::Task<PickedFile> Attachments::cameraPicture(QImage picture) {
    const QString name = QStringLiteral("photo_%1.jpg").arg(QDateTime::currentMSecsSinceEpoch());
    QFuture<Outcome> work =
        QtConcurrent::run([picture = std::move(picture), width = m_options.pictureWidth,
                           quality = m_options.jpegQuality, name]() mutable {
            return scaledPicture(std::move(picture), width, quality, name);
        });
    Outcome outcome = co_await work;
    co_return taken(std::move(outcome));
}

bool Attachments::cameraAvailable() {
    return !QMediaDevices::videoInputs().isEmpty();
}

void Attachments::pruneOldRecordings(const QString &folder, const QDateTime &now) {
    if (folder.isEmpty())
        return;
    const QDateTime cutoff = now.addSecs(-kRecordingLifetimeSeconds);
    // Only the folder's own files, never its subfolders' nor what a link points at. The name
    // (not the whole path) must hold "voice_", so a folder that happens to be called that
    // does not make every file in it a recording.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        if (!entry.fileName().contains(QLatin1String("voice_")))
            continue;
        if (entry.lastModified() < cutoff && !QFile::remove(entry.filePath()))
            qCDebug(lcAttachments).noquote()
                << "[Attachments] old recording not removed:" << entry.fileName();
    }
}

QString Attachments::makeRecordingsFolder(const QString &configured) {
    QString folder = configured;
    if (folder.isEmpty()) {
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (cache.isEmpty())
            return {};
        folder = cache + QStringLiteral("/voice");
    }
    QFileInfo info(folder);
    if (!info.exists()) {
        // Made private from the start: a customer's voice is never readable by others even
        // for a moment.
        if (!QDir().mkpath(QFileInfo(folder).absolutePath()) ||
            (!QDir().mkdir(folder, kPrivateFolder) && !QFileInfo(folder).isDir())) {
            qCWarning(lcAttachments).noquote()
                << "[Attachments] recordings folder could not be made:" << folder;
            return {};
        }
        info.refresh();
    }
    if (!info.isDir())
        return {};
    if (info.permissions() & kOthersBits) {
        if (!QFile::setPermissions(folder, kPrivateFolder)) {
            qCWarning(lcAttachments).noquote()
                << "[Attachments] recordings folder could not be made private:" << folder;
            return {};
        }
    }
    return info.absoluteFilePath();
}

QString Attachments::recordingsFolder() const {
    return makeRecordingsFolder(m_options.recordingsFolder);
}

} // namespace palvio
