/*
 * Puts the sandbox's Atlassian endpoints on one router: the OAuth and Jira groups through their
 * own register functions, the site list and the icons through handlers defined here. The site list
 * needs a valid access token and hands out avatar addresses that lead back to the icon route.
 */
#include "atlassian_routes.h"

#include "atlassian_oauth.h"
#include "jira_agile_routes.h"
#include "jira_comment_routes.h"
#include "jira_common.h"
#include "jira_issue_routes.h"
#include "jira_read_routes.h"
#include "jira_search_routes.h"

namespace quibbet::sandbox {

namespace {

// A 16x16 blue square: every avatar and icon, so a client can load them offline.
const QByteArray kAvatarPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAIAAACQkWg2AAAAFklEQVR42mPwmfWfJMQwqmFUw/"
    "DVAAAjiuUQqvaSMAAAAABJRU5ErkJggg==");

// The account only decides whether the request gets in: each accepted token sees the same sites,
// with the scopes stored on the site rather than those of the token. With no sites the answer is
// an empty list.
HttpResponse accessibleResources(SandboxContext& context, const HttpRequest& request) {
    if (!atlassianAccount(context, request)) {
        return gatewayUnauthorized();
    }
    QJsonArray sites;
    for (const AtlassianSite& site : context.atlassian.sites()) {
        sites.append(
            QJsonObject{{"id", site.id},
                        {"url", site.url},
                        {"name", site.name},
                        {"scopes", QJsonArray::fromStringList(site.scopes)},
                        {"avatarUrl", QString(context.baseUrl.toString() + "/avatars/site/" + site.id)}});
    }
    return HttpResponse::json(200, sites);
}

// Issue-type and priority icons are SVG, as Jira Cloud serves them.
const QByteArray kIconSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">"
    "<rect width=\"16\" height=\"16\" rx=\"2\" fill=\"#E5493A\"/>"
    "<circle cx=\"8\" cy=\"8\" r=\"4\" fill=\"#fff\"/></svg>";

// Any kind other than issuetype and priority gets the PNG, including the "site" used in avatarUrl
// above. The content type and the body must follow the same choice.
HttpResponse avatar(const QString& kind) {
    HttpResponse response;
    const bool svg = kind == "issuetype" || kind == "priority";
    response.headers = {{"Content-Type", svg ? "image/svg+xml" : "image/png"},
                        {"Cache-Control", "max-age=3600"}};
    response.body = svg ? kIconSvg : kAvatarPng;
    return response;
}

}  // namespace

void registerAtlassianRoutes(Router& router, SandboxContext& context) {
    // The handler below keeps this pointer and uses it on each request, so the context must
    // outlive the routes.
    SandboxContext* c = &context;
    registerOAuthRoutes(router, context);
    router.add("GET", "/oauth/token/accessible-resources",
               [c](const HttpRequest& r, const RouteParams&) { return accessibleResources(*c, r); });
    // The id has to be in the path but is not read, so an unknown id still gets an image.
    router.add("GET", "/avatars/{kind}/{id}",
               [](const HttpRequest&, const RouteParams& params) { return avatar(params.value("kind")); });
    registerJiraReadRoutes(router, context);
    registerJiraIssueRoutes(router, context);
    registerJiraCommentRoutes(router, context);
    registerJiraSearchRoutes(router, context);
    registerJiraAgileRoutes(router, context);
}

}  // namespace quibbet::sandbox
