#pragma once

#include <QJsonArray>

#include "http_message.h"

namespace quibbet::sandbox {

// Every non-control request since start or the last clear, in arrival
// order, as /__control/requests shows them.
class RequestLog {
public:
    void record(const HttpRequest& request);
    QJsonArray entries() const { return m_entries; }
    void clear() { m_entries = QJsonArray(); }

private:
    QJsonArray m_entries;
};

}  // namespace quibbet::sandbox
