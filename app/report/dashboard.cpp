/*
 * Runs the report screen: it asks which way of reporting is in use, puts the matching form beside
 * the attachments panel, and takes in dropped or pasted files. The constructor starts the
 * questions, the first show starts the reading of the route argument, and the form is built once
 * both are done. Publishing goes on in a detached task that shares ownership of the report, so it
 * can outlast the widget. Coroutines that touch the widget after a wait test a QPointer to it
 * first; new ones must do the same.
 */
#include "dashboard.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCoroFuture>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPromise>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QtConcurrent>

#include "attachments/controller.h"
#include "attachments/file_manager.h"
#include "attachments/user_directory.h"
#include "capture/recorder.h"
#include "core/app_config.h"
#include "core/detached_task.h"
#include "core/file_io.h"
#include "core/logging.h"
#include "dashboard_files.h"
#include "jira/atlassian_manager.h"
#include "jira/jira_services.h"
#include "jira_reporting/discarded_report.h"
#include "jira_reporting/jira_functions.h"
#include "jira_reporting/publishing_feedback.h"
#include "jira_reporting/ticket_jira_details.h"
#include "persistence/secure_storage_manager.h"
#include "ticket.h"
#include "ui/notice_bar.h"
#include "ui/palette.h"
#include "ui/progress_spinner.h"
#include "update_prompt.h"
#include "without_jira/without_jira_report_actions.h"
#include "without_jira/without_jira_ticket_details.h"

namespace quibbet {
namespace {

constexpr int kDetailsWidth = 450;
// Limit for one drop or paste: five items pass, a sixth refuses the whole batch. The alert in
// takeDroppedPaths spells out the 5, so change both together.
constexpr int kMaxDroppedItems = 5;

// Report screens alive: the set is emptied when the last one goes, not when an
// older one is cleaned up after a newer one has taken over the report.
int& liveDashboards() {
    static int count = 0;
    return count;
}

// Returns an empty list for null data, for data without addresses and for web links alone; a mix
// keeps only its local paths. Folders are kept here and sorted out later by takeDroppedPaths.
QStringList localPaths(const QMimeData* mime) {
    QStringList paths;
    if (!mime || !mime->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) {
            paths.append(url.toLocalFile());
        }
    }
    return paths;
}

// Touches nothing but its argument, because takePastedImage runs it on a worker thread. An empty
// array is the sign of failure.
QByteArray encodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed save may already have written part of the image, so an empty array is returned
    // instead of `bytes`.
    if (!image.save(&buffer, "PNG")) {
        return {};
    }
    return bytes;
}

}  // namespace

Dashboard::Dashboard(QVariant routeArgument, QWidget* parent)
    : QWidget(parent), m_routeArgument(std::move(routeArgument)) {
    ++liveDashboards();
    setAcceptDrops(true);
    // The exact type is compared, so at most one of the three members is filled. Anything else, an
    // empty QVariant included, leaves them all unset and the screen starts as a new report.
    if (m_routeArgument.metaType() == QMetaType::fromType<LoadedDrafts>()) {
        m_loadedDraft = m_routeArgument.value<LoadedDrafts>();
    } else if (m_routeArgument.metaType() == QMetaType::fromType<RestoredReport>()) {
        m_restoredReport = m_routeArgument.value<RestoredReport>().draft;
    } else if (m_routeArgument.metaType() == QMetaType::fromType<WithoutJiraLoadedDraft>()) {
        m_loadedWithoutJiraDraft = m_routeArgument.value<WithoutJiraLoadedDraft>();
    }

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_ticket = new Ticket(this);
    layout->addWidget(m_ticket, 1);
    m_details = new QWidget(this);
    m_details->setObjectName(QStringLiteral("detailsPanel"));
    m_details->setFixedWidth(kDetailsWidth);
    ui::makeLightPanel(m_details);
    m_detailsLayout = new QStackedLayout(m_details);
    layout->addWidget(m_details);

    auto* spinner = new QWidget(m_details);
    auto* spinnerLayout = new QVBoxLayout(spinner);
    spinnerLayout->addWidget(new ui::ProgressSpinner(36, ui::brandColor(), spinner), 0, Qt::AlignCenter);
    setDetails(spinner);

    // A text field keeps its own Ctrl+V: it claims the key before this shortcut.
    auto* pasteShortcut = new QShortcut(QKeySequence::Paste, this);
    // The shortcut works only while the focus is on this screen or on a widget inside it.
    pasteShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(pasteShortcut, &QShortcut::activated, this, &Dashboard::paste);

    DashboardFiles::registerDraftReader();
    // Kept last: a QCoro task starts running at once, up to its first real wait, and askQuestions
    // uses m_ticket and the details panel.
    runDetached(askQuestions(), QStringLiteral("Opening the report screen"), lcCore());
}

Dashboard::~Dashboard() {
    // When a new screen opens before the old one is destroyed, the count goes 1, 2, 1 and the
    // report is kept. Only the step from 1 to 0 lets it go.
    if (--liveDashboards() == 0) {
        // The report screen is gone: so is the report being composed.
        Controller::instance().letGo();
    }
}

// Gathers its answers in local variables and copies them to members after the last wait, since the
// screen may be destroyed during any of them.
QCoro::Task<void> Dashboard::askQuestions() {
    QPointer<Dashboard> self(this);
    bool withoutJira = false;
    std::optional<QString> error;
    std::optional<JiraWorkspace> site;
    try {
        QCoro::Task<bool> asking = SecureStorageManager::instance().getIsWithoutJira();
        withoutJira = co_await asking;
        if (!withoutJira) {
            QCoro::Task<QList<JiraWorkspace>> listing = AtlassianManager::instance().jiraWorkspaces();
            const QList<JiraWorkspace> sites = co_await listing;
            QCoro::Task<std::optional<JiraWorkspace>> choosing =
                AtlassianManager::instance().selectedWorkspace();
            const std::optional<JiraWorkspace> selected = co_await choosing;
            if (selected) {
                // The selection is used only for its id; the site itself is taken from the
                // account's list.
                for (const JiraWorkspace& candidate : sites) {
                    if (candidate.id == selected->id) {
                        site = candidate;
                        break;
                    }
                }
                // A selection missing from the list is an error, while no selection at all is not:
                // then both `site` and `error` stay empty and so does the panel.
                if (!site) {
                    error = tr("The selected workspace is not among your Jira sites.");
                }
            }
        }
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
    }
    if (!self) {
        co_return;
    }
    m_withoutJira = withoutJira;
    m_site = site;
    m_questionError = error;
    if (withoutJira) {
        // The board takes all of a report's files in one request.
        m_ticket->setUploadLimit(UploadLimit{AppConfig::instance().boardUploadLimit(), tr("the board"), true});
    } else if (site) {
        // Detached, so that the form does not wait for Jira to tell its limit.
        runDetached(learnUploadLimit(site->id), QStringLiteral("Reading the site's attachment limit"), lcCore());
    }
    // Set after the answers are stored, because the call below may build the form from them
    // straight away.
    m_questionsAnswered = true;
    showDetailsWhenReady();
}

// The id is taken by value: the caller's `site` is gone by the time this coroutine resumes.
QCoro::Task<void> Dashboard::learnUploadLimit(QString cloudId) {
    QPointer<Dashboard> self(this);
    QCoro::Task<std::optional<AttachmentSettings>> reading = IssuesService().getAttachmentSettings(cloudId);
    const std::optional<AttachmentSettings> settings = co_await reading;
    // Without an answer nothing is refused here: Jira itself still says no to
    // a file it does not take, and the report stays in Drafts.
    if (self && settings) {
        // A site with attachments turned off is given a limit of 0, whatever its uploadLimit says.
        self->m_ticket->setUploadLimit(
            UploadLimit{settings->enabled ? settings->uploadLimit : 0, tr("this Jira site")});
    }
}

void Dashboard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again after the window is hidden and shown. The flag keeps the route
    // argument from being applied twice, which would overwrite marker notes made since.
    if (m_firstShow) {
        m_firstShow = false;
        // After the first frame: the screen is up before anything else happens.
        QTimer::singleShot(0, this, &Dashboard::takeRouteArgument);
    }
}

void Dashboard::takeRouteArgument() {
    auto* prompt = new UpdatePrompt(this);
    runDetached(prompt->checkForUpdate(QStringLiteral(QUIBBET_VERSION)), QStringLiteral("Update check"),
                lcCore());
    Report& report = Controller::current();
    // A without-Jira draft changes nothing here; its content goes straight to the form in
    // buildWithoutJiraDetails.
    if (m_loadedDraft) {
        report.setDraftName(m_loadedDraft->name);
        // A draft without entries sets an empty set of notes, so none from before remain. A new
        // report, in neither branch, keeps the notes it has.
        report.setMarkerNotes(m_loadedDraft->draft.oneTwoThreeEntries.value_or(MarkerNotes{}));
    } else if (m_restoredReport) {
        report.setMarkerNotes(m_restoredReport->oneTwoThreeEntries.value_or(MarkerNotes{}));
    }
    m_argumentTaken = true;
    showDetailsWhenReady();
}

// Called by askQuestions and takeRouteArgument, which may finish in either order. The first call
// returns here and the second builds the panel, so it is built once.
void Dashboard::showDetailsWhenReady() {
    if (!m_questionsAnswered || !m_argumentTaken) {
        return;
    }
    QWidget* content = nullptr;
    if (m_questionError) {
        content = errorText(tr("Error: ") + *m_questionError);
    } else if (m_withoutJira) {
        content = buildWithoutJiraDetails();
    } else if (m_site) {
        content = buildJiraDetails(*m_site);
    }
    // Without a selected site the panel stays empty.
    setDetails(content ? content : new QWidget(m_details));
    Q_EMIT detailsReady();
}

void Dashboard::setDetails(QWidget* content) {
    if (m_detailsContent) {
        // Removing a widget from a layout does not delete it: it would stay a child of the panel.
        // The new content must not be null, which is why showDetailsWhenReady passes a blank
        // widget when there is no form.
        m_detailsLayout->removeWidget(m_detailsContent);
        m_detailsContent->deleteLater();
    }
    m_detailsContent = content;
    m_detailsLayout->addWidget(content);
    m_detailsLayout->setCurrentWidget(content);
}

QWidget* Dashboard::errorText(const QString& error) {
    auto* label = new QLabel(error, m_details);
    label->setObjectName(QStringLiteral("detailsError"));
    // The text may come from an exception, so any markup in it is shown as it is and not
    // interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(24, 24, 24, 24);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(ui::redAccent().name()));
    return label;
}

QWidget* Dashboard::buildJiraDetails(const JiraWorkspace& site) {
    // Only a loaded draft has a name. A new or restored report passes none to the save handler.
    const std::optional<QString> draftName =
        m_loadedDraft ? std::optional<QString>(m_loadedDraft->name) : std::nullopt;
    JiraFormHandlers handlers;
    // The save outlives this screen (saving opens a fresh report screen), so
    // it keeps nothing of the screen but a guarded pointer.
    handlers.save = [self = QPointer<QWidget>(this), draftName](Draft draft, bool) {
        // This lambda captures nothing and gets everything as parameters. Parameters are moved
        // into the coroutine's frame, while captures would belong to a temporary that is gone once
        // the coroutine first waits.
        return [](QPointer<QWidget> screen, Draft draft, std::optional<QString> name) -> QCoro::Task<bool> {
            QCoro::Task<bool> saving = JiraFunctions::saveToDrafts(screen, std::move(draft), std::move(name));
            const bool ok = co_await saving;
            // A failed save clears nothing, since its files may not be listed in any draft.
            if (ok) {
                runDetached(DashboardFiles::clearUnusedFiles(),
                            QStringLiteral("Clearing unused files failed:"), lcCore());
            }
            co_return ok;
        }(self, std::move(draft), draftName);
    };
    // Unlike the save handler this one holds a plain `this`: the form it is given to is a child of
    // this screen's panel.
    handlers.publish = [this](Issue issue, std::optional<Sprint> sprint, std::optional<IssueTarget> addTo) {
        return publishHandler(std::move(issue), std::move(sprint), std::move(addTo));
    };
    std::optional<IssueFields> fields;
    std::optional<QString> name;
    std::optional<Sprint> sprint;
    if (m_loadedDraft) {
        fields = m_loadedDraft->draft.issueFields;
        name = m_loadedDraft->name;
        sprint = m_loadedDraft->draft.sprint;
    } else if (m_restoredReport) {
        // No name is set here, so the form treats the restored values as a report without a draft.
        fields = m_restoredReport->issueFields;
        sprint = m_restoredReport->sprint;
    }
    auto* form = new TicketJiraDetails(site, std::move(handlers), fields, name, sprint, m_details);
    // A draft Jira refused to create shows what Jira said, on the fields at fault.
    if (m_loadedDraft && m_loadedDraft->draft.publishing) {
        // The errors come from the stored publication and are set once the form and its fields
        // exist.
        form->setFieldErrors(m_loadedDraft->draft.publishing->fieldErrors);
    }
    if (m_loadedDraft && m_loadedDraft->draft.addTo) {
        form->setAddTo(m_loadedDraft->draft.addTo);
    }
    return form;
}

QWidget* Dashboard::buildWithoutJiraDetails() {
    // The callbacks below may be called after the screen is gone, so each tests this pointer and
    // then does nothing.
    QPointer<Dashboard> self(this);
    std::optional<QString> draftId;
    std::optional<IssueDetails> draft;
    if (m_loadedWithoutJiraDraft) {
        draftId = m_loadedWithoutJiraDraft->id;
        draft = m_loadedWithoutJiraDraft->details;
    }
    WithoutJiraActions actions = WithoutJiraReportActions::make(
        this, draftId,
        [self](const QString& text) {
            if (self) {
                self->showSnackBar(text);
            }
        },
        [self] {
            if (self) {
                self->ticket()->refresh();
            }
        });
    return new WithoutJiraTicketDetails(std::move(actions), draft, m_details);
}

// Answers as soon as the hand-over is decided, while the detached task goes on with the upload.
// Everything the task needs is copied or shared before the first wait.
QCoro::Task<bool> Dashboard::publishHandler(Issue issue, std::optional<Sprint> sprint,
                                            std::optional<IssueTarget> addTo) {
    // Shared ownership keeps this report alive for the task, so later state changes reach the
    // report being published, whatever the controller holds by then.
    const std::shared_ptr<Report> report = Controller::instance().share();
    const QStringList files = report->getFilePaths();
    const MarkerNotes notes = report->markerNotes();
    const std::optional<QString> draftName =
        m_loadedDraft ? std::optional<QString>(m_loadedDraft->name) : std::nullopt;
    // Decided once: handed over when the outbox draft holds the report, or
    // refused when the publication stops before that.
    auto handOver = std::make_shared<QPromise<bool>>();
    QFuture<bool> decided = handOver->future();
    handOver->start();
    const auto decide = [handOver](bool handedOver) {
        // The first call wins. After a hand-over the answer is true, and the decide(false) that
        // follows publishToJira changes nothing; without a hand-over that same call gives false.
        if (!handOver->future().isFinished()) {
            handOver->addResult(handedOver);
            handOver->finish();
        }
    };
    PublishActions actions = PublishingFeedback::standardActions();
    actions.handedOver = [decide, report] {
        // The state is set before the answer, so a caller that sees true finds the report already
        // Publishing.
        report->setState(Report::State::Publishing);
        decide(true);
    };
    runDetached(
        [](QPointer<Dashboard> self, std::shared_ptr<Report> report, auto decide, Issue issue,
           QStringList files, PublishActions actions, std::optional<Sprint> sprint,
           std::optional<QString> draftName, MarkerNotes notes,
           std::optional<IssueTarget> addTo) -> QCoro::Task<void> {
            try {
                QCoro::Task<PublishOutcome> publishing = AtlassianManager::instance().publishToJira(
                    issue, files, std::move(actions), sprint, draftName, notes, addTo);
                const PublishOutcome outcome = co_await publishing;
                decide(false);  // nothing was attempted: the report stays with the form
                if (outcome.published) {
                    report->setState(Report::State::Published);
                }
                PublishingFeedback::showMissingFiles(outcome);
                // Reached after every normal return, whether or not the outcome says published.
                runDetached(DashboardFiles::clearUnusedFiles(), QStringLiteral("Clearing unused files"),
                            lcUi());
            } catch (const std::exception& error) {
                // If publishToJira throws before the hand-over, this answers false and the form
                // keeps the report. After it, the answer stays true and only the error is shown.
                decide(false);
                // Nothing is cleaned: the report is on screen, or waits in
                // Drafts with its files.
                if (self && self->isVisible()) {
                    // The sheet needs a visible screen to open on; when it is hidden or gone, a
                    // notice tells of the failure.
                    PublishingFeedback::showErrorSheet(self, PublishingFeedback::failureText(error),
                                                       PublishingFeedback::failureDetails(error));
                } else {
                    PublishingFeedback::showFailure(error);
                }
            }
        }(this, report, decide, std::move(issue), files, std::move(actions), std::move(sprint), draftName,
                                                                notes, std::move(addTo)),
        QStringLiteral("Publishing to Jira"), lcUi());
    // Waits for the decision alone, not for the publication to end.
    const bool handedOver = co_await decided;
    co_return handedOver;
}

void Dashboard::showSnackBar(const QString& text) {
    ui::NoticeBar::showOn(this, text);
}

void Dashboard::dragEnterEvent(QDragEnterEvent* event) {
    // Qt delivers the drop only if the drag was accepted, so a drag without local files is turned
    // away here. The move handler applies the same test.
    if (!localPaths(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void Dashboard::dragMoveEvent(QDragMoveEvent* event) {
    if (!localPaths(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void Dashboard::dragLeaveEvent(QDragLeaveEvent* event) {
    event->accept();
}

void Dashboard::dropEvent(QDropEvent* event) {
    // The event's data is valid only during this call, so the paths are copied out before the
    // coroutine starts.
    const QStringList paths = localPaths(event->mimeData());
    if (paths.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    runDetached(takeDroppedPaths(paths), QStringLiteral("Taking dropped files"), lcCore());
}

QCoro::Task<void> Dashboard::takeDroppedPaths(QStringList paths) {
    QPointer<Dashboard> self(this);
    // Only the items of this drop count, not the attachments already there.
    if (paths.size() > kMaxDroppedItems) {
        FileManager::showAlert(this, tr("Can't load more than 5 attachments."));
        co_return;
    }
    // Three answers are told apart: true for a folder, false for a file taken, and no value for
    // one that was not, with the reason in `whyNot` if there is one.
    std::optional<bool> last;
    QStringList refusals;
    for (const QString& path : paths) {
        // Declared inside the loop so that the reason for one file is not reported for the next.
        QString whyNot;
        // The limit is read anew for each file, because learnUploadLimit may set it while an
        // earlier one is being taken.
        QCoro::Task<std::optional<bool>> taking =
            FileManager::addFileToController(path, m_ticket->uploadLimit(), &whyNot);
        last = co_await taking;
        if (!self) {
            co_return;
        }
        if (last == true) {
            // The batch ends at a folder: of a file, a folder and another file, the last is never
            // tried.
            FileManager::showAlert(this, tr("Can't upload a folder."));
            co_return;
        }
        if (!last && !whyNot.isEmpty()) {
            refusals.append(whyNot);
        }
    }
    if (!refusals.isEmpty()) {
        // What was dropped beside a refused file is taken all the same.
        FileManager::showAlert(this, refusals.join(QLatin1Char('\n')));
    }
    if (last == false) {
        m_ticket->refresh();
    }
}

void Dashboard::paste() {
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!mime) {
        return;
    }
    const QStringList paths = localPaths(mime);
    // Files come first when the clipboard offers both addresses and an image.
    if (!paths.isEmpty()) {
        runDetached(takeDroppedPaths(paths), QStringLiteral("Taking pasted files"), lcCore());
    } else if (mime->hasImage()) {
        // The image is read now and passed by value, since the clipboard may change while it is
        // being encoded.
        runDetached(takePastedImage(qvariant_cast<QImage>(mime->imageData())),
                    QStringLiteral("Taking a pasted image"), lcCore());
    }
}

QCoro::Task<void> Dashboard::takePastedImage(QImage image) {
    // The cast in paste gives a null image when the clipboard data cannot be turned into one.
    if (image.isNull()) {
        co_return;
    }
    QPointer<Dashboard> self(this);
    // Encoding a 4K screenshot takes longer than a frame: off the UI thread.
    QFuture<QByteArray> encoding = QtConcurrent::run([image] { return encodePng(image); });
    const QByteArray bytes = co_await encoding;
    if (bytes.isEmpty()) {
        qCWarning(lcCore) << "A pasted image could not be encoded";
        co_return;
    }
    // A pasted image becomes a screenshot the way a captured one does.
    try {
        // There is no test of `self` before this: the screenshot is added even if the screen
        // closed during encoding. Only the message about a failure needs the screen.
        QCoro::Task<void> adding = Recorder::addScreenshot(bytes);
        co_await adding;
    } catch (const std::exception& error) {
        qCWarning(lcCore) << "A pasted image could not be written:" << error.what();
        if (self) {
            self->showSnackBar(tr("The pasted image could not be saved."));
        }
    }
}

}  // namespace quibbet
