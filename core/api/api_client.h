#pragma once

#include "core/api/api_errors.h"
#include "core/api/app_version.h"
#include "core/records/conversation.h"
#include "core/records/conversation_detail.h"
#include "core/records/search_hit.h"
#include "core/records/staff.h"
#include "core/records/subscriber.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <memory>
#include <optional>

namespace palvio {

class LocalStore;
class Preferences;
class SecretStore;

// Preference and secret keys of the stored session.
namespace keys {
inline const QString token = QStringLiteral("trelmo_token");         // secret store only
inline const QString staff = QStringLiteral("trelmo_staff");         // preferences
inline const QString workspace = QStringLiteral("palvio_workspace"); // preferences
} // namespace keys

// A request body: a JSON object as the text that goes out. QJsonObject writes its keys sorted;
// a body whose receiver reads its keys in a given order is written with `ordered`.
class JsonBody {
public:
    // Not explicit: any object is a body as it stands.
    JsonBody(const QJsonObject &object);
    static JsonBody ordered(const QList<std::pair<QString, QJsonValue>> &fields);
    const QByteArray &text() const { return m_text; }

private:
    JsonBody() = default;
    QByteArray m_text;
};

// The limits of the two requests that have one. Tests shorten them.
struct ApiTimings {
    std::chrono::milliseconds appVersion{8000};
    std::chrono::milliseconds ping{12000};
};

// The app's one gateway to the REST service: the transport with its conventions and failures,
// the session's credentials and the sign-in operations. The operations of each area live beside
// their engines (ChatApi, PeopleApi, DevicesApi, CallsApi) and talk through this client. All
// run on the UI thread as coroutines.
class ApiClient : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasSession READ hasSession NOTIFY credentialsChanged)
    Q_PROPERTY(QString workspace READ workspaceText NOTIFY credentialsChanged)

public:
    // `baseUrl` is nothing when the configured address was refused; every request then fails as
    // a transport failure.
    ApiClient(std::optional<QString> baseUrl, Preferences &preferences, SecretStore &secrets,
              QObject *parent = nullptr);
    ~ApiClient() override;

    QString baseUrl() const { return m_baseUrl.value_or(QString()); }
    void setTimings(ApiTimings timings) { m_timings = timings; }

    // Credentials held in memory.
    const std::optional<QString> &token() const { return m_token; }
    const std::optional<Staff> &staff() const { return m_staff; }
    const std::optional<QString> &workspace() const { return m_workspace; }
    bool hasSession() const { return m_token.has_value(); }
    QString workspaceText() const { return m_workspace.value_or(QString()); }

    // The session's local database; attached by the root once it has opened.
    LocalStore *store() const { return m_store.get(); }
    std::shared_ptr<LocalStore> storeHandle() const { return m_store; }
    // Attaches the database (null: the session runs without one); ends the wait for it.
    void setStore(std::shared_ptr<LocalStore> store) {
        m_store = std::move(store);
        m_storeExpected = false;
        emit storeChanged();
    }
    std::shared_ptr<LocalStore> takeStore() {
        m_storeExpected = false;
        return std::exchange(m_store, nullptr);
    }
    // The root is opening the session's database: readers of the cache may wait for it.
    void expectStore() { m_storeExpected = true; }
    bool storeExpected() const { return m_storeExpected; }

    // The largest reply body taken (32 MiB). Replies are JSON documents; the largest the app
    // asks for (a full list sync of a big business, a long thread) stay far below it. A larger
    // one, by its declared length or by the bytes that arrive, ends the request as a transport
    // failure before it is held whole. Media files are downloaded elsewhere, not through here.
    static constexpr qint64 maxReplyBytes = qint64(32) << 20;

    // A JSON object from reply text; anything else gives an empty object. Never fails.
    static QJsonObject decode(const QByteArray &text);
    // The reply's "error" sentence, when it carries a usable one.
    static std::optional<QString> errorText(const QJsonObject &reply);
    // The common request headers for the current credentials. A request made for another
    // workspace than the one in use (a queued message keeps the business it was written in)
    // names that one instead; an empty slug sends no workspace header.
    QList<std::pair<QByteArray, QByteArray>>
    headers(const std::optional<QString> &forWorkspace = std::nullopt) const;

    // Shared read: 401 -> SessionExpired, >= 400 -> ApiException "Request failed (N)".
    QCoro::Task<QJsonObject> get(QString path);
    // Shared PATCH write: 401 -> SessionExpired, >= 400 -> ApiException with the reply's
    // "error" or "That change was not saved".
    QCoro::Task<> patch(QString path, QJsonObject body);
    // The common shape of a POST or DELETE write: below 400 is success and the decoded reply is
    // given; otherwise ApiException with the reply's "error", else `fallback`. 401 raises
    // SessionExpired only when asked.
    enum class On401 { fail, expire };
    QCoro::Task<QJsonObject> post(QString path, JsonBody body, QString fallback,
                                  On401 on401 = On401::fail,
                                  std::optional<std::chrono::milliseconds> limit = std::nullopt,
                                  std::optional<QString> forWorkspace = std::nullopt);
    QCoro::Task<QJsonObject> remove(QString path, QString fallback, On401 on401 = On401::fail);

    // Never fails: any failure gives all zeros and empty texts.
    QCoro::Task<AppVersion> appVersion();
    // False only when the service answered 401.
    QCoro::Task<bool> ping();
    // The staff record stored with the session, read without probing anything.
    std::optional<Staff> storedStaff() const;
    // Loads and probes the stored session; true when it is usable.
    QCoro::Task<bool> restore();
    QCoro::Task<> signOut();
    QCoro::Task<> forgetOnClose();
    // Points every later request at the business `slug`. The cached lists, threads and cursors
    // of the business left are deleted first; messages still waiting in the outbox are kept and
    // are later sent to the business they were written in (each row records it).
    QCoro::Task<> useWorkspace(QString slug);
    // Counts the workspace changes of this client, and the moment one begins: a reply to a
    // request built at another count belongs to another business and must not reach the cache
    // or the screens of this one.
    quint64 workspaceEpoch() const { return m_workspaceEpoch; }
    void cacheStaff(const QJsonObject &staffJson);
    // The service's staff object becomes the signed-in staff member and is cached.
    void adoptStaff(const QJsonObject &staffJson);

    // Sign-in operations.
    QCoro::Task<> signIn(QString identifier, QString password);
    QCoro::Task<> requestOtp(QString identifier, bool viaWhatsApp);
    QCoro::Task<> signInWithOtp(QString identifier, QString code);
    QCoro::Task<> signInWithProvider(QString idToken);

    // A finished exchange: the HTTP status and the reply body.
    struct Reply {
        int status = 0;
        QByteArray body;
    };
    enum class Headers { common, jsonOnly, none };
    // Sends one request and gives its reply whatever the status; throws TransportError when no
    // status arrived (or the limit passed). With `statusOnly` the body is not downloaded.
    QCoro::Task<Reply> exchange(QByteArray verb, QString path, std::optional<JsonBody> body,
                                Headers headers,
                                std::optional<std::chrono::milliseconds> limit = std::nullopt,
                                bool statusOnly = false,
                                std::optional<QString> forWorkspace = std::nullopt);

    // Uploads one file as the multipart form field "file", with the session token only (the
    // body sets its own content type). Fails as `exchange` does.
    QCoro::Task<Reply> upload(QString path, QString filename, QByteArray bytes, QString mimeType);

signals:
    void credentialsChanged();
    // A request carrying the session's token was answered 401: the session is no longer
    // accepted. Nothing signs the user out on its own; the root decides what to show.
    void sessionExpired();
    void storeChanged();

private:
    QCoro::Task<> storeCredentials(QJsonObject reply);
    // Sends a sign-in request and keeps the session it returns. A strict reply must be a JSON
    // object; otherwise it is read tolerantly.
    QCoro::Task<> signInWith(QString path, QJsonObject body, bool strict, QString refused);

    std::optional<QString> m_baseUrl;
    Preferences &m_preferences;
    SecretStore &m_secrets;
    QNetworkAccessManager m_network;
    ApiTimings m_timings;

    std::optional<QString> m_token;
    std::optional<Staff> m_staff;
    std::optional<QString> m_workspace;
    quint64 m_workspaceEpoch = 0;
    std::shared_ptr<LocalStore> m_store;
    bool m_storeExpected = false;
};

} // namespace palvio
