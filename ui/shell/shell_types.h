#pragma once

// Makes the session's observable objects known to QML by name, so the signed-in screens can
// declare properties of their types.

#include "core/chat/chat_store.h"
#include "core/chat/conversation_list_model.h"
#include "core/notify/notifier.h"

#include <QtQml/qqml.h>

namespace palvio::qml {

struct ChatStoreForeign {
    Q_GADGET
    QML_FOREIGN(palvio::ChatStore)
    QML_NAMED_ELEMENT(ChatStore)
    QML_UNCREATABLE("Created per session")
};

struct ConversationListModelForeign {
    Q_GADGET
    QML_FOREIGN(palvio::ConversationListModel)
    QML_NAMED_ELEMENT(ConversationListModel)
    QML_UNCREATABLE("Owned by the chat engine")
};

struct NotifierForeign {
    Q_GADGET
    QML_FOREIGN(palvio::Notifier)
    QML_NAMED_ELEMENT(Notifier)
    QML_UNCREATABLE("Created by the app")
};

} // namespace palvio::qml
