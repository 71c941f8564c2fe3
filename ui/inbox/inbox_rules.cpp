/*
 * Small functions over conversations, phone numbers, hours and names, which keep no state between
 * calls beyond one compiled pattern. InboxModel uses the key conversions and the greeting line;
 * VisibleConversations uses the filter, query, order and tile texts. Where a rule has two
 * overloads, the one taking a Conversation only extracts the values and passes them on, so both
 * give the same answer.
 */
#include "ui/inbox/inbox_rules.h"

#include "ui/inbox/cldr_dates.h"

#include <QRegularExpression>

namespace palvio::inbox {

// An unknown or empty key falls back to showing everything.
Filter filterFrom(const QString &key) {
    if (key == QLatin1String("unread"))
        return Filter::unread;
    if (key == QLatin1String("mine"))
        return Filter::mine;
    return Filter::all;
}

QString filterKey(Filter filter) {
    switch (filter) {
    case Filter::unread:
        return QStringLiteral("unread");
    case Filter::mine:
        return QStringLiteral("mine");
    case Filter::all:
        break;
    }
    return QStringLiteral("all");
}

Sort sortFrom(const QString &key) {
    return key == QLatin1String("waiting") ? Sort::waiting : Sort::recent;
}

QString sortKey(Sort sort) {
    return sort == Sort::waiting ? QStringLiteral("waiting") : QStringLiteral("recent");
}

bool passesFilter(const Conversation &c, Filter filter) {
    switch (filter) {
    case Filter::unread:
        return c.unreadCount != 0;
    case Filter::mine:
        return !c.botActive;
    case Filter::all:
        break;
    }
    return true;
}

// An empty query keeps every conversation. The phone is not lower-cased, as digits and punctuation
// have no case.
bool matchesQuery(const QString &queryLower, const QString &nameLower, const QString &phone,
                  const QString &textLower) {
    return queryLower.isEmpty() || nameLower.contains(queryLower) || phone.contains(queryLower) ||
           textLower.contains(queryLower);
}

bool matchesQuery(const Conversation &c, const QString &query) {
    return matchesQuery(query.toLower(), c.name.toLower(), c.customerPhone,
                        c.lastMessageText.value_or(QString()).toLower());
}

// Unread at 09:00 goes before unread at 10:00, but read at 10:00 goes before read at 09:00. With a
// time missing the answer is false both ways round, so the caller has to break the tie.
bool waitsLonger(bool aUnread, const std::optional<QDateTime> &aAt, bool bUnread,
                 const std::optional<QDateTime> &bAt) {
    if (aUnread != bUnread)
        return aUnread;
    if (!aAt || !bAt)
        return false;
    return aUnread ? *aAt < *bAt : *aAt > *bAt;
}

bool waitsLonger(const Conversation &a, const Conversation &b) {
    return waitsLonger(a.unreadCount > 0, a.lastMessageAt, b.unreadCount > 0, b.lastMessageAt);
}

QString stamp(const std::optional<QDateTime> &at, const QDateTime &now) {
    if (!at || !at->isValid())
        return {};
    const QDateTime then = at->toLocalTime();
    const QDateTime here = now.toLocalTime();
    // Compares calendar days, not elapsed hours: a message from 23:50 seen at 00:10 is no longer
    // today's and gets its weekday.
    if (then.date() == here.date())
        return CldrDates::skeleton(then, QStringLiteral("jm"));
    // The division drops the part day: 6 days and 23 hours gives 6 and still shows the weekday, 7
    // full days shows the date.
    const qint64 days = then.msecsTo(here) / (24LL * 60 * 60 * 1000);
    if (days > 6)
        return CldrDates::pattern(then, QStringLiteral("d MMM"));
    return CldrDates::skeleton(then, QStringLiteral("E"));
}

QString countText(int unread) {
    return unread >= 100 ? QStringLiteral("99+") : QString::number(unread);
}

QString greeting(int hour) {
    if (hour < 12)
        return QStringLiteral("Good morning");
    if (hour <= 16)
        return QStringLiteral("Good afternoon");
    return QStringLiteral("Good evening");
}

// Splits on any run of white space, so tabs and double spaces leave no empty words. The pattern is
// static to be compiled once.
QString firstWord(const QString &name) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList words = name.trimmed().split(space, Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.first();
}

QString greetingLine(int hour, const QString &staffName) {
    const QString first = firstWord(staffName);
    return first.isEmpty() ? greeting(hour) : greeting(hour) + QStringLiteral(", ") + first;
}

// "+1 (20) 3-4" becomes "12034". Nothing is normalised beyond that, so the same number with and
// without a country code stays different.
QString digitsOf(const QString &text) {
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        // Only ASCII digits: "\D" in the service's sense.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    return digits;
}

std::optional<Conversation> threadFor(const QString &phone,
                                      const QList<Conversation> &conversations) {
    const QString digits = digitsOf(phone);
    // Without this, a contact with no digits would match the first conversation whose phone has
    // none either.
    if (digits.isEmpty())
        return std::nullopt;
    for (const Conversation &c : conversations) {
        if (digitsOf(c.customerPhone) == digits)
            return c;
    }
    return std::nullopt;
}

} // namespace palvio::inbox
