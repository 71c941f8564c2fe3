// Template and interactive messages: which messages are templates, where their payload comes
// from, and the header picture, cards and buttons read out of every shape a payload arrives in
// (top-level parts, a Meta-style "template" with "components", "interactive", a message text
// that is JSON), broken ones included; then what the bubble shows from them.

#include "core/records/message.h"

#include <QJsonDocument>
#include <QTest>

using namespace palvio;
using namespace Qt::StringLiterals;

namespace {

// Runs table-driven checks of how a message's payload is found and read, and of what the bubble
// shows from it. Each `_data` function fills a table, and the function named without that suffix
// runs once per row and fetches the columns by name. In most tests a row's `record` or `content`
// goes through make() to become a Message, one reader is called on it, and its answer is flattened
// to strings so that a failed comparison prints something readable. The tables go from choosing
// the payload, through pictures, cards and buttons, to the finished body and picture address. Rows
// share no changing state.
const QString kBase = u"http://svc.test/"_s;

// A message read from the service (`record` is its JSON, kept as `raw`), or, for an empty
// record, one written here whose text is `content` and which has no `raw`.
Message make(const QByteArray &record, const QString &content = {}) {
    // An empty byte array, not "{}", selects the locally written message. When a record is given,
    // `content` is ignored, so those rows leave it as "".
    if (record.isEmpty())
        return Message::queued(u"queued-1"_s, content, QDateTime::currentDateTime());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(record, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qFatal("bad JSON object in test table: %s", record.constData());
    return Message::fromJson(document.object());
}

QString orNone(const std::optional<QString> &text) {
    return text ? *text : u"<none>"_s;
}

// An object nested `depth` arrays deep: far past what the JSON parser accepts.
QString deeplyNested(int depth) {
    return u"{\"image\":\"https://x.test/deep.png\",\"a\":"_s + QString(depth, u'[') +
           QString(depth, u']') + u'}';
}

// For n = 2 this gives {"type":"TEMPLATE","cards":[{"body":"b0"},{"body":"b1"}]}. The number in
// each body lets a row check the order of the cards as well as their count.
QByteArray manyCards(int n) {
    QByteArray cards;
    // The comma goes before each card but the first, since JSON allows none after the last.
    for (int i = 0; i < n; ++i)
        cards += (i ? "," : "") + QByteArray(R"({"body":"b)") + QByteArray::number(i) + "\"}";
    return R"({"type":"TEMPLATE","cards":[)" + cards + "]}";
}

} // namespace

// Qt Test calls the private slots in the order they are declared and pairs `name_data` with `name`
// by spelling alone. A new test needs both declared here, with the suffix exactly as it is.
class TestMessageTemplate : public QObject {
    Q_OBJECT

private slots:
    void isTemplate_data();
    void isTemplate();
    void parsedPayload_data();
    void parsedPayload();
    void templateHeaderImage_data();
    void templateHeaderImage();
    void templateCardsList_data();
    void templateCardsList();
    void templateButtonsList_data();
    void templateButtonsList();
    void resolveImageAddress_data();
    void resolveImageAddress();
    void bubbleParts_data();
    void bubbleParts();
};

void TestMessageTemplate::isTemplate_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("expected");
    // Upper, lower and mixed case are all accepted, so the type is matched without regard to case.
    for (const char *type : {"TEMPLATE", "template", "hsm", "Interactive", "BUTTON", "button"})
        QTest::newRow(type) << QString::fromLatin1(type) << true;
    // "TEMPLATES" and "interactive_reply" begin with accepted types and must still be refused, so
    // the whole word has to match. The empty type gets the row name "empty" because its first
    // character is the terminating zero.
    for (const char *type : {"TEXT", "IMAGE", "", "TEMPLATES", "interactive_reply"})
        QTest::newRow(*type ? type : "empty") << QString::fromLatin1(type) << false;
}
void TestMessageTemplate::isTemplate() {
    QFETCH(QString, type);
    // Only `type` is set, so the answer has to come from it and not from a payload or a text.
    Message m;
    m.type = type;
    // QTEST compares with the column of that name in the current row, and leaves the test function
    // on a mismatch.
    QTEST(m.isTemplate(), "expected");
}

// The payload as compact JSON, or "<none>".
void TestMessageTemplate::parsedPayload_data() {
    // The values streamed into a row must follow the order and types of these columns. A bare
    // literal is stored as a QString, which is why the records are wrapped in QByteArray.
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected");
    // QJsonObject keeps its keys sorted, so the expected text must list them alphabetically, here
    // "id" before "type", whatever order the record used.
    QTest::newRow("record kept as read") << QByteArray(R"({"id":"m","type":"TEMPLATE"})") << ""
                                         << R"({"id":"m","type":"TEMPLATE"})";
    // The text inside this record is valid JSON too, but the payload is the whole record and not
    // {"a":1}.
    QTest::newRow("record wins over JSON text") << QByteArray(R"({"content":"{\"a\":1}"})") << ""
                                                << R"({"content":"{\"a\":1}"})";
    // Spaces around the object do no harm to parsing, and the compact output drops them.
    QTest::newRow("local JSON object") << QByteArray() << R"(  {"body":"hi"} )"
                                       << R"({"body":"hi"})";
    // The array parses without error but is not an object, so it gives no payload. The later
    // tables rely on this for their queued arrays.
    QTest::newRow("local JSON array") << QByteArray() << R"([{"body":"hi"}])"
                                      << "<none>";
    QTest::newRow("local broken JSON") << QByteArray() << R"({"body":)"
                                       << "<none>";
    QTest::newRow("local plain text") << QByteArray() << "hello {x}"
                                      << "<none>";
    QTest::newRow("local empty") << QByteArray() << ""
                                 << "<none>";
    // The parser refuses nesting past its limit: no payload, no crash, no deep recursion.
    QTest::newRow("10,000 nested arrays") << QByteArray() << deeplyNested(10000) << "<none>";
    QTest::newRow("10,000 nested arrays alone")
        << QByteArray() << QString(10000, u'[') + QString(10000, u']') << "<none>";
}
void TestMessageTemplate::parsedPayload() {
    QFETCH(QByteArray, record);
    QFETCH(QString, content);
    const std::optional<QJsonObject> payload = make(record, content).parsedPayload();
    // An empty object would print as "{}", so a payload without keys stays distinct from no
    // payload at all.
    QTEST(payload ? QString::fromUtf8(QJsonDocument(*payload).toJson(QJsonDocument::Compact))
                  : u"<none>"_s,
          "expected");
}

void TestMessageTemplate::templateHeaderImage_data() {
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no payload, no media") << QByteArray() << "hello"
                                          << "<none>";
    QTest::newRow("no payload, JSON text of an array") << QByteArray() << R"(["a.png"])"
                                                       << "<none>";
    // Both keys hold usable addresses, so this row fixes their order: "headerUrl" is read before
    // "image".
    QTest::newRow("headerUrl first")
        << QByteArray(R"({"headerUrl":"https://x.test/h.png","image":"https://x.test/i.png"})")
        << ""
        << "https://x.test/h.png";
    // The address comes back exactly as written, still relative. Joining it to the service address
    // is a separate step, tested under resolveImageAddress.
    QTest::newRow("header_url") << QByteArray(R"({"header_url":"/h.png","mediaUrl":"m.png"})") << ""
                                << "/h.png";
    // A null value counts as an absent key, so the search goes on to "image". Compare the row with
    // an empty "headerUrl", where the key counts as present and ends the search.
    QTest::newRow("null is not present")
        << QByteArray(R"({"headerUrl":null,"image":"https://x.test/i.png"})") << ""
        << "https://x.test/i.png";
    QTest::newRow("header_image last") << QByteArray(R"({"header_image":"hi.png"})") << ""
                                       << "hi.png";
    // Only the first key present is read: an object under "image" hides the "mediaUrl"
    // behind it, and the template's header is used instead.
    QTest::newRow("object under image, template header") << QByteArray(R"({
        "image":{"link":"https://x.test/o.png"},"mediaUrl":"https://x.test/m.png",
        "template":{"components":[{"type":"HEADER","image":{"link":"https://x.test/t.png"}}]}})")
                                                         << ""
                                                         << "https://x.test/t.png";
    // The object under "image" ends the key search without giving an address. There is no template
    // or interactive header to turn to, so "mediaUrl" is used as the last resort.
    QTest::newRow("object under image ends at mediaUrl")
        << QByteArray(R"({"image":{"link":"https://x.test/o.png"},"mediaUrl":"m.png"})") << ""
        << "m.png";
    // The empty "headerUrl" is present and so hides "image". No template, interactive header or
    // "mediaUrl" is left to fall back on, hence no picture.
    QTest::newRow("empty first key ends at mediaUrl")
        << QByteArray(R"({"headerUrl":"","image":"https://x.test/i.png"})") << ""
        << "<none>";
    // The BODY, the bare string and the HEADER without media are passed over. The next HEADER has
    // an empty image link, so its video link is taken, and the HEADER after it is never used.
    QTest::newRow("template header video when image link empty") << QByteArray(R"({
        "template":{"components":[{"type":"BODY","text":"x"},"junk",{"type":"HEADER"},
          {"type":"HEADER","image":{"link":""},"video":{"link":"https://x.test/v.mp4"}},
          {"type":"HEADER","image":{"link":"https://x.test/late.png"}}]}})")
                                                                 << ""
                                                                 << "https://x.test/v.mp4";
    // Component types must match exactly, unlike the message type, which isTemplate() accepts in
    // any case.
    QTest::newRow("template type is case-sensitive") << QByteArray(R"({
        "template":{"components":[{"type":"header","image":{"link":"https://x.test/t.png"}}]}})")
                                                     << ""
                                                     << "<none>";
    // An object where the list of components belongs is treated as no components, and the reader
    // goes on to "mediaUrl".
    QTest::newRow("template components not a list")
        << QByteArray(R"({"template":{"components":{"type":"HEADER"}},"mediaUrl":"m.png"})") << ""
        << "m.png";
    QTest::newRow("interactive header") << QByteArray(R"({"type":"interactive",
        "interactive":{"type":"button","header":{"type":"image","image":{"link":"/i/h.jpg"}},
          "body":{"text":"Pick one"},"action":{"buttons":[]}}})")
                                        << ""
                                        << "/i/h.jpg";
    // A number is not turned into the text "42"; only a JSON string counts as a link.
    QTest::newRow("interactive link of a number")
        << QByteArray(R"({"interactive":{"header":{"image":{"link":42}}}})") << ""
        << "<none>";
    QTest::newRow("wrong types everywhere")
        << QByteArray(R"({"template":"x","interactive":[1],"headerUrl":7})") << ""
        << "<none>";
    QTest::newRow("local JSON text") << QByteArray() << R"({"image":"https://x.test/c.png"})"
                                     << "https://x.test/c.png";
    QTest::newRow("local text nested too deep") << QByteArray() << deeplyNested(10000) << "<none>";
}
void TestMessageTemplate::templateHeaderImage() {
    QFETCH(QByteArray, record);
    QFETCH(QString, content);
    QTEST(orNone(make(record, content).templateHeaderImage()), "expected");
}

// Each card as "image|title|body".
void TestMessageTemplate::templateCardsList_data() {
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("no payload") << QByteArray() << "hi" << QStringList();
    QTest::newRow("queued JSON array") << QByteArray() << R"([{"title":"A"}])" << QStringList();
    // The title comes from "title" before "header", and the body from "body" before "text". In the
    // second object "header" serves as both picture and title. In the last one the numeric title
    // is dropped while the empty body stays. The entries 7, "card" and null are not objects and
    // give no card, so six entries make three.
    QTest::newRow("top-level cards") << QByteArray(R"({"cards":[
        {"title":"Desert","image":"/a.png","body":"Dunes","header":"H","text":"T"},
        7, "card", null,
        {"header":"https://x.test/h.png","text":"Evening"},
        {"media":"m.png","title":3,"body":""}]})")
                                     << ""
                                     << QStringList{"/a.png|Desert|Dunes",
                                                    "https://x.test/h.png|https://x.test/h.png|"
                                                    "Evening",
                                                    "m.png|<none>|"};
    // "cards" holds a string instead of a list, so it does not block "carousel".
    QTest::newRow("carousel when cards is no list")
        << QByteArray(R"({"cards":"nope","carousel":[{"body":"one"},{"body":"two"}]})") << ""
        << QStringList{"<none>|<none>|one", "<none>|<none>|two"};
    // The first card is read from its components. In the second the link 5 and the text 7 are not
    // strings, so the card's own "image" and "body" fill in. In the third the later components
    // replace the earlier ones, giving "p2" and "second", and the last HEADER, whose image is not
    // an object, leaves "p2" in place. Titles come from the card's own keys.
    QTest::newRow("Meta carousel")
        << QByteArray(R"({"type":"TEMPLATE","template":{
        "name":"tours","components":[{"type":"BODY","text":"Our tours"},
        {"type":"CAROUSEL","cards":[
          {"components":[{"type":"HEADER","format":"IMAGE","image":{"link":"https://x.test/1.png"}},
                         {"type":"BODY","text":"Wahiba"}]},
          {"components":[{"type":"HEADER","image":{"link":5}},{"type":"BODY","text":7}],
           "image":"fallback.png","body":"Fallback body"},
          {"components":[{"type":"BODY","text":"first"},{"type":"HEADER","image":{"link":"p1"}},
                         {"type":"BODY","text":"second"},{"type":"HEADER","image":{"link":"p2"}},
                         {"type":"HEADER","image":"not an object"}],
           "title":"Later wins"}]}]}})")
        << ""
        << QStringList{"https://x.test/1.png|<none>|Wahiba", "fallback.png|<none>|Fallback body",
                       "p2|Later wins|second"};
    // The search stops at the first CAROUSEL even though its "cards" is no list, so the usable
    // card in the second one is not reached.
    QTest::newRow("only the first CAROUSEL component") << QByteArray(R"({"template":{
        "components":[{"type":"CAROUSEL","cards":"x"},{"type":"CAROUSEL","cards":[{"body":"b"}]}]}})")
                                                       << "" << QStringList();
    QTest::newRow("CAROUSEL is case-sensitive")
        << QByteArray(R"({"template":{"components":[{"type":"carousel","cards":[{}]}]}})") << ""
        << QStringList();
    // An interactive carousel keeps its cards under "action", which is not read.
    QTest::newRow("interactive carousel")
        << QByteArray(R"({"interactive":{"type":"carousel","action":{"cards":[{"body":"b"}]}}})")
        << "" << QStringList();
    QTest::newRow("local JSON text")
        << QByteArray() << R"({"carousel":[{"title":"T"}]})" << QStringList{"<none>|T|"};
    QStringList many;
    // Built to match manyCards(500) entry by entry, so a dropped, repeated or reordered card fails
    // the comparison.
    for (int i = 0; i < 500; ++i)
        many << u"<none>|<none>|b"_s + QString::number(i);
    QTest::newRow("500 cards") << manyCards(500) << "" << many;
}
void TestMessageTemplate::templateCardsList() {
    QFETCH(QByteArray, record);
    QFETCH(QString, content);
    QStringList cards;
    for (const PayloadCard &card : make(record, content).templateCardsList())
        cards << orNone(card.image) + u'|' + orNone(card.title) + u'|' + card.body;
    QTEST(cards, "expected");
}

// Each button as "text|url".
void TestMessageTemplate::templateButtonsList_data() {
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("no payload") << QByteArray() << "hi" << QStringList();
    // The label is the first string among "text", "label" and the reply's "title", and "Action"
    // when there is none. An empty "text" is still a string and is kept, while the number 5 is
    // skipped in favour of "Label". A "url" that is not a string is left out. "plain" and 7 are
    // not objects, so nine entries give seven buttons.
    QTest::newRow("top-level buttons") << QByteArray(R"({"buttons":[
        {"text":"Book","url":"https://x.test/book"},{"label":"Call","url":5},
        {"reply":{"id":"1","title":"Yes"}},{"reply":{"title":2}},{},
        {"text":5,"label":"Label"},"plain",7,{"text":""}]})")
                                       << ""
                                       << QStringList{"Book|https://x.test/book",
                                                      "Call|<none>",
                                                      "Yes|<none>",
                                                      "Action|<none>",
                                                      "Action|<none>",
                                                      "Label|<none>",
                                                      "|<none>"};
    // The object under the top-level "buttons" is no list, so the template is read. The lower-case
    // "buttons" component does not match, and the first one that does, BUTTONS, ends the search:
    // the button under ACTION is not added.
    QTest::newRow("Meta BUTTONS component")
        << QByteArray(R"({"buttons":{},"template":{
        "components":[{"type":"BODY","text":"x"},{"type":"buttons","buttons":[{"text":"no"}]},
          {"type":"BUTTONS","buttons":[{"type":"URL","text":"Pay","url":"https://x.test/pay"},
                                       {"type":"QUICK_REPLY","text":"Later"}]},
          {"type":"ACTION","buttons":[{"text":"second"}]}]}})")
        << "" << QStringList{"Pay|https://x.test/pay", "Later|<none>"};
    // ACTION is accepted as well as BUTTONS when it comes first.
    QTest::newRow("Meta ACTION component") << QByteArray(R"({"template":{
        "components":[{"type":"ACTION","buttons":[{"text":"Go"}]}]}})")
                                           << "" << QStringList{"Go|<none>"};
    // With template components the "interactive" beside them is not read.
    QTest::newRow("components without buttons") << QByteArray(R"({
        "template":{"components":[{"type":"BODY","text":"x"}]},
        "interactive":{"action":{"buttons":[{"text":"I"}]}}})")
                                                << "" << QStringList();
    // With no template components present, the buttons come from the interactive part's "action",
    // each labelled by its reply's "title".
    QTest::newRow("interactive reply buttons")
        << QByteArray(R"({"type":"INTERACTIVE",
        "interactive":{"type":"button","action":{"buttons":[
          {"type":"reply","reply":{"id":"a","title":"Confirm"}},
          {"type":"reply","reply":{"id":"b","title":"Change date"}}]}}})")
        << "" << QStringList{"Confirm|<none>", "Change date|<none>"};
    // A list message names its single opener under "button", which is not the "buttons" list that
    // is read.
    QTest::newRow("interactive list has no buttons") << QByteArray(R"({
        "interactive":{"type":"list","action":{"button":"Choose","sections":[{"rows":[]}]}}})")
                                                     << "" << QStringList();
    QTest::newRow("interactive action not an object")
        << QByteArray(R"({"interactive":{"action":[{"buttons":[]}]}})") << "" << QStringList();
    QTest::newRow("local JSON text")
        << QByteArray() << R"({"buttons":[{"label":"Open","url":"https://x.test"}]})"
        << QStringList{"Open|https://x.test"};
    QTest::newRow("queued JSON array") << QByteArray() << R"([{"text":"x"}])" << QStringList();
}
void TestMessageTemplate::templateButtonsList() {
    QFETCH(QByteArray, record);
    QFETCH(QString, content);
    QStringList buttons;
    for (const PayloadButton &button : make(record, content).templateButtonsList())
        buttons << button.text + u'|' + orNone(button.url);
    QTEST(buttons, "expected");
}

void TestMessageTemplate::resolveImageAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("expected");
    // This row and the two after it fix the join: exactly one slash between base and address,
    // whether both, one or neither of them brings it.
    QTest::newRow("leading slash") << "/media/h.png" << kBase << "http://svc.test/media/h.png";
    QTest::newRow("no leading slash") << "media/h.png" << kBase << "http://svc.test/media/h.png";
    QTest::newRow("base without slash") << "/media/h.png"
                                        << "http://svc.test"
                                        << "http://svc.test/media/h.png";
    QTest::newRow("only one slash each") << "//h.png"
                                         << "http://svc.test//"
                                         << "http://svc.test///h.png";
    QTest::newRow("absolute kept") << "https://cdn.test/a.png" << kBase << "https://cdn.test/a.png";
    // The scheme is recognised in any case, and the address is returned unchanged, not lowered.
    QTest::newRow("capital scheme kept")
        << "HTTPS://CDN.TEST/A.PNG" << kBase << "HTTPS://CDN.TEST/A.PNG";
}
void TestMessageTemplate::resolveImageAddress() {
    QFETCH(QString, address);
    QFETCH(QString, base);
    QTEST(templates::resolveImageAddress(address, base), "expected");
}

// What the template bubble shows: its body, and the picture at its top.
void TestMessageTemplate::bubbleParts_data() {
    // These rows have two expected values, one for each function called on the same message. An
    // empty `picture` means none, as headerAddress() gives a plain string.
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("picture");
    // Scheme and extension are matched in any case and the address keeps its own spelling. The
    // first of the two addresses is taken, and the body still shows both.
    QTest::newRow("plain content, picture in it")
        << QByteArray(
               R"({"type":"TEMPLATE","content":"See HTTPS://CDN.TEST/Tour.JPG and http://x.test/b.png"})")
        << ""
        << "See HTTPS://CDN.TEST/Tour.JPG and "
           "http://x.test/b.png"
        << "HTTPS://CDN.TEST/Tour.JPG";
    // The address runs up to the space and is then cut after the last known extension in it. That
    // is the ".gif" inside ".gifs", so ".png" does not end it and "s?x=1" falls away.
    QTest::newRow("picture address runs to its last extension")
        << QByteArray(R"({"type":"TEMPLATE","content":"x https://a.test/p.png/q.gifs?x=1 y"})")
        << ""
        << "x https://a.test/p.png/q.gifs?x=1 y"
        << "https://a.test/p.png/q.gif";
    QTest::newRow("header before the body's picture") << QByteArray(R"({"type":"TEMPLATE",
        "headerUrl":"/h.png","content":"http://x.test/b.png"})")
                                                      << ""
                                                      << "http://x.test/b.png"
                                                      << "http://svc.test/h.png";
    // The local file scheme is dropped and only the path /up/a.jpg is put on the service address.
    QTest::newRow("message media when no header")
        << QByteArray(R"({"type":"TEMPLATE","image":{},"mediaUrl":"file:///up/a.jpg"})") << ""
        << ""
        << "http://svc.test/up/a.jpg";
    QTest::newRow("header named like the media is still the header")
        << QByteArray(R"({"type":"TEMPLATE","image":"up/h.png"})") << ""
        << ""
        << "http://svc.test/up/h.png";
    // Blanks must give an empty address and not the bare service address with blanks after it.
    QTest::newRow("unloadable media gives none")
        << QByteArray(R"({"type":"TEMPLATE","mediaUrl":"  "})") << ""
        << ""
        << "";
    // The number under "body" cannot be shown, and "text" is taken ahead of "content".
    QTest::newRow("JSON content, body from payload")
        << QByteArray() << R"({"text":"Hello","body":7,"content":"c"})"
        << "Hello"
        << "";
    // "title" is not a source for the body, so the raw text is shown as it was written.
    QTest::newRow("JSON content without a body key") << QByteArray() << R"({"title":"x"})"
                                                     << R"({"title":"x"})"
                                                     << "";
    // An array gives no payload, so the whole text becomes the body and is searched for a picture.
    // The match ends at ".png", which leaves the closing quote and bracket out.
    QTest::newRow("queued JSON array is its own body")
        << QByteArray() << R"([1,"http://x.test/a.png"])"
        << R"([1,"http://x.test/a.png"])"
        << R"(http://x.test/a.png)";
    // The record is the payload: its "content" is the JSON text itself.
    QTest::newRow("service JSON content")
        << QByteArray(R"({"type":"TEMPLATE","content":"{\"body\":\"b\"}"})") << ""
        << R"({"body":"b"})"
        << "";
    // No word end is needed after the extension, so the trailing "x" is simply cut off.
    QTest::newRow("extension inside a word")
        << QByteArray(R"({"content":"http://x.test/a.pngx"})") << ""
        << "http://x.test/a.pngx"
        << "http://x.test/a.png";
    QTest::newRow("extension after a slash")
        << QByteArray(R"({"content":"https://x.test/.png"})") << ""
        << "https://x.test/.png"
        << "https://x.test/.png";
    QTest::newRow("dot right after the scheme")
        << QByteArray(R"({"content":"http://.png www.x.test/a.png"})") << ""
        << "http://.png www.x.test/a.png"
        << "";
    // 100 KB of addresses without a space: one pass, no backtracking.
    const QString run = u"http://"_s.repeated(15000);
    QTest::newRow("long run without a picture") << QByteArray() << run << run << "";
    QTest::newRow("long run ending in a picture")
        << QByteArray() << run + u".webp"_s << run + u".webp"_s << run + u".webp"_s;
}
void TestMessageTemplate::bubbleParts() {
    QFETCH(QByteArray, record);
    QFETCH(QString, content);
    const Message m = make(record, content);
    // Some rows have no "type" at all, so neither call may depend on isTemplate(). A mismatch here
    // returns before the picture is compared.
    QTEST(templates::body(m), "body");
    QTEST(templates::headerAddress(m, kBase), "picture");
}

// Runs under QCoreApplication, so no display is needed. The .moc include after it must stay,
// because a Q_OBJECT class defined in a .cpp file gets its generated code that way.
QTEST_GUILESS_MAIN(TestMessageTemplate)
#include "test_message_template.moc"
