// The reply library's records: saved replies and templates read from the service's JSON, what a
// template needs before it can be sent, and how its placeholders are counted and filled.

#include "core/records/reply_records.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace palvio;

namespace {

// Text that does not parse gives an empty object without a word, so a typo here shows up as a
// record full of defaults.
QJsonObject object(const char *json) {
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class ReplyRecordsTest : public QObject {
    Q_OBJECT

private slots:
    // A null field falls back just as an absent one does, while a number is taken as text: 12
    // becomes "12".
    void cannedResponseDefaults() {
        const CannedResponse empty = CannedResponse::fromJson({});
        QCOMPARE(empty.title, QString("Reply"));
        QCOMPARE(empty.content, QString());
        QCOMPARE(empty.category, QString("General"));
        const CannedResponse nulls =
            CannedResponse::fromJson(object(R"({"title":null,"content":12,"category":"Tours"})"));
        QCOMPARE(nulls.title, QString("Reply"));
        QCOMPARE(nulls.content, QString("12"));
        QCOMPARE(nulls.category, QString("Tours"));
    }

    void templateReading_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("approved");
        QTest::addColumn<bool>("needsMedia");
        QTest::addColumn<int>("cards");
        QTest::addColumn<QList<int>>("placeholders");

        QTest::newRow("defaults") << QByteArray("{}") << false << false << 0 << QList<int>{};
        QTest::newRow("approved in lower case")
            << QByteArray(R"({"status":"approved","bodyContent":"Hi {{1}}"})") << true << false << 0
            << QList<int>{1};
        QTest::newRow("pending") << QByteArray(R"({"status":"PENDING"})") << false << false << 0
                                 << QList<int>{};
        // The body holds 2, 1 and 1; the result lists each number once in ascending order,
        // whatever the blanks or the order of use.
        QTest::newRow("one used twice, blanks inside the braces")
            << QByteArray(R"({"status":"APPROVED","bodyContent":"{{ 2 }} and {{1}}, {{1 }}"})")
            << true << false << 0 << QList<int>{1, 2};
        // Being approved and needing media are separate questions: both hold here, and the TEXT
        // header in the next row needs no file.
        QTest::newRow("header video") << QByteArray(R"({"status":"APPROVED","headerType":"video"})")
                                      << true << true << 0 << QList<int>{};
        QTest::newRow("header text needs nothing")
            << QByteArray(R"({"status":"APPROVED","headerType":"TEXT"})") << true << false << 0
            << QList<int>{};
        // The 3 is skipped and not counted as an empty card, so three elements give two cards.
        QTest::newRow("cards as a list, non-objects skipped")
            << QByteArray(R"({"cards":[{"body":"a"},3,{"body":"b","imageUrl":"/x.png"}]})") << false
            << false << 2 << QList<int>{};
        // QJsonDocument writes this row, so the quotes inside the inner list get escaped and cards
        // arrives as one string that has to be parsed a second time.
        QTest::newRow("cards as the text of a list")
            << QJsonDocument(QJsonObject{{"cards", R"([{"body":"a"},{"body":"b"},{"body":"c"}])"}})
                   .toJson()
            << false << false << 3 << QList<int>{};
        QTest::newRow("cards as invalid text")
            << QByteArray("{\"cards\":\"[{oops\"}") << false << false << 0 << QList<int>{};
        QTest::newRow("cards as an object")
            << QByteArray(R"({"cards":{"body":"a"}})") << false << false << 0 << QList<int>{};
        // Twenty digits are past both a 32-bit and a 64-bit integer. That placeholder is left out,
        // and the scan still reaches {{3}}.
        QTest::newRow("a placeholder too long for a number")
            << QByteArray(R"({"bodyContent":"{{99999999999999999999}} {{3}}"})") << false << false
            << 0 << QList<int>{3};
    }
    void templateReading() {
        QFETCH(QByteArray, json);
        QFETCH(bool, approved);
        QFETCH(bool, needsMedia);
        QFETCH(int, cards);
        QFETCH(QList<int>, placeholders);
        const MessageTemplate t = MessageTemplate::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(t.approved(), approved);
        QCOMPARE(t.needsHeaderMedia(), needsMedia);
        QCOMPARE(t.cards.size(), cards);
        // This has no column of its own: a template counts as a carousel exactly when a card was
        // read, so unreadable cards make it a plain one.
        QCOMPARE(t.isCarousel(), cards > 0);
        QCOMPARE(t.placeholders(), placeholders);
    }

    void templateFields() {
        const MessageTemplate t = MessageTemplate::fromJson(
            object("{\"name\":\"tour_offer\",\"headerType\":\"IMAGE\",\"headerContent\":5,"
                   "\"footerContent\":\"Bye\",\"cards\":[{\"body\":\"Day {{1}}\","
                   "\"imageUrl\":\"https://x/1.jpg\"}]}"));
        QCOMPARE(t.language, QString("en_US"));
        QCOMPARE(t.category, QString("UTILITY"));
        QCOMPARE(t.headerMediaType(), QString("image"));
        // A number is no header content and leaves the field empty, although CannedResponse took
        // the number 12 as its text.
        QCOMPARE(t.headerContent, std::nullopt);
        QCOMPARE(t.footerContent, std::optional<QString>("Bye"));
        QCOMPARE(t.cards.first().imageUrl, std::optional<QString>("https://x/1.jpg"));
        // A card has a body of its own and fills it from the list by the same numbering, the first
        // value for {{1}}.
        QCOMPARE(t.cards.first().filled({"Nizwa"}), QString("Day Nizwa"));
    }

    // The value at index i fills {{i + 1}}, however often it stands in the body. A placeholder
    // with an empty value or with none stays visible, so gaps can be seen.
    void filling_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("filled");
        QTest::newRow("every use of a number")
            << "Hi {{1}}, {{ 1 }}!" << QStringList{"Sara"} << "Hi Sara, Sara!";
        // The first value is empty, so {{ 1 }} is written back without its blanks; the second
        // still lands in {{2}}.
        QTest::newRow("an empty value shows the compact form")
            << "Pickup {{ 1 }} at {{2}}" << QStringList{"", "6:00"} << "Pickup {{1}} at 6:00";
        QTest::newRow("higher numbers stay")
            << "{{1}} {{2}} {{10}}" << QStringList{"a"} << "a {{2}} {{10}}";
        // The number has to match as a whole: the one value belongs to 1, and {{10}} would need
        // ten values.
        QTest::newRow("{{1}} does not eat {{10}}")
            << "{{10}} {{1}}" << QStringList{"x"} << "{{10}} x";
        // Filled once, as WhatsApp fills it: what was typed is what the customer reads.
        QTest::newRow("values are literal and not filled again")
            << "{{1}} and {{2}}" << QStringList{"$1 \\1 {{2}}", "b"} << "$1 \\1 {{2}} and b";
        QTest::newRow("no values") << "Hello {{1}}" << QStringList{} << "Hello {{1}}";
    }
    void filling() {
        QFETCH(QString, body);
        QFETCH(QStringList, values);
        QFETCH(QString, filled);
        MessageTemplate t;
        t.bodyContent = body;
        QCOMPARE(t.filled(values), filled);
    }
};

QTEST_GUILESS_MAIN(ReplyRecordsTest)
#include "test_reply_records.moc"
