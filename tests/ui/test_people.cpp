// Contacts and the subscriber editor: the records' readers, the visible-contact rule, the
// editor's phone and validity rules, labels and suggestions as tables, and loading and saving
// against a real stand-in service, its refusals and odd replies included.

#include "core/api/api_client.h"
#include "core/people/people_api.h"
#include "core/session/session.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"
#include "ui/people/people_model.h"
#include "ui/people/subscriber_editor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace palvio;
using namespace palvio::test;

namespace {

// Text that does not parse gives a null document, and its object() is empty, so a typo in a row's
// JSON reads like "{}" instead of failing here.
QJsonObject object(const QByteArray &json) {
    return QJsonDocument::fromJson(json).object();
}

// Builds a record without the JSON reader. The id follows from the name, so "Maya" becomes
// "cu-Maya", the id that saveFailures spells out in its path. The email is set only when given,
// which leaves hasEmail() false otherwise, and the opt-in keeps the record's default.
Subscriber contact(const QString &name, const QString &phone, const QString &email = {},
                   QStringList tags = {}) {
    Subscriber s;
    s.id = "cu-" + name;
    s.name = name;
    s.phone = phone;
    if (!email.isEmpty())
        s.email = email;
    s.tags = std::move(tags);
    return s;
}

// The service logs a request's body as text inside a JSON entry, so it is parsed a second time
// here. A body that is not a JSON object reads as an empty one.
QJsonObject bodyOf(const QJsonValue &request) {
    return QJsonDocument::fromJson(request.toObject().value("body").toString().toUtf8()).object();
}

} // namespace

// One service runs for the whole class, and the two stores are handed to each client made here.
// The tests that talk to the service sign in for themselves and keep their own client and editor.
// Contacts saved by one test can still be listed in a later one, so tests should take counts from
// the service and not from fixed totals.
class PeopleTest : public QObject {
    Q_OBJECT

    DevService m_service;
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;

    // Returns null when the sign-in does not end well. QVERIFY leaves its function with a bare
    // return, which does not compile in a function with a result, so each caller checks the
    // pointer itself before using it.
    std::unique_ptr<ApiClient> signedIn(const QString &email = "agent@palvio.test") {
        auto api = std::make_unique<ApiClient>(m_service.baseUrl(), m_prefs, m_secrets);
        if (settleVoid(api->signIn(email, DevService::password)).kind != Ending::ok)
            return nullptr;
        return api;
    }

private slots:
    // Runs once, before the first test. When it fails, Qt Test skips the test functions, so a
    // service that did not start is reported once with its own error.
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.error())); }
    // Runs before each test and before each data row. Tests that expect exact request counts, such
    // as one post in createSendsTheRightBody, rely on the log starting over here.
    void init() { m_service.reset(); }

    void subscriberFromJson_data() {
        // Values are streamed in the order of these columns and must have the column's type. A
        // bare literal is stored as a QString, which is why the JSON is wrapped in QByteArray in
        // each row.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter"); // the contact card's avatar letter
        QTest::addColumn<bool>("optIn");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("email");
        // Entries of a tag list are turned into text and not dropped: "VIP", 3 and null give
        // "VIP", "3" and an empty tag. The letter is the upper-case first character of "maya".
        QTest::newRow("full") << QByteArray("{\"id\": 7, \"name\": \"maya\", \"phone\": \"+968\",\n"
                                            "            \"email\": \"m@x.om\", \"whatsappOptIn\": "
                                            "true, \"tags\": [\"VIP\", 3, null],\n"
                                            "            \"preferredLang\": \"ar\"}")
                              << "maya"
                              << "M" << true << QStringList{"VIP", "3", ""} << "m@x.om";
        // Without a name the phone takes its place, and the avatar letter follows from that, so it
        // is the plus sign.
        QTest::newRow("no name: the phone")
            << QByteArray("{\"phone\": \"+96891234567\"}") << "+96891234567"
            << "+" << true << QStringList{} << "";
        QTest::newRow("neither: Unknown") << QByteArray("{}") << "Unknown"
                                          << "U" << true << QStringList{} << "";
        QTest::newRow("opt-in null counts as in")
            << QByteArray("{\"name\": \"a\", \"whatsappOptIn\": null}") << "a"
            << "A" << true << QStringList{} << "";
        QTest::newRow("only false opts out")
            << QByteArray("{\"name\": \"a\", \"whatsappOptIn\": false}") << "a"
            << "A" << false << QStringList{} << "";
        // The reader looks for a JSON false and does not convert: 0 would become false in a
        // conversion, yet the contact stays opted in.
        QTest::newRow("opt-in 0 is not false")
            << QByteArray("{\"name\": \"a\", \"whatsappOptIn\": 0}") << "a"
            << "A" << true << QStringList{} << "";
        // Once the C++ and JSON escapes are undone, the value is the text ["VIP","Family"], which
        // the reader parses again to get two tags.
        QTest::newRow("tags as JSON text")
            << QByteArray("{\"name\": \"a\", \"tags\": \"[\\\"VIP\\\",\\\"Family\\\"]\"}") << "a"
            << "A" << true << QStringList{"VIP", "Family"} << "";
        // Text that is not a JSON list is not split at its commas. It gives no tags.
        QTest::newRow("tags text without a list")
            << QByteArray("{\"name\": \"a\", \"tags\": \"VIP, Family\"}") << "a"
            << "A" << true << QStringList{} << "";
        QTest::newRow("email must be text") << QByteArray("{\"name\": \"a\", \"email\": 5}") << "a"
                                            << "A" << true << QStringList{} << "";
        // An empty name is kept, unlike a missing one: the phone "1" does not replace it. With no
        // first character to show, the letter falls back to a question mark.
        QTest::newRow("empty name stays") << QByteArray("{\"name\": \"\", \"phone\": \"1\"}") << ""
                                          << "?" << true << QStringList{} << "";
    }
    void subscriberFromJson() {
        QFETCH(QByteArray, json);
        QFETCH(QString, name);
        QFETCH(QString, letter);
        QFETCH(bool, optIn);
        QFETCH(QStringList, tags);
        QFETCH(QString, email);
        const Subscriber s = Subscriber::fromJson(object(json));
        QCOMPARE(s.name, name);
        QCOMPARE(s.whatsappOptIn, optIn);
        QCOMPARE(s.tags, tags);
        QCOMPARE(s.emailText(), email);
        // The letter is worked out by the list model and not by the record, so the record is put
        // into a one-row model and read back through its role.
        SubscriberListModel list;
        list.setSubscribers({s});
        QCOMPARE(list.data(list.index(0), SubscriberListModel::LetterRole).toString(), letter);
    }

    void labelFromJson_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("customers");
        QTest::addColumn<int>("conversations");
        QTest::addColumn<QString>("detail");
        // Singular and plural are chosen for each count separately: 1 gives "contact" while 3
        // gives "conversations".
        QTest::newRow("plain") << QByteArray("{\"name\": \"VIP\", \"customers\": 1,\n"
                                             "            \"conversations\": 3}")
                               << 1 << 3 << "1 contact · 3 conversations";
        // Truncated, not rounded: 2.9 becomes 2 and 1.2 becomes 1. The wording uses the truncated
        // number, hence "1 conversation".
        QTest::newRow("fractions truncate")
            << QByteArray("{\"name\": \"VIP\", \"customers\": 2.9, \"conversations\": 1.2}") << 2
            << 1 << "2 contacts · 1 conversation";
        // A count sent as text is not converted, so "4" reads as 0, the same as a missing count.
        // Zero takes the plural.
        QTest::newRow("absent and odd") << QByteArray("{\"name\": \"VIP\", \"customers\": \"4\"}")
                                        << 0 << 0 << "0 contacts · 0 conversations";
    }
    void labelFromJson() {
        QFETCH(QByteArray, json);
        QFETCH(int, customers);
        QFETCH(int, conversations);
        QFETCH(QString, detail);
        const Label label = Label::fromJson(object(json));
        QCOMPARE(label.customers, customers);
        QCOMPARE(label.conversations, conversations);
        QCOMPARE(PeopleModel::labelDetail(label), detail);
    }

    void visibleContacts_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // An empty label and an empty query each leave that test out, so the three contacts stay,
        // in the order of the list in visibleContacts.
        QTest::newRow("all") << ""
                             << "" << QStringList{"Maya", "Salim", "Anna"};
        // The query is trimmed and compared without regard to case, so "  MAYA " finds "Maya".
        QTest::newRow("surrounding spaces") << ""
                                            << "  MAYA " << QStringList{"Maya"};
        QTest::newRow("email") << ""
                               << "ANNA@" << QStringList{"Anna"};
        // The digits may stand anywhere in the number: "9123" is inside both +96891234567 and
        // 96891234000, but not in "44 20 7946".
        QTest::newRow("phone as stored") << ""
                                         << "9123" << QStringList{"Maya", "Salim"};
        // Salim's number begins with 968 but is stored without the plus. The plus is part of what
        // is searched for, so he is not found.
        QTest::newRow("leading plus only for numbers stored with it")
            << ""
            << "+968" << QStringList{"Maya"};
        QTest::newRow("label") << "VIP"
                               << "" << QStringList{"Maya", "Anna"};
        // Both conditions must hold. The letter "a" is in all three names, and the label then
        // takes out Salim, who has no tags.
        QTest::newRow("label and query") << "VIP"
                                         << "a" << QStringList{"Maya", "Anna"};
        QTest::newRow("label and phone") << "VIP"
                                         << "9123" << QStringList{"Maya"};
        // Unlike the query, the label is compared with its case, so "vip" does not select "VIP".
        QTest::newRow("exact label name") << "vip"
                                          << "" << QStringList{};
    }
    void visibleContacts() {
        QFETCH(QString, label);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        // The three differ on purpose: a number with a plus, one without and one with spaces; two
        // with the VIP label and one without; one with no email. Changing a record here shifts the
        // expected lists of several rows.
        const QList<Subscriber> all{contact("Maya", "+96891234567", {}, {"VIP", "Family"}),
                                    contact("Salim", "96891234000", "salim@x.om"),
                                    contact("Anna", "44 20 7946", "anna@example.com", {"VIP"})};
        QStringList actual;
        for (const Subscriber &s : all) {
            if (PeopleModel::keeps(s, label, query))
                actual << s.name;
        }
        QCOMPARE(actual, expected);
    }

    void cleanPhoneAndValidity_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("clean");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plus, spaces and a dash") << "Noor"
                                                 << " +968 9123-4567 "
                                                 << "+96891234567" << true;
        // The lower limit: eight digits are enough and a country code is not required. The next
        // row, with seven, falls just below it.
        QTest::newRow("eight digits, no code") << "Noor"
                                               << "9123 4567"
                                               << "91234567" << true;
        QTest::newRow("seven digits") << "Noor"
                                      << "912 3456"
                                      << "9123456" << false;
        // The limit counts digits and not characters: "+9123456" is eight characters long but has
        // seven digits, so it is refused.
        QTest::newRow("seven digits with plus") << "Noor"
                                                << "+9123456"
                                                << "+9123456" << false;
        // Cleaning keeps a plus wherever it stands, and the validity rule does not mind its place:
        // the eleven digits around it are enough.
        QTest::newRow("plus anywhere is kept") << "Noor"
                                               << "968+91234567"
                                               << "968+91234567" << true;
        // The number is fine here. The name is empty once its spaces are trimmed, and that alone
        // makes the entry invalid.
        QTest::newRow("name of spaces") << "   "
                                        << "+96891234567"
                                        << "+96891234567" << false;
        QTest::newRow("letters dropped") << "Noor"
                                         << "tel: 9123x4567"
                                         << "91234567" << true;
    }
    void cleanPhoneAndValidity() {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(QString, clean);
        QFETCH(bool, valid);
        // No client is set and nothing is being saved, so canSave() has to follow valid() alone.
        SubscriberEditor editor;
        editor.setName(name);
        editor.setPhone(phone);
        QCOMPARE(editor.cleanPhone(), clean);
        QCOMPARE(editor.valid(), valid);
        QCOMPARE(editor.canSave(), valid);
    }

    void labelsAndSuggestions() {
        SubscriberEditor editor;
        const QStringList known{"VIP",           "Repeat guest",   "Family",
                                "Group booking", "Arabic speaker", "Needs follow-up",
                                "Corporate",     "Honeymoon",      "Diver",
                                "School"};
        // Ten names, two more than are shown at once, so "Diver" and "School" start out of sight
        // and can move up when others are taken.
        editor.setLabelNames(known);
        QCOMPARE(editor.suggestions(), known.mid(0, 8)); // at most eight
        editor.setNewLabel("  Honeymoon ");
        // The label is added without its surrounding spaces, so "  Honeymoon " is stored as
        // "Honeymoon".
        editor.addLabel(editor.newLabel());
        QCOMPARE(editor.tags(), QStringList{"Honeymoon"});
        QCOMPARE(editor.newLabel(), QString()); // cleared once added
        // A label already there, or only spaces, changes nothing and keeps the field's text.
        for (const QString &again : {QString("Honeymoon"), QString("   ")}) {
            editor.setNewLabel(again);
            editor.addLabel(again);
            QCOMPARE(editor.tags(), QStringList{"Honeymoon"});
            QCOMPARE(editor.newLabel(), again);
        }
        // With "Honeymoon" and "VIP" taken, eight of the ten names are left. The list is therefore
        // still full, and "Diver" has moved into view.
        editor.addLabel("VIP"); // a suggestion chip
        QVERIFY(!editor.suggestions().contains("VIP"));
        QCOMPARE(editor.suggestions().size(), 8);
        QVERIFY(editor.suggestions().contains("Diver"));
        // Suggestions follow the order of the known names, not the order of removal, so "VIP"
        // returns to the front.
        editor.removeLabel("VIP");
        QCOMPARE(editor.suggestions().first(), QString("VIP")); // back where it was
        QCOMPARE(editor.tags(), QStringList{"Honeymoon"});
    }

    void editorTexts() {
        SubscriberEditor editor;
        QVERIFY(editor.isNew());
        QCOMPARE(editor.title(), QString("New subscriber"));
        QCOMPARE(editor.buttonText(), QString("Add subscriber"));
        QCOMPARE(editor.phoneSupport(), QString("+968…"));
        // The contact travels as a QVariant. A filled one switches the editor to changing that
        // contact, and an empty one, as in savesAgainAfterASave, to adding a new one.
        editor.setSubscriber(QVariant::fromValue(contact("Maya", "+96891234567")));
        QCOMPARE(editor.title(), QString("Edit subscriber"));
        QCOMPARE(editor.buttonText(), QString("Save changes"));
        QCOMPARE(editor.phoneSupport(), QString("A number cannot be changed once messages exist"));
        editor.setPhone("123"); // the stored number cannot be changed
        QCOMPARE(editor.phone(), QString("+96891234567"));
        QCOMPARE(editor.optInSubtitle(),
                 QString("Opted in. Campaigns and templates may reach them."));
        editor.setWhatsappOptIn(false);
        QCOMPARE(editor.optInSubtitle(), QString("Opted out. Nothing marketing may be sent."));
    }

    void createSendsTheRightBody() {
        auto api = signedIn();
        QVERIFY(api);
        SubscriberEditor editor;
        editor.setApi(api.get());
        // The spy has to be in place before save(), since it counts only the signals sent after it
        // was made.
        QSignalSpy saved(&editor, &SubscriberEditor::saved);
        editor.setName("  Noor Al Amri ");
        editor.setPhone("+968 9555-1234");
        editor.setEmail("   ");
        editor.setLang("ar");
        editor.addLabel("VIP");
        // A double tap sends one request: the button is off from the first tap.
        editor.save();
        // Checked before the event loop has run again, so save() itself must set the saving state
        // and not wait for the reply.
        QVERIFY(editor.saving());
        QVERIFY(!editor.canSave());
        QCOMPARE(editor.buttonText(), QString("Saving"));
        editor.save();
        QTRY_COMPARE(saved.size(), 1);
        // Read after the saved signal. A second post from the repeated save() would make this two.
        const QJsonArray posts = m_service.requests("/api/customers");
        QCOMPARE(posts.size(), 1);
        const QJsonObject body = bodyOf(posts.first());
        QCOMPARE(body.value("name").toString(), QString("Noor Al Amri"));
        // The cleaned number is sent, not the typed one: "+968 9555-1234" goes out without its
        // space and dash. The name above is trimmed in the same way.
        QCOMPARE(body.value("phone").toString(), QString("+96895551234"));
        QCOMPARE(body.value("preferredLang").toString(), QString("ar"));
        QCOMPARE(body.value("tags").toArray(), QJsonArray{"VIP"});
        QVERIFY(!body.contains("email"));         // empty: left out
        QVERIFY(!body.contains("whatsappOptIn")); // never sent for a new contact
    }

    void updateSendsExactlyTheFiveKeys() {
        auto api = signedIn();
        QVERIFY(api);
        const QList<Subscriber> all = *settle(PeopleApi::subscribers(api.get())).value;
        // A contact that has an email is needed, because clearing an empty one would not show
        // whether the change was sent. The iterator points into "all", which must stay alive until
        // the end of the test.
        const auto withEmail =
            std::find_if(all.begin(), all.end(), [](const Subscriber &s) { return s.hasEmail(); });
        QVERIFY(withEmail != all.end());
        SubscriberEditor editor;
        editor.setApi(api.get());
        editor.setSubscriber(QVariant::fromValue(*withEmail));
        QSignalSpy saved(&editor, &SubscriberEditor::saved);
        // A change must send the empty text to remove the stored email, whereas a new contact
        // leaves the key out.
        editor.setEmail(""); // cleared: sent as ""
        editor.setWhatsappOptIn(false);
        editor.save();
        QTRY_COMPARE(saved.size(), 1);
        const QJsonArray patches = m_service.requests("/api/customers/" + withEmail->id);
        QCOMPARE(patches.size(), 1);
        const QJsonObject body = bodyOf(patches.first());
        const QStringList keys = body.keys();
        // Compared as sets, so the order of the keys does not matter while an extra one, such as
        // the phone, fails. The parentheses keep the commas in the braces from splitting the
        // macro's arguments.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()),
                 (QSet<QString>{"name", "email", "preferredLang", "tags", "whatsappOptIn"}));
        QCOMPARE(body.value("email").toString(), QString(""));
        QCOMPARE(body.value("whatsappOptIn").toBool(), false);
        // The service kept it.
        const QList<Subscriber> after = *settle(PeopleApi::subscribers(api.get())).value;
        const auto changed = std::find_if(
            after.begin(), after.end(), [&](const Subscriber &s) { return s.id == withEmail->id; });
        QVERIFY(!changed->hasEmail());
        QVERIFY(!changed->whatsappOptIn);
    }

    // The sheet keeps one editor while Contacts is open: after a save it is ready for the next.
    void savesAgainAfterASave_data() {
        QTest::addColumn<bool>("isNew");
        QTest::newRow("new contact") << true;
        QTest::newRow("existing contact") << false;
    }
    void savesAgainAfterASave() {
        QFETCH(bool, isNew);
        auto api = signedIn();
        QVERIFY(api);
        const QList<Subscriber> all = *settle(PeopleApi::subscribers(api.get())).value;
        QVERIFY(all.size() >= 2);
        SubscriberEditor editor;
        editor.setApi(api.get());
        QSignalSpy saved(&editor, &SubscriberEditor::saved);
        // A new contact is posted to the collection, and a change goes to the contact's own path.
        // Counting on that path keeps the two kinds apart.
        const QString path = isNew ? QString("/api/customers") : "/api/customers/" + all[0].id;
        for (int round = 1; round <= 2; ++round) {
            if (isNew) {
                // An empty QVariant starts a new contact again, so the second round does not go on
                // with what the first one saved.
                editor.setSubscriber(QVariant());
                editor.setName(QStringLiteral("Guest %1").arg(round));
                // The number differs by round, 9555-1001 and then 9555-1002, so the second contact
                // does not repeat the first one's phone.
                editor.setPhone(QStringLiteral("+968 9555-100%1").arg(round));
            } else {
                // The record was read before the first round, so it still has the old name.
                // Setting it again discards "Renamed 1" before the next name is typed.
                editor.setSubscriber(QVariant::fromValue(all[0]));
                editor.setName(QStringLiteral("Renamed %1").arg(round));
            }
            QVERIFY2(editor.canSave(), qPrintable(QString("round %1").arg(round)));
            editor.save();
            QVERIFY(editor.saving());
            // The spy is not cleared between rounds, so its size must equal the round: 1, then 2.
            QTRY_COMPARE(saved.size(), round);
            QVERIFY(!editor.saving());
            QVERIFY(editor.canSave());
            QCOMPARE(editor.buttonText(),
                     isNew ? QString("Add subscriber") : QString("Save changes"));
            int sent = 0;
            // Each entry that is not a GET adds one, as true counts as 1. Reads on the same path
            // are left out, so the sum is the number of saves sent.
            for (const QJsonValue &request : m_service.requests(path))
                sent += request["method"].toString() != "GET";
            QCOMPARE(sent, round);
        }
    }

    void saveFailures_data() {
        QTest::addColumn<bool>("isNew");
        // 0 is not sent as a status. It tells saveFailures to use a client without a service
        // address.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // A sentence in the reply's "error" is shown word for word. The rows after it have no such
        // sentence and fall back to a text of the editor's own.
        QTest::newRow("new: the service's sentence")
            << true << 409
            << QByteArray("{\"error\": \"A contact with that number already exists\"}")
            << "A contact with that number already exists";
        QTest::newRow("new: no sentence")
            << true << 500 << QByteArray("x") << "That subscriber was not saved";
        // A success status is not enough: without the saved customer in the reply, the save counts
        // as failed.
        QTest::newRow("new: success without a customer")
            << true << 201 << QByteArray("{\"ok\": true}") << "That subscriber was not saved";
        QTest::newRow("change: no sentence")
            << false << 500 << QByteArray("{}") << "That change was not saved";
        QTest::newRow("expired session")
            << false << 401 << QByteArray("{}") << "That could not be saved";
        QTest::newRow("unreachable") << true << 0 << QByteArray() << "That could not be saved";
    }
    void saveFailures() {
        QFETCH(bool, isNew);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        auto api = signedIn();
        QVERIFY(api);
        // Built without a base address, so its requests have nowhere to go. It is declared before
        // the editor and therefore outlives it.
        ApiClient unreachable(std::nullopt, m_prefs, m_secrets);
        SubscriberEditor editor;
        editor.setApi(status == 0 ? &unreachable : api.get());
        if (!isNew)
            editor.setSubscriber(QVariant::fromValue(contact("Maya", "+96891234567")));
        editor.setName("Noor");
        // For an existing contact this has no effect, as its number cannot be changed. The stored
        // one is valid, so the save still goes out.
        editor.setPhone("+96895550000");
        // The reply is forced on the path this save will use, and it must be set before save().
        // The id part matches what contact() makes from "Maya".
        if (status != 0)
            m_service.fail(isNew ? "/api/customers" : "/api/customers/cu-Maya", status, 1, body);
        QSignalSpy saved(&editor, &SubscriberEditor::saved);
        editor.save();
        QTRY_COMPARE(editor.error(), error);
        QVERIFY(!editor.saving());
        QVERIFY(editor.canSave()); // available again, with everything typed kept
        QCOMPARE(editor.name(), QString("Noor"));
        QCOMPARE(saved.size(), 0);
    }

    void viewerRefusedByTheService() {
        auto api = signedIn("viewer@palvio.test");
        QVERIFY(api);
        SubscriberEditor editor;
        // No reply is forced here. The editor does not stop the viewer itself: the request goes
        // out, and the service's refusal is shown as it stands.
        editor.setApi(api.get());
        editor.setName("Noor");
        editor.setPhone("+96895550001");
        editor.save();
        QTRY_COMPARE(editor.error(),
                     QString("Contact changes are restricted for your role (VIEWER)"));
    }

    void loadBothLists() {
        auto api = signedIn();
        QVERIFY(api);
        Session session(Session::Engines{.api = api.get()});
        PeopleModel people;
        people.setSession(&session);
        // Setting the session starts the first load, and no event has been handled since, so this
        // sees the state before a reply.
        QVERIFY(people.loading()); // until the first load ends
        // Earlier cases may have added contacts and labels to the service.
        const qsizetype contacts = settle(PeopleApi::subscribers(api.get())).value->size();
        const qsizetype labels = settle(PeopleApi::labels(api.get())).value->size();
        // Lower bounds for the service's own contacts and labels, so that the comparisons below
        // are not made on empty lists.
        QVERIFY(contacts >= 40 && labels >= 7);
        QCOMPARE(settleVoid(people.reload()).kind, Ending::ok);
        QVERIFY(!people.loading());
        QCOMPARE(people.error(), QString());
        QCOMPARE(people.subscribers().size(), contacts);
        QCOMPARE(people.labels().size(), labels);
        QCOMPARE(people.subtitle(), QString("%1 people · %2 labels").arg(contacts).arg(labels));

        // Choosing a label shows its contacts on the first tab and keeps the query.
        people.setTab(1);
        people.setQuery("a");
        people.chooseLabel("VIP");
        QCOMPARE(people.tab(), 0);
        QCOMPARE(people.query(), QString("a"));
        for (int r = 0; r < people.visible()->count(); ++r) {
            QVERIFY(people.visible()->at(r).tags.contains("VIP"));
            // An empty label leaves the query as the one condition, which shows that the kept
            // query still filters beside the label.
            QVERIFY(PeopleModel::keeps(people.visible()->at(r), {}, "a"));
        }
        QCOMPARE(people.countsLine(),
                 QString("%1 of %2").arg(people.visible()->count()).arg(contacts));
        people.setLabelFilter({}); // the chip's delete
        QCOMPARE(people.query(), QString("a"));

        // A failed load says so and keeps what was shown.
        m_service.fail("/api/labels", 500);
        // The reload ends as ok although the labels failed: it reports the failure through error()
        // and not through its own ending. Callers that look at the ending alone would miss it.
        QCOMPARE(settleVoid(people.reload()).kind, Ending::ok);
        QCOMPARE(people.error(), QString("Could not load contacts"));
        QCOMPARE(people.subscribers().size(), contacts);
        QCOMPARE(people.labels().size(), labels);
        // And the next one clears the error.
        QCOMPARE(settleVoid(people.reload()).kind, Ending::ok);
        QCOMPARE(people.error(), QString());
    }

    void oddListReplies() {
        auto api = signedIn();
        QVERIFY(api);
        // Older services list contacts under "customers"; entries that are not objects go.
        m_service.fail(
            "/api/subscribers", 200, 1,
            "{\"customers\": [{\"name\": \"A\", \"tags\": \"[\\\"VIP\\\"]\"}, 3, \"x\", null]}");
        const auto subscribers = settle(PeopleApi::subscribers(api.get()));
        // Of the four entries, the number, the text and the null are dropped, and the one object
        // is read.
        QCOMPARE(subscribers.value->size(), 1);
        QCOMPARE(subscribers.value->first().tags, QStringList{"VIP"});
        // A reply without a list under a known key counts as an empty list and not as an error, so
        // there is still a value to read.
        m_service.fail("/api/subscribers", 200, 1, "{\"other\": []}");
        QCOMPARE(settle(PeopleApi::subscribers(api.get())).value->size(), 0);
        m_service.fail("/api/labels", 200, 1,
                       "{\"labels\": [{\"name\": \"VIP\", \"customers\": 2.5}, []]}");
        const auto labels = settle(PeopleApi::labels(api.get()));
        QCOMPARE(labels.value->size(), 1);
        QCOMPARE(labels.value->first().customers, 2);
        // A 401 has an ending of its own, so that an expired session can be told from other
        // failures.
        m_service.fail("/api/labels", 401);
        QCOMPARE(settle(PeopleApi::labels(api.get())).ending.kind, Ending::expired);
        // With no sentence in the reply, the text is made from the status number.
        m_service.fail("/api/subscribers", 404);
        QCOMPARE(settle(PeopleApi::subscribers(api.get())).ending.text,
                 QString("Request failed (404)"));
    }
};

// The class has Q_OBJECT in a .cpp file, so the moc output must be included after it. Without that
// the build does not link.
QTEST_MAIN(PeopleTest)
#include "test_people.moc"
