#pragma once

#include <QStringList>
#include <QVariant>

#include "core/method_channel.h"

namespace quibbet {

// The "desktop_email" channel: opens a prepared message in the desktop's mail
// composer (xdg-email), with recipient, subject, body and attachments filled
// in. The user reviews and sends it there; nothing is sent from here.
class EmailComposerChannel {
public:
    static constexpr const char* kChannelName = "desktop_email";

    struct Email {
        QString to;
        QString subject;
        QString body;
        QStringList attachments;
    };

    static void registerChannel();
    static QCoro::Task<MethodReply> handle(MethodCall call);

    // The argument list handed to xdg-email, in order. Values are separate
    // arguments, never parsed by a shell.
    static QStringList composerArguments(const Email& email);

private:
    static void compose(const Email& email);
};

}  // namespace quibbet
