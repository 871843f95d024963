/*
 * Replays the GET requests found in a sandbox request log and times their answers from one common
 * start. The log is first reduced to unique reads, then each read is linked to at most one
 * prerequisite, worked out from its path alone. Reads without one go out together, and the others
 * are sent from the finished handler of the read they wait for. Those handlers write into local
 * variables of send, so it returns only when no reply is open or the open ones are cut off.
 */
#include "bare_jira_client.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <cstdio>
#include <functional>

#include "wait_until.h"

namespace {

// The one chain among the form's reads: a board's sprints can only be asked
// for once the project's boards are known, and an issue type's create screen
// once the project's issue types are. Every other read needs only the project.
QString prerequisiteOf(const QString& path) {
    // The answer waited for is the board list: /ex/jira/x/rest/agile/1.0/board/7/sprint gives
    // /ex/jira/x/rest/agile/1.0/board.
    static const QRegularExpression sprints(QStringLiteral("^(.*/rest/agile/1\\.0/board)/[^/]+/sprint$"));
    static const QRegularExpression createScreen(
        QStringLiteral("^(.*/rest/api/3/)issue/createmeta/[^/]+/issuetypes/[^/]+$"));
    if (const QRegularExpressionMatch match = sprints.match(path); match.hasMatch()) {
        return match.captured(1);
    }
    // Here the tail is replaced: .../rest/api/3/issue/createmeta/10/issuetypes/4 gives
    // .../rest/api/3/issuetype/project.
    if (const QRegularExpressionMatch match = createScreen.match(path); match.hasMatch()) {
        return match.captured(1) + QStringLiteral("issuetype/project");
    }
    return {};
}

}  // namespace

BareJiraClient::BareJiraClient(QUrl base, QByteArray accessToken, bool http2)
    : m_base(std::move(base)), m_authorization("Bearer " + accessToken), m_http2(http2) {}

QList<BareJiraClient::Read> BareJiraClient::readsIn(const QJsonArray& log) {
    QList<Read> reads;
    QSet<QString> seen;
    for (const QJsonValue& value : log) {
        const QJsonObject entry = value.toObject();
        const QString path = entry.value(QStringLiteral("path")).toString();
        const QString query = entry.value(QStringLiteral("query")).toString();
        // Pictures are not the form's data, and a client that knows what it
        // asked for asks once.
        if (entry.value(QStringLiteral("method")).toString() != QLatin1String("GET") ||
            !path.startsWith(QLatin1String("/ex/jira/")) || seen.contains(path + '?' + query)) {
            continue;
        }
        seen.insert(path + '?' + query);
        reads.append({path, query, entry.value(QStringLiteral("status")).toInt(200)});
    }
    return reads;
}

std::optional<QList<double>> BareJiraClient::send(const QList<Read>& reads) {
    QHash<QString, qsizetype> indexOfPath;
    // Walking backwards leaves the earliest read of a path in the hash: with one path at 2 and 5,
    // index 5 is inserted first and then replaced by 2.
    for (qsizetype i = reads.size() - 1; i >= 0; --i) {
        indexOfPath.insert(reads.at(i).path, i);
    }
    QList<QList<qsizetype>> dependents(reads.size());
    QList<qsizetype> first;
    for (qsizetype i = 0; i < reads.size(); ++i) {
        // A prerequisite that is not among the reads gives -1, so the read goes out at once
        // instead of waiting for an answer that never comes.
        const qsizetype before = indexOfPath.value(prerequisiteOf(reads.at(i).path), -1);
        if (before >= 0 && before != i) {
            dependents[before].append(i);
        } else {
            first.append(i);
        }
    }

    QList<double> answeredAt(reads.size(), -1);
    QList<QPointer<QNetworkReply>> sent;
    QString failure;
    qsizetype open = 0;
    QElapsedTimer clock;
    clock.start();
    std::function<void(qsizetype)> ask = [&](qsizetype i) {
        QUrl url = m_base;
        url.setPath(reads.at(i).path);
        if (!reads.at(i).query.isEmpty()) {
            url.setQuery(reads.at(i).query);
        }
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", m_authorization);
        request.setRawHeader("Accept", "application/json");
        request.setAttribute(QNetworkRequest::Http2DirectAttribute, m_http2);
        QNetworkReply* reply = m_network.get(request);
        sent.append(reply);
        ++open;
        QObject::connect(reply, &QNetworkReply::finished, [&, reply, i] {
            --open;
            // Counted from the common start, so a dependent read includes its wait: a prerequisite
            // in at 40 ms and 30 ms of its own give 70.
            answeredAt[i] = clock.nsecsElapsed() / 1e6;
            // A reply that failed before any HTTP answer has no status attribute and reads as 0,
            // which counts as a mismatch.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // A project without the app's property is answered 404, the form's
            // read as much as this one.
            if (status != reads.at(i).status && failure.isEmpty()) {
                failure = QStringLiteral("%1 answered %2 instead of %3 (%4)")
                              .arg(reads.at(i).path, QString::number(status),
                                   QString::number(reads.at(i).status), reply->errorString());
            }
            reply->deleteLater();
            // Asked within the same handler, so open is above zero again before the wait below can
            // see it at 0.
            for (const qsizetype next : dependents.at(i)) {
                ask(next);
            }
        });
    };
    for (const qsizetype i : first) {
        ask(i);
    }
    if (!waitUntil([&] { return open == 0; }, 60000)) {
        // The answers still out must not reach this frame once it is gone.
        for (const QPointer<QNetworkReply>& reply : sent) {
            if (reply && !reply->isFinished()) {
                // Must come before abort(), which emits finished and would otherwise run the
                // handler and send the dependents.
                reply->disconnect();
                reply->abort();
                reply->deleteLater();
            }
        }
        failure = QStringLiteral("no answer within a minute");
    }
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "The bare client's reads failed: %s\n", qPrintable(failure));
        return std::nullopt;
    }
    return answeredAt;
}
