/*
 * Takes files from outside into the workspace folder and adds them to the report being composed,
 * and saves, reads and deletes workspace files and drafts. Dropped files enter through
 * `addFileToController` and chosen ones through `selectFiles`, then `takeChosenFiles`. Both reach
 * `takeIn`, which has the file inspected, picks a free name, has it copied and only then builds
 * the attachment. Inspection and copying run on worker threads through `offThread`, and a failure
 * travels back as an exception until the entry point turns it into text for the user. The code
 * keeps no list of its own: the report comes from `Controller::current()`, and taken names are
 * looked up on disk.
 */
#include "file_manager.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QtConcurrent>
#include <atomic>
#include <exception>
#include <type_traits>

#include "controller.h"
#include "core/file_io.h"
#include "core/logging.h"
#include "core/navigator.h"
#include "core/route_names.h"
#include "core/route_observer.h"
#include "core/safe_names.h"
#include "file_intake.h"
#include "user_directory.h"

namespace quibbet {
namespace {

// Checked in `takeChosenFiles`, whose alert text spells the number out, so the two must change
// together.
constexpr int kMaxAttachments = 5;

// Decides which attachment class `takeIn` builds, and whether the file must also pass the picture
// checks.
enum class Kind { Screenshot, Video, File };

// Expects a lower-case extension without its dot; the callers lower it first.
bool isImage(const QString& e) {
    return e == "jpg" || e == "jpeg" || e == "png";
}

// A dropped gif counts as a screenshot, so it goes through the picture checks and is stored under
// a .png name. `kindForDialog` sorts the same gif as a video.
Kind kindForDrop(const QString& e) {
    if (isImage(e) || e == QLatin1String("gif")) {
        return Kind::Screenshot;
    }
    return e == QLatin1String("mov") || e == QLatin1String("mp4") ? Kind::Video : Kind::File;
}

Kind kindForDialog(const QString& e) {
    if (isImage(e)) {
        return Kind::Screenshot;
    }
    return e == QLatin1String("mov") || e == QLatin1String("gif") || e == QLatin1String("mp4") ? Kind::Video
                                                                                               : Kind::File;
}

// Builds the attachment for a file taken in from outside, once the door let
// it in. Screenshots are stored as N + ".png" with their bytes unchanged,
// whatever the image format, so drafts and uploads always find them.
// Set when the program quits: copies still running stop between chunks, so
// the thread pool the program waits for at its end is soon empty.
std::atomic_bool& copiesStop() {
    static std::atomic_bool stop{false};
    // The initialiser of a static runs once, so the quit signal is connected once however many
    // copies are started. `generateFileBytes` calls this before it hands work to a worker, and
    // passes on only the address of the flag, which lives as long as the process.
    static const bool watching = [] {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, [] { stop = true; });
        }
        return true;
    }();
    Q_UNUSED(watching);
    return stop;
}

// Runs `work` on a worker thread. What it throws comes back as it was: a
// future would hand over only a QUnhandledException that says
// "std::exception".
template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> offThread(Work work) {
    using Result = std::invoke_result_t<Work>;
    // Carries either the value or the exception out of the worker, never both. `Result` can't be
    // void, which is why work with nothing to return, such as the inspection in `takeIn`, returns
    // true.
    struct Outcome {
        std::optional<Result> value;
        std::exception_ptr error;
    };
    QFuture<Outcome> running = QtConcurrent::run([work = std::move(work)]() mutable {
        Outcome outcome;
        try {
            outcome.value = work();
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    Outcome outcome = co_await running;
    // Thrown again here, inside the coroutine, the exception keeps its own type. `refusalText`
    // relies on that to recognise a FileRefused.
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    co_return std::move(*outcome.value);
}

// The bytes of the report's files on disk, for a limit on all of them.
qint64 reportBytes(const QString& folder) {
    qint64 bytes = 0;
    for (const QString& name : Controller::current().getFilePaths()) {
        // A listed file that is not on disk counts as 0 bytes, since QFileInfo gives that size for
        // a missing file.
        bytes += QFileInfo(folder + QLatin1Char('/') + name).size();
    }
    return bytes;
}

// Builds the attachment but leaves adding it to the caller. Anything refused or failed on the way
// leaves as an exception. The parameters are taken by value because the coroutine is still using
// them after it has suspended.
QCoro::Task<AttachmentPtr> takeIn(QString path, QString base, QString extension, Kind kind,
                                  std::optional<UploadLimit> limit) {
    const QString shownName = QFileInfo(path).fileName();
    const QString folder = co_await UserDirectory::getWorkspaceDirectory();
    if (limit && limit->wholeReport) {
        // Measured afresh for every file, so files added earlier in the same selection count too.
        // With a 10 MB limit for the whole report, a 6 MB file already in it and a 5 MB one
        // offered, 6 + 5 exceeds 10 and the second is refused.
        limit->taken = reportBytes(folder);
    }
    // Off the UI thread: a file on a slow or hung mount may take its time to open.
    const bool asPicture = kind == Kind::Screenshot;
    QCoro::Task<bool> inspecting = offThread([path, shownName, asPicture, limit] {
        intake::inspectOffered(path, shownName, asPicture, limit);
        return true;
    });
    co_await inspecting;
    AttachmentPtr attachment;
    if (kind == Kind::Screenshot) {
        // The name is tested with "png", the extension the copy will get, not with the extension
        // of the source.
        const QString name = FileManager::generateUniqueFileName(folder, base, QStringLiteral("png"));
        // The editor needs the picture's bytes, so this copy is read back; the other branch leaves
        // its result empty.
        const QByteArray bytes = co_await FileBytes::generateFileBytes(path, name, QStringLiteral("png"));
        attachment = std::make_shared<ScreenshotEditor>(name, bytes);
    } else {
        const QString name = FileManager::generateUniqueFileName(folder, base, extension);
        // Only what a panel shows is ever read of a video or another file.
        co_await FileBytes::generateFileBytes(path, name, extension, /*readBack=*/false);
        if (kind == Kind::Video) {
            attachment = std::make_shared<VideoPlayer>(name, extension);
        } else {
            attachment = std::make_shared<FilePreview>(name, extension);
        }
    }
    co_return attachment;
}

// A FileRefused carries a message written for the user; any other error falls back to its `what()`
// text.
QString refusalText(const std::exception& error) {
    if (const auto* refused = dynamic_cast<const FileRefused*>(&error)) {
        return refused->message();
    }
    return QString::fromUtf8(error.what());
}

}  // namespace

// Copies the source into the workspace as `name` + "." + `extension`. Returns the copy's bytes, or
// an empty array when `readBack` is false. `name` should already be free, as
// `generateUniqueFileName` returns it, since nothing here looks for an existing target.
QCoro::Task<QByteArray> FileBytes::generateFileBytes(QString sourcePath, QString name, QString extension,
                                                     bool readBack) {
    if (!QFileInfo(sourcePath).isFile()) {
        throw FileError(QStringLiteral("File not found: ") + sourcePath);
    }
    const QString folder = co_await UserDirectory::getWorkspaceDirectory();
    const QString target = folder + QLatin1Char('/') + name + QLatin1Char('.') + extension;
    const QString shownName = QFileInfo(sourcePath).fileName();
    const std::atomic_bool* stop = &copiesStop();
    QCoro::Task<QByteArray> copying = offThread([sourcePath, target, readBack, shownName, stop] {
        // A big file tells how far its copy is, a percent at a time; the
        // signal crosses to the UI thread queued.
        int shownPercent = -1;
        const auto progress = [&](qint64 copied, qint64 total) {
            if (total < intake::kProgressFromBytes) {
                return;
            }
            // Multiplying before dividing keeps the integer division from giving 0 until the end.
            // A 1 GiB file copied in 1 MiB chunks makes 1024 calls, but only 101 signals, for 0 to
            // 100 percent. Starting from -1 lets 0 percent through as well.
            const int percent = static_cast<int>(copied * 100 / total);
            if (percent != shownPercent) {
                shownPercent = percent;
                Q_EMIT Controller::instance().intakeProgress(shownName, copied, total);
            }
        };
        intake::copyInChunks(sourcePath, target, progress, stop);
        return readBack ? readWholeFile(target) : QByteArray();
    });
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await copying;
    } catch (...) {
        // The end is announced on failure as well as on success, so a receiver showing progress is
        // not left waiting. It is also sent for small files that never reported any progress.
        Q_EMIT Controller::instance().intakeEnded(shownName);
        throw;
    }
    Q_EMIT Controller::instance().intakeEnded(shownName);
    co_return *bytes;
}

// Returns the name without its extension. If "shot.png" and "shot(1).png" exist, "shot" with "png"
// gives "shot(2)". The extension is part of the test, so "shot.mp4" doesn't make "shot" taken for
// a png. The name is not reserved: it stays free only until some file is written under it.
QString FileManager::generateUniqueFileName(const QString& folder, const QString& name,
                                            const QString& extension) {
    const auto taken = [&](const QString& candidate) {
        return QFileInfo::exists(folder + QLatin1Char('/') + candidate + QLatin1Char('.') + extension);
    };
    if (!taken(name)) {
        return name;
    }
    for (int n = 1;; ++n) {
        const QString candidate = name + QLatin1Char('(') + QString::number(n) + QLatin1Char(')');
        if (!taken(candidate)) {
            return candidate;
        }
    }
}

// Answers true for a folder, which is left alone, false when the file was added, and nothing when
// it failed. `whyNot` is written only on failure and must stay valid until the coroutine has
// finished, not just until its first suspension.
QCoro::Task<std::optional<bool>> FileManager::addFileToController(QString path, std::optional<UploadLimit> limit,
                                                                  QString* whyNot) {
    const QFileInfo info(path);
    if (info.isDir()) {
        co_return true;
    }
    try {
        // Split at the last dot: "trip.tar.gz" gives "gz" and "trip.tar".
        const QString extension = info.suffix().toLower();
        const QString base = info.completeBaseName();
        AttachmentPtr attachment = co_await takeIn(path, base, extension, kindForDrop(extension), limit);
        // The report is looked up after the wait, so the attachment goes to the one being composed
        // by then.
        Controller::current().add(std::move(attachment));
        co_return false;
    } catch (const std::exception& error) {
        qCWarning(lcCore) << "Could not take in a dropped file:" << error.what();
        if (whyNot) {
            *whyNot = refusalText(error);
        }
    }
    co_return std::nullopt;
}

QCoro::Task<void> FileManager::selectFiles(QWidget* callingScreen, std::optional<UploadLimit> limit) {
    // The screen and the dialog, its child, can be destroyed while the user is choosing. The
    // guarded pointers turn null then, and the check after the wait ends the coroutine.
    QPointer<QWidget> caller(callingScreen);
    QPointer<QFileDialog> dialog = new QFileDialog(callingScreen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    // The selection is read after the dialog has closed, so it must outlive its closing;
    // `deleteLater` below disposes of it instead.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    auto finished = qCoro(static_cast<QDialog*>(dialog.data()), &QDialog::finished);
    const std::optional<int> result = co_await finished;
    if (!dialog) {
        co_return;
    }
    const QStringList chosen = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    dialog->deleteLater();
    if (chosen.isEmpty()) {
        co_return;  // cancelled
    }
    co_await takeChosenFiles(chosen, caller, limit);
}

QCoro::Task<void> FileManager::takeChosenFiles(QStringList paths, QPointer<QWidget> callingScreen,
                                               std::optional<UploadLimit> limit) {
    // All or nothing: with 3 attachments in the report, 2 more files make 5 and pass, while 3 more
    // make 6 and none of them is taken.
    if (paths.size() + Controller::current().size() > kMaxAttachments) {
        showAlert(callingScreen, QObject::tr("Can't load more than 5 attachments."));
        co_return;
    }
    // Files are taken one after another, so each one sees its predecessors on disk when its name
    // is picked.
    for (const QString& path : paths) {
        const QString fileName = QFileInfo(path).fileName();
        const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
        const QString extension = (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
        const QString base = dot < 0 ? fileName : fileName.left(dot);
        // A failure ends the intake here; files taken before it stay.
        AttachmentPtr attachment;
        QString failure;
        try {
            attachment = co_await takeIn(path, base, extension, kindForDialog(extension), limit);
        } catch (const std::exception& error) {
            qCWarning(lcCore) << "Could not take in a chosen file:" << error.what();
            failure = refusalText(error);
        }
        if (!attachment) {
            showAlert(callingScreen, failure);
            break;
        }
        Controller::current().addQuietly(std::move(attachment));
    }
    // Reached after a failed file too, since `break` leaves only the loop; the refusal for too
    // many files returns before it.
    if (!isCurrentRouteOnTop()) {
        if (Navigator* navigator = navigatorKey().currentState()) {
            navigator->pushNamed(routes::kDashboard);
        }
    }
}

// Does nothing when the screen is gone or hidden, so after a long copy a failure may appear only
// in the log.
void FileManager::showAlert(QWidget* screen, const QString& text) {
    if (!screen || !screen->isVisible()) {
        return;
    }
    auto* alert =
        new QMessageBox(QMessageBox::NoIcon, QObject::tr("Alert"), text, QMessageBox::NoButton, screen);
    // The text can hold file names, and a name that looks like markup must be shown as it is.
    alert->setTextFormat(Qt::PlainText);
    QPushButton* ok = alert->addButton(QObject::tr("Ok"), QMessageBox::AcceptRole);
    alert->setDefaultButton(ok);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

// Finds the workspace folder, then hands over to the overload that takes one. Here `name` includes
// the extension. Failing to get the folder is logged and answered with false, as a failed write
// is.
QCoro::Task<bool> FileManager::saveFile(QString name, QByteArray bytes) {
    QString folder;
    try {
        folder = co_await UserDirectory::getWorkspaceDirectory();
    } catch (const std::exception& error) {
        qCWarning(lcCore) << "Could not save" << name << error.what();
        co_return false;
    }
    const bool saved = co_await saveFile(std::move(folder), std::move(name), std::move(bytes));
    co_return saved;
}

QCoro::Task<bool> FileManager::saveFile(QString folder, QString name, QByteArray bytes) {
    try {
        const QString path = folder + QLatin1Char('/') + name;
        // Edited images are megabytes; writing and syncing them stays off the UI thread.
        QCoro::Task<void> writing = writeFileAtomicallyOffThread(path, bytes);
        co_await writing;
        co_return true;
    } catch (const std::exception& error) {
        qCWarning(lcCore) << "Could not save" << name << error.what();
    }
    co_return false;
}

// A missing file gives an empty array, the same as an empty file; an error while reading one that
// exists is passed on to the caller.
QCoro::Task<QByteArray> FileManager::getFile(QString name) {
    const QString folder = co_await UserDirectory::getWorkspaceDirectory();
    const QString path = folder + QLatin1Char('/') + name;
    co_return QFile::exists(path) ? readWholeFile(path) : QByteArray();
}

bool FileManager::isCurrentRouteOnTop() {
    return routeObserver().currentRouteName() == routes::kDashboard;
}

// `writeDraft` returns a text only when it failed, so no value means the draft was saved.
QCoro::Task<bool> FileManager::saveToDrafts(Draft draft, std::optional<QString> name) {
    const std::optional<QString> failure = co_await writeDraft(std::move(draft), std::move(name));
    co_return !failure.has_value();
}

// Returns nothing on success and the reason on failure. Without a `name`, the draft is called
// after the current time in microseconds.
QCoro::Task<std::optional<QString>> FileManager::writeDraft(Draft draft, std::optional<QString> name) {
    QString failure;
    try {
        const QString folder = co_await UserDirectory::getDraftsDirectory();
        const QString fileName = name.value_or(QString::number(nowMicroseconds())) + QStringLiteral(".json");
        // The name becomes part of a path, so it is checked before anything is written. The
        // exception is caught below and comes back as the reason.
        if (!isPlainFileName(fileName)) {
            throw FileError(QStringLiteral("Not a draft name: ") + fileName);
        }
        writeFileAtomically(folder + QLatin1Char('/') + fileName, draft.toJson());
        co_return std::nullopt;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        qCWarning(lcCore).noquote() << QStringLiteral("Error has occured while saving to drafts : ") +
                                           failure;
    }
    co_return failure;
}

// A screenshot goes together with its companions: "shot.png" also removes "shot.json" and
// "shot_edited.png", and those that don't exist are skipped. For any other file a failed removal
// throws, also when the file is already gone.
QCoro::Task<void> FileManager::deleteFile(QString fileName) {
    if (!isPlainFileName(fileName)) {
        qCWarning(lcCore).noquote() << "Refused to delete a name that is not a file name:" << fileName;
        co_return;
    }
    const QString folder = co_await UserDirectory::getWorkspaceDirectory();
    const QStringList pieces = fileName.split(QLatin1Char('.'));
    const QString stem = folder + QLatin1Char('/') + pieces.first();
    if (pieces.size() > 1 && pieces.at(1) == QLatin1String("png")) {
        const QStringList files{stem + QStringLiteral(".png"), stem + QStringLiteral(".json"),
                                stem + QStringLiteral("_edited.png")};
        for (const QString& path : files) {
            if (QFile::exists(path)) {
                QFile::remove(path);
            }
        }
        co_return;
    }
    if (!QFile::remove(folder + QLatin1Char('/') + fileName)) {
        throw FileError(QStringLiteral("Cannot delete ") + fileName);
    }
}

}  // namespace quibbet
