#include <QLabel>
#include <QPushButton>

#include "core/platform_services.h"
#include "core/upload_progress.h"
#include "frame/main_frame.h"
#include "jira_reporting/publishing_feedback.h"
#include "test_helpers.h"
#include "test_main.h"
#include "ui/toast_host.h"

using namespace quibbet;

namespace {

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
    ui::ToastHost* host = nullptr;
    QList<QUrl> opened;

private Q_SLOTS:
    void initTestCase() {
        window.resize(1280, 720);
        host = new ui::ToastHost(&window);
        window.show();
        PlatformServices::instance().setUrlOpener(std::make_unique<test::RecordingOpener>(&opened));
    }

    void publishedToastOffersTheIssue() {
        PublishingFeedback::showIssuePublishedToast(
            true, {"10000", "WEB-7", QUrl("https://acme.atlassian.net/browse/WEB-7")});
        QWidget* toast = host->currentWidget();
        QVERIFY(toast);
        QCOMPARE(toast->size(), QSize(600, 50));
        QVERIFY(labelTexts(toast).contains(
            "Issue published succesfully, attachments will be uploaded in the background"));
        auto* open = toast->findChild<QPushButton*>();
        QCOMPARE(open->accessibleName(), QString("Open WEB-7"));
        open->click();
        QCOMPARE(opened, QList<QUrl>({QUrl("https://acme.atlassian.net/browse/WEB-7")}));

        PublishingFeedback::showIssuePublishedToast(false, {"10001", QString(), QUrl()});
        QVERIFY(labelTexts(host->currentWidget()).contains("Issue published succesfully"));
        QVERIFY(!host->currentWidget()->findChild<QPushButton*>());

        PublishingFeedback::showAttachmentUploadedToast();
        QCOMPARE(host->currentWidget()->size(), QSize(300, 50));
        QVERIFY(labelTexts(host->currentWidget()).contains("Attachments uploaded"));
    }

    void failureNoticeStaysUntilClosed() {
        PublishingFeedback::showFailure(PublishingStopped("Failed to create issue: refused", "refused"));
        // A later toast does not take it away.
        host->showToast("Draft saved");
        QCOMPARE(host->stickyNotices(), QStringList({"Not published: refused — kept in Drafts."}));
        QPushButton* close = nullptr;
        for (QPushButton* button : window.findChildren<QPushButton*>()) {
            if (button->text() == "Close" && button->isVisible()) {
                close = button;
            }
        }
        QVERIFY(close);
        close->click();
        QVERIFY(host->stickyNotices().isEmpty());
    }

    void errorSheetHoldsTheText() {
        QWidget screen(&window);
        screen.resize(800, 600);
        screen.show();
        PublishingFeedback::showErrorSheet(&screen, "No selected workspace found.");
        auto* sheet = screen.findChild<QWidget*>("errorSheet");
        QVERIFY(sheet && sheet->isVisible());
        QVERIFY(labelTexts(sheet).contains("No selected workspace found."));
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!screen.findChild<QWidget*>("errorSheet"));
    }

    void frameShowsTheUploads() {
        MainFrame frame(new QWidget, "drafts", true);
        QVERIFY(!frame.uploadLine()->isVisibleTo(&frame));
        UploadProgress::instance().update({true, "WEB-7", 2, 5, 3 * 1024 * 1024, 20 * 1024 * 1024});
        QVERIFY(frame.uploadLine()->isVisibleTo(&frame));
        QCOMPARE(frame.uploadLine()->text(), QString("Uploading WEB-7: file 2 of 5, 3.0 MB of 20.0 MB"));
        // A frame made while files upload shows them at once.
        MainFrame later(new QWidget, "dashboard", true);
        QVERIFY(later.uploadLine()->isVisibleTo(&later));
        UploadProgress::instance().finish();
        QVERIFY(!frame.uploadLine()->isVisibleTo(&frame));
    }
};

QUIBBET_TEST_MAIN(TestPublishingFeedback)
#include "tst_publishing_feedback.moc"
