/*
 * Answers the routes that list boards, list a board's sprints and move issues into a sprint. The
 * handlers run behind gatewayRoute(), so the account and the site are already settled in the
 * GatewayCall, and refuse() leaves a handler by an exception that becomes the error answer. Both
 * lists first gather what fits and then let agilePage() cut out one page. The move checks the
 * sprint, the body and the listed issues before it changes anything.
 */
#include "jira_agile_routes.h"

#include "jira_common.h"

namespace quibbet::sandbox {

namespace {

// Inclusive: 50 issues pass, 51 are refused. The refusal text in moveToSprint() spells the number
// out, so the two must change together.
constexpr qsizetype kMaxIssuesPerMove = 50;

// A numeric path id; `missing` as a 404 when it is not a number.
qint64 pathNumber(const GatewayCall& call, const QString& name, const QString& missing) {
    bool ok = false;
    const qint64 value = call.params.value(name).toLongLong(&ok);
    // An empty or missing parameter fails to convert as well. Negative numbers get through and are
    // left to the caller's lookup.
    if (!ok) {
        refuse(404, missing);
    }
    return value;
}

// {"maxResults", "startAt", "isLast", "values"}: the Agile API's page, without "total".
QJsonObject agilePage(const GatewayCall& call, const QJsonArray& all) {
    const qint64 startAt = numberParameter(call, "startAt", 0);
    // A larger wish is cut to 50 without an error, and the answer reports the size really used:
    // maxResults=200 comes back as 50.
    const qint64 maxResults = qMin<qint64>(numberParameter(call, "maxResults", 50), 50);
    // "isLast" is reckoned from the page size, not from the entries returned: of 120 entries,
    // startAt 50 gives 100 >= 120, false, and startAt 100 gives 150 >= 120, true.
    return {{"maxResults", maxResults},
            {"startAt", startAt},
            {"isLast", startAt + maxResults >= all.size()},
            {"values", pageOf(all, startAt, maxResults)}};
}

HttpResponse boards(SandboxContext& context, const GatewayCall& call) {
    // Stays empty when the parameter is missing or empty. Otherwise the project is looked up
    // first, so that a key and an id both end as the project's id.
    std::optional<QString> projectId;
    const QString projectKeyOrId = call.query("projectKeyOrId");
    if (!projectKeyOrId.isEmpty()) {
        const std::optional<JiraProject> project = context.atlassian.project(call.site.id, projectKeyOrId);
        if (!project) {
            refuse(400, "No project could be found with key or id '" + projectKeyOrId + "'.");
        }
        projectId = project->id;
    }
    QJsonArray all;
    for (const JiraBoard& board : context.atlassian.boards(call.site.id, projectId)) {
        // No "location": real answers often leave it out.
        all.append(QJsonObject{
            {"id", board.id},
            {"self", QString(call.apiBase + "/rest/agile/1.0/board/" + QString::number(board.id))},
            {"name", board.name},
            {"type", board.type}});
    }
    return HttpResponse::json(200, agilePage(call, all));
}

QJsonObject sprintJson(const GatewayCall& call, const JiraSprint& sprint) {
    QJsonObject json{{"id", sprint.id},
                     {"self", QString(call.apiBase + "/rest/agile/1.0/sprint/" + QString::number(sprint.id))},
                     {"state", sprint.state},
                     {"name", sprint.name},
                     {"originBoardId", sprint.originBoardId}};
    const std::pair<const char*, std::optional<QString>> optional[] = {{"startDate", sprint.startDate},
                                                                       {"endDate", sprint.endDate},
                                                                       {"completeDate", sprint.completeDate},
                                                                       {"goal", sprint.goal}};
    // A value the sprint does not have is left out of the answer, not written as null.
    for (const auto& [member, value] : optional) {
        if (value) {
            json.insert(QLatin1String(member), *value);
        }
    }
    return json;
}

HttpResponse boardSprints(SandboxContext& context, const GatewayCall& call) {
    const QString missing = "Board does not exist or you do not have permission to see it.";
    // A path id that is no number and a number without a board get the same 404 text, so a client
    // cannot tell the two apart.
    const std::optional<JiraBoard> board =
        context.atlassian.board(call.site.id, pathNumber(call, "boardId", missing));
    if (!board) {
        refuse(404, missing);
    }
    if (board->type != "scrum") {
        refuse(400, "The board does not support sprints");
    }
    // "active,closed" gives two states. Skipping empty parts turns a missing parameter into an
    // empty list, which means no filter; without it the list would hold one empty text and no
    // sprint with a state would fit.
    const QStringList states = call.query("state").split(',', Qt::SkipEmptyParts);
    QJsonArray all;
    for (const JiraSprint& sprint : context.atlassian.sprints(board->id)) {
        if (states.isEmpty() || states.contains(sprint.state)) {
            all.append(sprintJson(call, sprint));
        }
    }
    return HttpResponse::json(200, agilePage(call, all));
}

HttpResponse moveToSprint(SandboxContext& context, const GatewayCall& call) {
    const QString missing = "Sprint does not exist or you do not have permission to see it.";
    const std::optional<JiraSprint> sprint =
        context.atlassian.sprint(call.site.id, pathNumber(call, "sprintId", missing));
    if (!sprint) {
        refuse(404, missing);
    }
    const QJsonValue issues = jiraBody(call.request).value("issues");
    if (!issues.isArray() || issues.toArray().isEmpty() || issues.toArray().size() > kMaxIssuesPerMove) {
        refuse(400, "\"issues\" must list 1 to 50 issue ids or keys.");
    }
    // Only exactly "closed" is closed, as Jira Software writes it.
    if (sprint->state == "closed") {
        refuse(400, "Issues cannot be moved to a closed sprint.");
    }
    // Collects the ids first, whether the body gave ids or keys. If the third entry is unknown,
    // the refusal comes before any issue has moved.
    QStringList ids;
    for (const QJsonValue& value : issues.toArray()) {
        // An entry that is not a text, such as the number 10001, is not looked up and ends in the
        // refusal below.
        const std::optional<JiraIssue> issue =
            value.isString() ? context.atlassian.issue(call.site.id, value.toString()) : std::nullopt;
        if (!issue) {
            const QString shown = value.isString() ? value.toString() : QString("(not a text)");
            refuse(400, "Issue '" + shown + "' does not exist or you do not have permission to see it.");
        }
        ids << issue->id;
    }
    // Reached only when each listed issue was found.
    context.atlassian.moveToSprint(ids, sprint->id);
    return HttpResponse::noContent();
}

}  // namespace

void registerJiraAgileRoutes(Router& router, SandboxContext& context) {
    // The names in braces must stay as they are: gatewayRoute() reads "cloudId" from the
    // parameters, and the handlers read "boardId" and "sprintId".
    const QString agile = "/ex/jira/{cloudId}/rest/agile/1.0/";
    router.add("GET", agile + "board", gatewayRoute(context, boards));
    router.add("GET", agile + "board/{boardId}/sprint", gatewayRoute(context, boardSprints));
    router.add("POST", agile + "sprint/{sprintId}/issue", gatewayRoute(context, moveToSprint));
}

}  // namespace quibbet::sandbox
