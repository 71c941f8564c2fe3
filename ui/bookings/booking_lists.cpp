/*
 * Turns orders and pending payments into flat maps of ready-to-show values, and keeps such records
 * in a list model that updates in place. The model stores each row's source value and builds its
 * record through the view function when it is first read. setSources() compares new rows with the
 * present ones by id and reports only the differences, so views keep the delegates of rows that
 * stay. Busy marks live in a separate set of ids, apart from the records.
 */
#include "ui/bookings/booking_lists.h"
#include "core/bookings/order_detail.h"
#include "ui/inbox/cldr_dates.h"

#include <QColor>

namespace palvio {

namespace booking_view {

QVariantMap order(const Order &o) {
    // The card line shows the weekday and the start time, the row line the order number and a date
    // with the year. An order without a date or time simply has fewer parts, so no empty separator
    // appears.
    QStringList detail;
    if (o.date)
        detail << CldrDates::pattern(*o.date, QStringLiteral("EEE d MMM"));
    if (o.startTime)
        detail << *o.startTime;
    detail << o.party();

    QStringList row{o.orderNumber};
    if (o.date)
        row << CldrDates::skeleton(*o.date, QStringLiteral("yMMMd"));
    row << o.party();

    const std::optional<QRgb> colour = bookings::statusColor(o.orderStatus);
    // Upper case is for the search for "CANCEL" below, which gives each status containing that
    // word the danger tone, whatever its letter case.
    const QString status = o.orderStatus.toUpper();
    const bool paid = o.paymentStatus.toUpper() == QLatin1String("PAID");
    return QVariantMap{
        {QStringLiteral("id"), o.id},
        {QStringLiteral("orderNumber"), o.orderNumber},
        {QStringLiteral("customerName"), o.customerName},
        {QStringLiteral("tourName"), o.tourName},
        {QStringLiteral("orderStatus"), o.orderStatus},
        {QStringLiteral("statusLabel"), bookings::label(o.orderStatus)},
        {QStringLiteral("statusColor"),
         colour ? QVariant(QColor::fromRgba(*colour)) : QVariant(QString())},
        {QStringLiteral("cardMoney"), bookings::cardMoney(o.totalAmount)},
        {QStringLiteral("cardDetail"), detail.join(QStringLiteral(" · "))},
        {QStringLiteral("party"), o.party()},
        {QStringLiteral("canConfirm"), o.orderStatus == QLatin1String("PAYMENT_SUBMITTED")},
        {QStringLiteral("canComplete"), o.orderStatus == QLatin1String("CONFIRMED")},
        {QStringLiteral("rowMoney"), bookings::bookingMoney(o.totalAmount)},
        {QStringLiteral("rowDetail"), row.join(QStringLiteral(" · "))},
        {QStringLiteral("rowStatus"), OrderDetail::spaced(o.orderStatus)},
        {QStringLiteral("rowStatusTone"), status.contains(QLatin1String("CANCEL"))
                                              ? QStringLiteral("danger")
                                              : QStringLiteral("neutral")},
        {QStringLiteral("rowPayment"), paid ? QStringLiteral("paid") : o.paymentStatus.toLower()},
        {QStringLiteral("rowPaymentTone"),
         paid ? QStringLiteral("success") : QStringLiteral("pending")},
    };
}

QVariantMap payment(const PendingPayment &p, const QString &baseUrl) {
    // A missing and an empty address both give an empty proofUrl, and proofIsPdf is then false.
    const QString proof = p.proofUrl && !p.proofUrl->isEmpty()
                              ? OrderDetail::absolute(*p.proofUrl, baseUrl)
                              : QString();
    // The query is cut off before the ending is tested: "slip.PDF?v=2" is checked as "slip.PDF"
    // and counts as a PDF.
    const bool pdf =
        proof.section(QLatin1Char('?'), 0, 0).endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
    return QVariantMap{
        {QStringLiteral("id"), p.id},
        {QStringLiteral("orderNumber"), p.orderNumber},
        {QStringLiteral("customerName"), p.customerName},
        {QStringLiteral("methodLine"),
         p.orderNumber + QStringLiteral(" · ") + OrderDetail::spaced(p.method)},
        {QStringLiteral("cardMoney"), bookings::cardMoney(p.amount)},
        {QStringLiteral("proofUrl"), proof},
        {QStringLiteral("proofIsPdf"), pdf},
    };
}

} // namespace booking_view

KeyedListModel::KeyedListModel(View view, QObject *parent)
    : QAbstractListModel(parent)
    , m_view(std::move(view)) {}

int KeyedListModel::rowCount(const QModelIndex &parent) const {
    // A flat list: rows have no children, so a valid parent has none to report.
    return parent.isValid() ? 0 : int(m_rows.size());
}

// Builds the record on first use and keeps it in the row until setSources() resets it. Without a
// view function the source must itself be a map. The result refers into the row, so it must not be
// held across a change to the list.
const QVariantMap &KeyedListModel::recordOf(const Row &row) const {
    if (!row.record)
        row.record = m_view ? m_view(row.source) : row.source.toMap();
    return *row.record;
}

QVariant KeyedListModel::data(const QModelIndex &index, int role) const {
    // Also turns away indexes beyond the last row or from another model, which keeps the at()
    // below in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case RecordRole:
        return recordOf(row);
    case BusyRole:
        return m_busy.contains(row.id);
    case IdRole:
        return row.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> KeyedListModel::roleNames() const {
    return {{RecordRole, "record"}, {BusyRole, "busy"}, {IdRole, "recordId"}};
}

// Builds the record of each row not read so far, so on a long list this costs more than reading
// single rows.
QList<QVariantMap> KeyedListModel::records() const {
    QList<QVariantMap> list;
    list.reserve(m_rows.size());
    for (const Row &row : m_rows)
        list.append(recordOf(row));
    return list;
}

// An empty id finds nothing, so rows without an id cannot be looked up; with duplicate ids the
// first row wins.
int KeyedListModel::indexOf(const QString &id) const {
    if (id.isEmpty())
        return -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).id == id)
            return i;
    }
    return -1;
}

void KeyedListModel::setRecords(const QList<QVariantMap> &records) {
    QList<Source> sources;
    sources.reserve(records.size());
    for (const QVariantMap &record : records)
        sources.append({record.value(QStringLiteral("id")).toString(), record});
    setSources(sources);
}

// Walks the new list from the front and makes row i match source i before going on. With rows A B
// C and sources C A D, C moves to the front (C A B), A already fits, D is inserted at 2 (C A D B),
// and the leftover B is removed at the end.
void KeyedListModel::setSources(const QList<Source> &sources) {
    const int before = count();
    if (m_rows.isEmpty() && !sources.isEmpty()) {
        // A first fill is one insertion, not one per row.
        beginInsertRows({}, 0, int(sources.size()) - 1);
        for (const Source &source : sources)
            m_rows.append(Row{source.id, source.value, std::nullopt});
        endInsertRows();
        emit countChanged();
        return;
    }
    for (int i = 0; i < sources.size(); ++i) {
        const Source &next = sources.at(i);
        int at = -1;
        if (!next.id.isEmpty()) {
            // The search starts at i because earlier rows are already settled. A repeated id
            // therefore gets a row of its own instead of pulling back one that was placed.
            for (int j = i; j < m_rows.size(); ++j) {
                if (m_rows.at(j).id == next.id) {
                    at = j;
                    break;
                }
            }
        }
        if (at < 0) {
            beginInsertRows({}, i, i);
            m_rows.insert(i, Row{next.id, next.value, std::nullopt});
            endInsertRows();
            continue;
        }
        if (at != i) {
            // at is greater than i here, so the move goes towards the front and i is a destination
            // that beginMoveRows() accepts.
            beginMoveRows({}, at, at, {}, i);
            m_rows.move(at, i);
            endMoveRows();
        }
        Row &row = m_rows[i];
        // An equal value keeps the record already built. For a changed one the record is dropped
        // before dataChanged goes out, since views may read it again at once.
        if (row.source != next.value) {
            row.source = next.value;
            row.record.reset();
            emit dataChanged(index(i), index(i), {RecordRole});
        }
    }
    // Rows that matched no source have been pushed behind the settled ones, so they go as one
    // block. An empty source list removes all rows here.
    if (m_rows.size() > sources.size()) {
        beginRemoveRows({}, int(sources.size()), int(m_rows.size()) - 1);
        m_rows.resize(sources.size());
        endRemoveRows();
    }
    if (count() != before)
        emit countChanged();
}

// The mark belongs to the id and not to the row: it can be set before the row exists, and
// setSources() leaves it alone, so it survives a refresh. Only BusyRole is reported, and the
// record is not rebuilt.
void KeyedListModel::setBusy(const QString &id, bool busy) {
    if (busy == m_busy.contains(id))
        return;
    if (busy)
        m_busy.insert(id);
    else
        m_busy.remove(id);
    const int row = indexOf(id);
    if (row >= 0)
        emit dataChanged(index(row), index(row), {BusyRole});
}

} // namespace palvio
