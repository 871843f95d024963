#include "publishing_feedback.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>

#include "core/logging.h"
#include "core/navigator.h"
#include "core/url_launcher.h"
#include "persistence/session_manager_wrapper.h"
#include "ui/icons.h"
#include "ui/toast_host.h"

namespace quibbet {
namespace {

constexpr std::chrono::milliseconds kPublishedToastDuration{6000};
constexpr int kIconSize = 22;

QColor darkGreen() {
    return QColor::fromRgb(0x1B, 0x5E, 0x20);
}

// The common look: white, rounded, dark green border and text.
void styleToast(QFrame* toast, const QSize& size) {
    toast->setObjectName(QStringLiteral("publishingToast"));
    toast->setFixedSize(size);
    toast->setStyleSheet(
        QStringLiteral("#publishingToast { background: white; border: 2px solid %1;"
                       " border-radius: 10px; }"
                       " QLabel { color: %1; font-size: 15px; }"
                       " QPushButton { color: %1; font-size: 15px; font-weight: bold;"
                       " text-decoration: underline; border: none; background: transparent; }")
            .arg(darkGreen().name()));
}

QLabel* iconLabel(const QString& icon, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(ui::tintedIcon(icon, kIconSize, darkGreen(), parent->devicePixelRatioF()));
    return label;
}

// Dims the screen and holds the sheet at its bottom edge.
class ErrorSheet : public QWidget {
public:
    ErrorSheet(QWidget* screen, const QString& text) : QWidget(screen) {
        setObjectName(QStringLiteral("errorSheet"));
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
        auto* label = new QLabel(text, m_box);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label, 1);
        auto* close = new QPushButton(QObject::tr("Close"), m_box);
        close->setAccessibleName(close->text());
        QObject::connect(close, &QPushButton::clicked, this, &QWidget::deleteLater);
        layout->addWidget(close);
        setGeometry(screen->rect());
        m_box->setFixedWidth(width());
        m_box->adjustSize();
        show();
        raise();
        close->setFocus();
        // Rises from the bottom edge.
        auto* rise = new QPropertyAnimation(m_box, "pos", this);
        rise->setDuration(200);
        rise->setStartValue(QPoint(0, height()));
        rise->setEndValue(QPoint(0, height() - m_box->height()));
        rise->start(QAbstractAnimation::DeleteWhenStopped);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (!m_box->geometry().contains(event->position().toPoint())) {
            deleteLater();
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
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

IssuePublishedToast::IssuePublishedToast(bool withFiles, const PublishedIssue& issue, QWidget* parent)
    : QFrame(parent) {
    styleToast(this, QSize(600, 50));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(8);
    const QString text =
        withFiles ? tr("Issue published succesfully, attachments will be uploaded in the background")
                  : tr("Issue published succesfully");
    auto* label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    layout->addWidget(
        iconLabel(withFiles ? QStringLiteral("ic_upload") : QStringLiteral("ic_double_check"), this));
    layout->addStretch(1);
    if (!issue.key.isEmpty() && issue.link.isValid()) {
        auto* open = new QPushButton(tr("Open %1").arg(issue.key), this);
        open->setAccessibleName(open->text());
        open->setCursor(Qt::PointingHandCursor);
        const QUrl link = issue.link;
        connect(open, &QPushButton::clicked, this, [link] { UrlLauncher::launchUrl(link); });
        layout->addWidget(open);
    }
}

AttachmentUploadedToast::AttachmentUploadedToast(QWidget* parent) : QFrame(parent) {
    styleToast(this, QSize(300, 50));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(8);
    layout->addStretch(1);
    auto* label = new QLabel(tr("Attachments uploaded"), this);
    layout->addWidget(label);
    layout->addWidget(iconLabel(QStringLiteral("ic_double_check"), this));
    layout->addStretch(1);
}

void PublishingFeedback::showIssuePublishedToast(bool withFiles, const PublishedIssue& issue) {
    if (ui::ToastHost* host = ui::ToastHost::current()) {
        host->showWidget(new IssuePublishedToast(withFiles, issue), kPublishedToastDuration);
    }
}

void PublishingFeedback::showAttachmentUploadedToast() {
    if (ui::ToastHost* host = ui::ToastHost::current()) {
        host->showWidget(new AttachmentUploadedToast);
    }
}

void PublishingFeedback::onDataReadyForPublishing() {
    if (Navigator* navigator = navigatorKey().currentState()) {
        navigator->pushNamedAndRemoveUntil(QStringLiteral("dashboard"), {}, nullptr);
    }
}

PublishActions PublishingFeedback::standardActions() {
    return {&PublishingFeedback::showAttachmentUploadedToast, &PublishingFeedback::onDataReadyForPublishing,
            &PublishingFeedback::showIssuePublishedToast};
}

QString PublishingFeedback::failureText(const std::exception& error) {
    QString reason;
    if (const auto* stopped = dynamic_cast<const PublishingStopped*>(&error)) {
        reason = stopped->reason();
    } else if (const auto* network = dynamic_cast<const NetworkException*>(&error)) {
        reason = network->errorMessage();
    } else {
        reason = QString::fromUtf8(error.what());
    }
    return QObject::tr("Not published: %1 — kept in Drafts.").arg(reason);
}

void PublishingFeedback::showFailure(const std::exception& error) {
    const QString text = failureText(error);
    qCWarning(lcUi).noquote() << text;
    ui::showStickyNotice(text);
}

void PublishingFeedback::showErrorSheet(QWidget* screen, const QString& text) {
    new ErrorSheet(screen, text);
}

void PublishingFeedback::showMissingFiles(const PublishOutcome& outcome) {
    if (outcome.missingFiles.isEmpty()) {
        return;
    }
    const QString issue = outcome.issue.key.isEmpty() ? QObject::tr("The issue") : outcome.issue.key;
    ui::showStickyNotice(QObject::tr("%1 was published without %2: the file could not be read.")
                             .arg(issue, outcome.missingFiles.join(QStringLiteral(", "))));
}

QCoro::Task<void> PublishingFeedback::resumeInterruptedPublications() {
    QCoro::Task<bool> asking = Session::isWithoutJira();
    if (co_await asking) {
        co_return;
    }
    QCoro::Task<QList<LoadedDrafts>> listing = JiraPublisher::interruptedPublications();
    const QList<LoadedDrafts> drafts = co_await listing;
    for (const LoadedDrafts& draft : drafts) {
        qCInfo(lcUi).noquote() << "Resuming the publication of draft" << draft.name;
        // The user is elsewhere by now: no navigation, only the toasts.
        PublishActions actions = standardActions();
        actions.dataReady = nullptr;
        try {
            QCoro::Task<PublishOutcome> resuming = JiraPublisher::resume(draft, std::move(actions));
            const PublishOutcome outcome = co_await resuming;
            showMissingFiles(outcome);
        } catch (const std::exception& error) {
            showFailure(error);
        }
    }
}

}  // namespace quibbet
