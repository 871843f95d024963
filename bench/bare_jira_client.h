#pragma once

#include <QJsonArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>
#include <optional>

// The floor of the Jira form's figures: the very GET requests the form sent
// (read back from the sandbox's log), sent again by a client that does nothing
// else — no keychain read, no records, no widgets — over the same protocol,
// each the moment the answer it needs is in. What it waits for is the delay
// chain itself plus the sandbox's own answer time, the least any client of
// these endpoints could wait.
class BareJiraClient {
public:
    struct Read {
        QString path;
        QString query;
        int status = 200;  // what the app was answered
    };

    // `base` is the API gateway the app is pointed at; `http2` as the app
    // speaks to it (HTTP/2 from the first byte, without TLS).
    BareJiraClient(QUrl base, QByteArray accessToken, bool http2);

    // The Jira reads in a sandbox request log, in the order they came.
    static QList<Read> readsIn(const QJsonArray& log);

    // Sends `reads` and gives, for each, the milliseconds until its answer
    // was in; nothing (and a line on stderr) when one was answered otherwise
    // than the app was, as a fast error would make a floor that means nothing.
    std::optional<QList<double>> send(const QList<Read>& reads);

private:
    QNetworkAccessManager m_network;
    QUrl m_base;
    QByteArray m_authorization;
    bool m_http2;
};
