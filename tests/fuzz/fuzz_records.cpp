// Every record reader of the service's JSON, one chosen by the first input byte; the rest of the
// input is the reply text. An object is read as one record; a list has each of its objects read,
// as the list replies are. Readers that refuse a value of the wrong kind throw TransportError;
// that is their defined failure and ends the input quietly. Each record's derived values (what
// the screens show) are worked out too, since they read the same untrusted fields.

#include "fuzz_input.h"

#include "core/api/api_errors.h"
#include "core/api/app_version.h"
#include "core/bookings/order.h"
#include "core/bookings/order_detail.h"
#include "core/calls/call_record.h"
#include "core/chat/chat_api.h"
#include "core/people/customer_profile.h"
#include "core/profile/profile_records.h"
#include "core/records/conversation.h"
#include "core/records/live_events.h"
#include "core/records/message.h"
#include "core/records/message_template.h"
#include "core/records/note.h"
#include "core/records/reply_records.h"
#include "core/records/search_hit.h"
#include "core/records/staff.h"
#include "core/records/subscriber.h"
#include "core/records/text_direction.h"

#include <QJsonArray>

using namespace palvio;

namespace {

// Stands in as the service's base address wherever a record's media, header picture or payment
// screenshot has to be made into a full address.
const QString kBase = QStringLiteral("https://service.example/");

void conversation(const QJsonObject &json) {
    const Conversation c = Conversation::fromJson(json);
    const QString initials = c.initials();
    // An empty object reaches this check too, so the initials must have a fallback for a record
    // with no name.
    FUZZ_CHECK(!initials.isEmpty());
    (void)Script::of(c.name);
    (void)c.lastMessageTime();
}

void message(const QJsonObject &json) {
    const Message m = Message::fromJson(json);
    // The date must be valid for every object, so a message with a missing or unreadable date
    // still has to be given one.
    FUZZ_CHECK(m.createdAt.isValid());
    (void)m.kind();
    (void)m.isImage();
    (void)m.isVideo();
    (void)m.isAudio();
    (void)m.isTemplate();
    (void)m.parsedPayload();
    (void)m.templateHeaderImage();
    (void)m.templateCardsList();
    (void)m.templateButtonsList();
    (void)m.resolvedMedia(kBase);
    (void)templates::body(m);
    (void)templates::headerAddress(m, kBase);
    if (const auto picture = templates::firstPictureAddress(m.content))
        FUZZ_CHECK(picture->startsWith(QLatin1String("http"), Qt::CaseInsensitive));
    (void)Script::of(m.content);
    // A record must equal itself. A compared number that could hold NaN would break this, as NaN
    // is unequal to NaN.
    FUZZ_CHECK(m.sameFields(m));
}

void note(const QJsonObject &json) {
    (void)Note::fromJson(json);
}

// One object goes through three readers whatever its shape, so each of them also meets objects
// meant for the others.
void replies(const QJsonObject &json) {
    (void)CannedResponse::fromJson(json);
    const TemplateCard card = TemplateCard::fromJson(json);
    (void)card.filled({QStringLiteral("a"), QStringLiteral("b")});
    const MessageTemplate t = MessageTemplate::fromJson(json);
    (void)t.approved();
    (void)t.needsHeaderMedia();
    // One value is made for each placeholder found, up to 64. Three placeholders give "0", "1",
    // "2"; seventy give 64 values, so filling must also cope with a list that is too short.
    const QList<int> placeholders = t.placeholders();
    QStringList values;
    for (qsizetype i = 0; i < placeholders.size() && i < 64; ++i)
        values.append(QString::number(i));
    (void)t.filled(values);
    (void)templates::fillPlaceholders(t.bodyContent, values);
}

void searchHit(const QJsonObject &json) {
    (void)SearchHit::fromJson(json);
}

void staff(const QJsonObject &json) {
    // The role comes straight from the input, so the permission lookup is tried with unknown and
    // empty roles as well as real ones.
    const Staff s = Staff::fromJson(json);
    (void)s.isOwner();
    (void)s.isAdmin();
    (void)s.isAgent();
    (void)s.isFinance();
    (void)s.isViewer();
    (void)role_permissions::forRole(s.role);
}

void subscriber(const QJsonObject &json) {
    (void)Subscriber::fromJson(json);
    (void)Label::fromJson(json);
}

void liveEvents(const QJsonObject &json) {
    // The id may be absent, and the message and call readers are handed that absence as it is.
    const std::optional<QString> id = eventText(json, QLatin1StringView("conversationId"));
    (void)MessageEvent::fromJson(json, id);
    (void)CallEvent::fromJson(json, id);
    (void)NotificationEvent::fromJson(json);
}

void profile(const QJsonObject &json) {
    const Workspace w = Workspace::fromJson(json);
    (void)role_permissions::forRole(w.role);
    const RegisteredDevice device = RegisteredDevice::fromJson(json);
    // As with a message's date, a device without a readable last-seen time must still end up with
    // a valid one.
    FUZZ_CHECK(device.lastSeenAt.isValid());
    (void)NotificationType::fromJson(json);
}

void calls(const QJsonObject &json) {
    (void)CallingStatus::fromJson(json);
    // The validity is worked out but not demanded, so a call without a readable time passes here.
    const CallRecord record = CallRecord::fromJson(json);
    (void)record.at.isValid();
}

void order(const QJsonObject &json) {
    const Order o = Order::fromJson(json);
    (void)o.party();
    (void)bookings::label(o.orderStatus);
    (void)bookings::statusColor(o.orderStatus);
    (void)bookings::cardMoney(o.totalAmount);
    (void)bookings::bookingMoney(o.totalAmount);
    const PendingPayment payment = PendingPayment::fromJson(json);
    (void)bookings::cardMoney(payment.amount);
}

void orderDetail(const QJsonObject &json) {
    const OrderDetail d = OrderDetail::fromJson(json);
    (void)d.paid();
    (void)d.outstanding();
    (void)d.party();
    (void)d.paymentStatusPaid();
    (void)OrderDetail::label(d.orderStatus);
    (void)OrderDetail::statusTone(d.orderStatus);
    (void)OrderDetail::spaced(d.paymentMethod);
    for (const PaymentLine &line : d.payments) {
        (void)line.isPaid();
        // The screenshot is optional and is dereferenced only when the line has one.
        if (line.screenshotUrl)
            (void)OrderDetail::absolute(*line.screenshotUrl, kBase);
    }
}

void customerProfile(const QJsonObject &json) {
    const CustomerProfile p = CustomerProfile::fromJson(json);
    (void)p.copyWith({QStringLiteral("vip")});
}

void appVersion(const QJsonObject &json) {
    (void)AppVersion::fromJson(json);
}

void threadReply(const QJsonObject &json) {
    const ConversationDetail detail = ChatApi::detailFrom(json);
    // Compares neighbours, so an empty or single-message thread passes. The negated less-than lets
    // equal dates through and refuses a step backwards.
    for (qsizetype i = 1; i < detail.messages.size(); ++i)
        FUZZ_CHECK(!(detail.messages[i].createdAt < detail.messages[i - 1].createdAt));
}

using Reader = void (*)(const QJsonObject &);
// The order and length of this table decide what a stored input means, because the reader is the
// first byte modulo the count. With 15 entries byte 16 picks index 1, message; adding an entry,
// even at the end, sends byte 16 to index 0.
constexpr Reader kReaders[] = {
    conversation, message, note,  replies,     searchHit,       staff,      subscriber,  liveEvents,
    profile,      calls,   order, orderDetail, customerProfile, appVersion, threadReply,
};
constexpr size_t kReaderCount = sizeof(kReaders) / sizeof(kReaders[0]);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    const Reader read = kReaders[data[0] % kReaderCount];
    // A one-byte input leaves empty text. That, like malformed JSON, gives a document that is
    // neither object nor array, so no reader runs.
    const QJsonDocument document = QJsonDocument::fromJson(fuzz::bytes(data + 1, size - 1));
    // The try surrounds the whole list, so the first refused item also ends the reading of those
    // after it.
    try {
        if (document.isObject()) {
            read(document.object());
        } else if (document.isArray()) {
            for (const QJsonValue &item : document.array()) {
                if (item.isObject())
                    read(item.toObject());
            }
        }
    } catch (const TransportError &) {
        // A value of a kind the reader does not take: the reply is refused, as the app does.
    }
    return 0;
}
