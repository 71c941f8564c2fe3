/*
 * Holds fixed tables of demo data in static arrays and hands them out as read-only spans. A call
 * copies no text, and the spans and their string views stay valid for the life of the program. The
 * functions with an `arabic` flag choose between two separate lists, not translations matched by
 * index: their lengths differ, so a position in one says nothing about the other. Nothing here
 * picks entries or keeps state, so calls need no order and no lock.
 */
#include "demo_texts.h"

#include <array>

namespace palvio::devservice::demo_texts {

using namespace std::string_view_literals;

namespace {

// Each row spells out its type because std::array deduces both element type and size from its
// arguments, and a bare brace list has no type to deduce from. A new row needs no other change
// here: the span takes its length from the array.
constexpr std::array kWorkspaces{
    WorkspaceName{"oman-tours", "Oman Tours"},
    WorkspaceName{"desert-trails", "Desert Trails"},
    WorkspaceName{"muscat-dhow-cruises", "Muscat Dhow Cruises"},
    WorkspaceName{"jebel-adventures", "Jebel Adventures"},
    WorkspaceName{"wadi-explorers", "Wadi Explorers"},
    WorkspaceName{"salalah-escapes", "Salalah Escapes"},
};

// One member of every role; the e-mails and phones are what tests and the demo sign in with.
constexpr std::array kStaff{
    StaffSeed{"Aisha Al-Balushi", "owner@palvio.test", "OWNER", "+96890000001"},
    StaffSeed{"Khalid Al-Rawahi", "admin@palvio.test", "ADMIN", "+96890000002"},
    StaffSeed{"Maya Fernandes", "agent@palvio.test", "AGENT", "+96890000003"},
    StaffSeed{"Omar Al-Hinai", "finance@palvio.test", "FINANCE", "+96890000004"},
    StaffSeed{"Sara Thomas", "viewer@palvio.test", "VIEWER", "+96890000005"},
};

// The adult price comes first, then the child price. Neither can be derived from the other: the
// camp's 32.5 is exactly half of 65.0, but Wadi Shab's 18.0 is more than half of 35.5, which would
// be 17.75.
constexpr std::array kTours{
    TourSeed{"Wahiba Sands Overnight Camp", 65.0, 32.5},
    TourSeed{"Wadi Shab Day Trip", 35.5, 18.0},
    TourSeed{"Jebel Shams Balcony Walk", 42.0, 21.0},
    TourSeed{"Daymaniyat Islands Snorkelling", 38.75, 19.5},
    TourSeed{"Muscat Old Town & Muttrah Souq", 22.0, 11.0},
    TourSeed{"Nizwa Fort & Friday Market", 29.5, 14.75},
    TourSeed{"Sunset Dhow Cruise", 18.0, 9.0},
};

// The sv suffix matters: plain literals would make this an array of const char pointers, which
// does not convert to the span of string_view that labels() returns.
constexpr std::array kLabels{
    "VIP"sv,           "Repeat guest"sv,   "Family"sv,
    "Group booking"sv, "Arabic speaker"sv, "Needs follow-up"sv,
    "Corporate"sv,
};

// "Mary Ann" holds a space, so a full name built from this list cannot be split at its first
// space. "Léa" takes four bytes in UTF-8 for three letters, so size() is not a character count.
constexpr std::array kEnglishFirst{
    "Mary Ann"sv, "James"sv,  "Olivia"sv, "Liam"sv,     "Emma"sv,     "Noah"sv,  "Sophie"sv,
    "Lucas"sv,    "Hannah"sv, "Daniel"sv, "Priya"sv,    "Arjun"sv,    "Chloe"sv, "Marco"sv,
    "Elena"sv,    "Thomas"sv, "Grace"sv,  "Mateo"sv,    "Isabella"sv, "Ravi"sv,  "Anna"sv,
    "Jonas"sv,    "Léa"sv,    "Zoë"sv,    "François"sv,
};

// "O'Brien" holds an apostrophe, so code that puts a last name into a query or markup has to
// escape it or bind it.
constexpr std::array kEnglishLast{
    "Smith"sv,  "Johnson"sv, "Brown"sv,     "Müller"sv, "Rossi"sv,  "Dubois"sv,
    "Patel"sv,  "Nair"sv,    "García"sv,    "Wilson"sv, "Taylor"sv, "Kowalski"sv,
    "Jensen"sv, "O'Brien"sv, "Fernandes"sv, "Clarke"sv,
};

// Arabic text is stored in reading order and only displayed right to left, so a first name, a
// space and a last name are joined in the same order as in English.
constexpr std::array kArabicFirst{
    "سالم"sv, "فاطمة"sv,   "محمد"sv, "مريم"sv, "أحمد"sv, "خالد"sv, "عائشة"sv,
    "يوسف"sv, "نور"sv,     "ليلى"sv, "حمد"sv,  "سعيد"sv, "زينب"sv, "علي"sv,
    "هدى"sv,  "عبدالله"sv, "منى"sv,  "طارق"sv, "شيخة"sv, "راشد"sv,
};

constexpr std::array kArabicLast{
    "الحارثي"sv, "البلوشي"sv, "الرواحي"sv, "الهنائي"sv, "الكندي"sv,    "السيابي"sv,
    "العامري"sv, "الشكيلي"sv, "المعمري"sv, "الفارسي"sv, "البوسعيدي"sv, "الزدجالي"sv,
};

// These are loose lines, not one half of a script. Index 7 asks about lunch, while index 7 of
// kStaffEnglish is about a move to Thursday; the lunch answer there is at index 8.
constexpr std::array kCustomerEnglish{
    "Hi, is the Wahiba Sands overnight trip available this Friday?"sv,
    "How much is it for 2 adults and 1 child?"sv,
    "Do you offer hotel pickup in Muscat?"sv,
    "Can we pay by bank transfer?"sv,
    "I've sent the payment screenshot."sv,
    "What time does the tour start?"sv,
    "Thank you so much! 😊"sv,
    "Is lunch included?"sv,
    "Can we change the date to next week?"sv,
    "We are a group of 6, is there a discount?"sv,
    "Is it suitable for kids under 5?"sv,
    "Where exactly is the meeting point?"sv,
    "Great, see you tomorrow 👍"sv,
    "Do we need to bring swimming gear for Wadi Shab?"sv,
};

constexpr std::array kCustomerArabic{
    "مرحبا، هل الرحلة متاحة يوم الجمعة؟"sv,
    "كم السعر لشخصين وطفل؟"sv,
    "هل يوجد توصيل من الفندق في مسقط؟"sv,
    "أرسلت صورة التحويل"sv,
    "متى تبدأ الرحلة؟"sv,
    "شكراً جزيلاً 🌹"sv,
    "هل الغداء مشمول؟"sv,
    "ممكن نغير الموعد للأسبوع القادم؟"sv,
    "نحن مجموعة من ستة أشخاص، هل يوجد خصم؟"sv,
    "وين نقطة التجمع بالضبط؟"sv,
};

// Prices inside the replies are plain text, not computed from kTours, so editing a tour's price
// leaves these sentences as they were.
constexpr std::array kStaffEnglish{
    "Hello! Yes, we still have seats on Friday."sv,
    "It's 45.500 OMR per adult and 20.000 OMR per child."sv,
    "Pickup from Muscat hotels is included."sv,
    "Bank transfer works; I'll send you the details now."sv,
    "Thanks, we received your payment and will confirm shortly."sv,
    "The tour starts at 7:30 am from your hotel lobby."sv,
    "Your booking is confirmed. See you on Friday!"sv,
    "Sure, I've moved it to next Thursday."sv,
    "Lunch and water are included, yes."sv,
    "For groups of 6 or more we offer 10% off."sv,
};

// Shorter than the English list: the last valid index is 6 here and 9 there, so an index has to be
// drawn from the span actually returned.
constexpr std::array kStaffArabic{
    "أهلاً وسهلاً! نعم، توجد مقاعد متاحة يوم الجمعة."sv,
    "السعر 45.500 ريال للشخص البالغ و20.000 ريال للطفل."sv,
    "التوصيل من فنادق مسقط مشمول."sv,
    "تم استلام الدفع، سنؤكد الحجز قريباً."sv,
    "تبدأ الرحلة الساعة 7:30 صباحاً من الفندق."sv,
    "تم تأكيد حجزك، نراك يوم الجمعة!"sv,
    "الغداء والماء مشمولان."sv,
};

constexpr std::array kBotEnglish{
    "Thanks for getting in touch! An agent will reply shortly."sv,
    "Our most popular tours are Wahiba Sands, Wadi Shab and Jebel Shams."sv,
    "You can pay by bank transfer or card; we'll send you a payment link."sv,
    "We're open every day from 8 am to 8 pm (Muscat time)."sv,
};

constexpr std::array kBotArabic{
    "شكراً لتواصلك معنا! سيرد عليك أحد موظفينا قريباً."sv,
    "أشهر رحلاتنا: رمال الشرقية، وادي الشاب، وجبل شمس."sv,
    "يمكنك الدفع بالتحويل البنكي أو بالبطاقة، وسنرسل لك رابط الدفع."sv,
};

constexpr std::array kCaptionsEnglish{
    "The view from the camp last night"sv,
    "Here's our group photo!"sv,
    "Payment receipt attached"sv,
};

constexpr std::array kCaptionsArabic{
    "صورة من المخيم"sv,
    "إيصال الدفع"sv,
};

// One list serves both languages: an Arabic note stands among the English ones, and notes() takes
// no language flag.
constexpr std::array kNotes{
    "Prefers pickup from Al Mouj."sv,
    "VIP guest, offer a free upgrade."sv,
    "Asked for a quote for 6 people; follow up on Sunday."sv,
    "متابعة الدفع يوم الأحد"sv,
    "Vegetarian lunch for two."sv,
};

} // namespace

std::span<const WorkspaceName> workspaceNames() {
    return kWorkspaces;
}
std::span<const StaffSeed> staff() {
    return kStaff;
}
std::span<const TourSeed> tours() {
    return kTours;
}
std::span<const std::string_view> labels() {
    return kLabels;
}
std::span<const std::string_view> englishFirstNames() {
    return kEnglishFirst;
}
std::span<const std::string_view> englishLastNames() {
    return kEnglishLast;
}
std::span<const std::string_view> arabicFirstNames() {
    return kArabicFirst;
}
std::span<const std::string_view> arabicLastNames() {
    return kArabicLast;
}

std::span<const std::string_view> customerPhrases(bool arabic) {
    // The two arrays differ in length and so in type. Naming the span type on one arm gives the
    // conditional a common type, to which the other arm converts; without it the expression would
    // not compile.
    return arabic ? std::span<const std::string_view>(kCustomerArabic) : kCustomerEnglish;
}

std::span<const std::string_view> staffPhrases(bool arabic) {
    return arabic ? std::span<const std::string_view>(kStaffArabic) : kStaffEnglish;
}

std::span<const std::string_view> botPhrases(bool arabic) {
    return arabic ? std::span<const std::string_view>(kBotArabic) : kBotEnglish;
}

std::span<const std::string_view> imageCaptions(bool arabic) {
    return arabic ? std::span<const std::string_view>(kCaptionsArabic) : kCaptionsEnglish;
}

std::span<const std::string_view> notes() {
    return kNotes;
}

} // namespace palvio::devservice::demo_texts
