/*
 * Fetches the call log and calling status through the session's API client and turns them into the
 * rows, titles and notices that QML reads. setSession goes through load to reload, a coroutine
 * that raises the loading flag, awaits the service and then replaces list and status together.
 * Overlapping reloads are told apart by a counter. Notices run beside this on a single-shot timer
 * that clears the text when it fires.
 */
#include "ui/calls/calls_screen.h"

#include "core/api/api_client.h"
#include "core/calls/calls_api.h"
#include "ui/inbox/cldr_dates.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCallsScreen, "palvio.calls.screen")

namespace palvio {

CallsScreen::CallsScreen(QObject *parent)
    : QObject(parent) {
    m_noticeTimer.setSingleShot(true);
    connect(&m_noticeTimer, &QTimer::timeout, this, [this] {
        m_notice.clear();
        emit noticeChanged();
    });
}

CallsScreen::~CallsScreen() = default;

void CallsScreen::setSession(Session *session) {
    if (session == m_session)
        return;
    m_session = session;
    m_api = session ? session->api() : nullptr;
    emit sessionChanged();
    if (m_api)
        load();
}

QString CallsScreen::line(const CallRecord &record) {
    return record.summary + QStringLiteral(" · ") +
           CldrDates::skeleton(record.at, QStringLiteral("MMMd")) + QLatin1Char(' ') +
           CldrDates::skeleton(record.at, QStringLiteral("jm"));
}

QVariantList CallsScreen::calls() const {
    QVariantList list;
    list.reserve(m_calls.size());
    for (const CallRecord &record : m_calls)
        list.append(QVariantMap{{QStringLiteral("name"), record.customerName},
                                {QStringLiteral("phone"), record.customerPhone},
                                {QStringLiteral("line"), line(record)},
                                {QStringLiteral("inbound"), record.inbound}});
    return list;
}

QString CallsScreen::statusTitle() const {
    return callingEnabled() ? QStringLiteral("Calling is switched on")
                            : QStringLiteral("Calling is not available yet");
}

QString CallsScreen::statusText() const {
    if (callingEnabled())
        return QStringLiteral("Customers can call this number, and their calls appear here. "
                              "Calling a customer needs their permission first — they grant it "
                              "by tapping call in the chat.");
    // A reason given by the service wins over the general sentence, which also covers the time
    // before the first status arrives.
    if (m_status && m_status->reason)
        return *m_status->reason;
    return QStringLiteral("The number needs to be verified with calling enabled.");
}

void CallsScreen::load() {
    // The load reports through the screen's state; the task has nothing left to say.
    QCoro::connect(reload(), this, [] {});
}

QCoro::Task<> CallsScreen::reload() {
    const QPointer<CallsScreen> self(this);
    const QPointer<ApiClient> api = m_api;
    // With loads 1 and 2 under way, m_loads is 2, so the reply to 1 is dropped even when it
    // arrives last, and load 2 is the one that lowers the loading flag.
    const quint64 load = ++m_loads;
    // m_loading starts out true, so the first load emits nothing here.
    if (!m_loading) {
        m_loading = true;
        emit changed();
    }
    std::optional<CallHistory> history;
    try {
        if (api)
            history = co_await CallsApi::calls(api);
    } catch (const std::exception &e) {
        qCInfo(lcCallsScreen) << "[Calls] the call log was not loaded:" << e.what();
    }
    // The order matters: m_loads is a member and may be read only once self shows that the object
    // outlived the await.
    if (!self || load != m_loads)
        co_return;
    if (history) {
        m_calls = std::move(history->calls);
        m_status = history->status;
    }
    m_loading = false;
    emit changed();
}

void CallsScreen::copyNumber(int index) {
    if (index < 0 || index >= m_calls.size())
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_calls.at(index).customerPhone);
    showNotice(QStringLiteral("Number copied"));
}

void CallsScreen::showNotice(const QString &text) {
    m_notice = text;
    m_noticeLog.append(text);
    // Starting a running timer restarts it, so a second notice gets its full time instead of what
    // the first had left.
    m_noticeTimer.start(m_noticeTime);
    emit noticeChanged();
}

} // namespace palvio
