#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/records/draft.h"
#include "file_intake.h"

class QWidget;

namespace quibbet {

class FileBytes {
public:
    // Copies `sourcePath` into the workspace folder as name + "." + extension
    // (replacing a file of that name; the copy is whole or absent) and answers
    // the copy's bytes, or nothing when `readBack` is false. The copy runs off
    // the UI thread a chunk at a time; a big one reports its progress through
    // Controller::intakeProgress. Throws FileError ("File not found: " + path
    // when the source is missing).
    static QCoro::Task<QByteArray> generateFileBytes(QString sourcePath, QString name, QString extension,
                                                     bool readBack = true);
};

// File operations of the report: taking files in, reading and writing files by
// name in the workspace folder, drafts.
class FileManager {
public:
    // `name`, or name(1), name(2), ... : the first base whose file does not exist.
    static QString generateUniqueFileName(const QString& folder, const QString& name,
                                          const QString& extension);

    // A file dropped on the report. true: a folder, nothing added; false: added;
    // nothing: it could not be taken in, and `whyNot` (when given) says why in
    // words for the user. A file larger than `limit` is refused before any of
    // it is copied.
    static QCoro::Task<std::optional<bool>> addFileToController(QString path,
                                                                std::optional<UploadLimit> limit = std::nullopt,
                                                                QString* whyNot = nullptr);

    // The file-open dialog: at most 5 attachments in all.
    static QCoro::Task<void> selectFiles(QWidget* callingScreen, std::optional<UploadLimit> limit = std::nullopt);
    // What selectFiles does with the dialog's choice. A file that cannot be
    // taken in ends the intake there, with an alert saying why.
    static QCoro::Task<void> takeChosenFiles(QStringList paths, QPointer<QWidget> callingScreen,
                                             std::optional<UploadLimit> limit = std::nullopt);

    // Writes a file of the workspace folder whole; a failure is logged and
    // answered false, the file as it was before.
    static QCoro::Task<bool> saveFile(QString name, QByteArray bytes);
    // The same in a workspace folder the caller has looked up already.
    static QCoro::Task<bool> saveFile(QString folder, QString name, QByteArray bytes);
    // The content of a file of the workspace folder; empty when it does not exist.
    static QCoro::Task<QByteArray> getFile(QString name);
    // An "Alert" with `text` and "Ok" over `screen`, when it is shown.
    static void showAlert(QWidget* screen, const QString& text);
    // Whether the report screen is the page on top.
    static bool isCurrentRouteOnTop();

    // Writes the draft as name + ".json" in the drafts folder (a new name from
    // the current microsecond when none is given). false, with a log line, on failure.
    static QCoro::Task<bool> saveToDrafts(Draft draft, std::optional<QString> name = std::nullopt);
    // The same, answering why the draft could not be written (nothing when it was).
    static QCoro::Task<std::optional<QString>> writeDraft(Draft draft,
                                                          std::optional<QString> name = std::nullopt);
    // Removes an attachment's files: for a screenshot its image, editor state and edited image.
    static QCoro::Task<void> deleteFile(QString fileName);
};

}  // namespace quibbet
