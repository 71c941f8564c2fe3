#pragma once

#include <QByteArray>
#include <QString>

namespace palvio {

// A file picked or recorded for sending: its name, bytes and media type.
struct PickedFile {
    QString name;
    QByteArray bytes;
    QString mimeType;
};

} // namespace palvio
