#pragma once

#include "staff_directory.h"

#include <QJsonObject>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palvio::devservice {

// A saved reply staff pick in the composer. Some come without a title or a category, as
// replies saved before those fields existed do.
struct CannedResponseRecord {
    std::string id;
    std::optional<std::string> title;
    std::string content;
    std::optional<std::string> category;

    QJsonObject toJson() const;
};

struct TemplateButtonRecord {
    std::string type; // URL or QUICK_REPLY, as Meta names them
    std::string text;
    std::optional<std::string> url;
};

struct TemplateCardRecord {
    std::string body;
    std::string imageUrl;
};

// A WhatsApp template as Meta knows it: only an approved one can be sent, and only its
// numbered placeholders, its header media and its cards' images and values are filled in.
struct TemplateRecord {
    std::string id;
    std::string name;
    std::string language = "en_US";
    std::string category = "UTILITY";
    std::string status = "APPROVED";
    std::string bodyContent;
    std::string headerType = "NONE"; // NONE, TEXT, IMAGE, VIDEO or DOCUMENT
    std::optional<std::string> headerContent;
    std::optional<std::string> footerContent;
    std::vector<TemplateButtonRecord> buttons;
    std::vector<TemplateCardRecord> cards;

    bool needsHeaderMedia() const;
    QJsonObject toJson() const;
};

// The saved replies and templates of a workspace. They are fixed demo content, a function of
// the workspace alone, so a demo database made before they existed has them too.
namespace reply_catalogue {

std::vector<CannedResponseRecord> cannedResponses(const WorkspaceRecord &workspace);
// Every status, approved or not: the app keeps the approved ones.
std::vector<TemplateRecord> templates(const WorkspaceRecord &workspace);
std::optional<TemplateRecord> templateNamed(const WorkspaceRecord &workspace,
                                            std::string_view name);

// The distinct numbers of the "{{n}}" placeholders (spaces inside the braces allowed), in
// ascending order.
std::vector<int> placeholders(std::string_view text);
// `text` with placeholder i replaced by values[i - 1]; higher numbers stay as they are.
std::string filled(std::string_view text, const std::vector<std::string> &values);

} // namespace reply_catalogue

} // namespace palvio::devservice
