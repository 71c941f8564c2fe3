// The program as staff use it to reach a customer whose 24-hour reply window has closed: the
// real app under Xvfb against a real stand-in service. Staff sign in, find the conversation
// with the inbox search, follow the thread's "Send a template" banner to the reply library,
// choose the carousel template, fill its values by typing and its three card pictures through
// the file chooser, and send it. The service must receive the send exactly as its reader expects
// it, with every picture uploaded, and the thread must show the carousel.
//
// The composer's form is longer than its dialog: it is walked with Tab, as a keyboard user
// would, so that the form itself brings each control into view (a click at a control scrolled
// out of the dialog would land on whatever is drawn there).

#include "launcher_session.h"
#include "support/dev_service.h"

#include <QDir>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <utility>

using namespace palvio;
using namespace palvio::test;

namespace {

const QString kStaff = QStringLiteral("agent@palvio.test");
const QString kTemplateRow =
    QStringLiteral("weekly_trips, Carousel, Approved, en_US · needs 3 card images, 1 value");

// The pictures on the user's disk, one a card, each of its own colour so that the test can tell
// which card got which.
struct Picture {
    QString file;
    QRgb colour;
};
const Picture kPictures[] = {{"dunes.png", qRgb(222, 170, 90)},
                             {"wadi.png", qRgb(40, 150, 140)},
                             {"dhow.png", qRgb(30, 50, 120)}};

bool near(QRgb a, QRgb b) {
    return qAbs(qRed(a) - qRed(b)) < 16 && qAbs(qGreen(a) - qGreen(b)) < 16 &&
           qAbs(qBlue(a) - qBlue(b)) < 16;
}

} // namespace

class LauncherTemplateTest : public QObject {
    Q_OBJECT

    LauncherSession m_launcher;
    DevService m_service;
    QString m_token;
    QString m_conversation;
    QString m_customer;
    QString m_lastText;

    DevService::Result api(const QString &path) {
        return m_service.call("GET", path, {}, {{"Authorization", "Bearer " + m_token.toUtf8()}});
    }

    // The conversation's tile in the inbox. The same customer may have a newer conversation
    // listed under the same name; what was last written tells them apart.
    QString tile() {
        for (const QString &name : m_launcher.reader->names("push button")) {
            if (name.startsWith(m_customer + ", ") && name.endsWith(", " + m_lastText))
                return name;
        }
        return {};
    }

private slots:
    void initTestCase() {
        const QString unavailable = m_launcher.prepare();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        QVERIFY(m_launcher.unlockKeyring());

        QVERIFY(QDir().mkpath(m_launcher.home("Pictures")));
        for (const Picture &picture : kPictures) {
            QImage image(1200, 800, QImage::Format_RGB32);
            image.fill(picture.colour);
            QVERIFY(image.save(m_launcher.home("Pictures/" + picture.file)));
        }

        QVERIFY2(m_service.start({"--db", m_launcher.home("service.sqlite")}),
                 qPrintable(m_service.error()));
        m_token = m_service.signInToken(kStaff);
        QVERIFY(!m_token.isEmpty());

        // A conversation whose reply window has closed, with a customer whose name xdotool
        // types as it stands; one whose name no other conversation carries if there is one.
        const QJsonArray list = api("/api/conversations").json()["conversations"].toArray();
        QHash<QString, int> namesakes;
        QHash<QString, int> sameTiles;
        for (const QJsonValue &c : list) {
            ++namesakes[c["customer"]["name"].toString()];
            ++sameTiles[c["customer"]["name"].toString() + '\n' + c["lastMessageText"].toString()];
        }
        const QRegularExpression typeable(QStringLiteral("^[A-Za-z][A-Za-z' -]*$"));
        for (const QJsonValue &c : list) {
            const QString name = c["customer"]["name"].toString();
            const QString last = c["lastMessageText"].toString();
            const bool unique = namesakes.value(name) == 1;
            if (!typeable.match(name).hasMatch() || last.isEmpty() ||
                sameTiles.value(name + '\n' + last) > 1 || (!m_conversation.isEmpty() && !unique))
                continue;
            const QString id = c["id"].toString();
            const QJsonObject thread = api("/api/conversations/" + id + "/messages").json();
            if (thread["session"].toObject()["open"] != QJsonValue(false))
                continue;
            m_conversation = id;
            m_customer = name;
            m_lastText = last;
            if (unique)
                break;
        }
        QVERIFY2(!m_conversation.isEmpty(), "the demo data has no conversation gone quiet");
    }

    void cleanup() {
        if (QTest::currentTestFailed())
            m_launcher.screenshot(QStringLiteral("launcher-template-") +
                                  QTest::currentTestFunction());
    }

    void cleanupTestCase() { m_launcher.finish(); }

    void staffSendACarouselToAQuietCustomer() {
        const QString failure = m_launcher.start(m_service.baseUrl());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(m_launcher.signIn(kStaff, DevService::password));

        // Ctrl+K goes to the inbox search; the customer's name narrows the list.
        QVERIFY(m_launcher.reader->wait("text", "Search name, number or message"));
        m_launcher.key("ctrl+k");
        QTRY_COMPARE_WITH_TIMEOUT(m_launcher.reader->focused(),
                                  QString("text: Search name, number or message"), 10000);
        m_launcher.type(m_customer);
        QString found;
        QTRY_VERIFY2_WITH_TIMEOUT(!(found = tile()).isEmpty(),
                                  qPrintable(m_customer + " is not in the inbox"), 20000);
        QVERIFY(m_launcher.click("push button", found));

        // The window has closed: the banner offers a template instead of a typed reply.
        QVERIFY(!m_launcher.reader->locate("alert", "More than 24 hours since they wrote.")
                     .first.isEmpty());
        QVERIFY(m_launcher.click("push button", "Send a template"));

        // The reply library opens on its templates with the search field ready; typing narrows
        // the list to the carousel, which is otherwise scrolled out of the dialog.
        QTRY_COMPARE_WITH_TIMEOUT(m_launcher.reader->focused(), QString("text: Search replies"),
                                  10000);
        bool onTemplates = false;
        for (const SpiNode &node : m_launcher.reader->audit().nodes)
            onTemplates |= node.role == "page tab" && node.name == "Templates" &&
                           node.states.contains("checked");
        QVERIFY2(onTemplates, "the reply library did not open on its templates");
        m_launcher.type("weekly");
        QTRY_COMPARE_WITH_TIMEOUT(m_launcher.reader->names("push button").contains(kTemplateRow),
                                  true, 10000);
        QVERIFY(m_launcher.click("push button", kTemplateRow));

        // The composer, its first value field focused. Every value typed, every card's picture
        // chosen with Enter on its slot; the slot keeps the focus once its picture is up.
        QVERIFY(m_launcher.reader->wait("heading", "weekly_trips"));
        const QString first = m_customer.section(' ', 0, 0);
        struct Step {
            QString control;
            QString typed;
            QString picture;
        };
        const QList<Step> form = {
            {"text: Value 1", first, {}},
            {"push button: Choose an image", {}, kPictures[0].file},
            {"text: Card 1 value 1", "95", {}},
            {"push button: Choose an image", {}, kPictures[1].file},
            {"text: Card 2 value 1", "4", {}},
            {"text: Card 2 value 2", "Friday", {}},
            {"push button: Choose an image", {}, kPictures[2].file},
        };
        for (const Step &step : form) {
            QTRY_COMPARE_WITH_TIMEOUT(m_launcher.reader->focused(), step.control, 10000);
            if (step.picture.isEmpty()) {
                m_launcher.type(step.typed);
            } else {
                m_launcher.key("Return");
                QVERIFY2(m_launcher.choose(step.picture), qPrintable(step.picture));
                QTRY_COMPARE_WITH_TIMEOUT(m_launcher.reader->focused(),
                                          step.control + ", picture chosen", 30000);
            }
            m_launcher.key("Tab");
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_launcher.reader->focused(),
                                  QString("push button: Send template"), 10000);
        const QString body = "Hi " + first + ", here are this week's favourite trips:";
        const QString preview = m_launcher.reader->locate("label", "Preview: ").first;
        QVERIFY2(preview.startsWith("Preview: " + body), qPrintable(preview));
        m_launcher.screenshot("launcher-template-composer");

        const QString path = "/api/conversations/" + m_conversation + "/messages";
        QVERIFY(m_launcher.click("push button", "Send template"));
        QStringList posted; // the raw bodies of the sends
        const auto postsSoFar = [&] {
            posted.clear();
            for (const QJsonValue &r : m_service.requests(path)) {
                if (r["method"].toString() == "POST")
                    posted << r["body"].toString();
            }
            return posted.size();
        };
        QTRY_COMPARE_WITH_TIMEOUT(postsSoFar(), 1, 30000);

        // The send as it went over the wire: keys in the order the service reads them, no
        // header keys, each card with its own upload, in the order the pictures were chosen.
        const QByteArray raw = posted.first().toUtf8();
        const QJsonArray cards = QJsonDocument::fromJson(raw).object()["cards"].toArray();
        QCOMPARE(cards.size(), 3);
        QStringList uploads;
        for (int i = 0; i < 3; ++i) {
            const QString url = cards[i]["imageUrl"].toString();
            QVERIFY2(url.startsWith("/media/uploads/") && !uploads.contains(url), qPrintable(url));
            uploads << url;
            const QImage image = QImage::fromData(m_service.call("GET", url).body);
            QVERIFY2(!image.isNull(), qPrintable(url));
            QVERIFY2(near(image.pixel(image.rect().center()), kPictures[i].colour),
                     qPrintable(kPictures[i].file + " is not on card " + QString::number(i + 1)));
        }
        const QString expected =
            QStringLiteral(
                R"({"type":"TEMPLATE","templateName":"weekly_trips","templateVariables":["%1"],)"
                R"("language":"en_US","cards":[{"imageUrl":"%2","variables":["95"]},)"
                R"({"imageUrl":"%3","variables":["4","Friday"]},)"
                R"({"imageUrl":"%4","variables":[]}],"content":"%5"})")
                .arg(first, uploads[0], uploads[1], uploads[2], body);
        QCOMPARE(posted.first(), expected);

        // Both dialogs close; the thread shows the carousel with its cards and its button.
        QTRY_COMPARE_WITH_TIMEOUT(m_launcher.reader->names("dialog"), QStringList(), 10000);
        const auto [bubble, bubbleBox] =
            m_launcher.reader->locate("list item", "You, Template message, " + body);
        QVERIFY2(!bubble.isEmpty(), "the thread does not show the template sent");
        const QStringList items = m_launcher.reader->names("list item");
        for (const char *card : {"Card 1, Wahiba Sands overnight from 95 OMR",
                                 "Card 2, Wadi Shab day trip: 4 seats left on Friday",
                                 "Card 3, Sunset dhow cruise along the Muscat coast"})
            QVERIFY2(items.contains(QLatin1String(card)), card);
        for (const auto &[role, name] :
             {std::pair{"list", "3 cards"}, std::pair{"push button", "Tell me more"}}) {
            const QRect box = m_launcher.reader->locate(role, name).second;
            QVERIFY2(bubbleBox.contains(box), name);
        }
        m_launcher.screenshot("launcher-template-sent");
        // Sent once: the click is the only send.
        QCOMPARE(postsSoFar(), 1);
    }
};

QTEST_GUILESS_MAIN(LauncherTemplateTest)
#include "test_launcher_template.moc"
