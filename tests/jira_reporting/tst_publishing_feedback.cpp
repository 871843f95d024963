/*
 * Calls PublishingFeedback and checks the result through one ToastHost on a window that is really
 * shown. The notice tests never pass the host along, so it has to exist before the first of them
 * runs, and cleanup empties it so that each test can compare the complete list of notices. The
 * last two tests leave the host aside: one opens an error sheet on a child widget, the other feeds
 * the UploadProgress singleton and reads the line that MainFrame shows for it.
 */
#include <QLabel>
#include <QPushButton>

#include "attachments/sendable_file.h"
#include "core/platform_services.h"
#include "core/route_names.h"
#include "core/upload_progress.h"
#include "frame/main_frame.h"
#include "jira_reporting/publishing_feedback.h"
#include "test_helpers.h"
#include "test_main.h"
#include "ui/toast_host.h"

using namespace quibbet;

// The data table below has a column of PublishingStop values, which Qt Test stores by metatype.
// The macro belongs at global scope, hence the qualified name.
Q_DECLARE_METATYPE(quibbet::PublishingStop)

namespace {

// Searches the whole subtree and also returns hidden labels, so a match shows that the text
// exists, not that it can be seen.
QStringList labelTexts(QWidget* widget) {
    QStringList texts;
    for (QLabel* label : widget->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            texts << label->text();
        }
    }
    return texts;
}

}  // namespace

// The toasts, the notice that waits to be closed, the error sheet and the
// upload line, as the user sees them.
class TestPublishingFeedback : public QObject {
    Q_OBJECT
    QWidget window;
    // Owned by the window through its parent. It stays null until initTestCase, and all tests
    // share it.
    ui::ToastHost* host = nullptr;
    // Filled through the pointer given to the opener. Nothing clears it between tests, so a test
    // that compares the whole list relies on no earlier test having opened a link.
    QList<QUrl> opened;

    // The shown button of a notice with that text.
    QPushButton* button(const QString& text) {
        // With several notices up, the first match in child order wins, whichever notice it
        // belongs to. Texts are compared exactly, so a toggle that now reads "Hide details" is no
        // longer found as "Details".
        for (QPushButton* candidate : window.findChildren<QPushButton*>()) {
            if (candidate->text() == text && candidate->isVisible()) {
                return candidate;
            }
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase() {
        window.resize(1280, 720);
        host = new ui::ToastHost(&window);
        // Without this, isVisible() would be false for every child and button() would find
        // nothing.
        window.show();
        PlatformServices::instance().setUrlOpener(std::make_unique<test::RecordingOpener>(&opened));
    }

    void cleanup() {
        // The loop runs over a list of its own, so deleting children does not disturb it. A plain
        // delete takes effect at once, where deleteLater could leave a notice for the next test to
        // count.
        for (QWidget* notice : window.findChildren<QWidget*>("stickyNotice")) {
            delete notice;
        }
        // Toasts are separate from the sticky notices, so they need clearing as well.
        host->dismiss();
    }

    void publishedNoticeKeepsTheLinkUntilClosed() {
        const QString withFiles =
            "Issue published succesfully, attachments will be uploaded in the background";
        PublishingFeedback::showIssuePublishedToast(
            true, {"10000", "WEB-7", QUrl("https://acme.atlassian.net/browse/WEB-7")});
        QCOMPARE(host->stickyNotices(), QStringList({withFiles}));
        // The whole text fits: the notice is as tall as its wrapped text needs.
        auto* label = window.findChild<QLabel*>("noticeText");
        // heightForWidth gives the height the wrapped text needs at the label's present width; a
        // smaller label would cut off the last lines.
        QVERIFY(label->height() >= label->heightForWidth(label->width()));
        QVERIFY(label->width() >= label->minimumSizeHint().width());

        // The uploads finishing is a toast of its own; the link stays.
        PublishingFeedback::showAttachmentUploadedToast();
        QCOMPARE(host->currentWidget()->size(), QSize(300, 50));
        QVERIFY(labelTexts(host->currentWidget()).contains("Attachments uploaded"));
        host->dismiss();
        QCOMPARE(host->stickyNotices(), QStringList({withFiles}));

        QPushButton* open = button("Open WEB-7");
        QVERIFY(open);
        QCOMPARE(open->accessibleName(), QString("Open WEB-7"));
        // Goes by focus and key rather than click(), so it also proves that the link can be used
        // from the keyboard.
        open->setFocus();
        QTest::keyClick(open, Qt::Key_Return);
        QCOMPARE(opened, QList<QUrl>({QUrl("https://acme.atlassian.net/browse/WEB-7")}));

        // Another issue gets a notice of its own; without a key there is no link.
        PublishingFeedback::showIssuePublishedToast(false, {"10001", QString(), QUrl()});
        QCOMPARE(host->stickyNotices(), QStringList({withFiles, "Issue published succesfully"}));
        // Two notices are open and either may own the button found, so only the number left is
        // checked.
        QTest::keyClick(button("Close"), Qt::Key_Space);
        QCOMPARE(host->stickyNotices().size(), 1);

        // A report added to an existing issue names that issue.
        PublishingFeedback::showIssuePublishedToast(
            true, {"9001", "WEB-1", QUrl("https://acme.atlassian.net/browse/WEB-1"), true});
        QCOMPARE(host->stickyNotices().last(), QString("Added to WEB-1"));
        QVERIFY(button("Open WEB-1"));
    }

    void failureTexts_data() {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<PublishingStop>("stop");
        QTest::addColumn<QString>("text");
        // Rows copy this stop or "incomplete" and change a few fields, so an edit to either base
        // reaches the rows derived from it.
        PublishingStop created;
        created.creationFailed = true;
        created.keptInDraft = true;
        created.draftName = "1700000000000001";
        QTest::newRow("Jira refused the creation")
            << "Failed to create issue with status code: 500" << created
            << "Jira couldn't create the issue. Your report is kept in Drafts.";
        PublishingStop unanswered = created;
        unanswered.noAnswer = true;
        QTest::newRow("no connection")
            << "Connection refused" << unanswered << "No connection to Jira. Your report is kept in Drafts.";
        PublishingStop unwritten = created;
        // The draft name is still set here: the text must follow the flag, not the name.
        unwritten.keptInDraft = false;
        QTest::newRow("the draft could not be written")
            << "Failed to create issue with status code: 500" << unwritten
            << "Jira couldn't create the issue. It could not be kept in Drafts.";
        PublishingStop refused;
        refused.stage = PublishingStop::Stage::Refused;
        // The reason carries the file name, but the expected text does not; the name is left to
        // the details.
        QTest::newRow("redacted screenshot without its edited image")
            << redactedImageMissingMessage() + " (1797368635293.png)" << refused
            << "The report was not sent. " + redactedImageMissingMessage();
        PublishingStop incomplete;
        incomplete.stage = PublishingStop::Stage::Incomplete;
        incomplete.issue = {"10004", "WEB-4", QUrl("https://acme.atlassian.net/browse/WEB-4")};
        incomplete.keptInDraft = true;
        incomplete.draftName = "1700000000000002";
        // The count also sets the grammar: 2 gives "2 files" and "They are kept", while 1 in the
        // last row gives "1 file" and "It is kept".
        incomplete.filesNotAttached = 2;
        QTest::newRow("two files not attached")
            << "WEB-4 is not complete: 1797368635293.png (Upload refused with status code: 500), b.txt (x)"
            << incomplete << "WEB-4 was created, but 2 files could not be attached. They are kept in Drafts.";
        PublishingStop sprint = incomplete;
        // With no files left over, the sprint takes the place of the file clause, and the ending
        // speaks of the report again.
        sprint.filesNotAttached = 0;
        sprint.sprintNotMovedTo = "Sprint 12";
        QTest::newRow("sprint move failed")
            << "WEB-4 is not complete: moving WEB-4 to Sprint 12 (x)" << sprint
            << "WEB-4 was created, but it could not be moved to Sprint 12. Your report is kept in Drafts.";
        // Added to an existing issue: it names that issue, never a new one.
        PublishingStop comment = created;
        comment.addingTo = "WEB-1";
        QTest::newRow("the comment was refused")
            << "Failed to add the comment with status code: 404" << comment
            << "Jira couldn't add the report to WEB-1. Your report is kept in Drafts.";
        PublishingStop addedIncomplete = incomplete;
        addedIncomplete.issue.addedTo = true;
        addedIncomplete.filesNotAttached = 1;
        QTest::newRow("added, a file not attached")
            << "WEB-4 is not complete: b.txt (x)" << addedIncomplete
            << "The report was added to WEB-4, but 1 file could not be attached. It is kept in Drafts.";
    }
    void failureTexts() {
        QFETCH(QString, reason);
        QFETCH(PublishingStop, stop);
        QFETCH(QString, text);
        // The message and the reason differ by the "Failed: " prefix, so the details check below
        // can tell which of the two is shown.
        const PublishingStopped error("Failed: " + reason, reason, stop);
        QCOMPARE(PublishingFeedback::failureText(error), text);
        PublishingFeedback::showFailure(error);
        QCOMPARE(host->stickyNotices(), QStringList({text}));
        // The technical reason is one click away.
        auto* details = window.findChild<QLabel*>("noticeDetails");
        QVERIFY(details && !details->isVisible());
        button("Details")->click();
        QVERIFY(details->isVisible());
        QCOMPARE(details->text(), reason);
        QCOMPARE(button("Hide details")->accessibleName(), QString("Hide details"));
        // A later toast does not take the notice away.
        host->showToast("Draft saved");
        QCOMPARE(host->stickyNotices(), QStringList({text}));
        // Retry is offered exactly when a draft was kept. The cast is there because QCOMPARE wants
        // the same type on both sides.
        QCOMPARE(bool(button("Retry")), stop.keptInDraft);
        button("Close")->click();
        QVERIFY(host->stickyNotices().isEmpty());
    }

    void failureTakesThePlaceOfTheIssuesSuccess() {
        const PublishedIssue issue{"10004", "WEB-4", QUrl("https://acme.atlassian.net/browse/WEB-4")};
        PublishingFeedback::showIssuePublishedToast(true, issue);
        // A second issue's success shows that only the notice of the failed issue is replaced.
        // This one stays first in the list and the failure is appended after it.
        PublishingFeedback::showIssuePublishedToast(false, {"10005", "WEB-5", QUrl()});
        PublishingStop stop;
        stop.stage = PublishingStop::Stage::Incomplete;
        stop.issue = issue;
        stop.keptInDraft = true;
        stop.draftName = "1700000000000003";
        stop.filesNotAttached = 1;
        // For an issue that was already created, a missing answer adds ": no connection to Jira"
        // to the sentence instead of replacing it.
        stop.noAnswer = true;
        PublishingFeedback::showFailure(PublishingStopped("x", "WEB-4 is not complete", stop));
        QCOMPARE(
            host->stickyNotices(),
            QStringList({"Issue published succesfully",
                         "WEB-4 was created, but 1 file could not be attached: no connection to Jira. It is "
                         "kept in Drafts."}));
        QVERIFY(button("Open WEB-4") && button("Retry"));

        // Files gone from disk: said in plain words, the names under Details.
        PublishingFeedback::showMissingFiles(
            {true, {"10005", "WEB-5", QUrl()}, {"1797368635293.png", "b.txt"}});
        QCOMPARE(host->stickyNotices().last(),
                 QString("WEB-5 was created without 2 files: they were no longer on this computer."));
        QCOMPARE(host->stickyNotices().size(), 2);
    }

    void errorSheetHoldsTheText() {
        QWidget screen(&window);
        screen.resize(800, 600);
        screen.show();
        PublishingFeedback::showErrorSheet(&screen,
                                           "No selected workspace found. Your report is kept in Drafts.",
                                           "No selected workspace found.");
        auto* sheet = screen.findChild<QWidget*>("errorSheet");
        QVERIFY(sheet && sheet->isVisible());
        QVERIFY(labelTexts(sheet).contains("No selected workspace found. Your report is kept in Drafts."));
        auto* details = sheet->findChild<QLabel*>("errorSheetDetails");
        QVERIFY(details && !details->isVisible());
        // Searches inside the sheet only, so a "Details" button elsewhere in the window cannot be
        // clicked by mistake.
        for (QPushButton* toggle : sheet->findChildren<QPushButton*>()) {
            if (toggle->text() == "Details") {
                toggle->click();
            }
        }
        QVERIFY(details->isVisible());
        QTest::keyClick(sheet, Qt::Key_Escape);
        // Waits until the sheet has left the widget tree, not merely been hidden, since the
        // removal may need a turn of the event loop.
        QTRY_VERIFY(!screen.findChild<QWidget*>("errorSheet"));
    }

    void frameShowsTheUploads() {
        MainFrame frame(new QWidget, routes::kDrafts, true);
        // The frame itself is never shown, so isVisible() would be false throughout. isVisibleTo
        // asks whether the line would appear if the frame did.
        QVERIFY(!frame.uploadLine()->isVisibleTo(&frame));
        // Sizes are given in bytes, and a MB counts as 1024 * 1024: 3145728 bytes read as "3.0
        // MB".
        UploadProgress::instance().update({true, "WEB-7", 2, 5, 3 * 1024 * 1024, 20 * 1024 * 1024});
        QVERIFY(frame.uploadLine()->isVisibleTo(&frame));
        QCOMPARE(frame.uploadLine()->text(), QString("Uploading WEB-7: file 2 of 5, 3.0 MB of 20.0 MB"));
        // A frame made while files upload shows them at once.
        MainFrame later(new QWidget, routes::kDashboard, true);
        QVERIFY(later.uploadLine()->isVisibleTo(&later));
        // The progress is shared by the whole process, so leaving it unfinished would carry over
        // into any frame made later.
        UploadProgress::instance().finish();
        QVERIFY(!frame.uploadLine()->isVisibleTo(&frame));
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
QUIBBET_TEST_MAIN(TestPublishingFeedback)
#include "tst_publishing_feedback.moc"
