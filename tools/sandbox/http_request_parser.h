#pragma once

#include <QString>

#include "http_message.h"

namespace quibbet::sandbox {

// Reads one HTTP/1.x request at a time from a growing buffer, consuming the
// bytes it has used, so pipelined requests stay in the buffer for the next one.
class HttpRequestParser {
public:
    static constexpr qsizetype kMaxBodySize = 64 * 1024 * 1024;
    static constexpr qsizetype kMaxHeadSize = 64 * 1024;

    enum class State { Head, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailers, Complete, Failed };

    void advance(QByteArray& buffer);

    State state() const { return m_state; }
    bool isComplete() const { return m_state == State::Complete; }
    bool hasFailed() const { return m_state == State::Failed; }
    // The head is read and the client waits for "100 Continue" before the body.
    bool awaitsContinue() const;
    int errorStatus() const { return m_errorStatus; }
    QString errorMessage() const { return m_errorMessage; }
    // The request read so far; the head is complete once the state left Head.
    const HttpRequest& request() const { return m_request; }

    HttpRequest takeRequest();

private:
    bool takeLine(QByteArray& buffer, QByteArray* line);
    void parseRequestLine(const QByteArray& line);
    void parseHeaderLine(const QByteArray& line);
    void finishHead();
    void parseChunkSize(const QByteArray& line);
    void fail(int status, const QString& message);

    State m_state = State::Head;
    HttpRequest m_request;
    bool m_sawRequestLine = false;
    qsizetype m_headSize = 0;
    qsizetype m_remaining = 0;  // body or chunk bytes still to read
    int m_errorStatus = 0;
    QString m_errorMessage;
};

}  // namespace quibbet::sandbox
