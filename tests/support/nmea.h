#pragma once

#include <QByteArray>

namespace palvio::test {

// One NMEA sentence with its checksum, as a GPS receiver writes it.
inline QByteArray nmea(const QByteArray &body) {
    quint8 sum = 0;
    for (char c : body)
        sum ^= quint8(c);
    return "$" + body + "*" + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper() + "\r\n";
}

} // namespace palvio::test
