#pragma once

#include "database.h"

#include <cstdint>
#include <string>
#include <vector>

namespace palvio::devservice {

class DemoRandom;

// What the demo knows of one booking when its row is written.
struct OrderSeed {
    std::string id;
    int64_t workspaceId = 0;
    std::string orderStatus;
    double total = 0;
    int tourIndex = 0;
    int64_t createdAt = 0;
    int64_t updatedAt = 0;
};

// The parts of a demo booking beyond its list row: the money breakdown, pickup and requests,
// its payments (proof pictures and a PDF, a rejected attempt now and then), its vouchers with
// their check-in state and its history, all following from the booking's status.
class BookingSeeder {
public:
    BookingSeeder(Database &db, std::vector<std::string> staffIds);
    // Writes the payments, vouchers and history of the booking and gives the text of its
    // "detail" column. `random` is the booking's own stream.
    std::string seed(const OrderSeed &order, DemoRandom &random);

private:
    Statement m_payment;
    Statement m_voucher;
    Statement m_event;
    std::vector<std::string> m_staffIds;
};

} // namespace palvio::devservice
