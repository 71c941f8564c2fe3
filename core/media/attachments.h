#pragma once

#include "core/media/picked_file.h"

#include <QCoroTask>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>

namespace palvio {

// The device refused what was asked (location permission or services off, a file the service
// will not take): one sentence to show as it is.
class AttachmentRefused : public std::exception {
public:
    explicit AttachmentRefused(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8()) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

struct Position {
    double lat = 0;
    double lng = 0;
};

struct AttachmentOptions {
    // The largest file the service takes; bigger files are refused before anything is read.
    qint64 maxUploadBytes = 16 * 1024 * 1024;
    // Pictures are scaled down to this width and re-encoded as JPEG at this quality.
    int pictureWidth = 1600;
    int jpegQuality = 82;
    // How long a position may take before the location counts as unavailable.
    std::chrono::milliseconds locationLimit{15000};
    // The position source: "" for the desktop's own (GeoClue), "nmea:" + a file of NMEA
    // sentences for Qt's NMEA plug-in fed from that file (demo and tests). Read from
    // PALVIO_POSITION_SOURCE when not given.
    std::optional<QString> positionSource;
    // Where voice notes are recorded: a private folder (mode 0700) of the app's cache.
    // Empty: the platform's cache folder + "/voice".
    QString recordingsFolder;
};

// Getting content from this machine for sending: pictures and documents the user chose in the
// file chooser, the current position, and the pruning of old voice recordings. Reading and
// scaling run off the UI thread.
class Attachments : public QObject {
    Q_OBJECT
public:
    explicit Attachments(AttachmentOptions options = {}, QObject *parent = nullptr);

    // `path` is a local path or a file: URL as the file chooser gives it.
    // A picture file scaled to at most `pictureWidth` wide (aspect kept, never enlarged) and
    // re-encoded as JPEG: name = the file's name, mimeType "image/jpeg". Throws
    // AttachmentRefused when the file is not a picture, is empty or is over the limit.
    QCoro::Task<PickedFile> image(QString path);
    // A document as it is, mimeType "application/octet-stream". Throws AttachmentRefused for an
    // empty file, one over the limit (stating the limit) or one that cannot be read.
    QCoro::Task<PickedFile> document(QString path);
    // A picture taken by the camera (already in memory) as a PickedFile, scaled like image().
    QCoro::Task<PickedFile> cameraPicture(QImage picture);
    // The current position; throws AttachmentRefused with the permission or services sentence,
    // or the services sentence when no position comes within `locationLimit`.
    QCoro::Task<Position> location();
    // Whether this machine has a camera at all.
    static bool cameraAvailable();

    // Deletes files directly in `folder` whose name contains "voice_" and that were modified
    // before `now` minus 14 days. Every failure is ignored.
    static void pruneOldRecordings(const QString &folder, const QDateTime &now);
    // The private recordings folder, created with mode 0700 when missing; "" when it cannot be.
    QString recordingsFolder() const;
    // The same for a configured folder ("" for the platform's cache folder + "/voice"); safe to
    // call off the UI thread.
    static QString makeRecordingsFolder(const QString &configured);
    const AttachmentOptions &options() const { return m_options; }

    static const QString kPermissionOff; // "Location permission is off. …"
    static const QString kServicesOff;   // "Location services are switched off on this device."

private:
    AttachmentOptions m_options;
};

} // namespace palvio
