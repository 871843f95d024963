#pragma once

#include <QDir>
#include <QStringList>
#include <optional>

#include "multipart.h"

namespace quibbet::sandbox {

// Why a file could not be stored: the status and message for the answer.
struct UploadProblem {
    int status = 500;
    QString message;
};

// Writes an uploaded file into `folder` (created if missing) under its name
// made safe and not yet in `taken` or on disk; gives that name, or nothing
// with `problem` filled in.
std::optional<QString> storeUpload(const QDir& folder, const MultipartPart& part, const QStringList& taken,
                                   UploadProblem* problem);

}  // namespace quibbet::sandbox
