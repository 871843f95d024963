#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

#include "core/records/issue_details.h"

namespace quibbet {

// The desktop's mail composer could not be asked to open the message.
class EmailComposeError : public std::runtime_error {
public:
    explicit EmailComposeError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Hands a prepared message to the host's mail composer over the
// "desktop_email" channel. The user reviews and sends it there.
class NativeEmailSender {
public:
    static constexpr const char* kChannelName = "desktop_email";

    // Throws EmailComposeError when the host answers with an error or has no
    // handler for the channel.
    static QCoro::Task<void> composeEmail(QStringList attachmentPaths, QString body, QString subject,
                                          std::optional<QString> recipient);
};

// Turns a report made without Jira into a message for the mail composer:
// the title as subject, a plain-text body and the report's files.
class EmailIssueSender {
public:
    // Completes once the composer has been asked to open; throws when the
    // message cannot be built or the composer cannot be reached.
    static QCoro::Task<void> send(IssueDetails details);
    // The same with the files already chosen (attachmentPaths()).
    static QCoro::Task<void> send(IssueDetails details, QStringList attachmentPaths);

    // The body, line by line; `osVersion`, `device` and `appVersion` fill the
    // system information block, the report's environment (when it has one)
    // comes last.
    static QString body(const IssueDetails& details, const QString& device, const QString& osVersion,
                        const QString& appVersion);
    // The running system's name and version, for the body.
    static QString osVersion();
    // The files to attach: the edited copy of an edited screenshot, files that
    // are gone left out. Throws AttachmentRefused for a redacted screenshot
    // without its edited image.
    static QStringList attachmentPaths(const QString& workspaceFolder, const QStringList& fileNames);
};

}  // namespace quibbet
