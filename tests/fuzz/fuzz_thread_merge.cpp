// Merging a thread's fresh tail into its cached copy (ChatApi::mergeThread), the cursor taken
// from the cached copy (newestMessageAt) and reading the merged thread (detailFrom). The input
// is the cached reply, a NUL byte, and the fresh reply.
//
// Properties: every message id of either side appears once, as the fresh copy when the fresh
// side has it; the dated messages are in date order; merging the same tail again changes
// nothing; the cursor is the newest readable date.

#include "fuzz_input.h"

#include "core/chat/chat_api.h"
#include "core/records/json_readers.h"

#include <QHash>
#include <QJsonArray>

using namespace palvio;

namespace {

const QLatin1StringView kConversation("conversation");
const QLatin1StringView kMessages("messages");

// The messages with a usable id, as the merge keys them: id to the last copy.
QHash<QString, QJsonObject> byId(const QJsonObject &reply) {
    QHash<QString, QJsonObject> messages;
    const QJsonArray list = reply.value(kConversation).toObject().value(kMessages).toArray();
    for (const QJsonValue &item : list) {
        if (!item.isObject())
            continue;
        const QJsonValue id = item.toObject().value(QLatin1String("id"));
        if (id.isNull() || id.isUndefined() || json::rawString(id).isEmpty())
            continue;
        messages.insert(json::rawString(id), item.toObject());
    }
    return messages;
}

std::optional<qint64> at(const QJsonObject &message) {
    const QJsonValue value = message.value(QLatin1String("createdAt"));
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    const std::optional<QDateTime> date = json::date(value);
    return date ? std::optional<qint64>(date->toMSecsSinceEpoch()) : std::nullopt;
}

QJsonObject objectOf(const QByteArray &text) {
    return QJsonDocument::fromJson(text).object();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QList<QByteArray> parts = fuzz::parts(data, size);
    const QJsonObject cached = objectOf(parts.value(0));
    const QJsonObject fresh = objectOf(parts.value(1));

    const QJsonObject merged = ChatApi::mergeThread(cached, fresh);
    (void)ChatApi::detailFrom(merged);

    const std::optional<QString> after = ChatApi::newestMessageAt(cached);
    if (after) {
        // The cursor is the newest date of the cached copy, in a form the date reader reads.
        const std::optional<QDateTime> cursor = json::date(QJsonValue(*after));
        FUZZ_CHECK(cursor.has_value());
        qint64 newest = std::numeric_limits<qint64>::min();
        for (const QJsonValue &item :
             cached.value(kConversation).toObject().value(kMessages).toArray()) {
            if (const auto when = at(item.toObject()))
                newest = std::max(newest, *when);
        }
        FUZZ_CHECK(cursor->toMSecsSinceEpoch() == newest);
    }

    if (!cached.value(kConversation).isObject() || !fresh.value(kConversation).isObject()) {
        FUZZ_CHECK(merged == fresh);
        return 0;
    }

    const QHash<QString, QJsonObject> before = byId(cached);
    const QHash<QString, QJsonObject> tail = byId(fresh);
    const QJsonArray result = merged.value(kConversation).toObject().value(kMessages).toArray();
    QHash<QString, QJsonObject> seen;
    std::optional<qint64> lastDated;
    for (const QJsonValue &item : result) {
        FUZZ_CHECK(item.isObject());
        const QJsonObject message = item.toObject();
        const QString id = json::rawString(message.value(QLatin1String("id")));
        FUZZ_CHECK(!id.isEmpty());
        FUZZ_CHECK(!seen.contains(id));
        seen.insert(id, message);
        FUZZ_CHECK(message == tail.value(id, before.value(id)));
        if (const auto when = at(message)) {
            FUZZ_CHECK(!lastDated || *lastDated <= *when);
            lastDated = when;
        }
    }
    FUZZ_CHECK(seen.size() == result.size());
    for (auto it = before.begin(); it != before.end(); ++it)
        FUZZ_CHECK(seen.contains(it.key()));
    for (auto it = tail.begin(); it != tail.end(); ++it)
        FUZZ_CHECK(seen.contains(it.key()));

    FUZZ_CHECK(ChatApi::mergeThread(merged, fresh) == merged);
    return 0;
}
