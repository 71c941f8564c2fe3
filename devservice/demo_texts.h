#pragma once

#include <span>
#include <string_view>

// The word lists that demo data is drawn from: names, phrases and tours of a tour business
// in Oman, in English and Arabic, so screens meet both scripts and both text directions.
namespace palvio::devservice::demo_texts {

struct WorkspaceName {
    std::string_view slug;
    std::string_view name;
};

struct StaffSeed {
    std::string_view name;
    std::string_view email;
    std::string_view role;
    std::string_view phone;
};

struct TourSeed {
    std::string_view name;
    double priceAdult;
    double priceChild;
};

std::span<const WorkspaceName> workspaceNames();
std::span<const StaffSeed> staff();
std::span<const TourSeed> tours();
std::span<const std::string_view> labels();

std::span<const std::string_view> englishFirstNames();
std::span<const std::string_view> englishLastNames();
std::span<const std::string_view> arabicFirstNames();
std::span<const std::string_view> arabicLastNames();

// Message phrases by sender; `arabic` picks the Arabic set.
std::span<const std::string_view> customerPhrases(bool arabic);
std::span<const std::string_view> staffPhrases(bool arabic);
std::span<const std::string_view> botPhrases(bool arabic);
std::span<const std::string_view> imageCaptions(bool arabic);
std::span<const std::string_view> notes();

} // namespace palvio::devservice::demo_texts
