#pragma once

#include <cstdint>
#include <iterator>
#include <string>

namespace palvio::devservice {

class Database;

// How much demo data to make. Customers, conversations and bookings are per workspace.
struct DemoSizes {
    int workspaces = 2;
    int customers = 40;
    int conversations = 60;
    int messages = 12; // per conversation
};

struct DemoSettings {
    uint64_t seed = 1;
    DemoSizes sizes;
    std::string demoPassword = "palvio-demo";
    // The "now" that every seeded time counts back (or forward) from. All content is a
    // function of the seed and the sizes; only this anchor moves the times as a whole, so
    // that a fresh demo always has conversations from the last few hours.
    int64_t anchorMs = 0;
};

struct SeedSummary {
    int64_t customers = 0;
    int64_t conversations = 0;
    int64_t messages = 0;
    int64_t orders = 0;
};

// Fills an empty database in one transaction and marks it seeded. The caller holds the
// database lock and creates the indexes afterwards.
SeedSummary seedDemoData(Database &db, const DemoSettings &settings);

// Small deterministic generator (SplitMix64). Each record draws from its own stream, keyed
// by the seed and the record's place, so one conversation's content does not change when
// another size option changes.
class DemoRandom {
public:
    explicit DemoRandom(uint64_t state)
        : m_state(state) {}
    static DemoRandom forRecord(uint64_t seed, uint64_t kind, uint64_t workspace, uint64_t index);

    uint64_t next();
    // A whole number in [low, high].
    int64_t between(int64_t low, int64_t high);
    bool percent(int chance);

    template <typename List> const auto &pick(const List &list) {
        const auto size = static_cast<int64_t>(std::size(list));
        return list[static_cast<size_t>(between(0, size - 1))];
    }

private:
    uint64_t m_state;
};

} // namespace palvio::devservice
