#pragma once

#include <QString>
#include <stdexcept>

namespace quibbet {

// The file that goes out (upload, e-mail, board ticket) for one attachment.
struct SendableFile {
    QString path;     // what to send; empty when refused
    QString refusal;  // for the user, when the attachment must not go out as it is

    bool refused() const { return !refusal.isEmpty(); }
};

// The one rule every way out of the app follows. `listedPath` is an
// attachment's file (N.png for a screenshot). A screenshot goes out as its
// edited image N + "_edited.png" when there is one. When there is none and its
// editor state N + ".json" hides areas of it, the unedited image never goes
// out: the answer is a refusal that says how to make the edited image. Every
// other file goes out as itself.
SendableFile sendableFile(const QString& listedPath);

// Why a redacted screenshot is not sent.
QString redactedImageMissingMessage();

// Thrown where a report is refused because of sendableFile(); the report
// itself is left as it was.
class AttachmentRefused : public std::runtime_error {
public:
    explicit AttachmentRefused(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

}  // namespace quibbet
