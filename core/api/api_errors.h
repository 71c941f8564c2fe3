#pragma once

#include <QString>
#include <stdexcept>

namespace palvio {

// The service refused the request; `error` is one sentence fit to show to the user unchanged.
class ApiException : public std::exception {
public:
    explicit ApiException(QString error)
        : m_error(std::move(error))
        , m_utf8(m_error.toUtf8()) {}
    const QString &error() const noexcept { return m_error; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_error;
    QByteArray m_utf8;
};

// The service answered HTTP 401.
class SessionExpired : public std::exception {
public:
    const char *what() const noexcept override { return "session expired"; }
};

// Anything else that went wrong on the way: no connection, a dropped socket, a reply that could
// not be read. Callers that care tell it apart from the two above.
class TransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace palvio
