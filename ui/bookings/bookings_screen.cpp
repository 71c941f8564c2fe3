/*
 * Loads the bookings and the pending payments side by side into two keyed list models, and runs
 * the staff's actions on their rows. load(), chooseStatus() and a successful action all lead to
 * reload(), which numbers its runs so that a late answer cannot overwrite a newer one. An action
 * marks its row busy, asks the service, posts a notice, reloads and then tells the view which row
 * takes the focus. The coroutines hold a QPointer to the screen and test it after an await before
 * touching members, because the screen may be destroyed meanwhile.
 */
#include "ui/bookings/bookings_screen.h"
#include "core/api/api_errors.h"
#include "core/api/latch.h"
#include "core/bookings/bookings_api.h"

#include <QCoroSignal>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcBookingsScreen, "palvio.bookings.screen")

namespace palvio {

namespace {

// Each request on its own, so both run at once and neither failure cuts the other short.
QCoro::Task<std::optional<QList<Order>>> fetchOrders(QPointer<ApiClient> api, QString status) {
    try {
        if (!api)
            co_return std::nullopt;
        QList<Order> list = co_await BookingsApi::orders(api, status);
        co_return list;
    } catch (const std::exception &e) {
        // A failure becomes nullopt, which reload() tells apart from an empty list: the latter is
        // a good answer with no bookings.
        qCInfo(lcBookingsScreen) << "[Bookings] bookings not loaded:" << e.what();
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QList<PendingPayment>>> fetchPayments(QPointer<ApiClient> api) {
    try {
        if (!api)
            co_return std::nullopt;
        QList<PendingPayment> list = co_await BookingsApi::pendingPayments(api);
        co_return list;
    } catch (const std::exception &e) {
        qCInfo(lcBookingsScreen) << "[Bookings] payments not loaded:" << e.what();
        co_return std::nullopt;
    }
}

// The sentence of a failed action: the service's own, else a plain "did not work".
QString failureText(const std::exception_ptr &failure) {
    // An exception_ptr reveals its type only when rethrown. The "signed out" runtime_error thrown
    // by act() and verify() lands in the catch-all, so its text is never shown.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        return e.error();
    } catch (...) {
        return QStringLiteral("That did not work");
    }
}

} // namespace

// Only m_orders gets a view function, since its rows hold Order values. m_payments receives
// finished maps and needs none.
BookingsScreen::BookingsScreen(QObject *parent)
    : QObject(parent)
    , m_orders([](const QVariant &order) { return booking_view::order(order.value<Order>()); }) {
    // Single shot, because nextNotice() starts it again for each waiting notice and leaves it
    // stopped once the queue is empty.
    m_noticeTimer.setSingleShot(true);
    connect(&m_noticeTimer, &QTimer::timeout, this, &BookingsScreen::nextNotice);
    connect(&m_orders, &KeyedListModel::countChanged, this, &BookingsScreen::changed);
    connect(&m_payments, &KeyedListModel::countChanged, this, &BookingsScreen::changed);
}

BookingsScreen::~BookingsScreen() = default;

void BookingsScreen::setSession(Session *session) {
    if (session == m_session)
        return;
    m_session = session;
    m_api = session ? session->api() : nullptr;
    emit sessionChanged();
}

void BookingsScreen::setOptions(Options options) {
    m_options = options;
}

QVariantList BookingsScreen::filters() const {
    QVariantList list;
    for (const bookings::StatusFilter &filter : bookings::statusFilters())
        list.append(QVariantMap{{QStringLiteral("key"), filter.key},
                                {QStringLiteral("label"), filter.label}});
    return list;
}

void BookingsScreen::setTab(int tab) {
    // Only 0 and 1 are tabs; other values are ignored without a signal.
    if (tab == m_tab || tab < 0 || tab > 1)
        return;
    m_tab = tab;
    emit changed();
}

void BookingsScreen::load() {
    // The screen's loads report through its state; the task itself has nothing left to say.
    QCoro::connect(reload(), this, [] {});
}

void BookingsScreen::chooseStatus(const QString &key) {
    // Choosing the filter already selected skips the signal but still loads again, so it works as
    // a refresh.
    if (key != m_status) {
        m_status = key;
        emit changed();
    }
    load();
}

// The store opens asynchronously when the session starts: the first look at the cache waits
// for it a little rather than missing it and showing skeletons.
QCoro::Task<> BookingsScreen::awaitStore() {
    // There is nothing to wait for without a client, with the store already open, or when no store
    // is expected.
    if (!m_api || m_api->storeHandle() || !m_api->storeExpected())
        co_return;
    QTimer limit;
    limit.setSingleShot(true);
    Latch done;
    // Whichever comes first, the store or the time limit, releases the latch, so a store that
    // never opens delays the load by storeWait at most. The timer and latch live in the
    // coroutine's frame, and their connections go with them.
    connect(m_api.data(), &ApiClient::storeChanged, &done, &Latch::release);
    connect(&limit, &QTimer::timeout, &done, &Latch::release);
    limit.start(m_options.storeWait);
    co_await qCoro(&done, &Latch::released);
}

void BookingsScreen::showOrders(const QList<Order> &orders) {
    // A card's texts are made when the card is first shown.
    QList<KeyedListModel::Source> sources;
    sources.reserve(orders.size());
    for (const Order &order : orders)
        sources.append({order.id, QVariant::fromValue(order)});
    m_orders.setSources(sources);
}

void BookingsScreen::showPayments(const QList<PendingPayment> &payments) {
    const QString base = m_api ? m_api->baseUrl() : QString();
    QList<QVariantMap> records;
    records.reserve(payments.size());
    for (const PendingPayment &payment : payments)
        records.append(booking_view::payment(payment, base));
    m_payments.setRecords(records);
}

QCoro::Task<> BookingsScreen::reload() {
    QPointer<BookingsScreen> self(this);
    // Only the newest load may fill the lists: an older one (another filter) that answers late
    // would show the wrong bookings.
    const quint64 generation = ++m_loadGeneration;
    // The cache is consulted only for an unfiltered load into an empty list; otherwise the rows on
    // screen stay until the service answers.
    if (m_orders.count() == 0 && m_status.isEmpty()) {
        co_await awaitStore();
        if (!self)
            co_return;
        QList<Order> cached;
        if (m_api)
            cached = co_await BookingsApi::cachedOrders(m_api);
        if (!self)
            co_return;
        // Another load may have filled the list or changed the filter meanwhile.
        if (!cached.isEmpty() && m_orders.count() == 0 && m_status.isEmpty())
            showOrders(cached);
    }
    // Cached rows count as something to show, so loading stays false over them while the service
    // is asked.
    m_loading = m_orders.count() == 0;
    m_error.clear();
    emit changed();

    // A QCoro task starts running when it is called, so both requests are under way before the
    // first await. The status is passed by value: a filter chosen later does not alter this
    // request.
    auto ordersTask = fetchOrders(m_api, m_status);
    auto paymentsTask = fetchPayments(m_api);
    const std::optional<QList<Order>> orders = co_await std::move(ordersTask);
    if (!self)
        co_return;
    const std::optional<QList<PendingPayment>> payments = co_await std::move(paymentsTask);
    // An outdated run also leaves m_loading and m_error alone, as they now belong to the newer
    // run.
    if (!self || generation != m_loadGeneration)
        co_return;
    // Both answers are needed: if one fails, neither list is replaced, so the two never come from
    // different loads.
    if (orders && payments) {
        showOrders(*orders);
        showPayments(*payments);
    } else {
        // What was shown stays; the error panel offers to try again.
        m_error = QStringLiteral("Could not load bookings");
    }
    m_loading = false;
    emit changed();
}

void BookingsScreen::confirm(const QString &orderId) {
    QCoro::connect(
        act(orderId, QStringLiteral("CONFIRM_PAYMENT"), QStringLiteral("Booking confirmed")), this,
        [] {});
}

void BookingsScreen::complete(const QString &orderId) {
    QCoro::connect(
        act(orderId, QStringLiteral("COMPLETE_ORDER"), QStringLiteral("Marked as completed")), this,
        [] {});
}

void BookingsScreen::approve(const QString &paymentId) {
    QCoro::connect(verify(paymentId, true), this, [] {});
}

void BookingsScreen::reject(const QString &paymentId) {
    QCoro::connect(verify(paymentId, false), this, [] {});
}

// With 5 rows, a row still at 1 gives 2, and one still at 4, the last, gives 3. A row that left
// from place 2 gives 2, where its successor now stands; one that left from place 4 with 4 rows
// remaining is clamped to 3. A single row that stayed gives 0.
int BookingsScreen::rowAfterAction(int formerRow, int stillAt, int count) {
    if (count <= 0)
        return -1;
    if (stillAt < 0)
        return std::clamp(formerRow, 0, count - 1);
    if (stillAt + 1 < count)
        return stillAt + 1;
    return stillAt > 0 ? stillAt - 1 : stillAt;
}

QCoro::Task<> BookingsScreen::act(QString orderId, QString action, QString success) {
    QPointer<BookingsScreen> self(this);
    // Taken before the request, because after the reload the row may be gone and its old place
    // unknown.
    const int formerRow = m_orders.indexOf(orderId);
    m_orders.setBusy(orderId, true);
    std::exception_ptr failure;
    try {
        // Thrown inside the try so that a missing client takes the same path as a refused request,
        // clearing the busy mark and showing a notice.
        if (!m_api)
            throw std::runtime_error("signed out");
        co_await BookingsApi::setOrderStatus(m_api, orderId, action);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared on success and failure alike, before either path returns or reloads.
    m_orders.setBusy(orderId, false);
    if (failure) {
        plainNotice(failureText(failure));
        // A failed action keeps the lists as they are: no reload and no actionSettled.
        co_return;
    }
    plainNotice(success);
    co_await reload();
    if (!self)
        co_return;
    // The row is looked up again by id, since the reload may have moved or removed it.
    emit actionSettled(QStringLiteral("orders"),
                       rowAfterAction(formerRow, m_orders.indexOf(orderId), m_orders.count()));
}

// Takes the same course as act(), but the busy mark and the focus row come from m_payments. The
// reload still covers both lists.
QCoro::Task<> BookingsScreen::verify(QString paymentId, bool approved) {
    QPointer<BookingsScreen> self(this);
    const int formerRow = m_payments.indexOf(paymentId);
    m_payments.setBusy(paymentId, true);
    std::exception_ptr failure;
    try {
        if (!m_api)
            throw std::runtime_error("signed out");
        co_await BookingsApi::verifyPayment(m_api, paymentId, approved);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_payments.setBusy(paymentId, false);
    if (failure) {
        plainNotice(failureText(failure));
        co_return;
    }
    plainNotice(approved ? QStringLiteral("Payment approved") : QStringLiteral("Payment rejected"));
    co_await reload();
    if (!self)
        co_return;
    emit actionSettled(
        QStringLiteral("payments"),
        rowAfterAction(formerRow, m_payments.indexOf(paymentId), m_payments.count()));
}

void BookingsScreen::plainNotice(const QString &text) {
    // Logged when posted, even if the notice has to wait for its turn on screen.
    m_noticeLog.append(text);
    // A non-empty m_notice means the timer is running, and its timeout will take from the queue.
    if (!m_notice.isEmpty()) {
        m_noticeQueue.append(text);
        return;
    }
    m_notice = text;
    m_noticeTimer.start(m_options.noticeTime);
    emit noticeChanged();
}

// Three notices posted together with the default 4000 ms appear at 0, 4 and 8 seconds, and the
// text is cleared at 12. The signal is emitted for the clearing too, so that the view can hide the
// notice.
void BookingsScreen::nextNotice() {
    m_notice = m_noticeQueue.isEmpty() ? QString() : m_noticeQueue.takeFirst();
    if (!m_notice.isEmpty())
        m_noticeTimer.start(m_options.noticeTime);
    emit noticeChanged();
}

} // namespace palvio
