#pragma once

#include <QString>
#include <QVariant>
#include <optional>

#include "core/method_channel.h"

namespace quibbet::recording {

// The movie file a "startRecording" call names: an absolute path in an
// existing folder. Sets `path` and answers nothing when it is one, else the
// error the channel answers with.
std::optional<MethodReply> checkTarget(const QVariant& arguments, QString& path);

}  // namespace quibbet::recording
