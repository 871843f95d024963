#include "email_composer_channel.h"

#include <QProcess>
#include <QStandardPaths>

#include "core/logging.h"

namespace quibbet {
namespace {

QString stringOrEmpty(const QVariantMap& map, const QString& key) {
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QStringList stringList(const QVariant& value) {
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList();
    }
    if (value.typeId() != QMetaType::QVariantList) {
        return {};
    }
    QStringList list;
    for (const QVariant& item : value.toList()) {
        if (item.typeId() != QMetaType::QString) {
            return {};  // not a list of strings
        }
        list.append(item.toString());
    }
    return list;
}

}  // namespace

void EmailComposerChannel::registerChannel() {
    MethodChannel(QString::fromLatin1(kChannelName)).setMethodCallHandler(&EmailComposerChannel::handle);
}

QCoro::Task<MethodReply> EmailComposerChannel::handle(MethodCall call) {
    if (call.method != QLatin1String("composeEmail")) {
        co_return MethodReply::notImplemented();
    }
    const int type = call.arguments.typeId();
    if (type != QMetaType::QVariantMap && type != QMetaType::QVariantHash) {
        co_return MethodReply::error(QStringLiteral("BAD_ARGS"), QStringLiteral("Invalid arguments"),
                                     call.arguments);
    }
    const QVariantMap args = call.arguments.toMap();
    compose(Email{stringOrEmpty(args, QStringLiteral("to")), stringOrEmpty(args, QStringLiteral("subject")),
                  stringOrEmpty(args, QStringLiteral("body")),
                  stringList(args.value(QStringLiteral("attachments")))});
    co_return MethodReply::success();
}

QStringList EmailComposerChannel::composerArguments(const Email& email) {
    // xdg-email refuses an empty --subject or --body, so those are left out
    // when empty. The recipient goes through --to, which xdg-email always
    // URL-encodes: it stays one address text and never reads as an option or
    // as a mailto: address of its own.
    QStringList args{QStringLiteral("--utf8")};
    if (!email.subject.isEmpty()) {
        args << QStringLiteral("--subject") << email.subject;
    }
    if (!email.body.isEmpty()) {
        args << QStringLiteral("--body") << email.body;
    }
    for (const QString& path : email.attachments) {
        args << QStringLiteral("--attach") << path;
    }
    if (!email.to.isEmpty()) {
        args << QStringLiteral("--to") << email.to;
    }
    return args;
}

void EmailComposerChannel::compose(const Email& email) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty()) {
        consolePrint(QStringLiteral("⚠️ NSSharingService .composeEmail not available"));
        return;
    }
    // Detached: the composer may stay open for as long as the user writes.
    if (!QProcess::startDetached(program, composerArguments(email))) {
        qCWarning(lcRunner) << "Could not start the mail composer" << program;
    }
}

}  // namespace quibbet
