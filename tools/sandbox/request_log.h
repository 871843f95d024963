#pragma once

#include <QJsonArray>
#include <optional>

#include "http_message.h"

namespace quibbet::sandbox {

// Every non-control request since start or the last clear, in arrival
// order, as /__control/requests shows them, each with what it was answered:
// "status" and, for a JSON answer, "answer" (its text). An answer that does
// not show how the sandbox plays the real service (a test's canned answer, a
// hang-up, a cut or endless body) says so in "answerUnchecked", for tools that
// hold the answers against the service's documents (tools/openapi/).
class RequestLog {
public:
    // The entry's serial, by which its answer is recorded later: answers may
    // come after a delay or a hold, and other requests may be logged meanwhile.
    quint64 record(const HttpRequest& request);
    void recordAnswer(quint64 serial, const HttpResponse& response);
    // An answer whose body is not kept; `status` is empty when none was sent.
    void recordUnchecked(quint64 serial, std::optional<int> status, const QString& reason);
    QJsonArray entries() const { return m_entries; }
    void clear();

private:
    void amend(quint64 serial, const QJsonObject& members);

    QJsonArray m_entries;
    quint64 m_firstSerial = 0;  // the serial of m_entries[0]
};

}  // namespace quibbet::sandbox
