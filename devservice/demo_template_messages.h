#pragma once

#include <optional>
#include <string>
#include <vector>

namespace palvio::devservice {

// A template or interactive message of a demo thread. `extra` is compact JSON object text
// whose members go beside the message's own fields (MessageRow::extra).
struct DemoTemplateMessage {
    std::string direction;
    std::string type;
    std::string content;
    std::optional<std::string> extra;
};

namespace demo_template_messages {

// How many shapes there are. Business messages reach the inbox with their parts at the top
// level of the record (0), inside a Meta-style "template" with "components" (1), inside an
// "interactive" object (2), or as a message text that is itself JSON (3).
constexpr int kShapes = 4;

// The messages of one shape, oldest first.
std::vector<DemoTemplateMessage> ofShape(int shape);

} // namespace demo_template_messages

} // namespace palvio::devservice
