/*
 * Answers the backend API's requests by checking them in layers, then reading or changing the
 * sandbox's stores. A wrapper tests the API key, on some routes a second one finds the customer
 * behind the access token, and the handler at the centre parses the body. Handlers refuse a bad
 * member by throwing Invalid, which becomes a 400 answer, so a handler that parses a body has to
 * run inside guarded. The sign-in routes end in issueAuthData, whose access token the customer
 * routes then ask for.
 */
#include "backend_routes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "atlassian_oauth.h"
#include "auth_tokens.h"
#include "multipart.h"
#include "uploaded_files.h"

namespace quibbet::sandbox {

namespace {

using CustomerHandler = std::function<HttpResponse(const HttpRequest&, const RouteParams&, const Customer&)>;

// A bad request member: the answer to give.
struct Invalid {
    // Goes to the client word for word, so it should name the member at fault.
    QString message;
};

// An empty body is a parse error too, so a handler that calls this cannot be used without one. A
// valid document that is an array at the top gets its own message.
QJsonObject parseBody(const HttpRequest& request) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError) {
        throw Invalid{"Malformed JSON body: " + error.errorString()};
    }
    if (!document.isObject()) {
        throw Invalid{"The body must be a JSON object"};
    }
    return document.object();
}

// Trimming serves the test alone: "  " is refused, but " a " comes back with its spaces, so
// lookups and stored values see the text exactly as it was sent.
QString requireText(const QJsonObject& body, const QString& name) {
    const QJsonValue value = body.value(name);
    if (!value.isString() || value.toString().trimmed().isEmpty()) {
        throw Invalid{"\"" + name + "\" must be a non-empty text"};
    }
    return value.toString();
}

// A missing or non-text member reads as an empty text and fails the same test, so the allowed list
// must not hold an empty entry. The match is case-sensitive: "HIGH" passes where "high" does not.
QString requireOneOf(const QJsonObject& body, const QString& name, const QStringList& allowed) {
    const QString value = body.value(name).toString();
    if (!allowed.contains(value)) {
        throw Invalid{"\"" + name + "\" must be one of " + allowed.join(", ")};
    }
    return value;
}

// Answers 400 for an Invalid thrown by the handler.
HttpResponse guarded(const std::function<HttpResponse()>& handler) {
    // Other exceptions, such as a StoreError from the database, pass through to the caller and do
    // not become a 400.
    try {
        return handler();
    } catch (const Invalid& invalid) {
        return HttpResponse::error(400, invalid.message);
    }
}

// The key is tested before the handler runs, so a request with a wrong key gets 401 even when its
// body is malformed too. The handler is copied into the returned function but the context is held
// by reference, so the context must outlive the router.
RouteHandler withApiKey(SandboxContext& context, RouteHandler handler) {
    return [&context, handler](const HttpRequest& request, const RouteParams& params) {
        if (!hasValidApiKey(context, request)) {
            return HttpResponse::error(401, "Invalid API key");
        }
        return guarded([&] { return handler(request, params); });
    };
}

// Built on withApiKey, so the key is tested first and the handler's Invalid is still caught. The
// customer is looked up anew for each request and lives for that one call; a handler must not keep
// the reference.
RouteHandler withCustomer(SandboxContext& context, CustomerHandler handler) {
    return withApiKey(context, [&context, handler](const HttpRequest& request, const RouteParams& params) {
        const std::optional<Customer> customer = authenticatedCustomer(context, request);
        if (!customer) {
            return HttpResponse::error(401, "Unauthorized");
        }
        return handler(request, params, *customer);
    });
}

QJsonObject customerJson(const Customer& customer) {
    return {{"id", customer.id}, {"email", customer.email}, {"created", customer.createdMs}};
}

QJsonObject projectJson(const Project& project) {
    return {{"id", project.id},
            {"name", project.name},
            {"createdAt", isoText(project.createdAt)},
            {"_count", QJsonObject{{"tickets", project.ticketCount}}}};
}

QJsonObject ticketJson(const Ticket& ticket) {
    QJsonObject json{{"id", ticket.id},
                     {"title", ticket.title},
                     {"priority", ticket.priority},
                     {"labels", QJsonArray::fromStringList(ticket.labels)},
                     {"attachments", QJsonArray::fromStringList(ticket.attachments)},
                     {"status", ticket.status},
                     {"projectId", ticket.projectId},
                     {"createdAt", isoText(ticket.createdAt)},
                     {"updatedAt", isoText(ticket.updatedAt)}};
    // Without a description the member is left out, not sent as null.
    if (ticket.description) {
        json.insert("description", *ticket.description);
    }
    return json;
}

HttpResponse searchCustomer(SandboxContext& context, const HttpRequest& request) {
    const QString email = requireText(parseBody(request), "email");
    const std::optional<Customer> customer = context.store.customerByEmail(email);
    if (!customer) {
        return HttpResponse::error(404, "No account for this e-mail address");
    }
    // Kept as text so that leading zeros survive: "004217" stays six characters long. It is saved
    // under the address as the request spelled it, which is the spelling to use when asking for
    // the last code.
    const QString code = randomText(6, "0123456789");
    context.store.saveSignInCode(email, code);
    printLine("sign-in code for " + email + ": " + code);
    return HttpResponse::json(
        200,
        QJsonObject{{"code", code}, {"message", "Sign-in code sent"}, {"data", customerJson(*customer)}});
}

HttpResponse createCustomer(SandboxContext& context, const HttpRequest& request) {
    const QJsonObject body = parseBody(request);
    const QString email = requireText(body, "email");
    // An explicit null is refused as well: the member is then present but is no object. Leaving it
    // out is fine.
    if (body.contains("metadata") && !body.value("metadata").isObject()) {
        throw Invalid{"\"metadata\" must be an object"};
    }
    // The store refuses a duplicate by returning nothing, so there is no separate lookup
    // beforehand.
    const std::optional<Customer> customer = context.store.createCustomer(email);
    if (!customer) {
        return HttpResponse::error(409, "An account with this e-mail address already exists");
    }
    return HttpResponse::json(
        200, QJsonObject{{"message", "Customer created"}, {"data", customerJson(*customer)}});
}

HttpResponse tempLogin(SandboxContext& context, const HttpRequest& request) {
    const QString email = requireText(parseBody(request), "email");
    const std::optional<Customer> customer = context.store.customerByEmail(email);
    if (!customer) {
        return HttpResponse::error(404, "No account for this e-mail address");
    }
    return HttpResponse::json(200, QJsonObject{{"auth_data", issueAuthData(context, *customer)}});
}

// No API key here, and this endpoint alone words its refusal as {"error"}.
HttpResponse refresh(SandboxContext& context, const HttpRequest& request) {
    // A body that is not a JSON object still gives 400 through guarded, while a missing or
    // non-text token gives the 401 below.
    const QJsonValue token = parseBody(request).value("appRefreshToken");
    const HttpResponse refused = HttpResponse::json(401, QJsonObject{{"error", "Invalid refresh token"}});
    if (!token.isString()) {
        return refused;
    }
    // The token is handed in before the customer is looked up, so a token whose customer has been
    // deleted meets the same refusal as an unknown one. On success the client gets a new pair and
    // must go on with the new refresh token.
    const std::optional<QString> customerId = context.store.useRefreshToken(token.toString());
    const std::optional<Customer> customer =
        customerId ? context.store.customerById(*customerId) : std::nullopt;
    if (!customer) {
        return refused;
    }
    return HttpResponse::json(200, QJsonObject{{"auth_data", issueAuthData(context, *customer)}});
}

// Exchanges a code from the authorize page for Atlassian tokens, as the real
// backend does with the OAuth client's secret, and signs the customer in.
HttpResponse atlassianLogin(SandboxContext& context, const HttpRequest& request) {
    const QJsonObject body = parseBody(request);
    const QString code = requireText(body, "code");
    const QString email = requireText(body, "email");
    // A code issued to another client would not pass Atlassian's token endpoint either.
    const std::optional<AtlassianGrant> grant = context.atlassian.authorizationCode(code);
    if (!grant || grant->clientId != context.oauthClientId) {
        return HttpResponse::error(400, "Invalid authorization code");
    }
    const std::optional<Customer> customer = context.store.customerByEmail(email);
    if (!customer) {
        return HttpResponse::error(404, "No account for this e-mail address");
    }
    // Spends the code once nothing else can refuse the request. The result has to be tested
    // although the code was valid above, because it may have expired or been used since then;
    // tokens are issued only after this succeeds.
    if (!context.atlassian.useAuthorizationCode(code)) {
        return HttpResponse::error(400, "Invalid authorization code");
    }
    return HttpResponse::json(200, QJsonObject{{"data", issueAtlassianTokens(context, *grant)},
                                               {"auth_data", issueAuthData(context, *customer)}});
}

HttpResponse createTicket(SandboxContext& context, const HttpRequest& request) {
    const QJsonObject body = parseBody(request);
    Ticket ticket;
    ticket.title = requireText(body, "title");
    const QJsonValue description = body.value("description");
    // Missing and null both leave the description unset; a number or an object is refused rather
    // than converted.
    if (description.isString()) {
        ticket.description = description.toString();
    } else if (!description.isUndefined() && !description.isNull()) {
        throw Invalid{"\"description\" must be a text"};
    }
    ticket.priority = requireOneOf(body, "priority", {"LOW", "MEDIUM", "HIGH", "BLOCKER"});
    // A new ticket can start in this one status alone.
    ticket.status = requireOneOf(body, "status", {"TO_DO"});
    ticket.projectId = requireText(body, "projectId");
    const QJsonValue labels = body.value("labels");
    if (labels.isArray()) {
        for (const QJsonValue& label : labels.toArray()) {
            if (!label.isString()) {
                throw Invalid{"\"labels\" must be a list of texts"};
            }
            ticket.labels << label.toString();
        }
    } else if (!labels.isUndefined() && !labels.isNull()) {
        throw Invalid{"\"labels\" must be a list of texts"};
    }
    // Asked after the checks on the body's shape, so a malformed request is reported as such
    // without a query. An unknown project is a bad member here and gives 400, not 404.
    if (!context.store.projectExists(ticket.projectId)) {
        throw Invalid{"Unknown project: " + ticket.projectId};
    }
    ticket.id = "tkt_" + randomText(20, kAlphanumeric);
    // One clock reading for both, so a ticket that was never changed has equal times.
    ticket.createdAt = ticket.updatedAt = QDateTime::currentDateTimeUtc();
    context.store.addTicket(ticket);
    return HttpResponse::json(201, QJsonObject{{"data", ticketJson(ticket)}, {"message", "Ticket created"}});
}

HttpResponse uploadAttachments(SandboxContext& context, const HttpRequest& request,
                               const RouteParams& params) {
    // A copy that the loop below extends; the store learns of the new names only through
    // setAttachments.
    std::optional<Ticket> ticket = context.store.ticket(params.value("ticketId"));
    if (!ticket) {
        return HttpResponse::error(404, "No ticket with id " + params.value("ticketId"));
    }
    const QByteArray contentType = request.header("content-type");
    if (!isMultipartFormData(contentType)) {
        throw Invalid{"Expected a multipart/form-data body"};
    }
    const std::optional<QList<MultipartPart>> parts = parseMultipart(contentType, request.body);
    if (!parts) {
        throw Invalid{"Malformed multipart/form-data body"};
    }
    QList<MultipartPart> files;
    for (const MultipartPart& part : *parts) {
        // Parts with another name, or without a file name, are passed over without an error; the
        // request fails only when none is left.
        if (part.name == "files" && part.hasFilename) {
            files << part;
        }
    }
    if (files.isEmpty()) {
        throw Invalid{"No \"files\" part with a file name"};
    }
    const QDir folder(context.dataDir + "/attachments/" + ticket->id);
    for (const MultipartPart& part : files) {
        UploadProblem problem;
        // The list handed over grows with the loop, so for the second file it already holds the
        // first one's stored name beside the ticket's older ones. The name that comes back is what
        // gets recorded, not the one in the part.
        const std::optional<QString> name = storeUpload(folder, part, ticket->attachments, &problem);
        if (!name) {
            return HttpResponse::error(problem.status, problem.message);
        }
        ticket->attachments << *name;
    }
    ticket->updatedAt = QDateTime::currentDateTimeUtc();
    // Receives the whole list, old names included. As it runs after the loop, a file that is
    // refused ends the request with the ticket's recorded names and update time unchanged.
    context.store.setAttachments(ticket->id, ticket->attachments, ticket->updatedAt);
    return HttpResponse::json(
        200, QJsonObject{{"data", ticketJson(*ticket)}, {"message", "Attachments uploaded"}});
}

}  // namespace

// The handlers keep a pointer to the context, so it must live as long as the router can call them.
void registerBackendRoutes(Router& router, SandboxContext& context) {
    SandboxContext* c = &context;
    router.add(
        "POST", "/api/customers/v2/search",
        withApiKey(context, [c](const HttpRequest& r, const RouteParams&) { return searchCustomer(*c, r); }));
    router.add(
        "POST", "/api/customers/v2/createCustomer",
        withApiKey(context, [c](const HttpRequest& r, const RouteParams&) { return createCustomer(*c, r); }));
    router.add(
        "POST", "/api/auth/v2/tempLogin",
        withApiKey(context, [c](const HttpRequest& r, const RouteParams&) { return tempLogin(*c, r); }));
    router.add(
        "POST", "/api/auth/v2/login",
        withApiKey(context, [c](const HttpRequest& r, const RouteParams&) { return atlassianLogin(*c, r); }));
    // Without withApiKey nothing else would catch an Invalid from parseBody, so guarded is applied
    // directly.
    router.add("POST", "/api/auth/v2/refresh", [c](const HttpRequest& r, const RouteParams&) {
        return guarded([&] { return refresh(*c, r); });
    });
    router.add(
        "GET", "/api/projects/",
        withCustomer(context, [c](const HttpRequest&, const RouteParams&, const Customer&) {
            QJsonArray projects;
            for (const Project& project : c->store.projects()) {
                projects.append(projectJson(project));
            }
            return HttpResponse::json(200, QJsonObject{{"data", projects}, {"message", "Projects fetched"}});
        }));
    router.add("POST", "/api/tickets/create",
               withCustomer(context, [c](const HttpRequest& r, const RouteParams&, const Customer&) {
                   return createTicket(*c, r);
               }));
    // The name in braces must match the one uploadAttachments reads from the route parameters.
    router.add("POST", "/api/tickets/{ticketId}/attachments",
               withCustomer(context, [c](const HttpRequest& r, const RouteParams& p, const Customer&) {
                   return uploadAttachments(*c, r, p);
               }));
    router.add("DELETE", "/api/customers/deleteAccount",
               withCustomer(context, [c](const HttpRequest&, const RouteParams&, const Customer& customer) {
                   // The account to delete comes from the access token, so the request has no way
                   // to name another one.
                   c->store.deleteCustomer(customer);
                   return HttpResponse::noContent();
               }));
    router.add(
        "GET", "/api/general/versions",
        withCustomer(context, [c](const HttpRequest&, const RouteParams&, const Customer&) {
            // Read when the request arrives, so a version set through the control routes shows in
            // the next answer.
            return HttpResponse::json(200, QJsonObject{{"data", QJsonObject{{"MacOS", c->appVersion}}}});
        }));
}

}  // namespace quibbet::sandbox
