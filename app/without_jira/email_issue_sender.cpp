/*
 * Builds a plain-text message from a report and passes it to the host's mail composer over a
 * method channel. The one-argument send() looks up the workspace folder and picks the files, then
 * hands over to the two-argument one, which collects the system details, writes the body and
 * awaits the channel's answer. An exception on the way, such as a refused attachment or an error
 * reply, reaches whoever awaits send().
 */
#include "email_issue_sender.h"

#include <QFileInfo>
#include <QSysInfo>
#include <QVariantMap>

#include "attachments/user_directory.h"
#include "core/method_channel.h"
#include "core/platform_services.h"
#include "persistence/general_app_data.h"
#include "report_files.h"

namespace quibbet {

QCoro::Task<void> NativeEmailSender::composeEmail(QStringList attachmentPaths, QString body, QString subject,
                                                  std::optional<QString> recipient) {
    // The four keys are always sent: a missing recipient travels as an empty "to", not as an
    // absent one.
    const QVariantMap arguments{{QStringLiteral("to"), recipient.value_or(QString())},
                                {QStringLiteral("subject"), subject},
                                {QStringLiteral("body"), body},
                                {QStringLiteral("attachments"), attachmentPaths}};
    const MethodChannel channel{QString::fromLatin1(kChannelName)};
    QCoro::Task<MethodReply> pending = channel.invokeMethod(QStringLiteral("composeEmail"), arguments);
    const MethodReply reply = co_await pending;
    if (!reply.isSuccess()) {
        throw EmailComposeError(reply.describe());
    }
}

QString EmailIssueSender::body(const IssueDetails& details, const QString& device, const QString& osVersion,
                               const QString& appVersion) {
    QString text;
    const auto line = [&text](const QString& content = QString()) {
        text += content + QLatin1Char('\n');
    };
    // Blank content drops the heading too; other content goes in untrimmed, followed by an empty
    // line that separates it from the next part.
    const auto block = [&line](const QString& heading, const QString& content) {
        if (!content.trimmed().isEmpty()) {
            line(heading);
            line(content);
            line();
        }
    };
    line(details.title);
    line();
    line(QStringLiteral("Project:"));
    line(details.project);
    line();
    line(QStringLiteral("Type:"));
    line(details.type);
    line();
    block(QStringLiteral("Description:"), details.description);
    block(QStringLiteral("Expected result:"), details.expectedResult);
    block(QStringLiteral("Actual result:"), details.actualResult);
    block(QStringLiteral("Annotation notes:"), details.annotationNotes.value_or(QString()));
    // The part before has already ended with an empty line, so this second one sets the system
    // block apart by two, with or without optional blocks above.
    line();
    line(QStringLiteral("System information:"));
    line(QStringLiteral("Device: ") + device);
    line(QStringLiteral("OS version: ") + osVersion);
    line(QStringLiteral("App version: ") + appVersion);
    const QString environment = details.environment.value_or(QString()).trimmed();
    if (!environment.isEmpty()) {
        line();
        line(QStringLiteral("Environment:"));
        line(environment);
    }
    return text;
}

QString EmailIssueSender::osVersion() {
    // Qt's own product name stands in when there is no device service and when the service returns
    // an empty version.
    const DeviceInfoService* device = PlatformServices::instance().deviceInfoService();
    const QString named = device ? device->osVersion() : QString();
    return named.isEmpty() ? QSysInfo::prettyProductName() : named;
}

QStringList EmailIssueSender::attachmentPaths(const QString& workspaceFolder, const QStringList& fileNames) {
    QStringList existing;
    for (const QString& path : reportFilePaths(workspaceFolder, fileNames)) {
        // A path that names a folder is left out as well; the order of the rest is kept.
        if (QFileInfo(path).isFile()) {
            existing.append(path);
        }
    }
    return existing;
}

QCoro::Task<void> EmailIssueSender::send(IssueDetails details) {
    const QString folder = co_await UserDirectory::getWorkspaceDirectory();
    // The list has to be taken before the next line moves `details` away.
    QStringList paths = attachmentPaths(folder, details.attachments);
    QCoro::Task<void> sending = send(std::move(details), std::move(paths));
    co_await sending;
}

QCoro::Task<void> EmailIssueSender::send(IssueDetails details, QStringList attachmentPaths) {
    const QString appVersion = GeneralAppData::quibbetVersion();
    const QString device = GeneralAppData::deviceInfo();
    const QString text = body(details, device, osVersion(), appVersion);
    // Spaces around a typed address are never part of it.
    const QString address = details.email.trimmed();
    // An address of spaces only trims to nothing and counts as no recipient.
    const std::optional<QString> recipient =
        address.isEmpty() ? std::nullopt : std::optional<QString>(address);
    QCoro::Task<void> composing =
        NativeEmailSender::composeEmail(attachmentPaths, text, details.title, recipient);
    co_await composing;
}

}  // namespace quibbet
