// Message translation. The stand-in does not translate: it marks the text with the target
// language, which is deterministic and lets a test tell a translation from the original.
#include "json_util.h"
#include "route_table.h"
#include "service.h"

namespace palvio::devservice {

namespace {

RouteReply translate(Service &, const RouteRequest &request) {
    const auto text = textField(request.body, "text");
    if (!text) {
        return RouteReply::error(400, "Give the text to translate");
    }
    const auto to = textField(request.body, "to").value_or("en");
    if (to.empty()) {
        return RouteReply::error(400, "Give the language to translate into");
    }
    return RouteReply::json(QJsonObject{{"translation", qstr("[" + to + "] " + *text)}});
}

} // namespace

RouteTable translateRoutes() {
    return {
        {"POST", "/api/translate", Body::JsonObject, translate},
    };
}

} // namespace palvio::devservice
