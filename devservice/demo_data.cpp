/*
 * Fills a database with a made-up tour business: staff, workspaces, labels, tours, customers,
 * conversations with messages and notes, and orders. seedDemoData runs a Seeder once; its run()
 * writes staff first, because workspaces, notes and bookings read m_staffIds, then goes workspace
 * by workspace, handing the list from seedCustomers to seedConversations and seedOrders.
 * Conversations and orders share the counter m_changeSeq, which is stored at the end. Random
 * choices come from DemoRandom streams keyed by record, so within a stream the order and number of
 * draws decide the data: a draw added, dropped or moved changes what follows it.
 */
#include "demo_data.h"

#include "auth.h"
#include "chat_data.h"
#include "database.h"
#include "demo_bookings.h"
#include "demo_template_messages.h"
#include "demo_texts.h"
#include "json_util.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <optional>
#include <vector>

namespace palvio::devservice {

namespace {

constexpr int64_t kMinute = 60 * 1000;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;
// How many of each workspace's conversations are days old.
constexpr int kQuietConversations = 6;
// Template messages go into a few threads far down a list at least this long, in the middle
// of the thread, so that no list line, unread count or reply window changes.
constexpr int kTemplateThreadsFrom = 20;

// Stream kinds for DemoRandom::forRecord.
enum Kind : uint64_t {
    // The values are part of the stream key, so a kind put in between would renumber those after
    // it and change their records. New kinds go at the end.
    CustomerKind = 1,
    ConversationKind,
    OrderKind,
    GapKind,
    OrderDetailKind,
};

// What later steps need of a customer after its row is written. An empty name means the contact
// gave none; seedOrders then shows the phone number.
struct Customer {
    std::string id;
    std::optional<std::string> name;
    std::string phone;
    bool arabic = false;
};

// Each pick is a statement of its own: the operands of one expression are evaluated in an
// order the compiler chooses, and the data set must not differ between compilers. The family
// name is drawn first, as the data set has always been made.
std::string customerName(DemoRandom &random, bool arabic) {
    using namespace demo_texts;
    const std::string last(random.pick(arabic ? arabicLastNames() : englishLastNames()));
    const std::string first(random.pick(arabic ? arabicFirstNames() : englishFirstNames()));
    return first + " " + last;
}

// Omani mobile numbers: +968 9 followed by seven digits. Multiplying by a number prime to
// 9,000,000 walks the range without repeats, so every customer of every workspace has its
// own number, and none clashes with the staff's +9689000000x.
std::string customerPhone(int64_t globalIndex) {
    // The result has seven digits, from 1000000 to 9999999, so it does not start with the 0 of the
    // staff numbers. Index 1 gives 1007919, that is +96891007919.
    const int64_t digits = 1000000 + (globalIndex * 7919) % 9000000;
    return "+9689" + std::to_string(digits);
}

class Seeder {
public:
    Seeder(Database &db, const DemoSettings &settings)
        : m_db(db)
        , m_settings(settings)
        , m_sizes(settings.sizes) {}

    // Meant for one call per Seeder: m_staffIds, m_changeSeq and m_summary are added to and not
    // reset.
    SeedSummary run() {
        Transaction transaction(m_db);
        seedStaff();
        for (int w = 0; w < m_sizes.workspaces; ++w) {
            const int64_t workspaceId = seedWorkspace(w);
            seedLabels(workspaceId);
            seedTours(workspaceId);
            const auto customers = seedCustomers(workspaceId);
            seedConversations(workspaceId, customers);
            seedOrders(workspaceId, customers);
        }
        // The last change number given out, over all workspaces. With the default sizes each
        // workspace uses 60 for conversations and 40 for orders, so 200 is stored.
        m_db.setMeta("change_seq", std::to_string(m_changeSeq));
        m_db.setMeta("seed", std::to_string(m_settings.seed));
        m_db.setMeta("seeded", isoUtc(m_settings.anchorMs));
        transaction.commit();
        return m_summary;
    }

private:
    // Fills m_staffIds in the order of demo_texts::staff(), and later code goes by place in it:
    // the first entry becomes an agent in the second workspace, entries 1 and 2 write the notes.
    // Reordering the staff list changes who does what.
    void seedStaff() {
        auto insert = m_db.prepare("INSERT INTO staff(id, name, email, phone, role, avatar, "
                                   "password_hash, position) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
        int position = 0;
        for (const auto &person : demo_texts::staff()) {
            ++position;
            m_staffIds.push_back("st-" + std::to_string(position));
            // Most of the team has a picture; the last one shows the initials instead.
            std::optional<std::string> avatar;
            if (position < int(demo_texts::staff().size())) {
                avatar = "/media/avatars/" + m_staffIds.back() + ".bmp";
            }
            insert
                .bindAll(m_staffIds.back(), person.name, person.email, person.phone, person.role,
                         avatar, password::hash(m_settings.demoPassword), position)
                .run();
        }
    }

    // Every staff member joins every workspace. Beyond the prepared names a workspace gets a
    // numbered one: index 9 becomes oman-tours-10 if the list has fewer than ten entries.
    int64_t seedWorkspace(int index) {
        const auto names = demo_texts::workspaceNames();
        std::string slug;
        std::string name;
        if (static_cast<size_t>(index) < names.size()) {
            slug = names[static_cast<size_t>(index)].slug;
            name = names[static_cast<size_t>(index)].name;
        } else {
            slug = "oman-tours-" + std::to_string(index + 1);
            name = "Oman Tours " + std::to_string(index + 1);
        }
        const int64_t id = index + 1;
        m_db.prepare("INSERT INTO workspaces(id, slug, name) VALUES(?, ?, ?)")
            .bindAll(id, slug, name)
            .run();
        auto member = m_db.prepare("INSERT INTO memberships(staff_id, workspace_id) VALUES(?, ?)");
        for (const auto &staffId : m_staffIds) {
            member.bindAll(staffId, id).run();
        }
        // The owner of the first business helps out in the second one as an agent, so the demo
        // shows one person with two roles.
        if (index == 1 && !m_staffIds.empty()) {
            m_db.prepare("INSERT INTO membership_roles(staff_id, workspace_id, role) "
                         "VALUES(?, ?, 'AGENT')")
                .bindAll(m_staffIds.front(), id)
                .run();
        }
        return id;
    }

    void seedLabels(int64_t workspaceId) {
        auto insert =
            m_db.prepare("INSERT INTO labels(workspace_id, name, position) VALUES(?, ?, ?)");
        int position = 0;
        for (const auto label : demo_texts::labels()) {
            insert.bindAll(workspaceId, label, ++position).run();
        }
    }

    void seedTours(int64_t workspaceId) {
        auto insert = m_db.prepare("INSERT INTO tours(id, workspace_id, name, price_adult, "
                                   "price_child) VALUES(?, ?, ?, ?, ?)");
        int index = 0;
        for (const auto &tour : demo_texts::tours()) {
            ++index;
            insert
                .bindAll(tourId(workspaceId, index), workspaceId, tour.name, tour.priceAdult,
                         tour.priceChild)
                .run();
        }
    }

    // Shared by seedTours and seedOrders, so an order can name its tour without a query. The index
    // counts from 1: the third tour of workspace 2 is tr-2-3.
    static std::string tourId(int64_t workspaceId, int index) {
        return "tr-" + std::to_string(workspaceId) + "-" + std::to_string(index);
    }

    std::vector<Customer> seedCustomers(int64_t workspaceId) {
        auto insert = m_db.prepare(
            "INSERT INTO customers(id, workspace_id, name, phone, email, whatsapp_opt_in, tags, "
            "preferred_lang, created_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
        const auto labels = demo_texts::labels();
        std::vector<Customer> customers;
        customers.reserve(static_cast<size_t>(m_sizes.customers));
        for (int i = 0; i < m_sizes.customers; ++i) {
            auto random = DemoRandom::forRecord(m_settings.seed, CustomerKind,
                                                static_cast<uint64_t>(workspaceId), uint64_t(i));
            Customer customer;
            customer.id = "cu-" + std::to_string(workspaceId) + "-" + std::to_string(i + 1);
            // The first two customers of each workspace are fixed, so tests can rely on one
            // multi-word English name and one Arabic name being there.
            if (i == 0) {
                customer.name = "Mary Ann Smith";
            } else if (i == 1) {
                customer.name = "سالم الحارثي";
                customer.arabic = true;
            } else {
                customer.arabic = random.percent(40);
                // Some WhatsApp contacts never told us their name.
                if (!random.percent(4)) {
                    customer.name = customerName(random, customer.arabic);
                }
            }
            // Customers are numbered through all workspaces. With 40 in each, workspace 2 begins
            // at 41, so its numbers shift when the customers size changes.
            customer.phone = customerPhone((workspaceId - 1) * int64_t(m_sizes.customers) + i + 1);

            std::optional<std::string> email;
            if (random.percent(45)) {
                email = "guest" + std::to_string(workspaceId) + "." + std::to_string(i + 1) +
                        "@example.com";
            }
            QJsonArray tags;
            if (customer.arabic) {
                tags.append(QStringLiteral("Arabic speaker"));
            }
            // The count is drawn once, as the loop starts. The same label drawn twice is kept
            // once, so two rounds may add only one tag.
            for (int t = int(random.between(0, 2)); t > 0; --t) {
                const auto label = qstr(random.pick(labels));
                if (!tags.contains(label)) {
                    tags.append(label);
                }
            }
            const int64_t createdAt = m_settings.anchorMs - random.between(30, 400) * kDay;
            // The opt-in is the only draw among these arguments. A second one would make the data
            // depend on the order in which the compiler evaluates them.
            insert
                .bindAll(customer.id, workspaceId, customer.name, customer.phone, email,
                         !random.percent(8),
                         QJsonDocument(tags).toJson(QJsonDocument::Compact).toStdString(),
                         std::string(customer.arabic ? "ar" : "en"), isoUtc(createdAt))
                .run();
            customers.push_back(std::move(customer));
        }
        m_summary.customers += m_sizes.customers;
        return customers;
    }

    // makeThread sets the direction and content; type leaves TEXT, and mediaUrl gets a value, only
    // for a picture or voice note.
    struct SeedMessage {
        std::string direction;
        std::string type = "TEXT";
        std::string content;
        std::optional<std::string> mediaUrl;
    };

    void seedConversations(int64_t workspaceId, const std::vector<Customer> &customers) {
        // Also guards the modulo below, which would divide by zero.
        if (customers.empty()) {
            return;
        }
        auto insertConversation = m_db.prepare(
            "INSERT INTO conversations(id, workspace_id, customer_id, unread_count, bot_active, "
            "last_message_text, last_message_at, change_seq, created_at) "
            "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
        auto insertMessage = m_db.prepare(
            "INSERT INTO messages(id, conversation_id, direction, type, status, content, "
            "media_url, created_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
        auto insertNote = m_db.prepare("INSERT INTO notes(id, conversation_id, staff_id, content, "
                                       "created_at) VALUES(?, ?, ?, ?, ?)");
        // These rows have a fixed READ status and no media_url: their pictures, buttons and cards
        // are in extra.
        auto insertTemplate = m_db.prepare(
            "INSERT INTO messages(id, conversation_id, direction, type, status, content, "
            "created_at, extra) VALUES(?, ?, ?, ?, 'READ', ?, ?, ?)");

        // Conversations are laid out newest first: the first one had its last message a few
        // minutes before the anchor, each next one a little earlier.
        auto gaps =
            DemoRandom::forRecord(m_settings.seed, GapKind, static_cast<uint64_t>(workspaceId), 0);
        // The gaps stream runs through the whole workspace, two draws per conversation after this
        // one, so its steps do not depend on what the threads contain.
        int64_t lastAt = m_settings.anchorMs - gaps.between(1, 5) * kMinute;
        const int messageCount = m_sizes.messages;
        std::vector<SeedMessage> thread;
        std::vector<int64_t> times;

        // With 60 conversations the two-day jump at the end of the body comes after index 53, so
        // indexes 54 to 59 are the old ones. With six or fewer the jump does not happen.
        for (int i = 0; i < m_sizes.conversations; ++i) {
            auto random = DemoRandom::forRecord(m_settings.seed, ConversationKind,
                                                static_cast<uint64_t>(workspaceId), uint64_t(i));
            // With more conversations than customers the list starts over: with 60 and 40, cv-1-41
            // belongs to cu-1-1 again.
            const Customer &customer = customers[static_cast<size_t>(i) % customers.size()];
            const std::string id =
                "cv-" + std::to_string(workspaceId) + "-" + std::to_string(i + 1);
            const bool botActive = random.percent(70);
            const int unreadWanted = random.percent(35) ? int(random.between(1, 3)) : 0;
            // An unread count above the thread length is cut, so the stored number matches the
            // customer messages makeThread puts at the end.
            const int unread = std::min(unreadWanted, messageCount);

            makeThread(random, customer.arabic, messageCount, unread, thread);
            makeTimes(random, lastAt + random.between(0, 999), messageCount, times);

            for (int k = 0; k < messageCount; ++k) {
                const auto &message = thread[static_cast<size_t>(k)];
                const bool newest = k >= messageCount - 2;
                std::string status = "READ";
                if (message.direction == "INBOUND") {
                    status = "RECEIVED";
                } else if (newest) {
                    status = "DELIVERED";
                }
                insertMessage
                    .bindAll(id + "-m" + std::to_string(k + 1), id, message.direction, message.type,
                             status, message.content, message.mediaUrl,
                             isoUtc(times[static_cast<size_t>(k)]))
                    .run();
            }

            // Needs the finished times. The template messages lie inside the thread, so the
            // preview and last time below still come from the last ordinary message.
            m_summary.messages += seedTemplateMessages(insertTemplate, id, i, times);

            std::optional<std::string> lastText;
            std::optional<std::string> lastTime;
            // Without messages both stay empty, and back() on an empty vector would be undefined.
            // The type goes along with the content because a voice note has no text.
            if (messageCount > 0) {
                lastText = chat_data::previewOf(thread.back().type, thread.back().content);
                lastTime = isoUtc(times.back());
            }
            const int64_t createdAt =
                (messageCount > 0 ? times.front() : lastAt) - random.between(1, 120) * kMinute;
            // Numbers rise down the list: in workspace 1 the newest conversation gets 1 and, with
            // the default sizes, the oldest gets 60 and the first order 61.
            insertConversation
                .bindAll(id, workspaceId, customer.id, unread, botActive, lastText, lastTime,
                         ++m_changeSeq, isoUtc(createdAt))
                .run();

            if (random.percent(15)) {
                const int count = int(random.between(1, 2));
                for (int n = 0; n < count; ++n) {
                    // Notes come from the admin or the agent, who handle conversations. The
                    // text is drawn before its author, as the data set has always been made.
                    const std::string_view text = random.pick(demo_texts::notes());
                    // Picks entry 1 or 2, so the staff list needs at least three people.
                    const std::string &author = m_staffIds[random.percent(50) ? 1 : 2];
                    insertNote
                        .bindAll(id + "-n" + std::to_string(n + 1), id, author, text,
                                 isoUtc(createdAt + (n + 1) * 7 * kMinute))
                        .run();
                }
            }
            m_summary.messages += messageCount;
            const int64_t minutesBack = gaps.between(2, 40);
            lastAt -= minutesBack * kMinute + gaps.between(0, 59) * 1000;
            // The oldest few have not heard from their customer for days: their reply window
            // is closed, as in any real inbox.
            if (i + 1 == m_sizes.conversations - kQuietConversations)
                lastAt -= 2 * kDay;
        }
        m_summary.conversations += m_sizes.conversations;
    }

    // Conversation i gets the template messages of one shape (see kTemplateThreadsFrom),
    // spread between the two messages in the middle of its thread. Gives how many.
    int seedTemplateMessages(Statement &insert, const std::string &conversationId, int i,
                             const std::vector<int64_t> &times) const {
        // With 60 conversations this is (52 - i) / 3: index 52 gets shape 0, 49 shape 1, 46 shape
        // 2 and 43 shape 3. The remainder test skips the indexes in between.
        const int shape = (m_sizes.conversations - kQuietConversations - 2 - i) / 3;
        const bool chosen = (m_sizes.conversations - kQuietConversations - 2 - i) % 3 == 0;
        // Index 55 gives -3, which passes the remainder test with shape -1, hence the check for a
        // negative shape. The check on times is needed because the two entries around the middle
        // are read.
        if (m_sizes.conversations < kTemplateThreadsFrom || !chosen || shape < 0 ||
            shape >= demo_template_messages::kShapes || times.size() < 2) {
            return 0;
        }
        const auto messages = demo_template_messages::ofShape(shape);
        const size_t middle = times.size() / 2;
        const int64_t from = times[middle - 1];
        const int64_t span = times[middle] - from;
        // One part more than messages keeps both ends free: two messages land at one and two
        // thirds of the gap. makeTimes leaves at least 20 seconds there.
        const auto parts = static_cast<int64_t>(messages.size()) + 1;
        for (size_t j = 0; j < messages.size(); ++j) {
            const auto &message = messages[j];
            insert
                .bindAll(conversationId + "-t" + std::to_string(j + 1), conversationId,
                         message.direction, message.type, message.content,
                         isoUtc(from + span * static_cast<int64_t>(j + 1) / parts), message.extra)
                .run();
        }
        return static_cast<int>(messages.size());
    }

    // A plausible exchange: the customer opens, the bot may greet, then customer and staff
    // take turns; an unread conversation ends with `unread` messages from the customer.
    static void makeThread(DemoRandom &random, bool arabic, int count, int unread,
                           std::vector<SeedMessage> &thread) {
        using namespace demo_texts;
        // Resets every element; the vector is reused, and an old type or mediaUrl would otherwise
        // show up in the next thread.
        thread.assign(static_cast<size_t>(count), SeedMessage{});
        for (int k = 0; k < count; ++k) {
            auto &message = thread[static_cast<size_t>(k)];
            const bool trailingUnread = k >= count - unread;
            // Drawn even when the lines below replace it, so the forced messages use up the same
            // draw as the free ones.
            int roll = int(random.between(0, 99));
            if (k == 0 || trailingUnread) {
                // With 12 messages and 3 unread, indexes 9 to 11 come from the customer and index
                // 8 from staff. The opening message stays the customer's even if it falls just
                // before the unread ones.
                roll = 0;
            } else if (unread > 0 && k == count - unread - 1) {
                roll = 60; // the last answer before the unread ones comes from staff
            }
            if (roll < 45) {
                message.direction = "INBOUND";
                message.content = random.pick(customerPhrases(arabic));
            } else if (roll < 85) {
                message.direction = "OUTBOUND";
                message.content = random.pick(staffPhrases(arabic));
            } else {
                message.direction = "BOT";
                message.content = random.pick(botPhrases(arabic));
            }
            // No draw is made for a bot message, as the && stops first. For the others the caption
            // replaces the phrase already picked.
            if (message.direction != "BOT" && random.percent(4)) {
                message.type = "IMAGE";
                message.content = random.pick(imageCaptions(arabic));
                const int64_t picture = random.between(1, 6);
                message.mediaUrl = "/media/demo/photo-" + std::to_string(picture) + ".bmp";
                // Customers also send voice notes; this reuses the draw above so the rest of
                // the demo stays as it was.
                if (message.direction == "INBOUND" && picture >= 5) {
                    // Pictures 5 and 6 become voice-1 and voice-2, so photos from customers use 1
                    // to 4 and those from staff 1 to 6.
                    message.type = "AUDIO";
                    message.content.clear();
                    message.mediaUrl = "/media/demo/voice-" + std::to_string(picture - 4) + ".wav";
                }
            }
        }
    }

    // Message times, oldest first, ending at `newestAt`: mostly minutes apart, now and
    // then a pause of hours.
    static void makeTimes(DemoRandom &random, int64_t newestAt, int count,
                          std::vector<int64_t> &times) {
        times.assign(static_cast<size_t>(count), 0);
        int64_t at = newestAt;
        // Filled from the end because only the newest time is known. Every step back is at least
        // 20 seconds, so the times strictly rise with the index.
        for (int k = count - 1; k >= 0; --k) {
            times[static_cast<size_t>(k)] = at;
            const int64_t gap = random.percent(10) ? random.between(1, 6) * kHour
                                                   : random.between(20, 25 * 60) * 1000;
            at -= gap + random.between(0, 999);
        }
    }

    void seedOrders(int64_t workspaceId, const std::vector<Customer> &customers) {
        if (customers.empty()) {
            return;
        }
        auto insertOrder = m_db.prepare(
            "INSERT INTO orders(id, workspace_id, customer_id, order_number, customer_name, "
            "tour_id, order_status, payment_status, total_amount, pax_adult, pax_child, "
            "pax_infant, slot_date, slot_start_time, created_at, updated_at, change_seq, detail) "
            "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        BookingSeeder details(m_db, m_staffIds);

        struct StatusWeight {
            const char *orderStatus;
            const char *paymentStatus;
            int weight;
            bool past;
        };
        // The weights add up to 100, the range of the roll below. The past flag puts the tour date
        // before the anchor. Changing the order of the rows also changes which rolls lead to which
        // status.
        static constexpr StatusWeight kStatuses[] = {
            {"PENDING_PAYMENT", "PENDING", 20, false},
            {"PAYMENT_SUBMITTED", "SUBMITTED", 15, false},
            {"CONFIRMED", "PAID", 25, false},
            {"COMPLETED", "PAID", 22, true},
            {"CANCELLED", "PENDING", 6, false},
            {"CANCELLATION_REQUESTED", "PAID", 4, false},
            {"REFUNDED", "REFUNDED", 4, true},
            {"NO_SHOW", "PAID", 4, true},
        };
        static constexpr const char *kStartTimes[] = {"06:30", "07:30", "09:00", "14:00", "16:30"};
        const auto tours = demo_texts::tours();

        const int count = m_sizes.customers;
        for (int i = 0; i < count; ++i) {
            auto random = DemoRandom::forRecord(m_settings.seed, OrderKind,
                                                static_cast<uint64_t>(workspaceId), uint64_t(i));
            const Customer &customer = customers[static_cast<size_t>(i) % customers.size()];
            int roll = int(random.between(0, 99));
            const StatusWeight *status = &kStatuses[0];
            // Each weight is taken off until the roll fits. A roll of 40 becomes 20, then 5, and 5
            // is below 25, so the booking is CONFIRMED.
            for (const auto &candidate : kStatuses) {
                status = &candidate;
                if (roll < candidate.weight) {
                    break;
                }
                roll -= candidate.weight;
            }
            const int tourIndex = int(random.between(0, int64_t(tours.size()) - 1));
            const auto &tour = tours[static_cast<size_t>(tourIndex)];
            const int adults = int(random.between(1, 4));
            const int children = random.percent(60) ? 0 : int(random.between(1, 3));
            const int infants = random.percent(85) ? 0 : 1;
            // Rounded to three decimals, as the Omani rial has 1000 baisa. Infants do not count:
            // two adults at 38.75 and one child at 19.5 would make 97.
            const double total =
                std::round((adults * tour.priceAdult + children * tour.priceChild) * 1000.0) /
                1000.0;
            const int64_t slotAt =
                m_settings.anchorMs +
                (status->past ? -random.between(1, 60) : random.between(1, 60)) * kDay;
            // Booked before both the tour and the anchor. With a draw of 5, a tour ten days ago
            // was booked 15 days ago, a tour ten days ahead 5 days ago.
            const int64_t createdAt =
                std::min(slotAt, m_settings.anchorMs) - random.between(2, 30) * kDay;
            const int64_t hoursLater = random.between(1, 48);
            const int64_t updatedAt = createdAt + hoursLater * kHour + random.between(0, 59999);
            const std::string id =
                "or-" + std::to_string(workspaceId) + "-" + std::to_string(i + 1);
            // Workspace 1, index 3 gives PV-110004, the booking the demo template messages
            // mention.
            const std::string number =
                "PV-" + std::to_string(workspaceId) + std::to_string(10000 + i + 1);
            const std::string name = customer.name.value_or(customer.phone);
            // The details draw from a stream of their own, so the list rows stay as they were.
            auto detailRandom = DemoRandom::forRecord(
                m_settings.seed, OrderDetailKind, static_cast<uint64_t>(workspaceId), uint64_t(i));
            // Runs before the order is inserted because its text goes into the detail column;
            // payments, vouchers and history are written on the way.
            const std::string detail =
                details.seed(OrderSeed{id, workspaceId, status->orderStatus, total, tourIndex,
                                       createdAt, updatedAt},
                             detailRandom);
            insertOrder
                .bindAll(id, workspaceId, customer.id, number, name,
                         tourId(workspaceId, tourIndex + 1), std::string(status->orderStatus),
                         std::string(status->paymentStatus), total, adults, children, infants,
                         isoDate(slotAt), std::string(random.pick(kStartTimes)), isoUtc(createdAt),
                         isoUtc(updatedAt), ++m_changeSeq, detail)
                .run();
        }
        m_summary.orders += count;
    }

    Database &m_db;
    const DemoSettings &m_settings;
    const DemoSizes m_sizes;
    std::vector<std::string> m_staffIds;
    int64_t m_changeSeq = 0;
    SeedSummary m_summary;
};

} // namespace

DemoRandom DemoRandom::forRecord(uint64_t seed, uint64_t kind, uint64_t workspace, uint64_t index) {
    DemoRandom mixer(seed ^ 0x9e3779b97f4a7c15ull);
    uint64_t state = mixer.next();
    for (const uint64_t part : {kind, workspace, index}) {
        // A full mixing step for each part makes the order count: workspace 1, index 2 is not
        // mixed like workspace 2, index 1. A part of 0 leaves the state as it was, but the step
        // still scrambles it. The factor is odd, so different parts give different products.
        DemoRandom step(state ^ (part * 0xbf58476d1ce4e5b9ull));
        state = step.next();
    }
    return DemoRandom(state);
}

uint64_t DemoRandom::next() {
    // Unsigned arithmetic wraps around, which the generator relies on. Any change to a constant or
    // shift here changes the whole data set.
    uint64_t z = (m_state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

int64_t DemoRandom::between(int64_t low, int64_t high) {
    // No number is drawn in this case, so a pick from a list with one entry leaves the stream
    // where it was.
    if (high <= low) {
        return low;
    }
    const uint64_t span = static_cast<uint64_t>(high - low) + 1;
    return low + static_cast<int64_t>(next() % span);
}

// percent(4) is true for 0 to 3. A chance of 0 gives false and 100 gives true each time, still at
// the cost of one draw.
bool DemoRandom::percent(int chance) {
    return between(0, 99) < chance;
}

// The Seeder lives only for this statement, so the reference it keeps to settings stays valid.
SeedSummary seedDemoData(Database &db, const DemoSettings &settings) {
    return Seeder(db, settings).run();
}

} // namespace palvio::devservice
