// The store's own JSON writer: what it writes must read back as the object it was given, for
// every kind of value the service may send, and match Qt's compact form where Qt's is exact.

#include "core/store/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <cmath>
#include <limits>

using namespace palvio;

namespace {

// Builds text from raw UTF-16 code units, so a row can hold an unpaired surrogate.
// QString::fromUtf8 could not supply one, since UTF-8 has no valid form for it.
QString units(std::initializer_list<char16_t> codeUnits) {
    QString text;
    for (char16_t unit : codeUnits)
        text.append(QChar(unit));
    return text;
}

// Gives the text appendJson adds for one object. The buffer starts non-empty, so a writer that
// overwrites instead of appending ends the whole run here.
QByteArray written(const QJsonObject &object) {
    QByteArray out = "left alone";
    appendJson(out, object);
    if (!out.startsWith("left alone"))
        qFatal("appendJson replaced what was in the buffer");
    // 10 is the length of "left alone"; change both together.
    return out.mid(10);
}

} // namespace

class TestLocalStoreJson : public QObject {
    Q_OBJECT

private slots:
    // Each row's value is wrapped in an object by roundTrip. The flag decides whether the bytes
    // are also compared with Qt's, or just the value read back.
    void roundTrip_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("sameAsQt"); // Qt's compact text is the same, byte for byte

        QTest::newRow("plain text") << QJsonValue("Desert tour, 2 people") << true;
        QTest::newRow("empty text") << QJsonValue("") << true;
        QTest::newRow("quotes and backslashes") << QJsonValue(R"(say "hi" \ C:\dir\)") << true;
        QTest::newRow("control characters")
            << QJsonValue(QString("a\nb\tc\rd\be\ff") + QChar(0x01) + QChar(0x1F)) << true;
        // The NUL is added as a QChar because a plain C string literal would end the text at it.
        QTest::newRow("a NUL inside") << QJsonValue(QString("a") + QChar(0) + "b") << true;
        QTest::newRow("Arabic and accents")
            << QJsonValue(QString::fromUtf8("مرحبا بكم في مسقط — café")) << true;
        QTest::newRow("emoji (surrogate pairs)")
            << QJsonValue(QString::fromUtf8("👋🏽 🇴🇲 done")) << true;
        QTest::newRow("three-byte forms")
            << QJsonValue(QString::fromUtf8("€ ✓ 中文 \uFFFD")) << true;
        QTest::newRow("lone high surrogate at the end")
            << QJsonValue(units({u'a', 0xD83D})) << true;
        QTest::newRow("lone low surrogate first") << QJsonValue(units({0xDC4B, u'b'})) << true;
        // The first 0xD83D is followed by a letter and stands alone, while the second joins 0xDC4B
        // as U+1F44B. The writer has to tell the two apart within one text.
        QTest::newRow("high surrogate before a letter")
            << QJsonValue(units({0xD83D, u'x', 0xD83D, 0xDC4B})) << true;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << true;
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("false") << QJsonValue(false) << true;
        QTest::newRow("zero") << QJsonValue(0) << true;
        QTest::newRow("negative") << QJsonValue(-42) << true;
        QTest::newRow("largest 64-bit") << QJsonValue(std::numeric_limits<qint64>::max()) << true;
        QTest::newRow("smallest 64-bit") << QJsonValue(std::numeric_limits<qint64>::min()) << true;
        // This is 2^53 + 1. Passing through a double would round it to 9007199254740992, so it
        // shows integers keep their own path.
        QTest::newRow("past 2^53 exactly") << QJsonValue(qint64(9007199254740993)) << true;
        QTest::newRow("fraction") << QJsonValue(2.5) << true;
        QTest::newRow("a tenth") << QJsonValue(0.1) << true;
        QTest::newRow("money") << QJsonValue(12.345) << true;
        QTest::newRow("whole double") << QJsonValue(3.0) << true;
        QTest::newRow("huge") << QJsonValue(1.5e300) << false; // "1.5e+300" both read alike
        QTest::newRow("tiny") << QJsonValue(5e-324) << false;
        // Above the qint64 maximum of about 9.22e18, so it is held as a double although it is
        // whole.
        QTest::newRow("beyond 64 bits") << QJsonValue(1e19) << false;
        QTest::newRow("negative zero") << QJsonValue(-0.0) << true;
        QTest::newRow("empty array") << QJsonValue(QJsonArray()) << true;
        QTest::newRow("empty object") << QJsonValue(QJsonObject()) << true;
        QTest::newRow("nested")
            << QJsonValue(QJsonObject{
                   {"customer", QJsonObject{{"name", "Mary"}, {"labels", QJsonArray{"VIP", 1}}}},
                   {"rows", QJsonArray{QJsonArray{}, QJsonObject{{"k", QJsonValue::Null}}}}})
            << true;
        QTest::newRow("odd keys") << QJsonValue(QJsonObject{
                                         {"", 1}, {"a\"b", 2}, {QString::fromUtf8("ключ"), 3}})
                                  << true;
    }
    void roundTrip() {
        QFETCH(QJsonValue, value);
        QFETCH(bool, sameAsQt);
        const QJsonObject object{{"id", "c1"}, {"value", value}};
        const QByteArray text = written(object);

        QJsonParseError error;
        const QJsonDocument back = QJsonDocument::fromJson(text, &error);
        QVERIFY2(error.error == QJsonParseError::NoError,
                 qPrintable(error.errorString() + ": " + QString::fromUtf8(text)));
        QCOMPARE(back.object(), object);
        // A double's sign and exact integers must survive, which == on numbers hides.
        const QJsonValue read = back.object().value("value");
        if (value.isDouble()) {
            QCOMPARE(std::signbit(read.toDouble()), std::signbit(value.toDouble()));
            // The 7 comes back when a number is not a whole 64-bit integer: 2.5 gives 7 on both
            // sides, while 2^53 + 1 read back as 2^53 would differ.
            QCOMPARE(read.toInteger(7), value.toInteger(7));
        }
        if (sameAsQt)
            QCOMPARE(text, QJsonDocument(object).toJson(QJsonDocument::Compact));
    }

    // Kept out of roundTrip because infinities and NaN become null, so the object read back would
    // not equal the one written.
    void numbersWithoutAJsonFormAreNull() {
        for (const double number :
             {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
              std::numeric_limits<double>::quiet_NaN()}) {
            const QJsonObject object{{"n", number}};
            QCOMPARE(written(object), QByteArray(R"({"n":null})"));
        }
    }
};

QTEST_GUILESS_MAIN(TestLocalStoreJson)
#include "test_local_store_json.moc"
