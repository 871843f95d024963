/*
 * Answers a JQL search one page at a time. searchJql() parses the query, filters all issues of the
 * store, sorts the matches and cuts a page out of them; the token for the next page holds just the
 * offset where it starts, which pageStart() reads back. No result is kept between calls, so a
 * client has to repeat the same query with each token for the offsets to fit.
 */
#include "jira_search_routes.h"

#include "jira_common.h"
#include "jira_issue_routes.h"
#include "jql_query.h"

namespace quibbet::sandbox {

namespace {

// The enhanced search returns at most 5000 issues a page, and fewer when
// fields or properties are asked for.
constexpr qint64 kMaxIdsPage = 5000;
constexpr qint64 kMaxIssuesPage = 100;
constexpr qsizetype kMaxPropertyKeys = 5;
const QByteArray kPageTokenPrefix = "sandbox-page:";

qint64 pageStart(const GatewayCall& call) {
    const QString token = call.query("nextPageToken");
    if (token.isNull()) {
        return 0;
    }
    const QByteArray decoded = QByteArray::fromBase64(token.toLatin1(), QByteArray::Base64UrlEncoding);
    bool ok = false;
    // ok stays false when the prefix is missing, so a foreign token, a bad number and a negative
    // offset all end in the same 400.
    const qint64 start =
        decoded.startsWith(kPageTokenPrefix) ? decoded.mid(kPageTokenPrefix.size()).toLongLong(&ok) : -1;
    if (!ok || start < 0) {
        refuse(400, "The provided next page token is invalid or expired.");
    }
    return start;
}

HttpResponse searchJql(SandboxContext& context, const GatewayCall& call) {
    const QString jql = call.query("jql");
    if (jql.trimmed().isEmpty()) {
        refuse(400,
               "Unbounded JQL queries are not allowed here. Please add a search restriction to your query.");
    }
    const JqlQuery query = JqlQuery::parse(context, call, jql);
    const QStringList properties = listParameter(call, "properties");
    if (properties.size() > kMaxPropertyKeys) {
        refuse(400, "A maximum of 5 issue property keys can be specified.");
    }
    // The enhanced search gives only ids unless fields are asked for.
    const QStringList fields = listParameter(call, "fields");
    const qint64 start = pageStart(call);
    // Sizes out of range move to the nearest bound: 0 becomes 1, and 500 stays 500 for ids alone
    // but becomes 100 once fields or properties are asked for.
    const qint64 size =
        qBound<qint64>(1, numberParameter(call, "maxResults", 50),
                       fields.isEmpty() && properties.isEmpty() ? kMaxIdsPage : kMaxIssuesPage);

    QList<JiraIssue> matching;
    for (const JiraIssue& issue : context.atlassian.allIssues()) {
        if (query.matches(context, issue)) {
            matching << issue;
        }
    }
    // Sorting has to precede the cut, since offsets count positions in the sorted list.
    query.sort(matching);

    QJsonArray issues;
    for (qint64 i = start; i < matching.size() && i < start + size; ++i) {
        issues.append(
            issueJson(context, call, matching.at(i), fields,
                      properties.isEmpty() ? std::nullopt : std::optional<QStringList>(properties)));
    }
    const bool last = start + size >= matching.size();
    QJsonObject answer{{"issues", issues}, {"isLast", last}};
    // Real answers leave the token out on the last page rather than sending null.
    if (!last) {
        // A start of 50 with a size of 50 travels as "sandbox-page:100", in the Base64 variant
        // that pageStart() decodes.
        const QByteArray token = kPageTokenPrefix + QByteArray::number(start + size);
        answer.insert("nextPageToken", QString::fromLatin1(token.toBase64(QByteArray::Base64UrlEncoding)));
    }
    return HttpResponse::json(200, answer);
}

}  // namespace

void registerJiraSearchRoutes(Router& router, SandboxContext& context) {
    router.add("GET", "/ex/jira/{cloudId}/rest/api/3/search/jql", gatewayRoute(context, searchJql));
}

}  // namespace quibbet::sandbox
