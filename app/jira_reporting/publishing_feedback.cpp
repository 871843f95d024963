/*
 * Tells the user how publishing to Jira went and carries out what they choose next. publishDraft
 * checks the project, completes the description and hands the draft to publishToJira with
 * standardActions as its callbacks; an exception goes to showFailure, which words it by the stage
 * the publication stopped at. The Fix and Retry buttons keep only the draft's name and read the
 * file again, then lead to openDraftForEditing or back to publishDraft. Notices carry a topic made
 * from the issue or the draft, by which an outdated one can be closed.
 * resumeInterruptedPublications takes up unfinished publications one after another.
 */
#include "publishing_feedback.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include "attachments/controller.h"
#include "attachments/report_store.h"
#include "attachments/sendable_file.h"
#include "attachments/user_directory.h"
#include "core/detached_task.h"
#include "core/logging.h"
#include "core/navigator.h"
#include "core/report_environment.h"
#include "core/route_names.h"
#include "core/url_launcher.h"
#include "jira/atlassian_manager.h"
#include "jira_drafts.h"
#include "jira_functions.h"
#include "persistence/session_manager_wrapper.h"
#include "ticket_jira_details.h"
#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/toast_host.h"

namespace quibbet {
namespace {

constexpr int kIconSize = 22;

// The prefixes keep issues and drafts apart: an issue with id 10 has the topic "issue:10", a draft
// named 10 has "draft:10".
QString issueTopic(const PublishedIssue& issue) {
    return QStringLiteral("issue:") + issue.id;
}

// An unnamed draft gets an empty topic, not a bare "draft:" that all unnamed drafts would share.
QString draftTopic(const QString& draftName) {
    return draftName.isEmpty() ? QString() : QStringLiteral("draft:") + draftName;
}

// "Open WEB-4", when Jira gave the issue a key.
std::optional<ui::NoticeButton> openButton(const PublishedIssue& issue) {
    if (issue.key.isEmpty() || !issue.link.isValid()) {
        return std::nullopt;
    }
    // Copied for the lambda: the button can be pressed long after the issue this function refers
    // to is gone.
    const QUrl link = issue.link;
    return ui::NoticeButton{QObject::tr("Open %1").arg(issue.key), [link] {
                                UrlLauncher::launchUrl(link);
                            }};
}

QString issueName(const PublishedIssue& issue) {
    return issue.key.isEmpty() ? QObject::tr("The issue") : issue.key;
}

// "2 files could not be attached", one file or several.
QString filesNotAttached(int count) {
    return count == 1 ? QObject::tr("1 file could not be attached")
                      : QObject::tr("%1 files could not be attached").arg(count);
}

// The issue exists; part of the report did not follow it.
QString incompleteText(const PublishingStop& stop) {
    // Collects what did not follow the issue and joins it into one sentence. With key WEB-4, two
    // files left out and a sprint named S, the text is "WEB-4 was created, but 2 files could not
    // be attached and it could not be moved to S."
    const QString issue = issueName(stop.issue);
    QStringList missing;
    if (stop.filesNotAttached > 0) {
        missing.append(filesNotAttached(stop.filesNotAttached));
    }
    if (!stop.sprintNotMovedTo.isEmpty()) {
        missing.append(QObject::tr("it could not be moved to %1").arg(stop.sprintNotMovedTo));
    }
    // With no file and no sprint missing, what remains undone is the removal of the draft, so the
    // text says that and skips the rest.
    if (missing.isEmpty()) {
        return QObject::tr("%1 was published, but its draft could not be removed from Drafts.").arg(issue);
    }
    QString text = stop.issue.addedTo
                       ? QObject::tr("The report was added to %1, but %2").arg(issue, missing.join(QObject::tr(" and ")))
                       : QObject::tr("%1 was created, but %2").arg(issue, missing.join(QObject::tr(" and ")));
    if (stop.noAnswer) {
        // Goes in before the full stop, so the cause ends the same sentence.
        text += QObject::tr(": no connection to Jira");
    }
    text += QLatin1Char('.');
    if (stop.keptInDraft) {
        // A sprint that was not reached concerns the whole report, so the sentence names the
        // report. Otherwise the files are meant, and the pronoun follows their number.
        if (!stop.sprintNotMovedTo.isEmpty()) {
            text += QObject::tr(" Your report is kept in Drafts.");
        } else {
            text += stop.filesNotAttached == 1 ? QObject::tr(" It is kept in Drafts.")
                                               : QObject::tr(" They are kept in Drafts.");
        }
    }
    return text;
}

// The issue was not made: why, in the user's words.
QString notCreatedText(const PublishingStop& stop, const QString& reason) {
    QString text;
    // The order of the cases matters: field errors or messages from Jira come first, even when the
    // report was to be added to an existing issue, because they tell the user what to change. A
    // missing connection is considered only when Jira said nothing.
    if (stop.creationFailed && (!stop.fieldErrors.isEmpty() || !stop.jiraMessages.isEmpty())) {
        // Jira's own words say what to change.
        text = QObject::tr("Jira couldn't create the issue: %1").arg(reason);
        // The reason may already end with a full stop; one is added only if not, because the
        // sentence about Drafts follows directly.
        if (!text.endsWith(QLatin1Char('.'))) {
            text += QLatin1Char('.');
        }
    } else if (stop.creationFailed && !stop.addingTo.isEmpty()) {
        text = stop.noAnswer ? QObject::tr("No connection to Jira.")
                             : QObject::tr("Jira couldn't add the report to %1.").arg(stop.addingTo);
    } else if (stop.creationFailed) {
        text = stop.noAnswer ? QObject::tr("No connection to Jira.")
                             : QObject::tr("Jira couldn't create the issue.");
    } else {
        // Publishing stopped before Jira was asked to create or add anything, so neither wording
        // above would be true and the reason stands alone.
        text = reason;
    }
    return text + (stop.keptInDraft ? QObject::tr(" Your report is kept in Drafts.")
                                    : QObject::tr(" It could not be kept in Drafts."));
}

// Refused before anything was sent: the report is still where the user left it.
QString refusedText(const QString& reason) {
    // The refusal names the file; the user needs only the instruction.
    if (reason.startsWith(redactedImageMissingMessage())) {
        return QObject::tr("The report was not sent. ") + redactedImageMissingMessage();
    }
    return QObject::tr("The report was not sent. ") + reason;
}

// The draft a notice names, as it is on disk now; nothing, and the user told,
// when it is gone or unreadable. `purpose` is for the log.
QCoro::Task<std::optional<LoadedDrafts>> keptDraft(QString draftName, const char* purpose) {
    QCoro::Task<QString> folderOf = UserDirectory::getDraftsDirectory();
    const QString folder = co_await folderOf;
    // readDraft throws for a missing or malformed file. The handler turns that into a notice and
    // falls through to the empty result, so callers have only to test the optional.
    try {
        co_return JiraDrafts::readDraft(folder + QLatin1Char('/') + draftName + QStringLiteral(".json"));
    } catch (const std::exception& error) {
        qCWarning(lcUi).noquote() << "The draft to" << purpose << "is unreadable:" << error.what();
        ui::Notice notice;
        notice.text = QObject::tr("This report is no longer in Drafts, or its draft cannot be read.");
        notice.details = QString::fromUtf8(error.what());
        notice.topic = draftTopic(draftName);
        ui::showNotice(notice);
    }
    co_return std::nullopt;
}

// The common look: white, rounded, dark green border and text.
void styleToast(QFrame* toast, const QSize& size) {
    // The name has to match the "#publishingToast" selector below. That selector keeps the border
    // to the frame; the labels and buttons inside have rules of their own.
    toast->setObjectName(QStringLiteral("publishingToast"));
    toast->setFixedSize(size);
    // One arg() call fills all the %1 markers, so border, labels and buttons share the colour.
    toast->setStyleSheet(
        QStringLiteral("#publishingToast { background: white; border: 2px solid %1;"
                       " border-radius: 10px; }"
                       " QLabel { color: %1; font-size: 15px; }"
                       " QPushButton { color: %1; font-size: 15px; font-weight: bold;"
                       " text-decoration: underline; border: none; background: transparent; }")
            .arg(ui::successGreen().name()));
}

QLabel* iconLabel(const QString& icon, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(ui::tintedIcon(icon, kIconSize, ui::successGreen(), parent->devicePixelRatioF()));
    return label;
}

// Dims the screen and holds the sheet at its bottom edge.
class ErrorSheet : public QWidget {
public:
    // Covers `screen` as its child and shows itself, so creating it is enough. Close, Escape or a
    // click outside the box deletes it, and so does the destruction of the screen.
    ErrorSheet(QWidget* screen, const QString& text, const QString& details) : QWidget(screen) {
        setObjectName(QStringLiteral("errorSheet"));
        // Has the style sheet's background painted on this plain QWidget; that background is what
        // dims the screen.
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#errorSheet { background: rgba(0, 0, 0, 40%); }"));
        setFocusPolicy(Qt::StrongFocus);
        m_box = new QFrame(this);
        m_box->setObjectName(QStringLiteral("errorSheetBox"));
        m_box->setStyleSheet(
            QStringLiteral("#errorSheetBox { background: white; border-top-left-radius: 12px;"
                           " border-top-right-radius: 12px; }"
                           " QLabel { color: black; font-size: 15px; }"));
        auto* layout = new QHBoxLayout(m_box);
        layout->setContentsMargins(24, 24, 24, 24);
        auto* texts = new QVBoxLayout;
        auto* label = new QLabel(text, m_box);
        // Messages can carry characters that look like markup; as plain text they appear exactly
        // as written.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(label);
        layout->addLayout(texts, 1);
        // Details that only repeat the text would add nothing, so there is no toggle for them.
        if (!details.isEmpty() && details != text) {
            QPushButton* toggle =
                ui::addDetails(details, QStringLiteral("errorSheetDetails"), texts, m_box, [this] {
                    // Opening or closing the details changes the height of the box, so it is put
                    // back on the bottom edge: in a sheet 800 high, a box growing from 100 to 180
                    // moves from y 700 to y 620.
                    m_box->adjustSize();
                    m_box->move(0, height() - m_box->height());
                });
            layout->addWidget(toggle, 0, Qt::AlignTop);
        }
        auto* close = new QPushButton(QObject::tr("Close"), m_box);
        close->setAccessibleName(close->text());
        // Outside a QDialog a push button is not auto-default, and Return would not press it even
        // with the focus on it.
        close->setAutoDefault(true);
        QObject::connect(close, &QPushButton::clicked, this, &QWidget::deleteLater);
        layout->addWidget(close, 0, Qt::AlignTop);
        // The geometry comes first because the box takes its width from the sheet; the width in
        // turn has to be fixed before adjustSize, since the wrapped text needs it to find its
        // height.
        setGeometry(screen->rect());
        m_box->setFixedWidth(width());
        m_box->adjustSize();
        show();
        raise();
        close->setFocus();
        // Rises from the bottom edge.
        auto* rise = new QPropertyAnimation(m_box, "pos", this);
        rise->setDuration(200);
        // At y = height() the box starts just out of sight below the sheet; the end value relies
        // on the height that adjustSize settled above.
        rise->setStartValue(QPoint(0, height()));
        rise->setEndValue(QPoint(0, height() - m_box->height()));
        rise->start(QAbstractAnimation::DeleteWhenStopped);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // The click position and the geometry of m_box are both in the sheet's coordinates, so
        // they compare directly.
        if (!m_box->geometry().contains(event->position().toPoint())) {
            // deleteLater rather than delete, because the sheet is still handling its own event
            // here.
            deleteLater();
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Also works while the Close button has the focus: Qt passes a key that the button ignores
        // on to its parents.
        if (event->key() == Qt::Key_Escape) {
            deleteLater();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    QFrame* m_box;
};

}  // namespace

AttachmentUploadedToast::AttachmentUploadedToast(QWidget* parent) : QFrame(parent) {
    styleToast(this, QSize(300, 50));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(8);
    // This stretch and the one at the end share the spare width, which centres text and icon in
    // the fixed frame.
    layout->addStretch(1);
    auto* label = new QLabel(tr("Attachments uploaded"), this);
    layout->addWidget(label);
    layout->addWidget(iconLabel(QStringLiteral("ic_double_check"), this));
    layout->addStretch(1);
}

void PublishingFeedback::showIssuePublishedToast(bool withFiles, const PublishedIssue& issue) {
    ui::Notice notice;
    notice.text =
        withFiles ? QObject::tr("Issue published succesfully, attachments will be uploaded in the background")
                  : QObject::tr("Issue published succesfully");
    // Replaces either text above when the report joined an existing issue. The icon below still
    // depends on withFiles.
    if (issue.addedTo) {
        notice.text = QObject::tr("Added to %1").arg(issueName(issue));
    }
    notice.tone = ui::NoticeTone::Success;
    notice.icon = withFiles ? QStringLiteral("ic_upload") : QStringLiteral("ic_double_check");
    if (const std::optional<ui::NoticeButton> open = openButton(issue)) {
        notice.buttons.append(*open);
    }
    notice.topic = issueTopic(issue);
    ui::showNotice(notice);
}

void PublishingFeedback::showAttachmentUploadedToast() {
    // The widget is created only when there is a host to show it.
    if (ui::ToastHost* host = ui::ToastHost::current()) {
        host->showWidget(new AttachmentUploadedToast);
    }
}

void PublishingFeedback::onDataReadyForPublishing() {
    if (Navigator* navigator = navigatorKey().currentState()) {
        navigator->pushNamedAndRemoveUntil(routes::kDashboard, {}, nullptr);
    }
}

PublishActions PublishingFeedback::standardActions() {
    // Filled by position: attachments uploaded, data ready, issue published. The first two have
    // the same signature, so swapping them would still compile.
    return {&PublishingFeedback::showAttachmentUploadedToast, &PublishingFeedback::onDataReadyForPublishing,
            &PublishingFeedback::showIssuePublishedToast};
}

// A PublishingStopped knows how far the publication got, and its stage picks the wording. Other
// exceptions tell only whether Jira answered, so they get one of the two general texts at the end.
QString PublishingFeedback::failureText(const std::exception& error) {
    if (const auto* stopped = dynamic_cast<const PublishingStopped*>(&error)) {
        const PublishingStop& stop = stopped->stop();
        switch (stop.stage) {
            case PublishingStop::Stage::Refused:
                return refusedText(stopped->reason());
            case PublishingStop::Stage::NotCreated:
                return notCreatedText(stop, stopped->reason());
            case PublishingStop::Stage::Incomplete:
                return incompleteText(stop);
        }
    }
    if (isNoAnswer(error)) {
        return QObject::tr("No connection to Jira. The report could not be published.");
    }
    return QObject::tr("The report could not be published.");
}

// Gives the technical reason behind failureText, from the most specific source the exception
// offers; what() is the last resort.
QString PublishingFeedback::failureDetails(const std::exception& error) {
    if (const auto* stopped = dynamic_cast<const PublishingStopped*>(&error)) {
        return stopped->reason();
    }
    if (const auto* network = dynamic_cast<const NetworkException*>(&error)) {
        return network->errorMessage();
    }
    return QString::fromUtf8(error.what());
}

// Logs the failure and shows it in a notice whose buttons depend on what can still be done. An
// exception other than PublishingStopped names neither issue nor draft, so its notice has no topic
// and no buttons.
void PublishingFeedback::showFailure(const std::exception& error) {
    const QString details = failureDetails(error);
    const auto* stopped = dynamic_cast<const PublishingStopped*>(&error);
    const bool kept = !stopped || stopped->stop().keptInDraft;
    qCWarning(lcUi).noquote() << (kept ? QStringLiteral("Not published: %1 — kept in Drafts.").arg(details)
                                       : QStringLiteral("Not published: %1").arg(details));
    ui::Notice notice;
    notice.text = failureText(error);
    notice.details = details;
    if (stopped) {
        const PublishingStop& stop = stopped->stop();
        const bool issueExists = stop.stage == PublishingStop::Stage::Incomplete;
        // Once the issue exists the notice belongs to it and can offer to open it; before that the
        // draft is all there is to refer to.
        notice.topic = issueExists ? issueTopic(stop.issue) : draftTopic(stop.draftName);
        if (issueExists) {
            if (const std::optional<ui::NoticeButton> open = openButton(stop.issue)) {
                notice.buttons.append(*open);
            }
        }
        // Matters when the issue exists. If only the removal of the draft failed, nothing is left
        // to send and no Retry is offered.
        const bool somethingToRetry = stop.filesNotAttached > 0 || !stop.sprintNotMovedTo.isEmpty();
        if (stop.keptInDraft && !stop.fieldErrors.isEmpty()) {
            // Sending it again as it is would be refused again: the fields need the user.
            const QString name = stop.draftName;
            notice.buttons.append(
                {QObject::tr("Fix"),
                 [name] { runDetached(openKeptDraft(name), QStringLiteral("Opening a draft"), lcUi()); },
                 true});
            ui::showNotice(notice);
            // The draft opens by itself only if the user has started nothing else; otherwise the
            // Fix button waits for them.
            if (nothingBegunSince()) {
                runDetached(openKeptDraft(name), QStringLiteral("Opening a draft"), lcUi());
            }
            // Leaves before the Retry button is considered, so this notice offers Fix alone.
            return;
        }
        // Retry needs a draft to send: either no issue exists yet, or files or the sprint are
        // still missing from the one that does.
        if (stop.keptInDraft && (!issueExists || somethingToRetry)) {
            const QString name = stop.draftName;
            notice.buttons.append({QObject::tr("Retry"),
                                   [name] {
                                       runDetached(retryDraft(name),
                                                   QStringLiteral("Publishing a draft again"), lcUi());
                                   },
                                   true});
        }
    }
    ui::showNotice(notice);
}

void PublishingFeedback::showErrorSheet(QWidget* screen, const QString& text, const QString& details) {
    // The sheet is owned by `screen` and deletes itself when closed, so the pointer need not be
    // kept.
    new ErrorSheet(screen, text, details);
}

// Speaks of files that were no longer on disk, which the outcome lists. Files that could not be
// attached arrive through a PublishingStopped and are worded by incompleteText.
void PublishingFeedback::showMissingFiles(const PublishOutcome& outcome) {
    if (outcome.missingFiles.isEmpty()) {
        return;
    }
    const qsizetype count = outcome.missingFiles.size();
    ui::Notice notice;
    notice.text = count == 1
                      ? QObject::tr("%1 was created without 1 file: it was no longer on this computer.")
                            .arg(issueName(outcome.issue))
                      : QObject::tr("%1 was created without %2 files: they were no longer on this computer.")
                            .arg(issueName(outcome.issue))
                            .arg(count);
    notice.details = QObject::tr("Not found: %1").arg(outcome.missingFiles.join(QStringLiteral(", ")));
    if (const std::optional<ui::NoticeButton> open = openButton(outcome.issue)) {
        notice.buttons.append(*open);
    }
    notice.topic = issueTopic(outcome.issue);
    ui::showNotice(notice);
}

// Publishes a draft without opening the form. It returns quietly when the app is off for the
// project, since isEnableOnForge has already told the user, and it handles failures itself, so
// callers learn nothing of the result.
QCoro::Task<void> PublishingFeedback::publishDraft(LoadedDrafts draft, QString projectId,
                                                   QPointer<QWidget> parent) {
    if (ui::ToastHost* host = ui::ToastHost::current()) {
        // An earlier failure notice for this draft, with its Retry button, would be out of date
        // once a new attempt starts.
        host->closeNotice(draftTopic(draft.name));
    }
    QCoro::Task<bool> checking = JiraFunctions::isEnableOnForge(parent, projectId);
    if (!co_await checking) {
        co_return;
    }
    // The issue holds its own copy of the fields, so the paragraphs appended below do not change
    // `draft`.
    Issue issue{draft.draft.issueFields};
    // A draft whose publication already began holds the description as sent.
    if (!draft.draft.publishing) {
        // Only for a first attempt: a description already sent contains these paragraphs, and
        // appending them again would show the notes and the environment twice.
        issue.issueFields.description.content.append(
            IssueDescriptionContent::fromText(annotationNotesText(draft.draft.oneTwoThreeEntries)));
        // Without the form there is no screen to say whether the project has an
        // "Environment" field: the description always takes it.
        if (const auto environment = environmentParagraph(draft.draft.issueFields.environment)) {
            issue.issueFields.description.content.append(*environment);
        }
    }
    PublishOutcome outcome;
    try {
        QCoro::Task<PublishOutcome> publishing = AtlassianManager::instance().publishToJira(
            issue, draft.draft.attachments, standardActions(), draft.draft.sprint, draft.name,
            draft.draft.oneTwoThreeEntries, draft.draft.addTo);
        outcome = co_await publishing;
    } catch (const std::exception& error) {
        // The draft and its files stay: the user is told and can try again.
        showFailure(error);
        co_return;
    }
    // Comes before the test of `published`, so missing files are reported whichever way that test
    // goes.
    showMissingFiles(outcome);
    if (!outcome.published) {
        co_return;
    }
    // The draft is gone: the store deletes what no draft, report or
    // publication holds any more, never what one still needs.
    runDetached(ReportStore::instance().clearUnusedFiles(), QStringLiteral("Clearing unused report files"),
                lcUi());
}

// What the Fix button runs. If the draft cannot be read, keptDraft has already shown why and
// nothing opens.
QCoro::Task<void> PublishingFeedback::openKeptDraft(QString draftName) {
    QCoro::Task<std::optional<LoadedDrafts>> reading = keptDraft(draftName, "open");
    std::optional<LoadedDrafts> draft = co_await reading;
    if (!draft) {
        co_return;
    }
    QCoro::Task<void> opening = openDraftForEditing(std::move(*draft));
    co_await opening;
}

// Answers whether opening a draft now would disturb no work. A current report with content or with
// a draft name counts as begun, and so does a form that is hidden or changed. Without a toast host
// there is no window to search, and the answer is no.
bool PublishingFeedback::nothingBegunSince() {
    const Report& report = Controller::current();
    if (!report.isEmpty() || report.draftName()) {
        return false;
    }
    QWidget* window = ui::ToastHost::current() ? ui::ToastHost::current()->window() : nullptr;
    const TicketJiraDetails* form = window ? window->findChild<TicketJiraDetails*>() : nullptr;
    // Only the fresh report screen the publication left the user on, untouched.
    return form && form->isVisible() && !form->hasChanges();
}

// Rebuilds the draft's report in the controller, then opens the dashboard with the draft as its
// argument. A failure to restore attachments is logged and does not stop the opening.
QCoro::Task<void> PublishingFeedback::openDraftForEditing(LoadedDrafts draft,
                                                          std::function<bool()> stillWanted) {
    Controller& controller = Controller::instance();
    controller.letGo();
    // Held as a shared pointer across the awaits below, so the report lives on even if the
    // controller lets go of it meanwhile.
    const std::shared_ptr<Report> report = controller.share();
    report->setDraftName(draft.name);
    // createAttachments takes optional names, so the plain ones are wrapped; here they all have a
    // value.
    QList<std::optional<QString>> names;
    for (const QString& name : draft.draft.attachments) {
        names.append(name);
    }
    try {
        QCoro::Task<void> backingUp = report->backupAllEdits();
        co_await backingUp;
        QCoro::Task<void> creating = report->createAttachments(names);
        co_await creating;
        QCoro::Task<void> backingUpAgain = report->backupAllEdits();
        co_await backingUpAgain;
    } catch (const std::exception& error) {
        // The report opens with what could be read; the draft itself is untouched.
        qCWarning(lcUi).noquote() << "Reopening the draft's attachments failed:" << error.what();
    }
    // Asked after the awaits, because the user may have moved on while the files were read.
    // Without a callback the dashboard opens regardless.
    if (stillWanted && !stillWanted()) {
        co_return;
    }
    if (Navigator* navigator = navigatorKey().currentState()) {
        navigator->pushNamed(routes::kDashboard, QVariant::fromValue(draft));
    }
}

// Reads the draft from disk instead of reusing the one that failed, so changes saved since then
// are what gets sent.
QCoro::Task<void> PublishingFeedback::retryDraft(QString draftName) {
    QCoro::Task<std::optional<LoadedDrafts>> reading = keptDraft(draftName, "publish again");
    const std::optional<LoadedDrafts> draft = co_await reading;
    if (!draft) {
        co_return;
    }
    // Null without a host. publishDraft accepts that, and isEnableOnForge then answers without
    // showing its dialog.
    QWidget* window = ui::ToastHost::current() ? ui::ToastHost::current()->parentWidget() : nullptr;
    QCoro::Task<void> publishing = publishDraft(*draft, draft->draft.issueFields.projectId, window);
    co_await publishing;
}

// Runs through the waiting publications in turn, awaiting one before it starts the next. The list
// read at the beginning serves only for the names; whether a draft is still due is decided at its
// turn.
QCoro::Task<void> PublishingFeedback::resumeInterruptedPublications() {
    QCoro::Task<bool> asking = AccountService::instance().isWithoutJira();
    if (co_await asking) {
        co_return;
    }
    QCoro::Task<QList<LoadedDrafts>> listing = JiraPublisher::interruptedPublications();
    const QList<LoadedDrafts> listed = co_await listing;
    for (const LoadedDrafts& entry : listed) {
        // Getting the folder is an await, so it has to stay above the check for an open draft;
        // below it, the user could open the draft between the check and the claim.
        QCoro::Task<QString> folderOf = UserDirectory::getDraftsDirectory();
        const QString folder = co_await folderOf;
        // From here to the claim nothing awaits. The draft is read again at
        // its turn: the user may have edited, published or deleted it while
        // the ones before it went out. One open on screen is the user's.
        if (ReportStore::instance().isHeldBy(ReportStore::draftOwner(entry.name))) {
            qCInfo(lcUi).noquote() << "Not resuming draft" << entry.name << "- it is open";
            continue;
        }
        // Returns nothing when the draft no longer waits to be resumed; that is normal here and is
        // only logged.
        const std::optional<LoadedDrafts> draft = JiraPublisher::interruptedPublication(folder, entry.name);
        if (!draft) {
            qCInfo(lcUi).noquote() << "Not resuming draft" << entry.name << "- it no longer waits";
            continue;
        }
        qCInfo(lcUi).noquote() << "Resuming the publication of draft" << draft->name;
        // The user is elsewhere by now: no navigation, only the toasts.
        PublishActions actions = standardActions();
        actions.dataReady = nullptr;
        // The try is inside the loop so that one failure does not end the run: with A, B and C
        // waiting and B failing, B gets its notice and C is still resumed.
        try {
            // publishToJira claims the draft before its first await.
            QCoro::Task<PublishOutcome> resuming = JiraPublisher::resume(*draft, std::move(actions));
            const PublishOutcome outcome = co_await resuming;
            showMissingFiles(outcome);
        } catch (const std::exception& error) {
            showFailure(error);
        }
    }
}

}  // namespace quibbet
