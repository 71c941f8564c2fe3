/*
 * Talks HTTP to the service and holds the signed-in session: token, staff record and workspace, in
 * memory and in the preferences and secret store. JSON requests pass through exchange, which adds
 * headers, applies the limits and returns a status with its body, or throws TransportError when
 * there is no usable answer. The verb methods turn that into a decoded object or an exception,
 * while upload sends form data by its own route. Successful sign-ins end in storeCredentials,
 * restore brings a stored session back, and credentialsChanged follows changes to the credentials
 * in memory.
 */
#include "core/api/api_client.h"

#include "core/api/latch.h"
#include "core/platform/preferences.h"
#include "core/platform/secret_store.h"
#include "core/store/local_store.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QTimer>

Q_LOGGING_CATEGORY(lcApi, "palvio.api")

namespace palvio {

namespace {

const QByteArray kContentType = QByteArrayLiteral("Content-Type");
const QByteArray kJson = QByteArrayLiteral("application/json");

} // namespace

JsonBody::JsonBody(const QJsonObject &object)
    : m_text(QJsonDocument(object).toJson(QJsonDocument::Compact)) {}

// Writes the fields in the order given, which a QJsonObject cannot do because it keeps its keys
// sorted. The fields b = 1 and a = null become {"b":1,"a":null}. A key listed twice is written
// twice.
JsonBody JsonBody::ordered(const QList<std::pair<QString, QJsonValue>> &fields) {
    // Qt's writer does the escaping: each key and value is written as the one element of an
    // array, whose brackets are then dropped.
    const auto written = [](const QJsonValue &value) {
        // The text hi is written as ["hi"], and dropping the first and last byte leaves "hi" with
        // its quotes and escapes. The detour is needed because a QJsonDocument holds an array or
        // an object, not a lone value.
        const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return text.mid(1, text.size() - 2);
    };
    JsonBody body;
    body.m_text = "{";
    for (const auto &[key, value] : fields) {
        // Only the opening brace is there before the first field, so a size above 1 means that a
        // comma is due.
        if (body.m_text.size() > 1)
            body.m_text += ',';
        body.m_text += written(key) + ':' + written(value);
    }
    body.m_text += '}';
    return body;
}

// The service's own message, if it sent one. A blank or non-string error counts as none, so that
// callers fall back to their own text; otherwise the text is returned untrimmed.
std::optional<QString> ApiClient::errorText(const QJsonObject &reply) {
    const QJsonValue error = reply.value(QLatin1String("error"));
    if (error.isString() && !error.toString().trimmed().isEmpty())
        return error.toString();
    return std::nullopt;
}

namespace {

// An empty token counts as none, so a reply carrying one is not taken for a session.
std::optional<QString> tokenOf(const QJsonObject &reply) {
    const QJsonValue token = reply.value(QLatin1String("token"));
    if (token.isString() && !token.toString().isEmpty())
        return token.toString();
    return std::nullopt;
}

QString jsonText(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Ends `reply` once it is larger than ApiClient::maxReplyBytes, by its declared length as soon as
// the headers are in, else by the bytes received so far; `tooLarge` then says why it ended. The
// reply is aborted before more than that is held in memory. The watch lasts as long as `context`,
// which lives beside `tooLarge` (a reply may outlive the request that made it).
void limitSize(QNetworkReply *reply, const QObject *context, bool &tooLarge) {
    const auto refuse = [reply, &tooLarge](qint64 bytes) {
        if (bytes > ApiClient::maxReplyBytes && !tooLarge) {
            // Set before abort(), which makes the reply finish: the waiting coroutine must find
            // the flag already true when it resumes. The flag also keeps later progress signals
            // from aborting again.
            tooLarge = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, context, [reply, refuse] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            refuse(length.toLongLong());
    });
    // Catches replies that declare no length, such as chunked ones, and bodies that outgrow the
    // declared one.
    QObject::connect(reply, &QNetworkReply::downloadProgress, context,
                     [refuse](qint64 received, qint64) { refuse(received); });
}

std::string tooLargeText(const QByteArray &verb, const QString &path) {
    return QStringLiteral("%1 %2: the reply is larger than %3 MiB and was not read")
        .arg(QString::fromLatin1(verb), path)
        .arg(ApiClient::maxReplyBytes >> 20)
        .toStdString();
}

// A coroutine may be resumed from one of the reply's own signals, and a QNetworkReply must not be
// deleted inside such a handler. Deletion therefore waits for the event loop.
struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const {
        if (reply)
            reply->deleteLater();
    }
};

} // namespace

ApiClient::ApiClient(std::optional<QString> baseUrl, Preferences &preferences, SecretStore &secrets,
                     QObject *parent)
    : QObject(parent)
    , m_baseUrl(std::move(baseUrl))
    , m_preferences(preferences)
    , m_secrets(secrets) {
    // Requests carry the bearer token, so a redirect is followed only within the service's own
    // origin (same scheme, host and port): one to another host, or from https down to plain
    // http, would hand the token to whoever answers there. The address itself was checked at
    // start; a redirect must not get around that check.
    m_network.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

ApiClient::~ApiClient() = default;

// Text that is not JSON, or JSON that is not an object, gives an empty object, so callers can look
// up keys without checking first.
QJsonObject ApiClient::decode(const QByteArray &text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    return doc.isObject() ? doc.object() : QJsonObject();
}

QList<std::pair<QByteArray, QByteArray>>
ApiClient::headers(const std::optional<QString> &forWorkspace) const {
    QList<std::pair<QByteArray, QByteArray>> list{{kContentType, kJson}};
    if (m_token)
        list.append({QByteArrayLiteral("Authorization"), "Bearer " + m_token->toUtf8()});
    // A given workspace wins over the current one even when it is empty: an empty string sends no
    // workspace header at all, while nullopt falls back to m_workspace.
    const std::optional<QString> &workspace = forWorkspace ? forWorkspace : m_workspace;
    if (workspace && !workspace->isEmpty())
        list.append({QByteArrayLiteral("x-palvio-workspace"), workspace->toUtf8()});
    return list;
}

// Sends one request and waits for its answer. HTTP error statuses such as 404 or 500 come back as
// a Reply for the caller to judge; TransportError is for a missing address, a timeout, an
// oversized reply, a redirect not followed, or no HTTP status at all. With `statusOnly` the body
// stays empty.
QCoro::Task<ApiClient::Reply> ApiClient::exchange(QByteArray verb, QString path,
                                                  std::optional<JsonBody> body, Headers mode,
                                                  std::optional<std::chrono::milliseconds> limit,
                                                  bool statusOnly,
                                                  std::optional<QString> forWorkspace) {
    if (!m_baseUrl)
        throw TransportError("no usable service address is configured");

    // Address and path are joined as they are, so the path has to bring its leading slash.
    QNetworkRequest request(QUrl(*m_baseUrl + path));
    switch (mode) {
    case Headers::common:
        for (const auto &[name, value] : headers(forWorkspace))
            request.setRawHeader(name, value);
        break;
    case Headers::jsonOnly:
        request.setRawHeader(kContentType, kJson);
        break;
    case Headers::none:
        break;
    }

    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        body ? m_network.sendCustomRequest(request, verb, body->text())
             : m_network.sendCustomRequest(request, verb));

    bool timedOut = false;
    QTimer limitTimer;
    if (limit) {
        limitTimer.setSingleShot(true);
        limitTimer.setTimerType(Qt::PreciseTimer);
        QNetworkReply *raw = reply.get();
        // The timer and the flag both live in this coroutine's frame, the timer declared later and
        // so destroyed first: the handler cannot write to a flag that is gone.
        connect(&limitTimer, &QTimer::timeout, raw, [raw, &timedOut] {
            timedOut = true;
            raw->abort();
        });
        // Started once and not renewed by arriving data, so the limit covers the whole exchange
        // and not a pause within it.
        limitTimer.start(*limit);
    }

    bool tooLarge = false;
    // Declared after the flag it guards, so it is destroyed first and its connections end while
    // the flag still exists.
    QObject sizeWatch;
    if (!statusOnly)
        limitSize(reply.get(), &sizeWatch, tooLarge);

    if (statusOnly) {
        // The status is all we need: stop as soon as the headers are in.
        Latch headersIn;
        // Either signal ends the wait: headers arriving is the normal case, and finished covers a
        // request that fails before it has any.
        connect(reply.get(), &QNetworkReply::metaDataChanged, &headersIn, &Latch::release);
        connect(reply.get(), &QNetworkReply::finished, &headersIn, &Latch::release);
        // A reply that has already finished sends no further signal, and waiting for one would
        // never end.
        if (!reply->isFinished())
            co_await qCoro(&headersIn, &Latch::released);
    } else {
        co_await reply.get();
    }
    limitTimer.stop();
    // Tested before the status, because an aborted reply can already carry a valid one: a 200 with
    // part of its body must not pass as an answer.
    if (tooLarge)
        throw TransportError(tooLargeText(verb, path));

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A redirect that was not followed (it leads to another origin) is no answer from the
    // service: it fails like an unreachable service, and nothing of it is read as a reply.
    if (!timedOut && (reply->error() == QNetworkReply::InsecureRedirectError ||
                      (status.toInt() >= 300 && status.toInt() < 400))) {
        throw TransportError(QStringLiteral("%1 %2: a redirect to another origin was not followed")
                                 .arg(QString::fromLatin1(verb), path)
                                 .toStdString());
    }
    // A timeout after the headers also leaves a valid status behind, so the flag is tested beside
    // it.
    if (timedOut || !status.isValid()) {
        const QString why = timedOut ? QStringLiteral("no answer in time") : reply->errorString();
        throw TransportError(
            QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(verb), path, why).toStdString());
    }
    Reply result;
    result.status = status.toInt();
    // Only a request that carried the session's headers can show that the session ended. A 401 to
    // a sign-in, sent with Headers::jsonOnly, means refused credentials and stays silent here. The
    // signal goes out before the caller throws anything.
    if (result.status == 401 && mode == Headers::common && m_token)
        emit sessionExpired();
    if (statusOnly) {
        // Drops the body still on its way; without this the connection would go on loading
        // something nobody reads.
        reply->abort();
    } else {
        result.body = reply->readAll();
    }
    co_return result;
}

// Sends one file as the form field "file". As with exchange, an HTTP error status is returned and
// not thrown. No time limit is set here. The request gets no JSON content type, since Qt writes
// the multipart one with its boundary.
QCoro::Task<ApiClient::Reply> ApiClient::upload(QString path, QString filename, QByteArray bytes,
                                                QString mimeType) {
    if (!m_baseUrl)
        throw TransportError("no usable service address is configured");
    QNetworkRequest request(QUrl(*m_baseUrl + path));
    if (m_token)
        request.setRawHeader("Authorization", "Bearer " + m_token->toUtf8());

    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    QString quoted = filename;
    // A quote would end the filename early and a line break would end the header, so a"b.jpg is
    // sent as a%22b.jpg and line breaks are dropped.
    quoted.replace(QLatin1Char('"'), QStringLiteral("%22"));
    quoted.replace(QLatin1Char('\r'), QString()).replace(QLatin1Char('\n'), QString());
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(quoted));
    part.setHeader(QNetworkRequest::ContentTypeHeader, mimeType);
    part.setBody(bytes);
    multipart->append(part);

    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(m_network.post(request, multipart));
    // Qt reads the parts while sending, so the multipart has to live as long as the reply; as its
    // child it is deleted with it.
    multipart->setParent(reply.get());
    bool tooLarge = false;
    QObject sizeWatch;
    limitSize(reply.get(), &sizeWatch, tooLarge);
    co_await reply.get();
    if (tooLarge)
        throw TransportError(tooLargeText(QByteArrayLiteral("POST"), path));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw TransportError("upload: " + reply->errorString().toStdString());
    Reply result;
    result.status = status.toInt();
    result.body = reply->readAll();
    if (result.status == 401 && m_token)
        emit sessionExpired();
    co_return result;
}

// Failures other than 401 carry only the status, as in "Request failed (404)"; the service's error
// text is not read here.
QCoro::Task<QJsonObject> ApiClient::get(QString path) {
    const Reply reply =
        co_await exchange(QByteArrayLiteral("GET"), path, std::nullopt, Headers::common);
    // Has to come before the general test, which 401 would also meet, so that callers can tell an
    // ended session from a failed request.
    if (reply.status == 401)
        throw SessionExpired();
    if (reply.status >= 400)
        throw ApiException(QStringLiteral("Request failed (%1)").arg(reply.status), reply.status);
    co_return decode(reply.body);
}

// Nothing is returned on success, and the reply's body is read only for its error text. The object
// becomes a JsonBody on the way into exchange.
QCoro::Task<> ApiClient::patch(QString path, QJsonObject body) {
    const Reply reply = co_await exchange(QByteArrayLiteral("PATCH"), path, body, Headers::common);
    if (reply.status == 401)
        throw SessionExpired();
    if (reply.status >= 400)
        throw ApiException(
            errorText(decode(reply.body)).value_or(QStringLiteral("That change was not saved")),
            reply.status);
}

// `fallback` is the message used when the service gives none. `on401` chooses only the exception:
// without On401::expire a 401 is thrown as an ApiException with the service's text, but exchange
// has by then emitted sessionExpired if a token is held.
QCoro::Task<QJsonObject> ApiClient::post(QString path, JsonBody body, QString fallback, On401 on401,
                                         std::optional<std::chrono::milliseconds> limit,
                                         std::optional<QString> forWorkspace) {
    const Reply reply = co_await exchange(QByteArrayLiteral("POST"), path, body, Headers::common,
                                          limit, false, forWorkspace);
    // Decoded before the status is judged, as both the error text and the result come from it.
    const QJsonObject decoded = decode(reply.body);
    if (reply.status == 401 && on401 == On401::expire)
        throw SessionExpired();
    if (reply.status >= 400)
        throw ApiException(errorText(decoded).value_or(fallback), reply.status);
    co_return decoded;
}

// Follows the same rules as post, but sends no body and takes no time limit.
QCoro::Task<QJsonObject> ApiClient::remove(QString path, QString fallback, On401 on401) {
    const Reply reply =
        co_await exchange(QByteArrayLiteral("DELETE"), path, std::nullopt, Headers::common);
    const QJsonObject decoded = decode(reply.body);
    if (reply.status == 401 && on401 == On401::expire)
        throw SessionExpired();
    if (reply.status >= 400)
        throw ApiException(errorText(decoded).value_or(fallback), reply.status);
    co_return decoded;
}

// Sent without headers, so it needs no session and hands out no token. Every failure ends in a
// default AppVersion, so a failed check does not throw at the caller.
QCoro::Task<AppVersion> ApiClient::appVersion() {
    try {
        const Reply reply =
            co_await exchange(QByteArrayLiteral("GET"), QStringLiteral("/api/app-version"),
                              std::nullopt, Headers::none, m_timings.appVersion);
        if (reply.status >= 400)
            co_return AppVersion{};
        co_return AppVersion::fromJson(decode(reply.body));
    } catch (const std::exception &e) {
        qCDebug(lcApi).noquote() << "[ApiClient] version check failed:" << e.what();
        co_return AppVersion{};
    }
}

// Asks for the conversations but waits only for the status, so the list itself is not read.
QCoro::Task<bool> ApiClient::ping() {
    try {
        const Reply reply =
            co_await exchange(QByteArrayLiteral("GET"), QStringLiteral("/api/conversations"),
                              std::nullopt, Headers::common, m_timings.ping,
                              /*statusOnly=*/true);
        // Only a 401 counts as refused. A 500 or 403 leaves the session in place, just as an
        // unreachable service does.
        co_return reply.status != 401;
    } catch (const std::exception &e) {
        // Unreachable is not refused: the stored session stays and the app opens on its cache.
        qCInfo(lcApi).noquote() << "[ApiClient] session probe did not reach the service:"
                                << e.what();
        co_return true;
    }
}

// Reads the stored record without touching m_staff. A record that is missing, is not a JSON object
// or has no id gives nullopt.
std::optional<Staff> ApiClient::storedStaff() const {
    const std::optional<QString> text = m_preferences.value(keys::staff);
    if (!text)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    Staff staff = Staff::fromJson(doc.object());
    if (staff.id.isEmpty())
        return std::nullopt;
    return staff;
}

// Brings back the session of an earlier run; false means the user has to sign in. Both the token
// and the staff record must be stored, and if either is missing nothing in memory is changed.
QCoro::Task<bool> ApiClient::restore() {
    const std::optional<QString> token = co_await m_secrets.read(keys::token);
    const std::optional<QString> staffText = m_preferences.value(keys::staff);
    if (!token || token->isEmpty() || !staffText)
        co_return false;

    // Token and workspace are set before the probe, because headers() reads them for it.
    m_token = *token;
    m_workspace = m_preferences.value(keys::workspace);

    const QJsonDocument staffDoc = QJsonDocument::fromJson(staffText->toUtf8());
    if (!staffDoc.isObject()) {
        qCInfo(lcApi) << "[ApiClient] stored staff record is unreadable; discarding the session";
        co_await signOut();
        co_return false;
    }
    m_staff = Staff::fromJson(staffDoc.object());
    // Sent before the probe, so listeners see the restored session while the service is still
    // being asked. If it is refused, signOut sends the signal again with the credentials cleared.
    emit credentialsChanged();

    const bool usable = co_await ping();
    if (!usable)
        co_await signOut();
    co_return usable;
}

// Memory is cleared and the change announced before the first wait, so requests built while the
// secret store is busy no longer carry the token. The stored workspace is left in the preferences,
// unlike in forgetOnClose.
QCoro::Task<> ApiClient::signOut() {
    m_token.reset();
    m_workspace.reset();
    m_staff.reset();
    emit credentialsChanged();
    co_await m_secrets.remove(keys::token);
    m_preferences.remove(keys::staff);
}

// Removes only what is stored. The credentials in memory stay, so the session goes on until the
// app closes, and restore then finds no token.
QCoro::Task<> ApiClient::forgetOnClose() {
    co_await m_secrets.remove(keys::token);
    m_preferences.remove(keys::staff);
    m_preferences.remove(keys::workspace);
}

QCoro::Task<> ApiClient::useWorkspace(QString slug) {
    if (!m_workspace || *m_workspace != slug) {
        // Counted up before the cache is emptied and again once the header changed: a reply to
        // a request built before the switch, or during it (still with the old header), is then
        // known to be of the business left, and nothing of it is written into the emptied cache.
        QPointer<ApiClient> self(this);
        // With the epoch at 4, a request built before the switch notes 4 and one built during it
        // notes 5; after the switch the value is 6, so neither matches.
        ++m_workspaceEpoch;
        // The local shared pointer keeps the store alive while the coroutine is suspended, even if
        // m_store is replaced meanwhile.
        if (const std::shared_ptr<LocalStore> store = m_store) {
            // Outbox rows from before the business was kept with each row were written in the
            // business in use now: the store marks them so, and they go there after the switch.
            co_await store->leaveWorkspace(m_workspace.value_or(QString()));
        }
        // The client may have been destroyed during the wait, and everything below touches its
        // members.
        if (!self)
            co_return;
        m_workspace = slug;
        ++m_workspaceEpoch;
        emit credentialsChanged();
    }
    // Written even when the slug is already in use, since the stored value may be missing, for
    // example after forgetOnClose.
    m_preferences.setValue(keys::workspace, slug);
}

// Updates only the stored copy, which the next restore reads. m_staff stays as it was and no
// signal is sent; adoptStaff does all three.
void ApiClient::cacheStaff(const QJsonObject &staffJson) {
    m_preferences.setValue(keys::staff, jsonText(staffJson));
}

void ApiClient::adoptStaff(const QJsonObject &staffJson) {
    m_staff = Staff::fromJson(staffJson);
    cacheStaff(staffJson);
    emit credentialsChanged();
}

// The reply must hold a token, because m_token is dereferenced below; signInWith checks this
// before calling. Memory is set and announced first, so the session is usable while the secret
// store is still writing.
QCoro::Task<> ApiClient::storeCredentials(QJsonObject reply) {
    const QJsonObject staffJson = reply.value(QLatin1String("staff")).toObject();
    m_token = tokenOf(reply);
    m_staff = Staff::fromJson(staffJson);
    m_preferences.setValue(keys::staff, jsonText(staffJson));
    emit credentialsChanged();

    if (!co_await m_secrets.write(keys::token, *m_token)) {
        // Without a secret store the token is never written anywhere else: the session works
        // now but is not remembered, exactly as with "Remember me" off.
        qCWarning(lcApi) << "[ApiClient] No usable secret store: this session will not be "
                            "remembered after the app closes";
        co_await forgetOnClose();
    }
}

// Shared end of the sign-in methods. `strict` decides what a reply that is not a JSON object
// means: with it, an HTML error page is a TransportError whatever its status; without it, the page
// counts as an empty object and a refusal shows the `refused` text.
QCoro::Task<> ApiClient::signInWith(QString path, QJsonObject body, bool strict, QString refused) {
    const Reply reply = co_await exchange(QByteArrayLiteral("POST"), path, body, Headers::jsonOnly);
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (strict && !doc.isObject())
        throw TransportError(QStringLiteral("sign-in reply (%1) is not a JSON object")
                                 .arg(reply.status)
                                 .toStdString());
    const QJsonObject object = doc.isObject() ? doc.object() : QJsonObject();
    // Only 200 signs in; other statuses, even 201, end in the exception below.
    if (reply.status == 200) {
        if (!tokenOf(object))
            throw ApiException(QStringLiteral("The server did not return a session"));
        co_await storeCredentials(object);
        co_return;
    }
    throw ApiException(errorText(object).value_or(refused));
}

QCoro::Task<> ApiClient::signIn(QString identifier, QString password) {
    // Built before the co_await: g++ 12 cannot keep an initializer list across a suspension.
    QJsonObject body;
    body.insert(QStringLiteral("email"), identifier);
    body.insert(QStringLiteral("password"), password);
    co_await signInWith(QStringLiteral("/api/auth/admin-login"), body, /*strict=*/true,
                        QStringLiteral("Could not sign in"));
}

QCoro::Task<> ApiClient::signInWithProvider(QString idToken) {
    QJsonObject body;
    body.insert(QStringLiteral("provider"), QStringLiteral("apple"));
    body.insert(QStringLiteral("idToken"), idToken);
    co_await signInWith(QStringLiteral("/api/auth/provider-login"), body, /*strict=*/true,
                        QStringLiteral("Could not sign in"));
}

// Only asks for a code to be sent and leaves the credentials alone; signInWithOtp completes the
// sign-in. Headers::jsonOnly keeps a token still held out of the request.
QCoro::Task<> ApiClient::requestOtp(QString identifier, bool viaWhatsApp) {
    const QJsonObject body{{QStringLiteral("identifier"), identifier},
                           {QStringLiteral("channel"),
                            viaWhatsApp ? QStringLiteral("whatsapp") : QStringLiteral("email")}};
    const Reply reply = co_await exchange(
        QByteArrayLiteral("POST"), QStringLiteral("/api/auth/staff-otp"), body, Headers::jsonOnly);
    if (reply.status >= 400)
        throw ApiException(
            errorText(decode(reply.body)).value_or(QStringLiteral("The code could not be sent")));
}

QCoro::Task<> ApiClient::signInWithOtp(QString identifier, QString code) {
    QJsonObject body;
    body.insert(QStringLiteral("identifier"), identifier);
    body.insert(QStringLiteral("otp"), code);
    // A code check reads its reply tolerantly: anything but an object counts as empty.
    co_await signInWith(QStringLiteral("/api/auth/staff-verify-otp"), body, /*strict=*/false,
                        QStringLiteral("That code is not valid"));
}

} // namespace palvio
