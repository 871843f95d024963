#pragma once

#include <QJsonObject>
#include <QList>
#include <optional>

#include "http_message.h"

namespace quibbet::sandbox {

// A planned misbehaviour for the next `count` requests to a path: a delay,
// then a hang-up, a canned answer, or (neither) normal processing. A hang-up
// may come after the request was handled as usual ("handled"): the work is
// done but no answer, not even its status line, reaches the client. A "*"
// segment of the path matches any one segment. The answer (canned or normal)
// may be cut off after `cutAfterBytes` of its body, the connection closed with
// the rest still announced; or it may be an endless 200 answer that keeps
// sending until the client hangs up. A held answer is made at once (so the
// work is done, as Jira would do it) but sent only when the test releases
// it: the client waits as long as the test needs, for a delay of no guessed
// length.
struct Injection {
    QByteArray path;
    QByteArray method;  // empty: any method
    int count = 1;
    int delayMs = 0;
    bool hangUp = false;
    bool handled = false;  // with hangUp: carried out first
    std::optional<int> cutAfterBytes;
    bool endlessBody = false;
    bool hold = false;
    std::optional<HttpResponse> response;

    // What /__control/inject takes; a message instead when a member is wrong.
    static std::optional<Injection> fromJson(const QJsonObject& json, QString* error);
};

// Injections in the order they were made; the first that fits a request is used.
class InjectionQueue {
public:
    void add(const Injection& injection) { m_injections.append(injection); }
    // The injection for this request, counting it as used once.
    std::optional<Injection> take(const HttpRequest& request);
    void clear() { m_injections.clear(); }

private:
    QList<Injection> m_injections;
};

}  // namespace quibbet::sandbox
