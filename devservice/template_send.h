#pragma once

#include "chat_data.h"
#include "staff_directory.h"

#include <QJsonObject>

#include <string>
#include <variant>

namespace palvio::devservice {

// A template send ({"type": "TEMPLATE", "templateName", "templateVariables", "language",
// "headerMediaUrl", "headerMediaType", "headerDocumentName", "cards", "content"}) checked
// against the workspace's templates the way Meta checks it: an approved template, exactly
// its values, its header media and, for a carousel, every card. Gives the outbound message to
// store, with the filled parts in its extra fields, or the one sentence that refuses it.
std::variant<NewMessage, std::string> templateMessage(const QJsonObject &body,
                                                      const WorkspaceRecord &workspace);

} // namespace palvio::devservice
