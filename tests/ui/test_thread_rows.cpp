// The thread as the message list shows it: links cut out of text, day labels, the rule that
// keeps the list at the newest message, what a bubble reads from its row, and the list following
// the thread row by row (newest first, through the search) without ever being rebuilt for a
// new message or a status change, nor when the whole thread is read again.
#include "core/chat/thread_model.h"
#include "ui/thread/linkable_text.h"
#include "ui/thread/thread_rows.h"
#include "ui/thread/thread_screen.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

using namespace palvio;

namespace {

// Lays ThreadRows over a ThreadModel filled with hand-made messages, then checks what the rows
// return by role and which model signals they send. Spy counts the signals, and
// checkAgainstScratch compares rows that were updated step by step with rows built in one go. Link
// cutting, day labels and the follow rule are called directly, without a thread. Times are built
// around this fixed moment rather than the clock, so "Today" and "Yesterday" mean the same on each
// run.
const QDateTime kNow(QDate(2025, 3, 14), QTime(15, 30));

// Defaults to an ordinary inbound message. The type and media address keep the defaults of
// Message; media() sets them afterwards.
Message message(const QString &id, const QString &content, const QDateTime &at,
                MessageDirection direction = MessageDirection::inbound,
                const QString &status = QStringLiteral("SENT")) {
    Message m;
    m.id = id;
    m.content = content;
    m.createdAt = at;
    m.direction = direction;
    m.status = status;
    return m;
}

using Piece = LinkableText::Piece;

// Reads through the model's own data(), so the order is the one a view sees: row 0, the newest
// message, comes first.
QStringList idsOf(const ThreadRows &rows) {
    QStringList ids;
    for (int r = 0; r < rows.count(); ++r)
        ids << rows.data(rows.index(r), ThreadRows::IdRole).toString();
    return ids;
}

// The rows computed from scratch over the same thread: what the incremental rows must equal,
// day labels included.
void checkAgainstScratch(const ThreadRows &rows, ThreadModel *source) {
    ThreadRows scratch;
    // The scratch rows need the same search, or they would also list the messages that the tested
    // rows hide.
    scratch.setNeedle(rows.needle());
    scratch.setSource(source);
    // A failed comparison returns from this helper only, which keeps the loop below from comparing
    // lists of different lengths. The calling test goes on unless it asks whether it has failed.
    QCOMPARE(idsOf(rows), idsOf(scratch));
    for (int r = 0; r < rows.count(); ++r) {
        // ShowDayRole depends on the neighbouring message as well as the row's own, so it is the
        // value that an update of a single row can most easily leave stale.
        for (int role : {int(ThreadRows::ContentRole), int(ThreadRows::StatusRole),
                         int(ThreadRows::ShowDayRole)}) {
            QCOMPARE(rows.data(rows.index(r), role), scratch.data(scratch.index(r), role));
        }
    }
}

// Counts from its construction on, so it is made after the setup whose signals don't matter and
// cleared between steps. It takes a plain item model and therefore serves both ThreadModel and
// ThreadRows.
struct Spy {
    QSignalSpy resets, inserted, removed, moved, changed;
    explicit Spy(QAbstractItemModel *m)
        : resets(m, &QAbstractItemModel::modelReset)
        , inserted(m, &QAbstractItemModel::rowsInserted)
        , removed(m, &QAbstractItemModel::rowsRemoved)
        , moved(m, &QAbstractItemModel::rowsMoved)
        , changed(m, &QAbstractItemModel::dataChanged) {}
    void clear() {
        resets.clear();
        inserted.clear();
        removed.clear();
        moved.clear();
        changed.clear();
    }
};

} // namespace

// There is no shared state: each test builds what it needs on the stack. Where there are rows, the
// thread is declared before them and so outlives them. A slot ending in _data feeds the slot of
// the same name, once per row.
class ThreadRowsTest : public QObject {
    Q_OBJECT

private slots:
    void links_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<Piece>>("pieces");
        // A piece is the shown text and its target, and an empty target marks plain text. Put
        // together, the shown parts give back the whole input, white space included.
        QTest::newRow("none") << "just words" << QList<Piece>{{"just words", {}}};
        QTest::newRow("www gets https in front")
            << "see www.oman.om/tours now"
            << QList<Piece>{
                   {"see ", {}}, {"www.oman.om/tours", "https://www.oman.om/tours"}, {" now", {}}};
        QTest::newRow("capital scheme opened as written")
            << "HTTPS://PAY.EXAMPLE/x?a=1&b=2"
            << QList<Piece>{{"HTTPS://PAY.EXAMPLE/x?a=1&b=2", "HTTPS://PAY.EXAMPLE/x?a=1&b=2"}};
        QTest::newRow("ends at white space") << "a http://x.y/z\tb https://q.r\nc"
                                             << QList<Piece>{{"a ", {}},
                                                             {"http://x.y/z", "http://x.y/z"},
                                                             {"\tb ", {}},
                                                             {"https://q.r", "https://q.r"},
                                                             {"\nc", {}}};
        QTest::newRow("not a scheme") << "ftp://x.y" << QList<Piece>{{"ftp://x.y", {}}};
    }
    void links() {
        QFETCH(QString, text);
        QFETCH(QList<Piece>, pieces);
        QCOMPARE(LinkableText::pieces(text), pieces);
    }

    // Styled text escapes the customer's markup and names links by number, so an address with
    // "&" comes back whole.
    void styledLinks() {
        const QString text =
            QStringLiteral("<b>pay</b> here: https://p.example/c?ref=1&amount=25.000");
        const QString styled = LinkableText::styled(text);
        // The markup arrives escaped, and the href holds the link's number, counted from 0,
        // instead of its address.
        QVERIFY(styled.startsWith(QStringLiteral("&lt;b&gt;pay&lt;/b&gt; here: <a href=\"0\">")));
        // targetAt cuts the raw text again and picks the link by its number, so the address never
        // passes through the escaping.
        QCOMPARE(LinkableText::targetAt(text, 0),
                 QStringLiteral("https://p.example/c?ref=1&amount=25.000"));
        // The text has a single link, so number 1 is past the end and gives an empty string.
        QCOMPARE(LinkableText::targetAt(text, 1), QString());
        // An empty result means there is no link to style, not that the text is empty. The markup
        // in this text makes no difference.
        QCOMPARE(LinkableText::styled(QStringLiteral("no links <here>")), QString());
    }

    void dayLabels_data() {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("label");
        // Labels go by calendar date and not by hours passed: 00:01 today is 15 h 29 min before
        // kNow, while 23:59 the day before is only two minutes further back and already reads
        // "Yesterday".
        QTest::newRow("today, early") << QDateTime(kNow.date(), QTime(0, 1)) << "Today";
        QTest::newRow("yesterday, late")
            << QDateTime(kNow.date().addDays(-1), QTime(23, 59)) << "Yesterday";
        QTest::newRow("two days ago")
            << QDateTime(QDate(2025, 3, 12), QTime(12, 0)) << "Mar 12, 2025";
        QTest::newRow("another year") << QDateTime(QDate(2024, 3, 5), QTime(9, 0)) << "Mar 5, 2024";
    }
    void dayLabels() {
        QFETCH(QDateTime, when);
        QFETCH(QString, label);
        QCOMPARE(ThreadRows::dayLabel(when, kNow), label);
    }

    void newDays() {
        const QDateTime a(QDate(2024, 3, 5), QTime(10, 0));
        const QDateTime b(QDate(2025, 3, 5), QTime(10, 0));
        const QDateTime c(QDate(2025, 3, 5), QTime(23, 0));
        // The first argument is the time of the message before; null means there is none, so the
        // oldest message in a list starts a day.
        QVERIFY(ThreadRows::newDay(nullptr, a));
        QVERIFY(ThreadRows::newDay(&a, b)); // 5 March of two years
        // Thirteen hours apart but on one date, so no second label.
        QVERIFY(!ThreadRows::newDay(&b, c));
    }

    // The list stays with a reader who scrolled back 240 pixels or more.
    void followTail() {
        // The screen remembers the thread and count of the last call, so each result below depends
        // on the calls before it. The arguments are the thread, its number of messages and the
        // distance from the newest one in pixels.
        ThreadScreen screen;
        QCOMPARE(screen.followTail("a", 10, 0), int(ThreadScreen::Jump));
        QCOMPARE(screen.followTail("a", 10, 0), int(ThreadScreen::Stay));
        QCOMPARE(screen.followTail("a", 11, 239), int(ThreadScreen::Glide));
        QCOMPARE(screen.followTail("a", 12, 240), int(ThreadScreen::Stay));
        // The 12th message was already taken note of in the call before, although the list stayed.
        // Coming back to the bottom therefore doesn't set off a late glide.
        QCOMPARE(screen.followTail("a", 12, 0), int(ThreadScreen::Stay));
        // Another thread jumps to its newest message whatever the distance left over from the last
        // one.
        QCOMPARE(screen.followTail("b", 3, 900), int(ThreadScreen::Jump));
    }

    // What a bubble shows, read from its row.
    void bubbleRoles_data() {
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("canTranslate");
        QTest::addColumn<bool>("menuTranslate");
        const int in = int(MessageDirection::inbound), out = int(MessageDirection::outbound),
                  bot = int(MessageDirection::bot);
        // Inbound messages show neither icon nor status line, though the same "SENT" gives an
        // outgoing message "done_all".
        QTest::newRow("inbound two letters") << in << "SENT"
                                             << "hi"
                                             << ""
                                             << "" << true << true;
        QTest::newRow("inbound one letter") << in << "SENT"
                                            << "k"
                                            << ""
                                            << "" << false << false;
        // Three characters but one letter: the surrounding spaces don't count towards the two
        // needed for translation.
        QTest::newRow("letter in spaces") << in << "SENT"
                                          << " k "
                                          << ""
                                          << "" << false << false;
        // Outgoing text gets no translate button on the bubble, yet the menu still offers it.
        QTest::newRow("outgoing sent") << out << "SENT"
                                       << "ok then"
                                       << "done_all"
                                       << "" << false << true;
        QTest::newRow("failed") << out << "FAILED"
                                << "x"
                                << "error"
                                << "Not sent" << false << false;
        QTest::newRow("queued") << out << "QUEUED"
                                << "xy"
                                << "cloud_off"
                                << "Waiting to send" << false << true;
        QTest::newRow("pending") << bot << "PENDING"
                                 << ""
                                 << "schedule"
                                 << "" << false << false;
    }
    void bubbleRoles() {
        QFETCH(int, direction);
        QFETCH(QString, status);
        QFETCH(QString, content);
        ThreadModel thread;
        // The second list holds messages written here and not yet delivered; these cases need
        // none.
        thread.apply({message("m", content, kNow, MessageDirection(direction), status)}, {});
        ThreadRows rows;
        rows.setSource(&thread);
        const QModelIndex at = rows.index(0);
        QTEST(rows.data(at, ThreadRows::StatusIconRole).toString(), "icon");
        QTEST(rows.data(at, ThreadRows::StatusLineRole).toString(), "line");
        QTEST(rows.data(at, ThreadRows::CanTranslateRole).toBool(), "canTranslate");
        QTEST(rows.data(at, ThreadRows::MenuTranslateRole).toBool(), "menuTranslate");
        // The key joins the id and the creation time in milliseconds, so the same id at another
        // time gives another key.
        QCOMPARE(rows.data(at, ThreadRows::KeyRole).toString(),
                 "msg_m_" + QString::number(kNow.toMSecsSinceEpoch()));
    }

    void media_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("address");
        // A path without a host is completed with the service's base address; the full addresses
        // in the next two rows come back as they are.
        QTest::newRow("picture on the service") << "IMAGE"
                                                << "/media/uploads/1/a.jpg"
                                                << "image"
                                                << "http://svc.test/media/uploads/1/a.jpg";
        QTest::newRow("voice note") << "AUDIO"
                                    << "https://cdn.test/v.m4a"
                                    << "audio"
                                    << "https://cdn.test/v.m4a";
        QTest::newRow("document") << "DOCUMENT"
                                  << "https://cdn.test/f.pdf"
                                  << "document"
                                  << "https://cdn.test/f.pdf";
        // A path on somebody's device cannot be fetched, so the row reports "unsaved" and hands
        // out no address. A blank one is treated alike.
        QTest::newRow("never loaded") << "IMAGE"
                                      << "C:/fakepath/file:x.jpg"
                                      << "unsaved"
                                      << "";
        QTest::newRow("blank address") << "IMAGE"
                                       << "  "
                                       << "unsaved"
                                       << "";
        QTest::newRow("no media") << "TEXT"
                                  << ""
                                  << ""
                                  << "";
    }
    void media() {
        QFETCH(QString, type);
        QFETCH(QString, url);
        Message m = message("m", "", kNow);
        m.type = type;
        // Leaves the field unset for "no media", whereas the two spaces of "blank address" are
        // set. The two cases give different kinds: none and "unsaved".
        if (!url.isEmpty())
            m.mediaUrl = url;
        ThreadModel thread;
        thread.apply({m}, {});
        ThreadRows rows;
        rows.setServiceBaseUrl("http://svc.test");
        rows.setSource(&thread);
        QTEST(rows.data(rows.index(0), ThreadRows::MediaKindRole).toString(), "kind");
        QTEST(rows.data(rows.index(0), ThreadRows::MediaAddressRole).toString(), "address");
    }

    // A new message is one insertion at the bottom (row 0) and a change of the row above it only
    // when its day label could change; a status change is one row change; a delivered local
    // message replaces its row. Nothing resets the list.
    void followsRowByRow() {
        ThreadModel thread;
        const QDateTime day1(QDate(2025, 3, 13), QTime(9, 0));
        QList<Message> service{message("a", "hello", day1),
                               message("b", "tour?", day1.addSecs(60))};
        thread.apply(service, {});
        ThreadRows rows;
        // Watches the rows from before they have a source and fails the test if a signal doesn't
        // fit the model's contents, such as an insertion whose row count is wrong.
        QAbstractItemModelTester tester(&rows,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        rows.setSource(&thread);
        QCOMPARE(idsOf(rows), (QStringList{"b", "a"}));
        // "a" is the oldest message and so carries the day label; "b" follows a minute later on
        // the same day and has none.
        QVERIFY(rows.data(rows.index(1), ThreadRows::ShowDayRole).toBool());
        QVERIFY(!rows.data(rows.index(0), ThreadRows::ShowDayRole).toBool());

        Spy spy(&rows);
        // Dated 14 March while the others are from the 13th, so the new row brings a label of its
        // own.
        service << message("c", "next day", kNow);
        thread.apply(service, {});
        QCOMPARE(spy.inserted.size(), 1);
        // Argument 1 of rowsInserted is the first new row. The thread appends at its end, which is
        // row 0 here because the rows run the other way.
        QCOMPARE(spy.inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(spy.resets.size(), 0);
        QVERIFY(rows.data(rows.index(0), ThreadRows::ShowDayRole).toBool());
        checkAgainstScratch(rows, &thread);

        spy.clear();
        Message read = service.at(2);
        read.status = "READ";
        // Finds the message by its id and swaps in the copy, so only a data change may come
        // through.
        thread.replace(read);
        QCOMPARE(spy.changed.size(), 1);
        QCOMPARE(spy.inserted.size() + spy.removed.size() + spy.resets.size(), 0);

        // Written here, then delivered.
        spy.clear();
        LocalMessage queued{"queued-1", "on my way", kNow.addSecs(60)};
        thread.apply(service, {queued});
        QCOMPARE(idsOf(rows).first(), QStringLiteral("queued-1"));
        QCOMPARE(rows.data(rows.index(0), ThreadRows::StatusLineRole).toString(),
                 QStringLiteral("Waiting to send"));
        Message delivered = message("d", "on my way", kNow.addSecs(61), MessageDirection::outbound);
        // The local id gives way to the service's, and the time moves by a second. Only the end
        // result and the absence of a reset are checked, not which signals carried the change.
        thread.deliver("queued-1", delivered);
        QCOMPARE(idsOf(rows).first(), QStringLiteral("d"));
        QCOMPARE(spy.resets.size(), 0);
        checkAgainstScratch(rows, &thread);
    }

    // The engine reads the whole thread again for every live message, each message a new copy
    // of the service's object. Rows that read the same are left alone whatever else that object
    // holds; a change to anything a row shows is one change of that row.
    void rereadThread_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("changes");
        QTest::addColumn<QString>("type");
        // An empty key leaves the objects as they are, so the second read differs in nothing.
        QTest::newRow("read again as it was") << "" << QJsonValue() << 0 << "TEXT";
        QTest::newRow("a key no row shows") << "conversationId" << QJsonValue("c-2") << 0 << "TEXT";
        QTest::newRow("status") << "status" << QJsonValue("READ") << 1 << "TEXT";
        QTest::newRow("content") << "content" << QJsonValue("edited") << 1 << "TEXT";
        QTest::newRow("type") << "type" << QJsonValue("IMAGE") << 1 << "TEXT";
        QTest::newRow("direction") << "direction" << QJsonValue("bot") << 1 << "TEXT";
        // Where local time is UTC, the messages stand at 15:30, 15:31 and 15:32, and this sets the
        // middle one to 15:30:30. It stays between its neighbours, so the change calls for no
        // move.
        QTest::newRow("time") << "createdAt" << QJsonValue("2025-03-14T15:30:30.000Z") << 1
                              << "TEXT";
        QTest::newRow("media") << "mediaUrl" << QJsonValue("https://cdn.test/a.jpg") << 1 << "TEXT";
        // A template shows parts of the service's object: a change there is a change of its row.
        const QJsonValue buttons(QJsonArray{QJsonObject{{"text", "Pay"}}});
        QTest::newRow("template read again") << "" << QJsonValue() << 0 << "TEMPLATE";
        // The type is in small letters here and in capitals in the row before: both spellings
        // count as a template.
        QTest::newRow("template buttons") << "buttons" << buttons << 1 << "template";
        QTest::newRow("buttons of a text") << "buttons" << buttons << 0 << "TEXT";
    }

    void rereadThread() {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(int, changes);
        QFETCH(QString, type);
        // Parses the objects anew on each call, so two reads share no Message and can be found
        // equal only by their contents.
        const auto read = [](const QList<QJsonObject> &objects) {
            QList<Message> messages;
            for (const QJsonObject &o : objects)
                messages << Message::fromJson(o);
            return messages;
        };
        QList<QJsonObject> objects;
        for (int i = 0; i < 3; ++i) {
            objects << QJsonObject{
                {"id", "m" + QString::number(i)},
                {"conversationId", "c-1"},
                {"direction", "inbound"},
                {"type", type},
                {"status", "SENT"},
                {"content", "hello"},
                {"createdAt", kNow.toUTC().addSecs(60 * i).toString(Qt::ISODateWithMs)}};
        }
        ThreadModel thread;
        thread.apply(read(objects), {});
        // Listens to the thread itself and not to the rows over it, and only after the first read,
        // whose insertions are not of interest.
        Spy spy(&thread);
        if (!key.isEmpty())
            objects[1].insert(key, value);
        thread.apply(read(objects), {});
        QCOMPARE(spy.changed.size(), changes);
        // Only the middle object is edited, so the one change has to name row 1.
        if (changes > 0)
            QCOMPARE(spy.changed.at(0).at(0).value<QModelIndex>().row(), 1);
        QCOMPARE(spy.inserted.size() + spy.removed.size() + spy.moved.size() + spy.resets.size(),
                 0);
        // Checked for the cases without a signal too: staying silent must not leave the thread
        // with other fields than those last read.
        QVERIFY(thread.messages().at(1).sameFields(Message::fromJson(objects[1])));

        // A message written here that the service now holds under the same id is shown once,
        // as the service's.
        spy.clear();
        thread.apply(read(objects), {LocalMessage{"m1", "hello", kNow.addSecs(60)},
                                     LocalMessage{"queued-1", "on my way", kNow.addSecs(90)}});
        // Three messages of the service and two local ones make four rows, because "m1" is in both
        // lists.
        QCOMPARE(thread.count(), 4);
        // In the "content" case the service says "edited" and the local copy "hello", which shows
        // whose text was kept.
        QCOMPARE(thread.messages().at(1).content, objects[1].value("content").toString());
        QCOMPARE(thread.messages().at(3).id, QStringLiteral("queued-1"));
        QCOMPARE(thread.local().size(), 1);
        // Only "queued-1" is new to the thread; the local "m1" must not cause a signal of its own.
        QCOMPARE(spy.inserted.size(), 1);
    }

    // A template's bubble reads its parts from the row: addresses resolved against the service,
    // untitled cards titled by position; an ordinary message reads them empty.
    void templateRoles() {
        Message text = message("t", "hello", kNow.addSecs(-60));
        // Made from JSON because header, cards and buttons are read from the service's object. The
        // cards cover a missing title, an empty image and a missing image.
        Message carousel = Message::fromJson(QJsonObject{
            {"id", "c"},
            {"type", "interactive"},
            {"content", "Our tours https://svc.test/x"},
            {"createdAt", kNow.toUTC().toString(Qt::ISODateWithMs)},
            {"headerUrl", "/media/h.png"},
            {"cards", QJsonArray{QJsonObject{{"image", "media/1.png"}, {"body", "Dunes"}},
                                 QJsonObject{{"title", "Wadi"}, {"image", ""}},
                                 QJsonObject{{"body", "Sea"}}}},
            {"buttons", QJsonArray{QJsonObject{{"text", "Book"}, {"url", "https://b.test"}},
                                   QJsonObject{{"reply", QJsonObject{{"title", "Later"}}}}}}});
        ThreadModel thread;
        thread.apply({text, carousel}, {});
        ThreadRows rows;
        // This base ends in a slash and the header path begins with one, while the first card's
        // path has none. The results below have exactly one slash at the join either way.
        rows.setServiceBaseUrl("http://svc.test/");
        rows.setSource(&thread);
        const QModelIndex at = rows.index(0), plain = rows.index(1);
        QVERIFY(rows.data(at, ThreadRows::IsTemplateRole).toBool());
        QCOMPARE(rows.data(at, ThreadRows::TemplateHeaderRole).toString(),
                 QStringLiteral("http://svc.test/media/h.png"));
        QCOMPARE(rows.data(at, ThreadRows::TemplateBodyRole).toString(),
                 QStringLiteral("Our tours https://svc.test/x"));
        QVERIFY(
            rows.data(at, ThreadRows::TemplateStyledRole).toString().contains("<a href=\"0\">"));
        QStringList cards;
        for (const QVariant &card : rows.data(at, ThreadRows::TemplateCardsRole).toList()) {
            const QVariantMap m = card.toMap();
            cards << m["image"].toString() + "|" + m["title"].toString() + "|" +
                         m["body"].toString();
        }
        // Position counts titled cards too: the third is "Card 3" although the second has a title
        // of its own. An absent or empty image stays empty instead of turning into the bare base
        // address.
        QCOMPARE(cards, (QStringList{"http://svc.test/media/1.png|Card 1|Dunes", "|Wadi|",
                                     "|Card 3|Sea"}));
        QStringList buttons;
        for (const QVariant &button : rows.data(at, ThreadRows::TemplateButtonsRole).toList())
            buttons << button.toMap()["text"].toString() + "|" + button.toMap()["url"].toString();
        // The second button has no text of its own and takes its label from the title inside
        // "reply"; without an address its url is empty.
        QCOMPARE(buttons, (QStringList{"Book|https://b.test", "Later|"}));
        QVERIFY(rows.data(at, ThreadRows::AccessibleRole)
                    .toString()
                    .startsWith("Customer, Template message, Our tours"));

        QVERIFY(!rows.data(plain, ThreadRows::IsTemplateRole).toBool());
        // Compared as variants, so the type counts: a row that isn't a template must give an empty
        // string, or an empty list for the cards, and not an invalid value.
        for (int role : {int(ThreadRows::TemplateBodyRole), int(ThreadRows::TemplateHeaderRole)})
            QCOMPARE(rows.data(plain, role), QVariant(QString()));
        QCOMPARE(rows.data(plain, ThreadRows::TemplateCardsRole), QVariant(QVariantList()));
    }

    // A search lists only matching messages; changes outside the search do not reach the list,
    // matching ones arrive as single insertions.
    void searchFollows() {
        ThreadModel thread;
        QList<Message> service;
        // Odd numbers are the tours, so a search for "tour" should find 1, 3 and 5.
        for (int i = 0; i < 6; ++i)
            service << message(QString::number(i), i % 2 ? "Desert tour" : "hello",
                               kNow.addSecs(60 * i));
        thread.apply(service, {});
        ThreadRows rows;
        QAbstractItemModelTester tester(&rows,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        rows.setSource(&thread);
        // Spaces around the search are dropped and case is ignored, so this finds "Desert tour".
        rows.setNeedle("  TOUR ");
        QCOMPARE(idsOf(rows), (QStringList{"5", "3", "1"}));
        Spy spy(&rows);
        service << message("6", "hi again", kNow.addSecs(600));
        // The thread grows by a row that the search hides, so the rows must not announce anything.
        thread.apply(service, {});
        QCOMPARE(spy.inserted.size(), 0);
        service << message("7", "which tour", kNow.addSecs(660));
        thread.apply(service, {});
        QCOMPARE(spy.inserted.size(), 1);
        QCOMPARE(idsOf(rows), (QStringList{"7", "5", "3", "1"}));
        rows.setNeedle("nothing like this");
        QCOMPARE(rows.count(), 0);
        rows.setNeedle("");
        // An empty search lists everything: the first six and the two added since, including "6",
        // which was skipped when it arrived.
        QCOMPARE(rows.count(), 8);
    }

    // Random edits of the thread (new, removed, reordered and changed messages, local ones
    // coming and going) under random searches: the rows always equal a list made from scratch.
    void randomEdits() {
        // The fixed seed repeats the same edits on each run, so the step named in a failure can be
        // reached again.
        QRandomGenerator random(20261216);
        ThreadModel thread;
        ThreadRows rows;
        QAbstractItemModelTester tester(&rows,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        rows.setSource(&thread);
        QList<Message> service;
        // Only ever grows, so the id of a removed message never comes back for another one.
        int next = 0;
        const QStringList words{"tour", "price", "camel", "sunset"};
        for (int step = 0; step < 300; ++step) {
            const int op = random.bounded(6);
            // An empty thread always gets an insertion, which also keeps the branches below from
            // drawing an index out of zero messages.
            if (op <= 1 || service.isEmpty()) {
                const int days = random.bounded(3);
                const int id = next++;
                // Goes to any position with a date up to two days back, so the thread is not in
                // order of time and neighbours often differ in their day.
                service.insert(random.bounded(int(service.size()) + 1),
                               message(QString::number(id), words.at(random.bounded(4)),
                                       kNow.addDays(-days).addSecs(id)));
            } else if (op == 2) {
                service.removeAt(random.bounded(int(service.size())));
            } else if (op == 3 && service.size() > 1) {
                service.move(random.bounded(int(service.size())),
                             random.bounded(int(service.size())));
            } else if (op == 4) {
                Message &m = service[random.bounded(int(service.size()))];
                // Status touches this row alone, while moving the date by a day can also change
                // the label of the neighbouring row.
                m.status = m.status == "SENT" ? "READ" : "SENT";
                m.createdAt = m.createdAt.addDays(random.bounded(2) ? 1 : -1);
            } else if (random.bounded(4) == 0) {
                // Reached by op 5, and by op 3 when there is a single message, and then acts one
                // time in four. Half of these clear the search, so the rows are also tested
                // growing back to the full list.
                rows.setNeedle(random.bounded(2) ? words.at(random.bounded(4)) : QString());
            }
            // Made new at each step and filled in about one of three, so a local message is
            // usually gone again at the next step without ever being delivered.
            QList<LocalMessage> local;
            if (random.bounded(3) == 0)
                local << LocalMessage{"queued-" + QString::number(step), "tour soon", kNow};
            thread.apply(service, local);
            checkAgainstScratch(rows, &thread);
            // The helper's failed check doesn't leave this loop, so the test stops here and names
            // the step.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("after step %1").arg(step)));
        }
    }
};

// A core application is enough, as no window is opened.
QTEST_GUILESS_MAIN(ThreadRowsTest)
#include "test_thread_rows.moc"
