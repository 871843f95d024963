/*
 * Sends requests to Jira's REST interface and turns the answers into the records the rest of the
 * program uses. A call builds its address with AtlassianUriBuilder, sends it through the one
 * client that AtlassianHandler holds, tests the status and then hands the body to the json
 * readers, so a refusal is told apart from an unreadable answer. What a refusal becomes depends on
 * the call: nothing, an empty list, the raw response, or a NetworkException. The service methods
 * keep no state between calls; what they share is the address in AppConfig and the client. Long
 * lists are gathered page by page inside one call, each loop with a fixed limit on pages.
 */
#include "jira_services.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrlQuery>
#include <limits>
#include <vector>

#include "atlassian_handler.h"
#include "backend/network_errors.h"
#include "core/app_config.h"
#include "core/json.h"
#include "core/logging.h"

namespace quibbet {
namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Built on the first call and then shared, which makes returning a reference sound. get() takes
// its headers by value, so a running request has its own copy.
const Headers& showPopup() {
    static const Headers headers{{QByteArray("showpopup"), QByteArray("false")}};
    return headers;
}

// The address and headers are taken by value because this is a coroutine: its frame must own them.
// Callers that keep the task and await it later, as getCreateScreen() and getSprintsForBoard() do,
// pass temporaries that are gone by then.
QCoro::Task<HttpResponse> get(QUrl url, Headers headers = {}) {
    HttpResponse response =
        co_await AtlassianHandler::instance().client().send("GET", url, QByteArray(), headers);
    co_return response;
}

// Covers the whole 2xx range, so 201 and 204 pass as well as 200. A redirect such as 302 counts as
// refused.
bool succeeded(const HttpResponse& response) {
    return response.status >= 200 && response.status <= 299;
}

// For answers that wrap their list in an object, {"values": [...]}. A missing "values" reads as
// undefined and throws like a wrong type does, while an empty list is a normal answer. Test the
// status first: a refusal's body need not have this shape.
QJsonArray valuesOf(const QByteArray& body) {
    const QJsonValue values = json::parseObject(body).value(QStringLiteral("values"));
    if (!values.isArray()) {
        throw JsonReadError(QStringLiteral("member \"values\": expected a list"));
    }
    return values.toArray();
}

// The list `member` of a successful answer. Throws NetworkException for a
// refused status (`failure` says what failed), JsonReadError for another shape.
QJsonArray listOf(const HttpResponse& response, const QString& member, const QString& failure,
                  QJsonObject* answer = nullptr) {
    // The status is tested before the body is parsed. The other way round, a refusal with an HTML
    // or empty body would surface as a reading error and its status would be lost.
    if (!succeeded(response)) {
        throw NetworkException(failure + QStringLiteral(" with status code: ") + QString::number(response.status),
                               response.status);
    }
    const QJsonObject object = json::parseObject(response.body);
    const QJsonValue list = object.value(member);
    if (!list.isArray()) {
        throw JsonReadError(QStringLiteral("member \"%1\": expected a list").arg(member));
    }
    // Hands back the whole object for callers that also need the paging members beside the list,
    // such as "nextPageToken" or "total". It is written after the checks, so a throw leaves the
    // caller's object untouched.
    if (answer) {
        *answer = object;
    }
    return list.toArray();
}

}  // namespace

QString IssueRefused::jiraText() const {
    QStringList texts = m_messages;
    // QJsonObject keeps its keys sorted, so the field texts come in order of field id, not in the
    // order Jira sent them. With the message "Invalid" and the errors {"summary": "Too long",
    // "priority": "Unknown"} the text is "Invalid Unknown Too long".
    for (auto error = m_fieldErrors.begin(); error != m_fieldErrors.end(); ++error) {
        texts.append(error.value().toString());
    }
    return texts.join(QLatin1Char(' '));
}

// `rest` is used as it comes: it must start with a slash, and ids in it must already be
// percent-encoded, as the callers here do. Query values are passed plain.
QUrl AtlassianUriBuilder::jira(const QString& cloudId, const QString& rest,
                               const QList<QPair<QString, QString>>& query) {
    QUrl url = AppConfig::instance().atlassianApiUrl();
    // TolerantMode keeps the escapes already made. In the default decoded mode the percent sign
    // itself would be escaped, turning "a%2Fb" into "a%252Fb", a different id. setPath() also
    // replaces whatever path the configured address has.
    url.setPath(QStringLiteral("/ex/jira/") + QString::fromLatin1(QUrl::toPercentEncoding(cloudId)) + rest,
                QUrl::TolerantMode);
    if (!query.isEmpty()) {
        QUrlQuery items;
        for (const auto& [name, value] : query) {
            items.addQueryItem(name, value);
        }
        url.setQuery(items);
    }
    return url;
}

// The address that needs no cloud id, hence not built by jira(): it lists the sites the token can
// reach, and a cloud id is one of the things that list provides.
QUrl AtlassianUriBuilder::fetchJiraWorkspaces() {
    QUrl url = AppConfig::instance().atlassianApiUrl();
    url.setPath(QStringLiteral("/oauth/token/accessible-resources"));
    return url;
}

// The project id is encoded so that a slash in it cannot add a path segment.
// AtlassianApiManager::fetchForgeApp() reads the answer as a JiraProperty.
QUrl AtlassianUriBuilder::fetchForgeApp(const QString& cloudId, const QString& projectId) {
    return jira(cloudId, QStringLiteral("/rest/api/3/project/") +
                             QString::fromLatin1(QUrl::toPercentEncoding(projectId)) +
                             QStringLiteral("/properties/verUrl"));
}

QCoro::Task<std::optional<QList<JiraProject>>> ReadProjectsService::getProjects(QString cloudId) {
    const HttpResponse response = co_await get(
        AtlassianUriBuilder::jira(cloudId, QStringLiteral("/rest/api/3/project/search")), showPopup());
    if (!succeeded(response)) {
        // Nothing, rather than an empty list, lets the caller tell a refusal from a site where the
        // user sees no projects.
        co_return std::nullopt;
    }
    co_return json::readList(valuesOf(response.body), &JiraProject::fromJson);
}

QCoro::Task<std::optional<QList<IssueType>>> IssuesService::getIssueTypes(QString projectId,
                                                                          QString cloudId) {
    const QList<QPair<QString, QString>> query{{QStringLiteral("projectId"), projectId},
                                               {QStringLiteral("level"), QStringLiteral("0")}};
    const QUrl url =
        AtlassianUriBuilder::jira(cloudId, QStringLiteral("/rest/api/3/issuetype/project"), query);
    const HttpResponse response = co_await get(url);
    if (!succeeded(response)) {
        co_return std::nullopt;
    }
    // This answer is a bare list, without the "values" object around it that getProjects()
    // unwraps.
    co_return json::readList(json::parseArray(response.body), &IssueType::fromJson);
}

namespace {

// One page of the create screen: its fields and whether it is the last;
// nothing for a refused status.
std::optional<std::pair<QList<CreateScreenField>, bool>> screenPage(const HttpResponse& response,
                                                                    qsizetype readBefore) {
    // A refusal is handed up as nothing, and getCreateScreen() then gives up the whole screen.
    if (!succeeded(response)) {
        return std::nullopt;
    }
    const QJsonObject answer = json::parseObject(response.body);
    const QJsonValue values = answer.value(QStringLiteral("fields"));
    if (!values.isArray()) {
        throw JsonReadError(QStringLiteral("member \"fields\": expected a list"));
    }
    QList<CreateScreenField> read = json::readList(values.toArray(), &CreateScreenField::fromJson);
    // A page that brings nothing new ends the reading whatever its counts say.
    const QJsonValue total = answer.value(QStringLiteral("total"));
    // Any one of four signs ends the reading: "isLast" is true, the page is empty, the count
    // reaches "total", or neither member is there. With 100 fields read before, a page of 20 and a
    // total of 120, 120 >= 120 makes it the last. With "isLast" false and no total, reading goes
    // on until a later page says otherwise or is empty. This must be worked out before `read` is
    // moved from below.
    const bool last = answer.value(QStringLiteral("isLast")).toBool(false) || read.isEmpty() ||
                      (total.isDouble() && readBefore + read.size() >= total.toInteger()) ||
                      (!total.isDouble() && !answer.contains(QStringLiteral("isLast")));
    return std::pair{std::move(read), last};
}

}  // namespace

QCoro::Task<std::optional<QList<CreateScreenField>>> IssuesService::getCreateScreen(QString projectId,
                                                                                    QString issueTypeId,
                                                                                    QString cloudId) {
    // Each id is encoded on its own, then joined with literal slashes; encoding the joined path
    // would escape the slashes too.
    const auto segment = [](const QString& id) {
        return QString::fromLatin1(QUrl::toPercentEncoding(id));
    };
    const QString path = QStringLiteral("/rest/api/3/issue/createmeta/") + segment(projectId) +
                         QStringLiteral("/issuetypes/") + segment(issueTypeId);
    // A plain function that returns get()'s task, not a coroutine. The address is complete before
    // it returns, so the task does not depend on `startAt` or on the captured names.
    const auto page = [&](qsizetype startAt) {
        return get(AtlassianUriBuilder::jira(
            cloudId, path,
            {{QStringLiteral("startAt"), QString::number(startAt)},
             {QStringLiteral("maxResults"), QString::number(kCreateScreenPageSize)}}));
    };
    // Jira pages the screen, at most 50 fields a page. The second page is
    // asked for with the first: a company screen of more fields than a page
    // costs one round trip instead of two, a smaller one an empty page.
    QCoro::Task<HttpResponse> firstRequest = page(0);
    QCoro::Task<HttpResponse> secondRequest = page(kCreateScreenPageSize);
    // Both requests are already under way, so awaiting them in turn costs about as long as the
    // slower one. Both are awaited before either is judged, so the early return for a refused
    // first page does not leave the second still running.
    const HttpResponse firstAnswer = co_await firstRequest;
    const HttpResponse secondAnswer = co_await secondRequest;
    auto read = screenPage(firstAnswer, 0);
    if (!read) {
        co_return std::nullopt;
    }
    QList<CreateScreenField> fields = read->first;
    bool last = read->second;
    // `pages` counts the pages already read, so it starts at 1. The limit stops a run of answers
    // that never call themselves last; the fields gathered by then are returned.
    for (int pages = 1; !last && pages < kMaxCreateScreenPages; ++pages) {
        HttpResponse answer;
        // The second answer was asked for at offset 50, so it fits only when the first page
        // brought exactly 50 fields. If Jira sent 30, using it would skip fields 30 to 49; the
        // next page is then asked for at offset 30 instead. An unused second answer is never
        // looked at, so its refusal does no harm.
        if (pages == 1 && fields.size() == kCreateScreenPageSize) {
            answer = secondAnswer;
        } else {
            QCoro::Task<HttpResponse> request = page(fields.size());
            answer = co_await request;
        }
        // The count passed is the one before this page is added; screenPage() adds the page's own
        // size. Appending first would count the page twice and could end the reading early.
        read = screenPage(answer, fields.size());
        if (!read) {
            // A refusal part way drops the fields already read, so a caller does not take a
            // partial screen for the full one.
            co_return std::nullopt;
        }
        fields.append(read->first);
        last = read->second;
    }
    co_return fields;
}

QCoro::Task<QList<Actor>> IssuesService::searchUsers(QString query, QString cloudId) {
    const QList<QPair<QString, QString>> items{{QStringLiteral("query"), query},
                                               {QStringLiteral("maxResults"), QStringLiteral("10")}};
    const HttpResponse response =
        co_await get(AtlassianUriBuilder::jira(cloudId, QStringLiteral("/rest/api/3/user/search"), items));
    if (!succeeded(response)) {
        co_return QList<Actor>();
    }
    QList<Actor> people;
    for (const QJsonValue& value : json::parseArray(response.body)) {
        // Members that are missing count in the person's favour: no "accountType" reads as
        // "atlassian" and no "active" as true. An entry is left out when it says it is something
        // else, for instance an "accountType" of "app".
        const QJsonObject user = value.toObject();
        // Apps and former users cannot be put in a field.
        if (user.value(QStringLiteral("accountType")).toString(QStringLiteral("atlassian")) ==
                QLatin1String("atlassian") &&
            user.value(QStringLiteral("active")).toBool(true)) {
            people.append(Actor::fromJson(user));
        }
    }
    co_return people;
}

QCoro::Task<QList<Actor>> IssuesService::getProjectMembers(QString projectId, QString cloudId) {
    // Declared outside the try so that the handler can log its size too. It is assigned after the
    // whole answer has been read, so a failure logs 0 and is then passed on to the caller.
    QList<Actor> actors;
    try {
        const QList<QPair<QString, QString>> query{{QStringLiteral("query"), QStringLiteral("")},
                                                   {QStringLiteral("project"), projectId}};
        const QUrl url =
            AtlassianUriBuilder::jira(cloudId, QStringLiteral("/rest/api/3/user/assignable/search"), query);
        const HttpResponse response = co_await get(url);
        // A refused status leaves the list empty, which the caller cannot tell from a project
        // without assignable users; an unreadable body throws.
        if (succeeded(response)) {
            actors = json::readList(json::parseArray(response.body), &Actor::fromJson);
        }
    } catch (...) {
        qCDebug(lcBackend).noquote() << "actors lenghts : " + QString::number(actors.size());
        throw;
    }
    qCDebug(lcBackend).noquote() << "actors lenghts : " + QString::number(actors.size());
    co_return actors;
}

QCoro::Task<QStringList> IssuesService::getLabels(QString cloudId) {
    const HttpResponse response =
        co_await get(AtlassianUriBuilder::jira(cloudId, QStringLiteral("/rest/api/3/label")));
    QStringList labels;
    if (succeeded(response)) {
        for (const QJsonValue& value : valuesOf(response.body)) {
            // A label that is not a string is turned into text by way of QVariant, since
            // QJsonValue::toString() gives an empty string for a number. The number 42 becomes the
            // label "42".
            labels.append(value.isString() ? value.toString() : value.toVariant().toString());
        }
    }
    co_return labels;
}

// `settings` is set in one place only, once a usable limit has been read. The other paths log a
// warning and leave it empty, so callers see one "not known" result and exceptions derived from
// std::exception do not reach them.
QCoro::Task<std::optional<AttachmentSettings>> IssuesService::getAttachmentSettings(QString cloudId) {
    std::optional<AttachmentSettings> settings;
    try {
        const HttpResponse response =
            co_await get(AtlassianUriBuilder::jira(cloudId, QStringLiteral("/rest/api/3/attachment/meta")));
        if (succeeded(response)) {
            const QJsonObject body = json::parseObject(response.body);
            const QJsonValue limit = body.value(QStringLiteral("uploadLimit"));
            // A limit of 0 is taken as a real limit. A missing, non-numeric or negative one gives
            // no settings at all, even when "enabled" was readable.
            if (limit.isDouble() && limit.toDouble() >= 0) {
                // A limit beyond what 63 bits hold is no limit at all.
                const double bytes = limit.toDouble();
                // Converting a double too large for qint64 is undefined, so the size is compared
                // before the cast. The bound lies just under 2^63, about 9.223e18: a limit of
                // 10485760 is kept as it is, while 1e19 becomes the largest qint64. A missing
                // "enabled" reads as true.
                settings = AttachmentSettings{body.value(QStringLiteral("enabled")).toBool(true),
                                              bytes >= 9.2e18 ? std::numeric_limits<qint64>::max()
                                                              : static_cast<qint64>(bytes)};
            } else {
                qCWarning(lcBackend) << "The attachment settings name no upload limit";
            }
        } else {
            qCWarning(lcBackend) << "The attachment settings were refused:" << response.status;
        }
    } catch (const std::exception& error) {
        qCWarning(lcBackend) << "The attachment settings could not be read:" << error.what();
    }
    co_return settings;
}

// The strings are taken by value so that they live in the coroutine's frame for as long as the
// upload runs. A refusal does not throw here; the caller must look at the returned status.
QCoro::Task<HttpResponse> IssuesService::uploadFileToJira(QString filePath, QString issueId, QString cloudId,
                                                          int number, QString fileName,
                                                          HttpClient::Progress progress) {
    // Not a JSON call: the client adds only the Atlassian token.
    QNetworkRequest request(AtlassianUriBuilder::jira(
        cloudId, QStringLiteral("/rest/api/3/issue/") +
                     QString::fromLatin1(QUrl::toPercentEncoding(issueId)) + QStringLiteral("/attachments")));
    // Jira turns away attachment uploads without this header, as part of its protection against
    // cross-site requests.
    request.setRawHeader("X-Atlassian-Token", "no-check");

    // The number keeps files of the same name apart: two called "report.pdf", numbered 1 and 2, go
    // up as "attachment1_report.pdf" and "attachment2_report.pdf". Code that looks for an uploaded
    // file among the names from getIssueAttachments() has to expect this form.
    const QString partName =
        QStringLiteral("attachment") + QString::number(number) + QLatin1Char('_') + fileName;
    const QList<HttpClient::FilePart> parts{
        {QStringLiteral("file"), partName, filePath, QStringLiteral("application/octet-stream")}};
    HttpResponse response =
        co_await AtlassianHandler::instance().client().upload(request, parts, std::move(progress));
    co_return response;
}

QCoro::Task<QList<FoundIssue>> IssuesService::searchIssues(QString cloudId, QString jql,
                                                           QString propertyKey) {
    // The user's own recent issues in one project are few; a search that
    // goes on past this many pages is not one this client asked for.
    constexpr int kMaxPages = 20;
    QList<FoundIssue> found;
    // Empty stands for the first page. Later pages can be reached only with the token of the
    // answer before, so they cannot be asked for together as getCreateScreen() does.
    QString pageToken;
    for (int page = 0; page < kMaxPages; ++page) {
        QList<QPair<QString, QString>> query{{QStringLiteral("jql"), jql},
                                             {QStringLiteral("fields"), QStringLiteral("summary")},
                                             {QStringLiteral("properties"), propertyKey},
                                             {QStringLiteral("maxResults"), QStringLiteral("100")}};
        // The rest of the query is the same for each page; just the token is added.
        if (!pageToken.isEmpty()) {
            query.append({QStringLiteral("nextPageToken"), pageToken});
        }
        const HttpResponse response =
            co_await get(AtlassianUriBuilder::jira(cloudId, QStringLiteral("/rest/api/3/search/jql"), query));
        QJsonObject answer;
        const QJsonArray list =
            listOf(response, QStringLiteral("issues"), QStringLiteral("Failed to search issues"), &answer);
        for (qsizetype i = 0; i < list.size(); ++i) {
            // The index goes into the error text, so an unreadable fourth entry is reported as
            // "issues[3]".
            const QJsonObject issue = json::asObject(list.at(i), QStringLiteral("issues[%1]").arg(i));
            // Only the properties asked for are there, and only those the issue has.
            const QJsonValue properties = issue.value(QStringLiteral("properties"));
            // An issue without the property gets an undefined value, whether "properties" is
            // missing or merely lacks the key. A property stored as JSON null stays null, so the
            // two can be told apart. The id is required; its absence fails the whole search.
            found.append({json::requireString(issue, "id"), json::optionalString(issue, "key"),
                          properties.isObject() ? properties.toObject().value(propertyKey)
                                                : QJsonValue(QJsonValue::Undefined)});
        }
        // The last page has no token at all, though the documents say null.
        const std::optional<QString> next = json::optionalString(answer, "nextPageToken");
        // Without "isLast", the presence of a token decides. A missing or empty token ends the
        // search even if "isLast" is false: going on would send a request without a token, which
        // fetches the first page again and adds its issues twice.
        if (answer.value(QStringLiteral("isLast")).toBool(!next) || !next || next->isEmpty()) {
            co_return found;
        }
        pageToken = *next;
    }
    // Reached after 20 pages, at 100 issues asked for per page, with more still to come. Throwing
    // instead of returning `found` keeps a caller from taking an incomplete list for every match.
    throw NetworkException(QStringLiteral("The issue search went on past %1 pages").arg(kMaxPages));
}

std::optional<QString> IssuesService::similarIssuesJql(const QString& projectId, const QString& typed) {
    // The id is put into the JQL without quotes, so it has to be a numeric id; a project key such
    // as "ABC" gives no query.
    static const QRegularExpression plainId(QStringLiteral("^[0-9]+$"));
    if (!plainId.match(projectId).hasMatch()) {
        return std::nullopt;
    }
    QStringList words;
    bool anyLong = false;
    QString word;
    // Closes the word being collected. Empty words, from two separators in a row, and repeated
    // ones are dropped. Short words are kept in the query but cannot justify one by themselves:
    // `anyLong` needs a word of three characters.
    const auto endWord = [&] {
        if (!word.isEmpty() && !words.contains(word)) {
            words.append(word);
            anyLong = anyLong || word.size() >= 3;
        }
        word.clear();
    };
    // Whatever is not a letter or digit separates words, so "Log-in fails, log in!" gives log, in,
    // fails and the text "log in fails". A character made of two QChars, such as an emoji,
    // separates words as well.
    for (const QChar c : typed) {
        if (c.isLetterOrNumber()) {
            word += c.toLower();
        } else {
            endWord();
        }
    }
    // The last word has no separator after it and would be lost without this call.
    endWord();
    if (!anyLong) {
        return std::nullopt;
    }
    // The words hold letters and digits alone, so none can close the quoted text. Both places are
    // filled by a single arg() call, which does not search inserted text for further place marks.
    return QStringLiteral("project = %1 AND statusCategory != Done AND text ~ \"%2\"")
        .arg(projectId, words.join(QLatin1Char(' ')));
}

QCoro::Task<QList<SimilarIssue>> IssuesService::searchSimilarIssues(QString cloudId, QString jql) {
    const QList<QPair<QString, QString>> query{{QStringLiteral("jql"), jql},
                                               {QStringLiteral("fields"), QStringLiteral("summary,status,updated")},
                                               {QStringLiteral("maxResults"), QString::number(kSimilarIssues)}};
    const HttpResponse response =
        co_await get(AtlassianUriBuilder::jira(cloudId, QStringLiteral("/rest/api/3/search/jql"), query));
    const QJsonArray list = listOf(response, QStringLiteral("issues"), QStringLiteral("Failed to search issues"));
    QList<SimilarIssue> found;
    // The bound on `found` holds the promise of at most kSimilarIssues even if the answer brings
    // more than "maxResults" asked for.
    for (qsizetype i = 0; i < list.size() && found.size() < kSimilarIssues; ++i) {
        const QJsonObject issue = json::asObject(list.at(i), QStringLiteral("issues[%1]").arg(i));
        // Read leniently: a missing summary or status becomes an empty string, because toObject()
        // and toString() give empty values for another type. The id is still required.
        const QJsonObject fields = issue.value(QStringLiteral("fields")).toObject();
        const QJsonObject status = fields.value(QStringLiteral("status")).toObject();
        found.append({json::requireString(issue, "id"), json::optionalString(issue, "key").value_or(QString()),
                      fields.value(QStringLiteral("summary")).toString(),
                      status.value(QStringLiteral("name")).toString()});
    }
    co_return found;
}

// The document is sent as the caller built it; nothing here checks its form.
QCoro::Task<QString> IssuesService::addComment(QString cloudId, QString issueIdOrKey, QByteArray body) {
    const HttpResponse response = co_await AtlassianHandler::instance().client().send(
        "POST",
        AtlassianUriBuilder::jira(cloudId, QStringLiteral("/rest/api/3/issue/") +
                                               QString::fromLatin1(QUrl::toPercentEncoding(issueIdOrKey)) +
                                               QStringLiteral("/comment")),
        body);
    if (!succeeded(response)) {
        throw NetworkException(
            QStringLiteral("Failed to add the comment with status code: ") + QString::number(response.status),
            response.status);
    }
    // A success status whose answer has no id still throws, since the caller is promised the id of
    // the new comment.
    co_return json::requireString(json::parseObject(response.body), "id");
}

QCoro::Task<QList<FoundComment>> IssuesService::getComments(QString cloudId, QString issueIdOrKey,
                                                            QString propertyKey) {
    constexpr int kPageSize = 100;
    constexpr int kMaxPages = 50;
    QList<FoundComment> found;
    for (int page = 0; page < kMaxPages; ++page) {
        // Pages are addressed by offset: page 0 starts at 0, page 1 at 100, page 2 at 200.
        const QList<QPair<QString, QString>> query{{QStringLiteral("startAt"), QString::number(page * kPageSize)},
                                                   {QStringLiteral("maxResults"), QString::number(kPageSize)},
                                                   {QStringLiteral("expand"), QStringLiteral("properties")}};
        const HttpResponse response = co_await get(AtlassianUriBuilder::jira(
            cloudId,
            QStringLiteral("/rest/api/3/issue/") + QString::fromLatin1(QUrl::toPercentEncoding(issueIdOrKey)) +
                QStringLiteral("/comment"),
            query));
        QJsonObject answer;
        const QJsonArray list = listOf(response, QStringLiteral("comments"),
                                       QStringLiteral("Failed to read the issue's comments"), &answer);
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QJsonObject comment = json::asObject(list.at(i), QStringLiteral("comments[%1]").arg(i));
            // Made anew for each comment, so a comment without the property stays undefined and
            // does not inherit the value of the one before.
            QJsonValue property(QJsonValue::Undefined);
            // Comments carry their properties as a list of key and value pairs, not as the object
            // keyed by name that searchIssues() reads, so the key has to be looked for.
            for (const QJsonValue& entry : comment.value(QStringLiteral("properties")).toArray()) {
                if (entry.toObject().value(QStringLiteral("key")).toString() == propertyKey) {
                    property = entry.toObject().value(QStringLiteral("value"));
                }
            }
            found.append({json::requireString(comment, "id"), property});
        }
        // Without a "total", the number found so far stands in for it, and full pages cannot
        // exceed that, so reading ends. With a total of 250, page 1 goes on because 200 < 250, and
        // page 2 ends because 300 >= 250. An empty page ends it whatever the total says.
        const qint64 total = answer.value(QStringLiteral("total")).toInteger(found.size());
        if (list.isEmpty() || (page + 1) * kPageSize >= total) {
            co_return found;
        }
    }
    // Fifty pages of 100 cover 5000 comments; a total of exactly 5000 still returns normally from
    // the last page. Beyond that the call fails rather than return part of the list.
    throw NetworkException(QStringLiteral("The issue's comments went on past %1 pages").arg(kMaxPages));
}

QCoro::Task<QList<IssueAttachment>> IssuesService::getIssueAttachments(QString cloudId,
                                                                       QString issueIdOrKey) {
    const QList<QPair<QString, QString>> query{{QStringLiteral("fields"), QStringLiteral("attachment")}};
    const HttpResponse response = co_await get(AtlassianUriBuilder::jira(
        cloudId,
        QStringLiteral("/rest/api/3/issue/") + QString::fromLatin1(QUrl::toPercentEncoding(issueIdOrKey)),
        query));
    if (!succeeded(response)) {
        throw NetworkException(QStringLiteral("Failed to read the issue's attachments with status code: ") +
                                   QString::number(response.status),
                               response.status);
    }
    const QJsonObject fields = json::asObject(
        json::parseObject(response.body).value(QStringLiteral("fields")), QStringLiteral("fields"));
    const QJsonValue attachments = fields.value(QStringLiteral("attachment"));
    // A missing or null member means no files and gives an empty list; any other type than a list
    // is an error, so a misread answer is not mistaken for an issue without attachments.
    if (attachments.isUndefined() || attachments.isNull()) {
        co_return QList<IssueAttachment>{};
    }
    if (!attachments.isArray()) {
        throw JsonReadError(QStringLiteral("member \"attachment\": expected a list"));
    }
    // The plus sign turns the lambda into a plain function pointer, the same kind of argument as
    // &Board::fromJson in the other calls.
    co_return json::readList(
        attachments.toArray(), +[](const QJsonObject& attachment) {
            return IssueAttachment{json::requireString(attachment, "filename"),
                                   json::requireWhole<qint64>(attachment, "size")};
        });
}

QCoro::Task<QList<Board>> ReadBoardsService::getBoards(QString projectKeyOrId, QString cloudId) {
    const QList<QPair<QString, QString>> query{{QStringLiteral("projectKeyOrId"), projectKeyOrId}};
    const QUrl url = AtlassianUriBuilder::jira(cloudId, QStringLiteral("/rest/agile/1.0/board"), query);
    const HttpResponse response = co_await get(url, showPopup());
    if (!succeeded(response)) {
        // getSprintsForBoard() builds on this: a refused board list leads to no sprint requests
        // and an empty result.
        co_return QList<Board>{};
    }
    co_return json::readList(valuesOf(response.body), &Board::fromJson);
}

QCoro::Task<QList<Sprint>> ReadBoardsService::getSprintsForBoard(QString projectKeyOrId, QString cloudId) {
    const QList<Board> boards = co_await getBoards(projectKeyOrId, cloudId);
    // Every board's sprints are asked for at once (one round trip instead of
    // one per board) and gathered in board order, as one after another would.
    std::vector<QCoro::Task<HttpResponse>> reads;
    reads.reserve(static_cast<size_t>(boards.size()));
    for (const Board& board : boards) {
        // get() copies the address and headers into its own frame, so the task stays valid in the
        // vector after these temporaries and the loop variable are gone.
        reads.push_back(get(AtlassianUriBuilder::jira(
                                cloudId, QStringLiteral("/rest/agile/1.0/board/%1/sprint").arg(board.id)),
                            showPopup()));
    }
    QList<Sprint> sprints;
    for (QCoro::Task<HttpResponse>& read : reads) {
        const HttpResponse response = co_await read;
        // A refused board is passed over so that the others' sprints still come through. An
        // unreadable answer after a success status is not skipped; it throws and ends the whole
        // call.
        if (!succeeded(response)) {
            continue;
        }
        for (const Sprint& sprint : json::readList(valuesOf(response.body), &Sprint::fromJson)) {
            if (sprint.state != QLatin1String("closed")) {
                sprints.append(sprint);
            }
        }
    }
    co_return sprints;
}

QCoro::Task<HttpResponse> ReadBoardsService::moveIssueToSprint(QString cloudId, qint64 sprintId,
                                                               QString issueId) {
    // Jira takes a list of issues here, so the single id is wrapped in one: {"issues":["10001"]}.
    // As with uploadFileToJira(), a refusal comes back as a response for the caller to judge.
    const QByteArray body = json::ObjectWriter().add("issues", QJsonValue(QJsonArray{issueId})).toJson();
    HttpResponse response = co_await AtlassianHandler::instance().client().send(
        "POST",
        AtlassianUriBuilder::jira(cloudId, QStringLiteral("/rest/agile/1.0/sprint/%1/issue").arg(sprintId)),
        body);
    co_return response;
}

QCoro::Task<QList<JiraWorkspace>> AtlassianApiManager::fetchJiraWorkspaces() {
    const HttpResponse response = co_await get(AtlassianUriBuilder::fetchJiraWorkspaces());
    // Exactly 200 is wanted here, not the 2xx range of succeeded(). A refusal throws, so an empty
    // list means that the account has no sites.
    if (response.status != 200) {
        throw NetworkException(
            QStringLiteral("Failed to fetch Jira workspaces: ") + QString::number(response.status),
            response.status);
    }
    co_return json::readList(json::parseArray(response.body), &JiraWorkspace::fromJson);
}

QCoro::Task<JiraUser> AtlassianApiManager::getCurrentUser(QString cloudId) {
    // The address ends in "/myself", so the answer describes whoever the token belongs to; no user
    // id is passed.
    const HttpResponse response = co_await get(AtlassianUriBuilder::accountInfo(cloudId));
    if (response.status != 200) {
        throw NetworkException(QStringLiteral("Failed to fetch current user. Status code: ") +
                               QString::number(response.status));
    }
    co_return JiraUser::fromJson(json::parseObject(response.body));
}

QCoro::Task<CreatedIssue> AtlassianApiManager::createIssue(QByteArray issueDocument, QString cloudId) {
    const HttpResponse response = co_await AtlassianHandler::instance().client().send(
        "POST", AtlassianUriBuilder::createIssue(cloudId), issueDocument);
    if (!succeeded(response)) {
        const QString message =
            QStringLiteral("Failed to create issue with status code: ") + QString::number(response.status);
        if (response.status == 400) {
            // Jira's validation answer; any other shape is just a refusal.
            const QJsonDocument document = QJsonDocument::fromJson(response.body);
            // QJsonDocument is used directly because it does not throw: a body that is not JSON
            // gives an empty object, both collections stay empty, and the plain NetworkException
            // below still carries the status.
            const QJsonObject errors = document.object().value(QStringLiteral("errors")).toObject();
            QStringList messages;
            for (const QJsonValue& text :
                 document.object().value(QStringLiteral("errorMessages")).toArray()) {
                if (text.isString() && !text.toString().isEmpty()) {
                    messages.append(text.toString());
                }
            }
            QJsonObject fieldErrors;
            for (auto error = errors.begin(); error != errors.end(); ++error) {
                // Keeping strings alone lets jiraText() join the values without checking their
                // type.
                if (error.value().isString()) {
                    fieldErrors.insert(error.key(), error.value());
                }
            }
            // IssueRefused is thrown only when there is something to show.
            // {"errorMessages":[],"errors":{"summary":"Required"}} gives one whose jiraText() is
            // "Required"; a 400 with neither falls through. As it derives from NetworkException, a
            // handler for it must stand before one for the base class.
            if (!messages.isEmpty() || !fieldErrors.isEmpty()) {
                throw IssueRefused(message, response.status, messages, fieldErrors);
            }
        }
        throw NetworkException(message, response.status);
    }
    const QJsonObject answer = json::parseObject(response.body);
    co_return CreatedIssue{json::requireString(answer, "id"), json::optionalString(answer, "key")};
}

QCoro::Task<JiraProperty> AtlassianApiManager::fetchForgeApp(QString cloudId, QString projectId) {
    try {
        const HttpResponse response = co_await get(AtlassianUriBuilder::fetchForgeApp(cloudId, projectId));
        // Any other status, such as 404 for a project without the property, is no error here and
        // falls through to the fallback, like an exception caught below.
        if (response.status == 200) {
            co_return JiraProperty::fromJson(json::parseObject(response.body));
        }
    } catch (const std::exception& error) {
        qCDebug(lcBackend) << "Project property unreadable:" << error.what();
    }
    co_return JiraProperty::fallback();
}

}  // namespace quibbet
