// The reply library's rules: what a template row says it still needs, its badge, and the
// search filter over saved replies and templates.

#include "ui/replies/reply_library.h"

#include <QTest>

using namespace palvio;

namespace {

// Builds an approved template with the given body, header type and number of cards. It sets no
// language, so the en_US in the expected lines comes from outside this helper.
MessageTemplate make(const QString &body, const QString &header = QStringLiteral("NONE"),
                     int cards = 0) {
    MessageTemplate t;
    t.name = QStringLiteral("tour_offer");
    t.status = QStringLiteral("APPROVED");
    t.bodyContent = body;
    t.headerType = header;
    // With the default of 0 cards the list stays empty, which is what the rows without a carousel
    // rely on.
    for (int i = 0; i < cards; ++i)
        t.cards.append(TemplateCard{QStringLiteral("Day %1").arg(i + 1), std::nullopt});
    return t;
}

} // namespace

class ReplyLibraryTest : public QObject {
    Q_OBJECT

private slots:
    void needs_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("header");
        QTest::addColumn<int>("cards");
        QTest::addColumn<QString>("line");
        QTest::newRow("nothing to fill") << "Thank you"
                                         << "NONE" << 0 << "en_US · ready to send";
        // Both spellings name placeholder 1, so spaces inside the braces do not matter and the
        // count is 1, with "value" in the singular. The TEXT header adds no need of its own.
        QTest::newRow("one placeholder used twice") << "{{1}} and {{ 1 }}"
                                                    << "TEXT" << 0 << "en_US · needs 1 value";
        // Three occurrences but two distinct numbers, so the line asks for 2 values, not 3.
        QTest::newRow("two placeholders, one used twice")
            << "{{1}} {{2}} {{1}}"
            << "NONE" << 0 << "en_US · needs 2 values";
        QTest::newRow("a header document") << "Hi"
                                           << "DOCUMENT" << 0 << "en_US · needs a document";
        // The IMAGE header adds nothing to the line once there are cards: three cards give "3 card
        // images", then the body's {{1}} gives "1 value".
        QTest::newRow("a carousel with an image header lists its cards only")
            << "{{1}}"
            << "IMAGE" << 3 << "en_US · needs 3 card images, 1 value";
    }
    void needs() {
        QFETCH(QString, body);
        QFETCH(QString, header);
        QFETCH(int, cards);
        QFETCH(QString, line);
        QCOMPARE(ReplyLibrary::needsLine(make(body, header, cards)), line);
    }

    void filter() {
        const CannedResponse reply{QStringLiteral("Pickup time"),
                                   QStringLiteral("We pick you up at 6:00"),
                                   QStringLiteral("General")};
        // An empty or blank query keeps the reply. " PICKUP " matches the title once trimmed and
        // with case ignored, while "6:00" is found only in the text.
        for (const QString &q :
             {QString(), QStringLiteral("   "), QStringLiteral(" PICKUP "), QStringLiteral("6:00")})
            QVERIFY2(ReplyLibrary::keeps(q, reply), qPrintable(q));
        // "General" is only in the reply's third field, which the search does not cover.
        QVERIFY(!ReplyLibrary::keeps(QStringLiteral("general"), reply));
        const MessageTemplate t = make(QStringLiteral("Your desert safari is on {{1}}"));
        // Matches the name tour_offer that make gives each template; "safari" below can match only
        // the body.
        QVERIFY(ReplyLibrary::keeps(QStringLiteral("TOUR_"), t));
        QVERIFY(ReplyLibrary::keeps(QStringLiteral("safari"), t));
        QVERIFY(!ReplyLibrary::keeps(QStringLiteral("wadi"), t));
    }

    // Without a session the loads end at once with the failure sentence, and nothing is
    // suggested without asking anyone.
    void openWithoutASession() {
        ReplyLibrary library;
        QCOMPARE(library.templateRows().size(), 0);
        QCOMPARE(library.tab(), int(ReplyLibrary::Suggested));
        library.open(true);
        QCOMPARE(library.tab(), int(ReplyLibrary::Templates));
        // The error is read only after loading has ended, since the wait runs the event loop until
        // then.
        QTRY_VERIFY(!library.loading());
        QCOMPARE(library.loadError(), QStringLiteral("Could not load your replies"));
        QVERIFY(!library.suggesting());
        QVERIFY(library.suggestions().isEmpty());
    }
};

QTEST_MAIN(ReplyLibraryTest)
#include "test_reply_library.moc"
