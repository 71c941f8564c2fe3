/*
 * Builds the template and interactive messages that some demo threads get, in four record layouts.
 * ofShape picks a layout and calls the function that holds its messages as literals; JSON parts
 * are written over several lines and go through compact() first. Nothing is random and no state is
 * kept, so a layout reads the same in every thread that gets it.
 */
#include "demo_template_messages.h"

#include "json_util.h"

namespace palvio::devservice::demo_template_messages {

namespace {

// Written readable here, stored compact.
std::string compact(std::string_view json) {
    // Text that parseJsonObject gives no value for becomes an empty object without an error, so a
    // slip in a literal shows only as missing buttons or cards. QJsonObject keeps its keys sorted,
    // so members may be stored in another order than written.
    return toJsonText(parseJsonObject(json).value_or(QJsonObject()));
}

// Optional members are left out here and there: one button has no url and the last card no title,
// so both cases appear in the demo.
std::vector<DemoTemplateMessage> topLevel() {
    return {
        {"OUTBOUND", "TEMPLATE",
         "Your Wahiba Sands Overnight Camp starts tomorrow at 06:30. We pick you up at your "
         "hotel.",
         compact(R"({"templateName": "trip_reminder_photo",
                     "headerUrl": "/media/demo/photo-1.bmp",
                     "buttons": [{"text": "View booking", "url": "https://palvio.example/bookings"},
                                 {"text": "Change date"}]})")},
        {"OUTBOUND", "TEMPLATE",
         "Hi, here are this week's favourite trips:", compact(R"({"templateName": "weekly_trips",
                     "cards": [
                       {"image": "/media/demo/photo-2.bmp", "title": "Wahiba Sands",
                        "body": "Overnight in the dunes from 65 OMR"},
                       {"image": "/media/demo/photo-3.bmp", "title": "Wadi Shab",
                        "body": "4 seats left on Friday"},
                       {"image": "/media/demo/photo-4.bmp",
                        "body": "Sunset dhow cruise along the Muscat coast"}]})")},
    };
}

// The content repeats the text of the BODY component, so the two must be changed together. The
// second message has the type HSM instead of TEMPLATE and nests a component list in each card.
std::vector<DemoTemplateMessage> metaTemplate() {
    return {
        {"OUTBOUND", "TEMPLATE", "Hi, we have not yet received 65 OMR for booking PV-110004.",
         compact(R"({"template": {"name": "payment_reminder", "language": {"code": "en_US"},
                     "components": [
                       {"type": "HEADER", "format": "TEXT", "text": "Payment reminder"},
                       {"type": "BODY",
                        "text": "Hi, we have not yet received 65 OMR for booking PV-110004."},
                       {"type": "BUTTONS", "buttons": [
                         {"type": "URL", "text": "Pay now",
                          "url": "https://pay.palvio.example/checkout"},
                         {"type": "QUICK_REPLY", "text": "I have paid"}]}]}})")},
        {"OUTBOUND", "HSM", "Our favourite trips this week",
         compact(R"({"template": {"name": "weekly_trips", "language": {"code": "en_US"},
                     "components": [
                       {"type": "BODY", "text": "Our favourite trips this week"},
                       {"type": "CAROUSEL", "cards": [
                         {"card_index": 0, "components": [
                           {"type": "HEADER", "image": {"link": "/media/demo/photo-5.bmp"}},
                           {"type": "BODY", "text": "Jebel Shams balcony walk, 42 OMR"}]},
                         {"card_index": 1, "components": [
                           {"type": "HEADER", "image": {"link": "/media/demo/photo-6.bmp"}},
                           {"type": "BODY", "text": "Daymaniyat snorkelling, 38.75 OMR"}]},
                         {"card_index": 2, "components": [
                           {"type": "HEADER", "image": {"link": "/media/demo/photo-1.bmp"}},
                           {"type": "BODY", "text": "Nizwa fort and Friday market"}]}]}]}})")},
    };
}

// Comes from the bot, unlike the other shapes, and its buttons carry an id beside the title.
std::vector<DemoTemplateMessage> interactive() {
    return {
        {"BOT", "INTERACTIVE", "When should we pick you up?",
         compact(R"({"interactive": {"type": "button",
                     "header": {"type": "image", "image": {"link": "/media/demo/photo-2.bmp"}},
                     "body": {"text": "When should we pick you up?"},
                     "action": {"buttons": [
                       {"type": "reply", "reply": {"id": "early", "title": "6:30 am"}},
                       {"type": "reply", "reply": {"id": "late", "title": "8:00 am"}}]}}})")},
    };
}

// Some senders store the whole message as JSON text; the record then also carries the
// readable "text".
std::vector<DemoTemplateMessage> jsonContent() {
    // Built once and used for both content and extra, so the two are the same text.
    const std::string json =
        compact(R"({"text": "Your booking PV-110004 is confirmed. See you on Friday!",
                    "buttons": [{"label": "Directions", "url": "https://maps.example/wahiba"}]})");
    return {{"OUTBOUND", "TEMPLATE", json, json}};
}

} // namespace

// Messages must be in time order, as the seeder spaces them by position. A new shape needs a case
// here and a higher kShapes, or the seeder will not ask for it.
std::vector<DemoTemplateMessage> ofShape(int shape) {
    switch (shape) {
    case 0:
        return topLevel();
    case 1:
        return metaTemplate();
    case 2:
        return interactive();
    case 3:
        return jsonContent();
    default:
        return {};
    }
}

} // namespace palvio::devservice::demo_template_messages
