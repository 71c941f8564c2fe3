#pragma once

#include <QString>
#include <stdexcept>

namespace palvio {

// The service refused the request; `error` is one sentence fit to show to the user unchanged.
class ApiException : public std::exception {
public:
    // `status` is the HTTP status of the refusal, 0 when none applies.
    explicit ApiException(QString error, int status = 0)
        : m_error(std::move(error))
        , m_utf8(m_error.toUtf8())
        , m_status(status) {}
    const QString &error() const noexcept { return m_error; }
    int status() const noexcept { return m_status; }
    // Whether the same request may well succeed later: the service was busy, failing or slow
    // (5xx, 408, 429), as opposed to refusing the request itself.
    bool transient() const noexcept {
        return m_status >= 500 || m_status == 408 || m_status == 429;
    }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_error;
    QByteArray m_utf8;
    int m_status = 0;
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
