// The conversation list through a series of sync replies, as the chat engine applies them: the
// first reply sets the list, each later one replaces it or, when incremental, brings changed
// rows one at a time. Replies are separated by NUL bytes. A model tester watches the changes the
// views would be told.
//
// Properties after every reply: rows are newest first with their order keys in step, the totals
// match the rows, a whole reply leaves exactly its rows, an incremental one leaves every row it
// brought in the list.

#include "fuzz_input.h"

#include "core/api/api_errors.h"
#include "core/chat/chat_api.h"
#include "core/chat/conversation_list_model.h"

#include <QAbstractItemModelTester>
#include <QSet>

#include <optional>

using namespace palvio;

namespace {

void checkList(const ConversationListModel &model) {
    const QList<Conversation> &rows = model.conversations();
    FUZZ_CHECK(model.rowCount() == rows.size());
    qint64 unread = 0;
    int botOff = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        FUZZ_CHECK(model.recencyAt(int(i)) == ConversationListModel::recency(rows[i]));
        if (i > 0)
            FUZZ_CHECK(model.recencyAt(int(i - 1)) >= model.recencyAt(int(i)));
        unread += rows[i].unreadCount;
        botOff += rows[i].botActive ? 0 : 1;
    }
    FUZZ_CHECK(model.totalUnread() == std::clamp<qint64>(unread, std::numeric_limits<int>::min(),
                                                         std::numeric_limits<int>::max()));
    FUZZ_CHECK(model.botOffCount() == botOff);
}

QList<Conversation> recordsOf(const QList<QJsonObject> &objects) {
    QList<Conversation> list;
    for (const QJsonObject &object : objects)
        list.append(Conversation::fromJson(object));
    return list;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ConversationListModel model;
    // The tester checks every row after every signal, which is most of the time spent on a long
    // list; it watches the shorter inputs, where a wrong signal shows just as well, and the
    // longer ones (past the model's step limit, told as resets) run on the checks below alone.
    std::optional<QAbstractItemModelTester> tester;
    if (size <= 2048)
        tester.emplace(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    bool first = true;
    for (const QByteArray &text : fuzz::parts(data, size)) {
        SyncReply reply;
        try {
            reply = ChatApi::readSyncReply(QJsonDocument::fromJson(text).object());
        } catch (const TransportError &) {
            continue; // the sync fails; the list stays as it was
        }
        const QList<Conversation> rows = recordsOf(reply.list);
        if (first || !reply.incremental) {
            model.replaceSorted(rows);
            QStringList want, got;
            for (const Conversation &c : rows)
                want.append(c.id);
            for (const Conversation &c : model.conversations())
                got.append(c.id);
            want.sort();
            got.sort();
            FUZZ_CHECK(want == got);
        } else {
            for (const Conversation &c : rows)
                model.applyChanged(c);
            for (const Conversation &c : rows)
                FUZZ_CHECK(model.indexOf(c.id) >= 0);
        }
        first = false;
        checkList(model);
    }
    return 0;
}
