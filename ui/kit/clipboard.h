#pragma once

#include <QObject>
#include <QString>

#include <QtQml/qqml.h>

namespace palvio {

// The system clipboard, for the screens' "Copy" commands: plain text only.
class Clipboard : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    Q_INVOKABLE void copy(const QString &text) const;
};

} // namespace palvio
