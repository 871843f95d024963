#pragma once

#include <QString>
#include <stdexcept>

namespace quibbet {

// A remote call failed; the message names the operation and, where there is
// one, the HTTP status. Its text form is the message itself.
class NetworkException : public std::runtime_error {
public:
    explicit NetworkException(const QString& message, int status = 0)
        : std::runtime_error(message.toStdString()), m_message(message), m_status(status) {}
    // The service never answered: refused, unreachable, timed out or hung up.
    // The user is told "no connection" rather than that the service said no.
    static NetworkException noAnswer(const QString& message) {
        NetworkException error(message);
        error.m_noAnswer = true;
        return error;
    }
    QString errorMessage() const { return m_message; }
    bool isNoAnswer() const { return m_noAnswer; }
    // The HTTP status the service answered with, where the thrower passes it
    // on; 0 when there was no answer or it is not known.
    int status() const { return m_status; }

private:
    QString m_message;
    int m_status;
    bool m_noAnswer = false;
};

// Whether `error` is a remote call that got no answer at all (as opposed to
// the service refusing it, or any other failure).
inline bool isNoAnswer(const std::exception& error) {
    const auto* network = dynamic_cast<const NetworkException*>(&error);
    return network && network->isNoAnswer();
}

// The board project list could not be had.
class QuibbetApiException : public std::runtime_error {
public:
    enum Kind { noProjectsAvailable, noAccessToken };
    explicit QuibbetApiException(Kind kind) : std::runtime_error(text(kind).toStdString()), m_kind(kind) {}
    Kind kind() const { return m_kind; }
    static QString text(Kind kind) {
        return kind == noProjectsAvailable ? QStringLiteral("No Quibbet board projects available")
                                           : QStringLiteral("No access token available");
    }

private:
    Kind m_kind;
};

}  // namespace quibbet
