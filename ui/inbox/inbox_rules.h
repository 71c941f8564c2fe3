#pragma once

#include "core/records/conversation.h"
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace palvio {

// The inbox's rules that do not depend on a screen: which conversations a filter and a query
// keep, the waiting order, the tile's time stamp and count, the greeting, and finding the chat
// of a contact.
namespace inbox {

enum class Filter { all, unread, mine };
enum class Sort { recent, waiting };

Filter filterFrom(const QString &key);
QString filterKey(Filter filter);
Sort sortFrom(const QString &key);
QString sortKey(Sort sort);

// The filter part: "unread" keeps conversations with unread messages, "mine" those the bot
// does not handle.
bool passesFilter(const Conversation &c, Filter filter);
// The query part, with the query already lower-cased (not trimmed): found in the lower-cased
// name, the phone as stored, or the lower-cased last message. `nameLower` and `textLower` are
// the conversation's own, lower-cased ahead so a keystroke does not redo them.
bool matchesQuery(const QString &queryLower, const QString &nameLower, const QString &phone,
                  const QString &textLower);
bool matchesQuery(const Conversation &c, const QString &query);

// Waiting order: unread before read; among unread the longest waiting first, among read the
// newest first; a conversation without a last message time ranks level with any other.
bool waitsLonger(const Conversation &a, const Conversation &b);
// The same on the two things the order reads, for callers that keep them aside.
bool waitsLonger(bool aUnread, const std::optional<QDateTime> &aAt, bool bUnread,
                 const std::optional<QDateTime> &bAt);

// The tile's time: "" when absent, the time of day when it was today, the weekday within the
// last 6 whole days, else the day and month.
QString stamp(const std::optional<QDateTime> &at, const QDateTime &now);
// The unread bubble: the count, "99+" from 100.
QString countText(int unread);
// By the local hour: morning before 12, afternoon up to 16, evening from 17.
QString greeting(int hour);
// The first word of a trimmed name; "" when none.
QString firstWord(const QString &name);
// The greeting line: greeting + ", " + first name, or the greeting alone.
QString greetingLine(int hour, const QString &staffName);

// The first conversation whose customer phone has exactly the contact phone's digits; none
// when the contact's phone has no digits or no conversation matches.
std::optional<Conversation> threadFor(const QString &phone,
                                      const QList<Conversation> &conversations);
QString digitsOf(const QString &text);

} // namespace inbox
} // namespace palvio
