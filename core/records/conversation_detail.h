#pragma once

#include "core/records/message.h"
#include "core/records/note.h"

#include <QList>
#include <QMetaType>

namespace palvio {

// One conversation's thread as loaded: messages oldest first, the private notes in the
// service's order, and the state of WhatsApp's 24-hour reply window.
struct ConversationDetail {
    Q_GADGET
    Q_PROPERTY(QList<palvio::Message> messages MEMBER messages)
    Q_PROPERTY(QList<palvio::Note> notes MEMBER notes)
    Q_PROPERTY(bool sessionOpen MEMBER sessionOpen)
    Q_PROPERTY(int hoursLeft MEMBER hoursLeft)

public:
    QList<Message> messages;
    QList<Note> notes;
    bool sessionOpen = true;
    int hoursLeft = 0;

    // Field-wise; dates compare as instants.
    bool operator==(const ConversationDetail &other) const = default;
};

} // namespace palvio

Q_DECLARE_METATYPE(palvio::ConversationDetail)
