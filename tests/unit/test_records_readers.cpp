// The JSON readers, the surrogate cleaner and the text-direction rule that every record and
// screen relies on.

#include "core/records/json_readers.h"
#include "core/records/text_direction.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>

#include <initializer_list>
#include <time.h>

using namespace palvio;
using namespace Qt::StringLiterals;

namespace {

// One JSON value as the service would send it, written as JSON text ("5", "\"a\"", "null").
QJsonValue jv(const char *jsonText) {
    // A QJsonDocument holds only an object or an array at its top level, so the value is put in
    // brackets to let a bare 5 or null through, and element 0 is taken back out.
    const QByteArray wrapped = QByteArray("[") + jsonText + "]";
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    // A typo in a table stops the run here. A failed parse leaves an empty document whose at(0) is
    // Undefined, so the row would otherwise pass for a "missing" one.
    if (error.error != QJsonParseError::NoError)
        qFatal("bad JSON in test table: %s", jsonText);
    return document.array().at(0);
}

const QJsonValue missing(QJsonValue::Undefined);

QString units(std::initializer_list<char16_t> codeUnits) {
    QString text;
    for (char16_t unit : codeUnits)
        text.append(QChar(unit));
    return text;
}

constexpr char16_t replacement = 0xFFFD;

} // namespace

// Qt Test runs initTestCase first, then the slots in the order declared; a slot with a matching
// _data slot runs once per row of that table.
class TestRecordsReaders : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void cleanUtf16_data();
    void cleanUtf16();
    void cleanUtf16SharesCleanText();

    void string_data();
    void string();
    void rawStringKeepsBrokenSurrogates();

    void optionalString_data();
    void optionalString();

    void date_data();
    void date();
    void dateConvertsToLocalWallClock();
    void dateInADaylightSavingGap();

    void jsonList_data();
    void jsonList();

    void parseStringList_data();
    void parseStringList();

    void characters_data();
    void characters();

    void upperEquals_data();
    void upperEquals();

    void scriptOf_data();
    void scriptOf();
};

// The sign in a POSIX TZ value counts hours west of Greenwich, so -4 means UTC+4.
void TestRecordsReaders::initTestCase() {
    // A fixed zone four hours east of UTC without daylight saving, so that "converted to local
    // time" is observable and the results do not depend on the machine's zone.
    qputenv("TZ", "GST-4");
    // Changing the environment is not enough: tzset has the C library read TZ again, and
    // local-time conversions go by what it read.
    tzset();
}

// A high surrogate (D800 to DBFF) counts only with a low one (DC00 to DFFF) right after it. D83D
// DE00, for example, is 10000 + 3D * 400 + 200 = 1F600 in hexadecimal.
void TestRecordsReaders::cleanUtf16_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("plain") << u"Hello, world"_s << u"Hello, world"_s;
    QTest::newRow("arabic") << u"مرحبا"_s << u"مرحبا"_s;
    QTest::newRow("emoji pair kept")
        << units({'a', 0xD83D, 0xDE00, 'b'}) << units({'a', 0xD83D, 0xDE00, 'b'});
    QTest::newRow("two pairs in a row")
        << units({0xD83D, 0xDE00, 0xD83D, 0xDE01}) << units({0xD83D, 0xDE00, 0xD83D, 0xDE01});
    QTest::newRow("trailing lone high")
        << units({'a', 'b', 0xD83D}) << units({'a', 'b', replacement});
    QTest::newRow("leading lone low") << units({0xDE00, 'a'}) << units({replacement, 'a'});
    QTest::newRow("high then letter") << units({0xD83D, 'a'}) << units({replacement, 'a'});
    // The first unit is followed by another high one and is replaced alone. The scan must then go
    // on at the second unit, not after it, or the valid pair would be broken up.
    QTest::newRow("high high low")
        << units({0xD83D, 0xD83D, 0xDE00}) << units({replacement, 0xD83D, 0xDE00});
    QTest::newRow("low high reversed")
        << units({0xDE00, 0xD83D}) << units({replacement, replacement});
    QTest::newRow("broken then valid later")
        << units({0xDC00, 'x', 0xD83D, 0xDE00}) << units({replacement, 'x', 0xD83D, 0xDE00});
}

void TestRecordsReaders::cleanUtf16() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(palvio::cleanUtf16(input), expected);
}

void TestRecordsReaders::cleanUtf16SharesCleanText() {
    // Clean text is by far the common case; it must come back without a copy.
    const QString text = units({'h', 'i', ' ', 0xD83D, 0xDE00});
    // QString shares its buffer and constData does not detach, so equal addresses prove that no
    // copy was made. The emoji pair is there because a surrogate as such must not set off a
    // rebuild.
    QCOMPARE(palvio::cleanUtf16(text).constData(), text.constData());
}

// The fallback stands in for a missing or null value and for nothing else: an empty string or
// false is an answer of its own.
void TestRecordsReaders::string_data() {
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("expected");

    QTest::newRow("missing") << missing << u"fb"_s << u"fb"_s;
    QTest::newRow("null") << jv("null") << u"fb"_s << u"fb"_s;
    QTest::newRow("empty string keeps empty") << jv("\"\"") << u"fb"_s << QString();
    QTest::newRow("string") << jv("\"abc\"") << u"fb"_s << u"abc"_s;
    QTest::newRow("integer") << jv("5") << QString() << u"5"_s;
    QTest::newRow("integral double") << jv("5.0") << QString() << u"5"_s;
    QTest::newRow("exponent integral") << jv("1e3") << QString() << u"1000"_s;
    QTest::newRow("negative") << jv("-3") << QString() << u"-3"_s;
    QTest::newRow("fraction") << jv("2.5") << QString() << u"2.5"_s;
    QTest::newRow("shortest fraction") << jv("0.1") << QString() << u"0.1"_s;
    // Eleven digits are past the 32-bit limit of 2147483647, and the usual six significant digits
    // would turn the number into 9.68912e+10.
    QTest::newRow("long phone number") << jv("96891234567") << QString() << u"96891234567"_s;
    QTest::newRow("true") << jv("true") << QString() << u"true"_s;
    QTest::newRow("false") << jv("false") << u"fb"_s << u"false"_s;
    QTest::newRow("object compact") << jv("{ \"a\" : 1 }") << QString() << u"{\"a\":1}"_s;
    QTest::newRow("array compact") << jv("[1, \"b\"]") << QString() << u"[1,\"b\"]"_s;
    QTest::newRow("lone surrogate cleaned")
        << QJsonValue(units({'a', 0xD83D})) << QString() << units({'a', replacement});
}

void TestRecordsReaders::string() {
    QFETCH(QJsonValue, value);
    QFETCH(QString, fallback);
    QFETCH(QString, expected);
    QCOMPARE(json::string(value, fallback), expected);
}

// rawString turns numbers into text and uses the fallback just as string does, but leaves lone
// surrogates in place.
void TestRecordsReaders::rawStringKeepsBrokenSurrogates() {
    const QString broken = units({'a', 0xD83D});
    QCOMPARE(json::rawString(QJsonValue(broken)), broken);
    QCOMPARE(json::rawString(jv("7")), u"7"_s);
    QCOMPARE(json::rawString(missing, u"fb"_s), u"fb"_s);
}

// Only text and numbers count as present. A bool or an object gives no value here, though string
// would write it out as "true" or compact JSON, and an empty string is present. Like rawString, it
// does not clean.
void TestRecordsReaders::optionalString_data() {
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("expected");

    QTest::newRow("string") << jv("\"+968 9123\"") << true << u"+968 9123"_s;
    QTest::newRow("empty string") << jv("\"\"") << true << QString();
    QTest::newRow("number") << jv("96891234567") << true << u"96891234567"_s;
    QTest::newRow("broken surrogate not cleaned")
        << QJsonValue(units({0xDE00})) << true << units({0xDE00});
    QTest::newRow("missing") << missing << false << QString();
    QTest::newRow("null") << jv("null") << false << QString();
    QTest::newRow("bool") << jv("true") << false << QString();
    QTest::newRow("object") << jv("{\"a\":1}") << false << QString();
}

void TestRecordsReaders::optionalString() {
    QFETCH(QJsonValue, value);
    QFETCH(bool, present);
    QFETCH(QString, expected);
    const std::optional<QString> text = json::optionalString(value);
    QCOMPARE(text.has_value(), present);
    // Dereferencing an empty optional is undefined, so rows without a value stop at the check of
    // has_value.
    if (present)
        QCOMPARE(*text, expected);
}

// Offsets are taken off to reach UTC: 04:50:30 at -05:30 is 10:20:30, and 01:20:30 on 2 May at
// +15:00 is 10:20:30 on 1 May.
void TestRecordsReaders::date_data() {
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QDateTime>("expected"); // invalid: none

    const QDate may1(2024, 5, 1);
    const auto utc = [&](int h, int m, int s, int ms = 0) {
        return QDateTime(may1, QTime(h, m, s, ms), Qt::UTC);
    };
    QTest::newRow("utc") << jv("\"2024-05-01T10:20:30Z\"") << utc(10, 20, 30);
    QTest::newRow("utc with ms") << jv("\"2024-05-01T10:20:30.123Z\"") << utc(10, 20, 30, 123);
    QTest::newRow("microseconds truncated")
        << jv("\"2024-05-01T10:20:30.123987Z\"") << utc(10, 20, 30, 123);
    // The digit is a fraction of a second, so .5 is 500 ms and not 5.
    QTest::newRow("one fraction digit") << jv("\"2024-05-01T10:20:30.5Z\"") << utc(10, 20, 30, 500);
    QTest::newRow("lower-case z") << jv("\"2024-05-01t10:20:30z\"") << utc(10, 20, 30);
    QTest::newRow("positive offset") << jv("\"2024-05-01T14:20:30+04:00\"") << utc(10, 20, 30);
    QTest::newRow("negative offset no colon")
        << jv("\"2024-05-01T04:50:30-0530\"") << utc(10, 20, 30);
    QTest::newRow("hours-only offset") << jv("\"2024-05-01T13:20:30+03\"") << utc(10, 20, 30);
    QTest::newRow("offset crosses midnight")
        << jv("\"2024-05-02T01:20:30+15:00\"") << utc(10, 20, 30);
    QTest::newRow("no seconds") << jv("\"2024-05-01T10:20Z\"") << utc(10, 20, 0);
    QTest::newRow("space separator") << jv("\"2024-05-01 10:20:30Z\"") << utc(10, 20, 30);
    QTest::newRow("surrounding blanks") << jv("\" 2024-05-01T10:20:30Z \"") << utc(10, 20, 30);
    // Without an offset the zone set by initTestCase applies, so 10:20:30 here is 06:20:30 UTC.
    QTest::newRow("no offset is local")
        << jv("\"2024-05-01T10:20:30\"") << QDateTime(may1, QTime(10, 20, 30), Qt::LocalTime);
    QTest::newRow("date only is local midnight")
        << jv("\"2024-05-01\"") << QDateTime(may1, QTime(0, 0), Qt::LocalTime);
    // The day is checked against its own year: 2024-02-29 exists, while 2023-02-29 below must be
    // refused.
    QTest::newRow("leap day") << jv("\"2024-02-29T00:00:00Z\"")
                              << QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC);

    QTest::newRow("missing") << missing << QDateTime();
    QTest::newRow("null") << jv("null") << QDateTime();
    QTest::newRow("empty") << jv("\"\"") << QDateTime();
    QTest::newRow("words") << jv("\"yesterday\"") << QDateTime();
    // Read as seconds since 1970 this is the very moment of the first row, 10:20:30 UTC, yet a
    // number gives no date: only text is read.
    QTest::newRow("number") << jv("1714558830") << QDateTime();
    QTest::newRow("month 13") << jv("\"2024-13-01T10:00:00Z\"") << QDateTime();
    QTest::newRow("30 February") << jv("\"2023-02-29T10:00:00Z\"") << QDateTime();
    QTest::newRow("hour 25") << jv("\"2024-05-01T25:00:00Z\"") << QDateTime();
    QTest::newRow("trailing garbage") << jv("\"2024-05-01T10:20:30Zjunk\"") << QDateTime();
    QTest::newRow("dangling fraction") << jv("\"2024-05-01T10:20:30.Z\"") << QDateTime();
    QTest::newRow("short year") << jv("\"24-05-01\"") << QDateTime();
}

void TestRecordsReaders::date() {
    QFETCH(QJsonValue, value);
    QFETCH(QDateTime, expected);
    const std::optional<QDateTime> parsed = json::date(value);
    QCOMPARE(parsed.has_value(), expected.isValid());
    if (!parsed)
        return;
    QVERIFY(parsed->isValid());
    // The result is in local time whatever offset the text had, so it is the instant that is
    // compared with the expected value.
    QCOMPARE(parsed->timeSpec(), Qt::LocalTime);
    QCOMPARE(parsed->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
}

void TestRecordsReaders::dateConvertsToLocalWallClock() {
    // In the test's UTC+4 zone the same instant reads four hours later on the wall clock.
    const std::optional<QDateTime> parsed = json::date(jv("\"2024-05-01T22:30:00Z\""));
    QVERIFY(parsed);
    // 22:30 plus four hours is 02:30 on the next day, so the date has to move as well. The date
    // test compares instants and would not notice a wrong wall clock.
    QCOMPARE(parsed->date(), QDate(2024, 5, 2));
    QCOMPARE(parsed->time(), QTime(2, 30));
    QCOMPARE(parsed->offsetFromUtc(), 4 * 3600);
}

void TestRecordsReaders::dateInADaylightSavingGap() {
    // 02:00 to 03:00 did not exist in New York on 10 March 2024; nor midnight in Santiago on
    // 8 September 2024. Such a wall-clock time reads as the moment as far past the gap.
    const QByteArray zone = qgetenv("TZ");
    // A failing QVERIFY or QCOMPARE returns in the middle of the loop, so the zone is put back by
    // a guard that runs on every way out. Otherwise the slots after this one would run in New York
    // or Santiago time.
    const auto restore = qScopeGuard([&] {
        qputenv("TZ", zone);
        tzset();
    });
    struct Case {
        const char *tz;
        const char *text;
        QDateTime expected;
    };
    // At UTC-5, 02:30 is 07:30 UTC; so is 03:30 at UTC-4, after the clocks moved, so the first two
    // rows give one moment. 01:59:59 is the last second before the gap, 06:59:59 UTC. Santiago's
    // midnight at UTC-4 is 04:00 UTC, which its clocks show as 01:00.
    const Case cases[] = {
        {"America/New_York", "\"2024-03-10T02:30:00\"",
         QDateTime(QDate(2024, 3, 10), QTime(7, 30), Qt::UTC)},
        {"America/New_York", "\"2024-03-10T03:30:00\"",
         QDateTime(QDate(2024, 3, 10), QTime(7, 30), Qt::UTC)},
        {"America/New_York", "\"2024-03-10T01:59:59\"",
         QDateTime(QDate(2024, 3, 10), QTime(6, 59, 59), Qt::UTC)},
        {"America/Santiago", "\"2024-09-08\"", QDateTime(QDate(2024, 9, 8), QTime(4, 0), Qt::UTC)},
    };
    for (const Case &c : cases) {
        qputenv("TZ", c.tz);
        tzset();
        const std::optional<QDateTime> parsed = json::date(jv(c.text));
        QVERIFY2(parsed && parsed->isValid(), c.text);
        QCOMPARE(parsed->toUTC(), c.expected);
    }
}

// Takes an array or text that holds one. Whatever else comes gives an empty array, so a caller
// cannot tell bad input from an empty list.
void TestRecordsReaders::jsonList_data() {
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QJsonArray>("expected");

    QTest::newRow("array") << jv("[1, \"a\", {\"k\": true}]")
                           << jv("[1, \"a\", {\"k\": true}]").toArray();
    QTest::newRow("array in text") << jv("\"[1, 2]\"") << jv("[1, 2]").toArray();
    QTest::newRow("empty text") << jv("\"\"") << QJsonArray();
    QTest::newRow("blank text") << jv("\" \\n\\t \"") << QJsonArray();
    QTest::newRow("object in text") << jv("\"{\\\"a\\\": 1}\"") << QJsonArray();
    QTest::newRow("unparsable text") << jv("\"[1, 2\"") << QJsonArray();
    QTest::newRow("number") << jv("3") << QJsonArray();
    QTest::newRow("object") << jv("{\"a\": [1]}") << QJsonArray();
    QTest::newRow("null") << jv("null") << QJsonArray();
    QTest::newRow("missing") << missing << QJsonArray();
}

void TestRecordsReaders::jsonList() {
    QFETCH(QJsonValue, value);
    QFETCH(QJsonArray, expected);
    QCOMPARE(json::jsonList(value), expected);
}

void TestRecordsReaders::parseStringList_data() {
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QStringList>("expected");

    // A null element becomes an empty string and keeps its place, so six elements in give six out
    // and positions still line up.
    QTest::newRow("array of mixed")
        << jv("[1, \"a\", true, 2.5, null, {\"k\": 2}]")
        << QStringList{u"1"_s, u"a"_s, u"true"_s, u"2.5"_s, QString(), u"{\"k\":2}"_s};
    QTest::newRow("text holding array") << jv("\"[1, \\\"a\\\"]\"") << QStringList{u"1"_s, u"a"_s};
    QTest::newRow("comma text") << jv("\"a,b\"") << QStringList();
    QTest::newRow("text holding object") << jv("\"{}\"") << QStringList();
    QTest::newRow("empty array") << jv("[]") << QStringList();
    QTest::newRow("number") << jv("1") << QStringList();
    QTest::newRow("object") << jv("{\"a\": \"b\"}") << QStringList();
    QTest::newRow("null") << jv("null") << QStringList();
    QTest::newRow("missing") << missing << QStringList();
    QTest::newRow("elements cleaned") << QJsonValue(QJsonArray{QJsonValue(units({'x', 0xDE00}))})
                                      << QStringList{units({'x', replacement})};
}

void TestRecordsReaders::parseStringList() {
    QFETCH(QJsonValue, value);
    QFETCH(QStringList, expected);
    QCOMPARE(json::parseStringList(value), expected);
}

// Takes the first n code units, in capitals. A zero or negative n gives empty text, and an n past
// the end gives what there is.
void TestRecordsReaders::characters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");

    QTest::newRow("first letter") << u"mary"_s << 1 << u"M"_s;
    QTest::newRow("two letters") << u"li"_s << 2 << u"LI"_s;
    QTest::newRow("shorter than n") << u"x"_s << 2 << u"X"_s;
    QTest::newRow("empty") << QString() << 2 << QString();
    QTest::newRow("zero") << u"abc"_s << 0 << QString();
    QTest::newRow("negative") << u"abc"_s << -1 << QString();
    QTest::newRow("non-latin upper") << u"émile"_s << 2 << u"ÉM"_s;
    // With n = 1 the emoji is cut in half and its lone high surrogate comes back, so the result
    // may need cleaning.
    QTest::newRow("code units, not characters")
        << units({0xD83D, 0xDE00, 'a'}) << 1 << units({0xD83D});
}

void TestRecordsReaders::characters() {
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(QString, expected);
    QCOMPARE(json::characters(text, n), expected);
}

void TestRecordsReaders::upperEquals_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<bool>("expected");

    QTest::newRow("same") << u"ADMIN"_s << u"ADMIN"_s << true;
    QTest::newRow("lower") << u"admin"_s << u"ADMIN"_s << true;
    QTest::newRow("mixed") << u"Admin"_s << u"ADMIN"_s << true;
    QTest::newRow("longer") << u"ADMINS"_s << u"ADMIN"_s << false;
    QTest::newRow("prefix") << u"ADM"_s << u"ADMIN"_s << false;
    QTest::newRow("empty") << QString() << u"ADMIN"_s << false;
    QTest::newRow("one letter off") << u"ADMIM"_s << u"ADMIN"_s << false;
    // @ is 40 and ` is 60 in hexadecimal, apart by the same bit 20 that separates A from a. A
    // compare that merely ignores that bit would call them equal.
    QTest::newRow("symbol next to letters") << u"@DMIN"_s << u"`DMIN"_s << false;
    // Unicode upper-cases U+0131 to a plain I, so text with a non-ASCII letter can match; folding
    // a to z alone would miss it.
    QTest::newRow("dotless i upper-cases to I") << u"admın"_s << u"ADMIN"_s << true;
    QTest::newRow("non-ascii different") << u"admén"_s << u"ADMIN"_s << false;
}

void TestRecordsReaders::upperEquals() {
    QFETCH(QString, text);
    QFETCH(QString, upper);
    QFETCH(bool, expected);
    const QByteArray latin1 = upper.toLatin1();
    QCOMPARE(palvio::upperEquals(text, QLatin1StringView(latin1)), expected);
}

// The first character with a direction of its own decides, and what follows it has no say. Digits,
// emoji, blanks and CJK are passed over; with no deciding character the text is left-to-right.
void TestRecordsReaders::scriptOf_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("rtl");

    QTest::newRow("arabic word") << u"مرحبا"_s << true;
    QTest::newRow("hebrew word") << u"שלום"_s << true;
    QTest::newRow("latin then arabic") << u"Hello مرحبا"_s << false;
    QTest::newRow("arabic then latin") << u"مرحبا Hello"_s << true;
    QTest::newRow("digits before arabic") << u"123 مرحبا"_s << true;
    QTest::newRow("digits and emoji") << u"123 😀 !"_s << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("cyrillic then arabic") << u"Привет مرحبا"_s << false;
    QTest::newRow("devanagari then arabic") << u"नमस्ते مرحبا"_s << false;
    QTest::newRow("accented latin first") << u"é مرحبا"_s << false;
    QTest::newRow("cjk is neutral") << u"你好 مرحبا"_s << true;
    QTest::newRow("cjk alone") << u"你好"_s << false;
    QTest::newRow("syriac") << units({0x0710, 0x0712}) << true;
    QTest::newRow("arabic extended-a") << units({0x08A0}) << true;
    QTest::newRow("presentation form a") << units({0xFB50}) << true;
    QTest::newRow("presentation form b") << units({'1', 0xFEFB}) << true;
    QTest::newRow("just outside the ranges") << units({0x0780, 0x08A0 - 1, 0xFB1C}) << false;
}

// The three functions answer one question in three forms, so each row is put to all of them and
// they cannot drift apart.
void TestRecordsReaders::scriptOf() {
    QFETCH(QString, text);
    QFETCH(bool, rtl);
    QCOMPARE(Script::of(text),
             rtl ? Script::Direction::rightToLeft : Script::Direction::leftToRight);
    QCOMPARE(Script::isRtl(text), rtl);
    QCOMPARE(Script::alignFor(text),
             rtl ? Qt::Alignment(Qt::AlignRight) : Qt::Alignment(Qt::AlignLeft));
}

// The guiless main sets up a QCoreApplication, so no display is needed. The moc file is included
// because the Q_OBJECT class is declared in this source, not in a header.
QTEST_GUILESS_MAIN(TestRecordsReaders)
#include "test_records_readers.moc"
