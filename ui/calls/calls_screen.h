#pragma once

#include "core/calls/call_record.h"
#include "core/session/session.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include <QtQml/qqml.h>

#include <chrono>
#include <optional>

namespace palvio {

class ApiClient;

// The calls section: whether calling is switched on for the business number, and the recent
// calls. Loads when given its session and on every refresh; while a load runs the screen shows
// placeholders. A failed load (a lapsed session included) is not shown: the previous list and
// status stay.
//
// In QML it is CallsScreenModel: the name CallsScreen belongs to the view.
class CallsScreen : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CallsScreenModel)
    Q_PROPERTY(palvio::Session *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // [{name, phone, line, inbound}] in the service's order; "line" is the summary and the date.
    Q_PROPERTY(QVariantList calls READ calls NOTIFY changed)
    Q_PROPERTY(bool callingEnabled READ callingEnabled NOTIFY changed)
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    // The plain notice on screen ("" when none).
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)

public:
    explicit CallsScreen(QObject *parent = nullptr);
    ~CallsScreen() override;

    Session *session() const { return m_session; }
    void setSession(Session *session);
    bool loading() const { return m_loading; }
    QVariantList calls() const;
    const QList<CallRecord> &records() const { return m_calls; }
    bool callingEnabled() const { return m_status && m_status->enabled; }
    QString statusTitle() const;
    QString statusText() const;
    QString notice() const { return m_notice; }
    // Every notice shown so far, oldest first.
    const QStringList &noticeLog() const { return m_noticeLog; }
    // How long a notice stays (4 s); tests shorten it.
    void setNoticeTime(std::chrono::milliseconds time) { m_noticeTime = time; }

    // One line under a caller's name: the summary, " · " and the date ("Mar 5 3:07 PM").
    static QString line(const CallRecord &record);

    Q_INVOKABLE void load();
    // Puts the call's number on the clipboard and says so.
    Q_INVOKABLE void copyNumber(int index);
    QCoro::Task<> reload();

signals:
    void sessionChanged();
    void changed();
    void noticeChanged();

private:
    void showNotice(const QString &text);

    QPointer<Session> m_session;
    QPointer<ApiClient> m_api;
    bool m_loading = true;
    QList<CallRecord> m_calls;
    std::optional<CallingStatus> m_status;
    QString m_notice;
    QStringList m_noticeLog;
    QTimer m_noticeTimer;
    std::chrono::milliseconds m_noticeTime{4000};
    // Counts loads, so that only the latest one's reply is taken.
    quint64 m_loads = 0;
};

} // namespace palvio
