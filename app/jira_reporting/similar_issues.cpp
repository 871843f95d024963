/*
 * Fills the panel anew on each showIssues call: the old rows go, then either one row names the
 * issue the report is added to, or a heading and one entry per similar issue appear, or the panel
 * hides. The choices leave as signals, and the rows change only when showIssues is called again.
 * Opening an issue is the exception: the click starts the browser directly.
 */
#include "similar_issues.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/url_launcher.h"
#include "jira/jira_publisher.h"
#include "ui/fonts.h"
#include "ui/palette.h"

namespace quibbet {
namespace {

// Dark text and a visible focus frame: legible on the form's white.
QString linkStyle() {
    // One arg() call replaces each %1, so the text and the focus frame share one colour.
    return QStringLiteral(
               "QPushButton { border: none; background: transparent; color: %1; text-align: left;"
               " padding: 2px; }"
               " QPushButton:focus { border: 2px solid %1; border-radius: 4px; }"
               " QPushButton:hover { text-decoration: underline; }")
        .arg(ui::brandDeep().name());
}
QString actionStyle() {
    return QStringLiteral(
               "QPushButton { border: 1px solid %1; border-radius: 6px; background: white; color: %1;"
               " padding: 4px 10px; }"
               " QPushButton:focus { border: 3px solid %1; }")
        .arg(ui::brandDeep().name());
}

// The parent owns the button, so deleting a row deletes its buttons too. StrongFocus lets both Tab
// and a click give it the keyboard, which is what makes the focus frame of the style appear.
QPushButton* button(const QString& text, const QString& style, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setStyleSheet(style);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setFont(ui::Fonts::font(13));
    return b;
}

}  // namespace

SimilarIssuesPanel::SimilarIssuesPanel(QUrl siteUrl, QWidget* parent)
    : QWidget(parent), m_siteUrl(std::move(siteUrl)) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    setAccessibleName(tr("Similar issues"));
    // An explicit hide also keeps the panel out of sight when its parent is shown; it takes no
    // room until showIssues has something to show.
    QWidget::hide();
}

// takeAt hands the layout item over to the caller, hence the delete; the widget is not part of the
// item and goes separately. It is hidden at once but deleted later, so a row can be replaced while
// one of its own buttons is still handling its click.
void SimilarIssuesPanel::clearRows() {
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

void SimilarIssuesPanel::showIssues(const QList<SimilarIssue>& issues, const std::optional<IssueTarget>& target) {
    // Stored before the target is looked at, so issues() returns the list even while the row for
    // the target hides it.
    m_issues = issues;
    clearRows();
    // A target wins over the list: no similar issues are offered once one is chosen.
    if (target) {
        auto* row = new QWidget(this);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto* text = new QLabel(tr("Adding to %1: %2").arg(target->key, target->summary), row);
        // The summary is foreign text; without this QLabel would render anything that looks like
        // markup in it.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setFont(ui::Fonts::font(13, QFont::DemiBold));
        text->setStyleSheet(QStringLiteral("color: %1;").arg(ui::textOnLight().name()));
        rowLayout->addWidget(text, 1);
        QPushButton* instead = button(tr("New issue instead"), actionStyle(), row);
        connect(instead, &QPushButton::clicked, this, &SimilarIssuesPanel::newIssueRequested);
        rowLayout->addWidget(instead);
        m_layout->addWidget(row);
        row->show();  // at once, not when the layout next comes round
        QWidget::show();
        return;
    }
    if (issues.isEmpty()) {
        QWidget::hide();
        return;
    }
    auto* heading = new QLabel(tr("Similar issues"), this);
    heading->setFont(ui::Fonts::font(13, QFont::DemiBold));
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(ui::textOnLight().name()));
    m_layout->addWidget(heading);
    heading->show();
    for (const SimilarIssue& issue : issues) {
        // The key and status with the two actions on one line, the summary
        // wrapped below: the form's narrow column never cuts anything off.
        auto* entry = new QWidget(this);
        auto* entryLayout = new QVBoxLayout(entry);
        entryLayout->setContentsMargins(0, 2, 0, 2);
        entryLayout->setSpacing(0);
        auto* top = new QHBoxLayout;
        top->setContentsMargins(0, 0, 0, 0);
        // Key "AB-12" with status "Open" gives "AB-12 · Open"; without a status the key stands
        // alone, with no stray dot.
        const QString head = issue.status.isEmpty() ? issue.key : QStringLiteral("%1 · %2").arg(issue.key, issue.status);
        QPushButton* open = button(head, linkStyle(), entry);
        open->setAccessibleName(tr("Open %1").arg(issue.key));
        open->setAccessibleDescription(issue.summary);
        open->setToolTip(tr("Open %1 in the browser").arg(issue.key));
        const QUrl link = JiraPublisher::browseLink(m_siteUrl, issue.key);
        connect(open, &QPushButton::clicked, this, [link] { UrlLauncher::launchUrl(link); });
        top->addWidget(open);
        top->addStretch(1);
        QPushButton* add = button(tr("Add to this issue"), actionStyle(), entry);
        // The button's text is the same in each entry, so the key tells a screen reader which
        // issue it belongs to.
        add->setAccessibleDescription(issue.key);
        // The lambda keeps its own copy of the issue: the loop's reference ends with this call,
        // and the click comes later.
        connect(add, &QPushButton::clicked, this, [this, issue] { Q_EMIT addToRequested(issue); });
        top->addWidget(add);
        entryLayout->addLayout(top);
        auto* summary = new QLabel(issue.summary, entry);
        summary->setTextFormat(Qt::PlainText);
        summary->setWordWrap(true);
        summary->setFont(ui::Fonts::font(13));
        summary->setStyleSheet(QStringLiteral("color: %1; padding-left: 2px;").arg(ui::textOnLight().name()));
        entryLayout->addWidget(summary);
        m_layout->addWidget(entry);
        entry->show();
    }
    QWidget::show();
}

}  // namespace quibbet
