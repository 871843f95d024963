#pragma once

#include <QCoroTask>
#include <QFrame>
#include <QPointer>
#include <exception>
#include <functional>

#include "jira/jira_publisher.h"

namespace quibbet {

// 300 x 50: "Attachments uploaded".
class AttachmentUploadedToast : public QFrame {
    Q_OBJECT
public:
    explicit AttachmentUploadedToast(QWidget* parent = nullptr);
};

// How the app tells the user about a publication, wherever it was started.
// Each issue (or, before it exists, each draft) has at most one notice on
// screen: its latest outcome.
class PublishingFeedback {
public:
    // The notice with the issue's link; it stays until the user closes it.
    static void showIssuePublishedToast(bool withFiles, const PublishedIssue& issue);
    static void showAttachmentUploadedToast();
    // A fresh report screen in place of every open screen.
    static void onDataReadyForPublishing();
    // The actions the report screen and the drafts list hand to publishToJira.
    static PublishActions standardActions();

    // What the user reads about a failure, and the technical reason behind it.
    static QString failureText(const std::exception& error);
    static QString failureDetails(const std::exception& error);
    // The notice that stays until closed, in place of the issue's earlier one;
    // it offers "Retry" when the report waits in a draft.
    static void showFailure(const std::exception& error);
    // A modal sheet rising from the bottom of `screen`, the text in a white
    // padded box and the details behind a button; a click outside it,
    // Escape or "Close" ends it.
    static void showErrorSheet(QWidget* screen, const QString& text, const QString& details = {});
    // Tells of the attachments an issue had to go without, if any.
    static void showMissingFiles(const PublishOutcome& outcome);

    // Publishes a saved draft, as the drafts list's "Publish issue" does; a
    // successful publication has the report store clear the files nothing
    // needs any more.
    static QCoro::Task<void> publishDraft(LoadedDrafts draft, QString projectId, QPointer<QWidget> parent);
    // "Retry" of a failure notice: the draft as it is on disk now.
    static QCoro::Task<void> retryDraft(QString draftName);

    // Opens the draft on a fresh report screen: a report that holds the
    // draft's files under its name from the start, so nothing resumes or
    // deletes what is open. `stillWanted` is asked once the files are read.
    static QCoro::Task<void> openDraftForEditing(LoadedDrafts draft, std::function<bool()> stillWanted = {});

    // Reads the draft `draftName` and opens it so.
    static QCoro::Task<void> openKeptDraft(QString draftName);
    // Whether the user is still on the fresh, untouched report screen a
    // publication left them on, so a refused report can come back to it.
    static bool nothingBegunSince();

    // Finishes the publications the last run left unfinished, one after
    // another, each as its draft is on disk at its turn; a draft open on
    // screen or already being published is left alone.
    static QCoro::Task<void> resumeInterruptedPublications();
};

}  // namespace quibbet
