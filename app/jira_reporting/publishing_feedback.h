#pragma once

#include <QCoroTask>
#include <QFrame>
#include <exception>

#include "jira/jira_publisher.h"

namespace quibbet {

// The toast that says the issue exists: 600 x 50, white with a dark green
// border; with files it says they follow, and it offers the issue's page.
class IssuePublishedToast : public QFrame {
    Q_OBJECT
public:
    IssuePublishedToast(bool withFiles, const PublishedIssue& issue, QWidget* parent = nullptr);
};

// 300 x 50: "Attachments uploaded".
class AttachmentUploadedToast : public QFrame {
    Q_OBJECT
public:
    explicit AttachmentUploadedToast(QWidget* parent = nullptr);
};

// How the app tells the user about a publication, wherever it was started.
class PublishingFeedback {
public:
    static void showIssuePublishedToast(bool withFiles, const PublishedIssue& issue);
    static void showAttachmentUploadedToast();
    // A fresh report screen in place of every open screen.
    static void onDataReadyForPublishing();
    // The actions the report screen and the drafts list hand to publishToJira.
    static PublishActions standardActions();

    // The notice that stays until closed: why the report is not (wholly) in
    // Jira and that it waits in Drafts.
    static QString failureText(const std::exception& error);
    static void showFailure(const std::exception& error);
    // A modal sheet rising from the bottom of `screen`, the text in a white
    // padded box; a click outside it, Escape or "Close" ends it.
    static void showErrorSheet(QWidget* screen, const QString& text);
    // Names the attachments an issue had to go without, if any.
    static void showMissingFiles(const PublishOutcome& outcome);

    // Finishes the publications the last run left unfinished, one after another.
    static QCoro::Task<void> resumeInterruptedPublications();
};

}  // namespace quibbet
