/*
 * Runs a JQL search over the stored issues and answers one page of it. searchJql is the entry:
 * tokenize splits the text, parse folds the tokens into a Query of optional conditions, the issues
 * are filtered against these, and pageStart turns the client's page token back into an offset. No
 * search state is kept between calls, so each page repeats the whole search and the client must
 * send the same JQL along with the token. A query or token that cannot be read ends the call with
 * a 400 through refuse or badJql, neither of which returns.
 */
#include "jira_search_routes.h"

#include <QTimeZone>

#include "jira_common.h"
#include "jira_issue_routes.h"

namespace quibbet::sandbox {

namespace {

constexpr qint64 kMaxPageSize = 100;
// The refusal in searchJql spells this number out in its text, so both change together.
constexpr qsizetype kMaxPropertyKeys = 5;
const QByteArray kPageTokenPrefix = "sandbox-page:";

[[noreturn]] void badJql(const QString& message) {
    refuse(400, "Error in the JQL Query: " + message);
}

// kind keeps quoted text apart from bare words once the quotes are gone: parse takes a field name,
// AND or currentUser as a Word only, while a project or a date may be either.
struct Token {
    enum Kind { Word, Text, Operator, Punctuation } kind;
    QString text;
};

QList<Token> tokenize(const QString& jql) {
    QList<Token> tokens;
    qsizetype i = 0;
    // The extra signs let a date or a time stay one word: 2024-03-05, 2024/03/05, 10:30. A date
    // with a time has a space inside and must be quoted, or 10:30 is read where AND is expected.
    auto isWordCharacter = [](QChar c) {
        return c.isLetterOrNumber() || c == '_' || c == '-' || c == '/' || c == ':' || c == '.';
    };
    while (i < jql.size()) {
        const QChar c = jql.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == '"' || c == '\'') {
            QString text;
            qsizetype j = i + 1;
            for (; j < jql.size() && jql.at(j) != c; ++j) {
                // The backslash is dropped and the next character kept as it stands, so an escaped
                // quote does not close the string.
                if (jql.at(j) == '\\' && j + 1 < jql.size()) {
                    ++j;
                }
                text += jql.at(j);
            }
            if (j >= jql.size()) {
                badJql("The quoted string starting at character " + QString::number(i + 1) +
                       " is not closed.");
            }
            tokens.append({Token::Text, text});
            i = j + 1;
        } else if (QStringLiteral("=!<>~").contains(c)) {
            QString op(c);
            // Joins a two-character operator into one token, so ">=" is not read as ">" and "=".
            if (i + 1 < jql.size() && (jql.at(i + 1) == '=' || jql.at(i + 1) == '~')) {
                op += jql.at(i + 1);
            }
            tokens.append({Token::Operator, op});
            i += op.size();
        } else if (c == '(' || c == ')' || c == ',') {
            tokens.append({Token::Punctuation, QString(c)});
            ++i;
        } else if (isWordCharacter(c)) {
            qsizetype j = i;
            while (j < jql.size() && isWordCharacter(jql.at(j))) {
                ++j;
            }
            tokens.append({Token::Word, jql.mid(i, j - i)});
            i = j;
        } else {
            badJql(
                QString("The character '%1' is a reserved JQL character. You must enclose it in a string or "
                        "use the escape '\\u%2' instead.")
                    .arg(c)
                    .arg(c.unicode(), 4, 16, QChar('0')));
        }
    }
    return tokens;
}

// What the JQL asks for.
struct Query {
    std::optional<JiraProject> project;
    std::optional<QString> creatorId;
    std::optional<QString> reporterId;
    std::optional<QDateTime> createdFrom;
    bool createdStrictlyAfter = false;
};

// A JQL date in the searching user's own time zone, as Jira reads it.
QDateTime jqlDate(const QString& text, const AtlassianUser& account) {
    // A missing time zone, or a name Qt does not know, falls back to UTC.
    const QTimeZone zone = account.timeZone ? QTimeZone(account.timeZone->toUtf8()) : QTimeZone::utc();
    // A format must fit the whole text: "2024/03/05" fails the first three and fits the fourth,
    // which gives midnight.
    for (const char* format : {"yyyy-MM-dd HH:mm", "yyyy/MM/dd HH:mm", "yyyy-MM-dd", "yyyy/MM/dd"}) {
        QDateTime time = QDateTime::fromString(text, QString::fromLatin1(format));
        if (time.isValid()) {
            // Keeps the clock reading and changes only the zone it is read in: "2024-03-05 09:00"
            // for Europe/Berlin is 08:00 UTC.
            time.setTimeZone(zone.isValid() ? zone : QTimeZone::utc());
            return time;
        }
    }
    refuse(400,
           "Date value '" + text +
               "' for field 'created' is invalid. Valid formats include: 'yyyy/MM/dd HH:mm', "
               "'yyyy-MM-dd HH:mm', 'yyyy/MM/dd', 'yyyy-MM-dd', or a period format e.g. '-5d', '4w 2d'.");
}

Query parse(SandboxContext& context, const GatewayCall& call, const QString& jql) {
    const QList<Token> tokens = tokenize(jql);
    Query query;
    qsizetype at = 0;
    // Returns a reference into tokens, which is const and outlives the loop, so field and op stay
    // usable after further calls.
    auto next = [&](const char* expected) -> const Token& {
        if (at >= tokens.size()) {
            badJql(QString("Expecting %1 but reached the end of the query.").arg(expected));
        }
        return tokens.at(at++);
    };
    QSet<QString> seen;
    while (true) {
        const Token& field = next("a field name");
        const QString name = field.text.toLower();
        // The name is lower-cased first, so "Project" and "project" are the same field, and a
        // second clause on it is refused instead of overwriting the first.
        if (field.kind != Token::Word || seen.contains(name)) {
            badJql(
                "The sandbox reads each of project, creator, reporter and created once, joined by AND; not "
                "'" +
                field.text + "'.");
        }
        seen << name;
        const Token& op = next("an operator");
        if (name == "project" && op.text == "=") {
            const Token& value = next("a project");
            if (value.kind != Token::Word && value.kind != Token::Text) {
                badJql("Expecting a project but got '" + value.text + "'.");
            }
            query.project = context.atlassian.project(call.site.id, value.text);
            if (!query.project) {
                refuse(400, "The value '" + value.text + "' does not exist for the field 'project'.");
            }
        } else if ((name == "creator" || name == "reporter") && op.text == "=") {
            const Token& function = next("currentUser()");
            // The order of the tests matters: next consumes a token, and || stops at the first
            // mismatch, so the brackets are read only after the name fits.
            if (function.kind != Token::Word ||
                function.text.compare("currentUser", Qt::CaseInsensitive) != 0 || next("(").text != "(" ||
                next(")").text != ")") {
                badJql("The sandbox compares " + name + " with currentUser() only.");
            }
            (name == "creator" ? query.creatorId : query.reporterId) = call.account.accountId;
        } else if (name == "created" && (op.text == ">=" || op.text == ">")) {
            const Token& value = next("a date");
            if (value.kind != Token::Word && value.kind != Token::Text) {
                badJql("Expecting a date but got '" + value.text + "'.");
            }
            query.createdFrom = jqlDate(value.text, call.account);
            query.createdStrictlyAfter = op.text == ">";
        } else {
            badJql(
                "The sandbox reads 'project =', 'creator = currentUser()', 'reporter = currentUser()' and "
                "'created >=' or 'created >' only; not '" +
                field.text + " " + op.text + "'.");
        }
        // The query may end only after a whole clause: after a trailing AND the loop goes round
        // and next refuses the missing field name. ORDER BY is refused below, as ORDER stands
        // where AND is expected.
        if (at == tokens.size()) {
            break;
        }
        const Token& join = next("AND");
        if (join.kind != Token::Word || join.text.compare("AND", Qt::CaseInsensitive) != 0) {
            badJql("The sandbox joins clauses with AND only; not '" + join.text + "'.");
        }
    }
    // Past this check project is set, which lets searchJql dereference it without testing it
    // again.
    if (!query.project) {
        refuse(400,
               "Unbounded JQL queries are not allowed here. Please add a search restriction to your query.");
    }
    return query;
}

qint64 pageStart(const GatewayCall& call) {
    const QString token = call.query("nextPageToken");
    if (token.isNull()) {
        return 0;
    }
    const QByteArray decoded = QByteArray::fromBase64(token.toLatin1(), QByteArray::Base64UrlEncoding);
    bool ok = false;
    // Without the prefix ok stays false and start is -1; a number that does not parse leaves ok
    // false too. Both are refused below.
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
    const Query query = parse(context, call, jql);
    const QStringList properties = listParameter(call, "properties");
    if (properties.size() > kMaxPropertyKeys) {
        refuse(400, "A maximum of 5 issue property keys can be specified.");
    }
    const qint64 start = pageStart(call);
    // At least 1, so that the next page's offset moves forward: 0 gives 1, and 500 gives 100.
    const qint64 size = qBound<qint64>(1, numberParameter(call, "maxResults", 50), kMaxPageSize);

    // Issues made before the sandbox kept their creator and date match no such clause.
    auto reporterOf = [](const JiraIssue& issue) {
        // An issue without a reporter id counts its creator as the reporter.
        const QString reporter = issue.fields.value("reporter").toObject().value("id").toString();
        return reporter.isEmpty() ? issue.creatorId : reporter;
    };
    QList<JiraIssue> matching;
    for (const JiraIssue& issue : context.atlassian.allIssues()) {
        // With ">=" an issue created exactly at the given time stays, with ">" it is dropped.
        // Without a created clause no issue is too early, even one with no valid date.
        const bool tooEarly =
            query.createdFrom && (!issue.created.isValid() || issue.created < *query.createdFrom ||
                                  (query.createdStrictlyAfter && issue.created == *query.createdFrom));
        if (issue.siteId == call.site.id && issue.projectId == query.project->id &&
            (!query.creatorId || issue.creatorId == *query.creatorId) &&
            (!query.reporterId || reporterOf(issue) == *query.reporterId) && !tooEarly) {
            matching << issue;
        }
    }

    // The enhanced search gives only ids unless fields are asked for.
    const QStringList fields = listParameter(call, "fields");
    QJsonArray issues;
    // A start past the end skips the loop, so the answer is an empty last page, not an error.
    for (qint64 i = start; i < matching.size() && i < start + size; ++i) {
        issues.append(
            issueJson(context, call, matching.at(i), fields,
                      properties.isEmpty() ? std::nullopt : std::optional<QStringList>(properties)));
    }
    // With 120 matches and size 50, start 0 gives a token for 50 and start 50 one for 100; there
    // 150 >= 120 ends the search with 20 issues and no token.
    const bool last = start + size >= matching.size();
    QJsonObject answer{{"issues", issues}, {"isLast", last}};
    // Real answers leave the token out on the last page rather than sending null.
    if (!last) {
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
