// The conversation, staff, note and search records built from the service's JSON: fallbacks,
// role predicates, initials, and what QML can read from each record.

#include "core/records/conversation.h"
#include "core/records/conversation_detail.h"
#include "core/records/message.h"
#include "core/records/note.h"
#include "core/records/search_hit.h"
#include "core/records/staff.h"

#include <QJsonDocument>
#include <QMetaProperty>
#include <QTest>

#include <initializer_list>
#include <limits>

using namespace palvio;
using namespace Qt::StringLiterals;

namespace {

// Stops the run on a malformed fixture or on JSON that is not an object, since either would
// otherwise turn into an empty object and test the fallbacks by accident.
QJsonObject obj(const char *jsonText) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(jsonText, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qFatal("bad JSON object in test table: %s", jsonText);
    return document.object();
}

// Appends raw UTF-16 units one by one, so a string can hold half of a surrogate pair without a
// conversion replacing it.
QString units(std::initializer_list<char16_t> codeUnits) {
    QString text;
    for (char16_t unit : codeUnits)
        text.append(QChar(unit));
    return text;
}

// Reads a property the way QML does, through the gadget's meta-object.
template <typename Gadget> QVariant qmlRead(const Gadget &gadget, const char *name) {
    const QMetaObject &meta = Gadget::staticMetaObject;
    // The index is -1 when the gadget declares no property of that name; the caller then gets an
    // invalid QVariant instead of a read through a bad index.
    const int index = meta.indexOfProperty(name);
    if (index < 0)
        return QVariant();
    // The object must be of the very type the meta-object describes, which the shared template
    // parameter guarantees.
    return meta.property(index).readOnGadget(&gadget);
}

} // namespace

// Qt Test runs the private slots in the order they are declared and pairs each X with its X_data
// by name, so renaming one of a pair means renaming the other. No state is shared: every slot
// builds its own records.
class TestRecords : public QObject {
    Q_OBJECT

private slots:
    void conversationNames_data();
    void conversationNames();
    void conversationCustomerId_data();
    void conversationCustomerId();
    void conversationBotActive_data();
    void conversationBotActive();
    void conversationUnreadCount_data();
    void conversationUnreadCount();
    void conversationLastMessage();
    void initials_data();
    void initials();
    void staffFromJson();
    void staffRoles_data();
    void staffRoles();
    void noteFromJson();
    void noteFallbacks_data();
    void noteFallbacks();
    void searchHit_data();
    void searchHit();
    void gadgetsReadableFromQml();
};

// The name is taken from customer.name, then from the phone, then the word "Unknown". The phone
// itself comes from customerPhone first and from customer.phone second.
void TestRecords::conversationNames_data() {
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("phone");

    QTest::newRow("customer name")
        << obj(R"({"customer": {"name": "Mary Ann", "phone": "+96890000001"}})") << u"Mary Ann"_s
        << u"+96890000001"_s;
    QTest::newRow("only flat phone")
        << obj(R"({"customerPhone": "+96890000002"})") << u"+96890000002"_s << u"+96890000002"_s;
    QTest::newRow("only nested phone") << obj(R"({"customer": {"phone": "+96890000003"}})")
                                       << u"+96890000003"_s << u"+96890000003"_s;
    QTest::newRow("flat phone wins")
        << obj(R"({"customerPhone": "+1", "customer": {"phone": "+2"}})") << u"+1"_s << u"+1"_s;
    // A null counts as missing, so it does not block the nested phone from being used.
    QTest::newRow("null flat phone uses nested")
        << obj(R"({"customerPhone": null, "customer": {"phone": "+2"}})") << u"+2"_s << u"+2"_s;
    QTest::newRow("neither") << obj("{}") << u"Unknown"_s << QString();
    // An empty phone is not good enough to stand in for the name, so the name goes on to "Unknown"
    // while the phone stays empty.
    QTest::newRow("empty phone") << obj(R"({"customerPhone": ""})") << u"Unknown"_s << QString();
    QTest::newRow("null name uses phone")
        << obj(R"({"customerPhone": "+3", "customer": {"name": null}})") << u"+3"_s << u"+3"_s;
    // Only a missing or null name falls back. An empty text is a value and is kept, even though a
    // phone is there to replace it.
    QTest::newRow("empty name stays empty")
        << obj(R"({"customerPhone": "+4", "customer": {"name": ""}})") << QString() << u"+4"_s;
    // A customer of the wrong JSON type is read as if it were absent; its text is not taken for
    // the name.
    QTest::newRow("customer not an object")
        << obj(R"({"customer": "Mary"})") << u"Unknown"_s << QString();
}

void TestRecords::conversationNames() {
    QFETCH(QJsonObject, json);
    QFETCH(QString, name);
    QFETCH(QString, phone);
    const Conversation conversation = Conversation::fromJson(json);
    // QString compares a null and an empty text as equal, so the QString() in the table stands for
    // "empty" here and not for "absent".
    QCOMPARE(conversation.name, name);
    QCOMPARE(conversation.customerPhone, phone);
}

// The same order as for the phone: the flat customerId first, then customer.id, with null treated
// as missing.
void TestRecords::conversationCustomerId_data() {
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("expected"); // null: none

    QTest::newRow("flat") << obj(R"({"customerId": "c1", "customer": {"id": "c2"}})") << u"c1"_s;
    QTest::newRow("nested") << obj(R"({"customer": {"id": "c2"}})") << u"c2"_s;
    QTest::newRow("flat null uses nested")
        << obj(R"({"customerId": null, "customer": {"id": "c2"}})") << u"c2"_s;
    // A numeric id is accepted and becomes its decimal text, so 42 and "42" name the same
    // customer.
    QTest::newRow("number") << obj(R"({"customerId": 42})") << u"42"_s;
    QTest::newRow("none") << obj(R"({"customer": {"name": "A"}})") << QString();
}

void TestRecords::conversationCustomerId() {
    QFETCH(QJsonObject, json);
    QFETCH(QString, expected);
    const Conversation conversation = Conversation::fromJson(json);
    // Tests isNull() and not isEmpty(), because a null text is the table's mark for an optional
    // that must hold nothing.
    if (expected.isNull())
        QVERIFY(!conversation.customerId);
    else
        QCOMPARE(conversation.customerId, std::optional<QString>(expected));
}

// The bot counts as active unless the service sends the JSON boolean false. Neither 0 nor the text
// "false" is converted, so both leave it on.
void TestRecords::conversationBotActive_data() {
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<bool>("expected");

    QTest::newRow("missing") << obj("{}") << true;
    QTest::newRow("null") << obj(R"({"botActive": null})") << true;
    QTest::newRow("true") << obj(R"({"botActive": true})") << true;
    QTest::newRow("false") << obj(R"({"botActive": false})") << false;
    QTest::newRow("zero is not false") << obj(R"({"botActive": 0})") << true;
    QTest::newRow("text false is not false") << obj(R"({"botActive": "false"})") << true;
}

void TestRecords::conversationBotActive() {
    QFETCH(QJsonObject, json);
    QFETCH(bool, expected);
    QCOMPARE(Conversation::fromJson(json).botActive, expected);
}

void TestRecords::conversationUnreadCount_data() {
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<int>("expected");

    QTest::newRow("integer") << obj(R"({"unreadCount": 3})") << 3;
    QTest::newRow("truncated") << obj(R"({"unreadCount": 2.9})") << 2;
    // The fraction is cut off and not rounded down, so -1.5 gives -1 where a floor would give -2.
    // Negative counts are not raised to zero.
    QTest::newRow("negative truncates toward zero") << obj(R"({"unreadCount": -1.5})") << -1;
    QTest::newRow("missing") << obj("{}") << 0;
    QTest::newRow("null") << obj(R"({"unreadCount": null})") << 0;
    // Text is not parsed as a number, even when it holds one; the count falls back to 0.
    QTest::newRow("text") << obj(R"({"unreadCount": "5"})") << 0;
    // 1e12 is far beyond an int's 2147483647. Converting such a double directly is undefined in
    // C++, so the value has to be limited before the cast.
    QTest::newRow("huge clamps") << obj(R"({"unreadCount": 1e12})")
                                 << std::numeric_limits<int>::max();
}

void TestRecords::conversationUnreadCount() {
    QFETCH(QJsonObject, json);
    QFETCH(int, expected);
    QCOMPARE(Conversation::fromJson(json).unreadCount, expected);
}

void TestRecords::conversationLastMessage() {
    // 0xD83D is the first half of a surrogate pair with its second half missing, so the text is
    // not valid UTF-16.
    const QString broken = units({'o', 'k', 0xD83D});
    QJsonObject json = obj(R"({"id": "c9", "lastMessageAt": "2024-05-01T10:00:00+04:00"})");
    // Inserted into the object after parsing, so the broken text reaches fromJson exactly as it
    // was built.
    json.insert(u"lastMessageText"_s, broken);
    const Conversation withLast = Conversation::fromJson(json);
    QCOMPARE(withLast.id, u"c9"_s);
    QCOMPARE(withLast.lastMessageText, std::optional<QString>(broken)); // not cleaned
    // QVERIFY leaves the function when it fails, which keeps the next line from dereferencing an
    // empty optional.
    QVERIFY(withLast.lastMessageAt);
    // 10:00 at +04:00 is 06:00 UTC. QDateTime compares moments, so the two are equal whatever zone
    // the record stores.
    QCOMPARE(*withLast.lastMessageAt, QDateTime(QDate(2024, 5, 1), QTime(6, 0), Qt::UTC));

    const Conversation without =
        Conversation::fromJson(obj(R"({"lastMessageText": null, "lastMessageAt": "soon"})"));
    // A null text and an unreadable date both leave their optional empty. The date does not fall
    // back to the current time as a note's createdAt does.
    QVERIFY(!without.lastMessageText);
    QVERIFY(!without.lastMessageAt);
}

// Two or more words give the first letter of the first and of the last word; a single word gives
// up to its first two letters; no word at all gives "?". Letters are upper-cased.
void TestRecords::initials_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // Runs of blanks do not produce empty words: the words are mary, ann and smith, and the middle
    // one is skipped, which leaves M and S.
    QTest::newRow("first and last of three") << u"  mary   ann  smith "_s << u"MS"_s;
    // A hyphen does not split a word. "Al-Balushi" counts as one and gives A; splitting it would
    // have ended in B.
    QTest::newRow("two words") << u"Ahmed Al-Balushi"_s << u"AA"_s;
    QTest::newRow("one word, two letters") << u"li"_s << u"LI"_s;
    QTest::newRow("one word, long") << u"Fatima"_s << u"FA"_s;
    QTest::newRow("one letter") << u"x"_s << u"X"_s;
    QTest::newRow("only spaces") << u"    "_s << u"?"_s;
    QTest::newRow("empty") << QString() << u"?"_s;
    QTest::newRow("tabs and newlines") << u"\tomar\n\nsaid\t"_s << u"OS"_s;
    // Any character may serve as an initial, which matters because a phone can stand in for a
    // missing name: "+968" gives "+" and "4567" gives "4".
    QTest::newRow("phone number") << u"+968 9123 4567"_s << u"+4"_s;
    QTest::newRow("arabic") << u"محمد علي"_s << u"مع"_s;
}

void TestRecords::initials() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    Conversation conversation;
    // Set directly on a default record, so the phone and "Unknown" fallbacks of fromJson play no
    // part in the result.
    conversation.name = name;
    QCOMPARE(conversation.initials(), expected);
}

void TestRecords::staffFromJson() {
    const Staff full = Staff::fromJson(obj(R"({
        "id": "s1", "name": "Salim", "email": "salim@example.com", "role": "FINANCE",
        "phone": "+96891234567", "avatar": "https://cdn.example.com/s.png"
    })"));
    QCOMPARE(full.id, u"s1"_s);
    QCOMPARE(full.name, u"Salim"_s);
    QCOMPARE(full.email, u"salim@example.com"_s);
    QCOMPARE(full.role, u"FINANCE"_s);
    QCOMPARE(full.phone, std::optional<QString>(u"+96891234567"_s));
    QCOMPARE(full.avatar, std::optional<QString>(u"https://cdn.example.com/s.png"_s));

    // A null phone ends up as an empty optional just like the missing avatar, while name and role
    // take fixed defaults.
    const Staff bare = Staff::fromJson(obj(R"({"phone": null})"));
    QCOMPARE(bare.id, QString());
    QCOMPARE(bare.name, u"Staff"_s);
    QCOMPARE(bare.email, QString());
    QCOMPARE(bare.role, u"AGENT"_s);
    QVERIFY(!bare.phone);
    QVERIFY(!bare.avatar);
    // The default role has real effect: a staff record that arrives without a role gets everything
    // an agent may do.
    QVERIFY(bare.isAgent());
}

// The role predicates widen with rank: an owner also answers yes as admin, agent and finance, and
// an admin as agent and finance. Viewer is never part of another role. The permissions match the
// role rows in test_profile_records.cpp, though in another column order, so a change to one set
// calls for a look at the other.
void TestRecords::staffRoles_data() {
    QTest::addColumn<QString>("role");
    // owner, admin, agent, finance, viewer, send, notes, tags, payments, bot
    QTest::addColumn<QList<bool>>("expected");

    QTest::newRow("OWNER") << u"OWNER"_s << QList<bool>{true, true, true, true, false,
                                                        true, true, true, true, true};
    QTest::newRow("ADMIN") << u"ADMIN"_s << QList<bool>{false, true, true, true, false,
                                                        true,  true, true, true, true};
    QTest::newRow("admin lower") << u"admin"_s << QList<bool>{false, true, true, true, false,
                                                              true,  true, true, true, true};
    // An agent may do everything in the permission columns except switch the bot.
    QTest::newRow("AGENT") << u"AGENT"_s << QList<bool>{false, false, true, false, false,
                                                        true,  true,  true, true,  false};
    // Finance is not an agent: it may create payments but not edit tags.
    QTest::newRow("FINANCE") << u"FINANCE"_s << QList<bool>{false, false, false, true, false,
                                                            true,  true,  false, true, false};
    QTest::newRow("VIEWER") << u"VIEWER"_s << QList<bool>{false, false, false, false, true,
                                                          false, false, false, false, false};
    QTest::newRow("viewer mixed case")
        << u"Viewer"_s
        << QList<bool>{false, false, false, false, true, false, false, false, false, false};
    // An unknown role matches no predicate, yet it may still send messages and add notes. A viewer
    // is the one who may do neither.
    QTest::newRow("SUPPORT") << u"SUPPORT"_s << QList<bool>{false, false, false, false, false,
                                                            true,  true,  false, false, false};
    // An empty role is kept as it is and handled like an unknown one; the AGENT default applies
    // when the role is missing.
    QTest::newRow("empty role") << QString() << QList<bool>{false, false, false, false, false,
                                                            true,  true,  false, false, false};
}

void TestRecords::staffRoles() {
    QFETCH(QString, role);
    QFETCH(QList<bool>, expected);
    QJsonObject json;
    json.insert(u"role"_s, role);
    const Staff staff = Staff::fromJson(json);
    // The order must follow the column comment in staffRoles_data(), since the lists are compared
    // position by position and nothing else ties a flag to its meaning.
    const QList<bool> actual{staff.isOwner(),
                             staff.isAdmin(),
                             staff.isAgent(),
                             staff.isFinance(),
                             staff.isViewer(),
                             staff.canSendMessages(),
                             staff.canAddPrivateNotes(),
                             staff.canEditCustomerTags(),
                             staff.canGeneratePayments(),
                             staff.canToggleBot()};
    QCOMPARE(actual, expected);
}

void TestRecords::noteFromJson() {
    const Note note = Note::fromJson(obj(R"({
        "content": "Prefers Arabic", "staff": {"name": "Huda"},
        "createdAt": "2024-05-01T08:00:00Z"
    })"));
    QCOMPARE(note.content, u"Prefers Arabic"_s);
    QCOMPARE(note.staffName, u"Huda"_s);
    QCOMPARE(note.createdAt, QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC));
    // Needs its own check: comparing QDateTime values looks at the moment only, so the line above
    // would also pass for a time left in UTC.
    QCOMPARE(note.createdAt.timeSpec(), Qt::LocalTime);
}

void TestRecords::noteFallbacks_data() {
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("staffName");

    QTest::newRow("no staff") << obj("{}") << u"Staff"_s;
    QTest::newRow("staff without name") << obj(R"({"staff": {"id": "s1"}})") << u"Staff"_s;
    QTest::newRow("staff name null") << obj(R"({"staff": {"name": null}})") << u"Staff"_s;
    QTest::newRow("staff not an object") << obj(R"({"staff": "Huda"})") << u"Staff"_s;
    // The name is read from the nested staff object alone. A flat staffName is not consulted,
    // unlike the flat customerPhone of a conversation.
    QTest::newRow("flat staffName ignored") << obj(R"({"staffName": "Huda"})") << u"Staff"_s;
}

void TestRecords::noteFallbacks() {
    QFETCH(QJsonObject, json);
    QFETCH(QString, staffName);
    const Note note = Note::fromJson(json);
    QCOMPARE(note.staffName, staffName);
    // None of the rows carries a content, so every one of them also checks that a missing content
    // is empty.
    QCOMPARE(note.content, QString());
}

void TestRecords::searchHit_data() {
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<bool>("inMessage");

    QTest::newRow("message match")
        << obj(R"({"id": "c1", "title": "Mary", "subtitle": "…the tour", "matchedIn": "message"})")
        << u"c1"_s << u"Mary"_s << u"…the tour"_s << true;
    QTest::newRow("name match") << obj(R"({"id": "c2", "title": "Ali", "matchedIn": "name"})")
                                << u"c2"_s << u"Ali"_s << QString() << false;
    // matchedIn is compared with its case, so "Message" is not taken as a match in a message.
    QTest::newRow("case matters") << obj(R"({"matchedIn": "Message"})") << QString() << QString()
                                  << QString() << false;
    QTest::newRow("empty") << obj("{}") << QString() << QString() << QString() << false;
    // As with a customer id, the number 42 becomes the text "42"; a null title becomes empty.
    QTest::newRow("number id") << obj(R"({"id": 42, "title": null})") << u"42"_s << QString()
                               << QString() << false;
}

void TestRecords::searchHit() {
    QFETCH(QJsonObject, json);
    QFETCH(QString, id);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    QFETCH(bool, inMessage);
    const SearchHit hit = SearchHit::fromJson(json);
    QCOMPARE(hit.id, id);
    QCOMPARE(hit.title, title);
    QCOMPARE(hit.subtitle, subtitle);
    QCOMPARE(hit.matchedInMessage, inMessage);
}

// Reads by property name, because a field can be right in C++ and still not be exposed to QML.
// Optional fields are read through plain counterparts such as mediaUrlText and phoneText, which
// give an empty value when nothing is set.
void TestRecords::gadgetsReadableFromQml() {
    const Message message = Message::fromJson(
        obj(R"({"id": "m1", "direction": "BOT", "type": "voice", "mediaUrl": "/v.m4a"})"));
    QCOMPARE(qmlRead(message, "id").toString(), u"m1"_s);
    QCOMPARE(qmlRead(message, "directionName").toString(), u"bot"_s);
    QCOMPARE(qmlRead(message, "isBot").toBool(), true);
    QCOMPARE(qmlRead(message, "isAudio").toBool(), true);
    QCOMPARE(qmlRead(message, "kind").toString(), u"VOICE"_s);
    // The property gives the address as the service sent it, without joining it to a base as
    // resolvedMedia() does.
    QCOMPARE(qmlRead(message, "mediaUrlText").toString(), u"/v.m4a"_s);
    QCOMPARE(qmlRead(message, "hasTranslation").toBool(), false);
    QCOMPARE(qmlRead(message.withTranslation(u"hi"_s), "translationText").toString(), u"hi"_s);
    // Read after withTranslation() was called on the same message, so it also shows that the call
    // left the original untouched.
    QVERIFY(qmlRead(message, "translationText").toString().isEmpty());

    Conversation conversation =
        Conversation::fromJson(obj(R"({"customer": {"name": "Mary Ann"}})"));
    QCOMPARE(qmlRead(conversation, "name").toString(), u"Mary Ann"_s);
    QCOMPARE(qmlRead(conversation, "initials").toString(), u"MA"_s);
    QCOMPARE(qmlRead(conversation, "botActive").toBool(), true);
    // With no last message the optional time reads as an invalid QDateTime, which is how QML can
    // tell that there is none.
    QVERIFY(!qmlRead(conversation, "lastMessageTime").toDateTime().isValid());
    QCOMPARE(qmlRead(conversation, "lastMessagePreview").toString(), QString());
    conversation.unreadCount = 4; // the chat engine changes this in place
    // The property has to read the member anew each time; a value fixed in fromJson would still be
    // 0 here.
    QCOMPARE(qmlRead(conversation, "unreadCount").toInt(), 4);

    const Staff staff = Staff::fromJson(obj(R"({"role": "finance"})"));
    QCOMPARE(qmlRead(staff, "canGeneratePayments").toBool(), true);
    QCOMPARE(qmlRead(staff, "canToggleBot").toBool(), false);
    QCOMPARE(qmlRead(staff, "phoneText").toString(), QString());

    const Note note = Note::fromJson(obj(R"({"staff": {"name": "Huda"}})"));
    QCOMPARE(qmlRead(note, "staffName").toString(), u"Huda"_s);

    const SearchHit hit = SearchHit::fromJson(obj(R"({"matchedIn": "message"})"));
    QCOMPARE(qmlRead(hit, "matchedInMessage").toBool(), true);

    ConversationDetail detail;
    detail.messages = {message};
    detail.hoursLeft = 5;
    // Nothing above sets sessionOpen, so the true comes from the record itself.
    QCOMPARE(qmlRead(detail, "sessionOpen").toBool(), true);
    QCOMPARE(qmlRead(detail, "hoursLeft").toInt(), 5);
    const auto messages = qmlRead(detail, "messages").value<QList<Message>>();
    // value() returns an empty list when the variant holds another type, so the size is checked
    // before first() is called, which needs a non-empty list.
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().id, u"m1"_s);
}

QTEST_GUILESS_MAIN(TestRecords)
#include "test_records.moc"
