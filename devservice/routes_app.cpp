// The version gate the app asks for at start: open to everyone, no headers needed.
#include "json_util.h"
#include "route_table.h"
#include "service.h"

namespace palvio::devservice {

namespace {

RouteReply appVersion(Service &service, const RouteRequest &) {
    const AppVersion version = service.appVersion.get();
    return RouteReply::json(QJsonObject{{"minimumBuild", version.minimumBuild},
                                        {"latestBuild", version.latestBuild},
                                        {"storeUrl", qstr(version.storeUrl)},
                                        {"message", qstr(version.message)}});
}

} // namespace

RouteTable appRoutes() {
    return {
        {"GET", "/api/app-version", Body::None, appVersion},
    };
}

} // namespace palvio::devservice
