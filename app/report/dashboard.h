#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <optional>

#include "core/records/draft.h"
#include "core/records/issue_details.h"
#include "core/records/stored_records.h"

class QLabel;
class QStackedLayout;

namespace quibbet {

class Ticket;

// The report screen: the attachments panel on the left, the issue form of the
// user's way of reporting on the right. The whole screen takes dropped files,
// and Ctrl+V pastes an image or file addresses.
class Dashboard : public QWidget {
    Q_OBJECT
public:
    // `routeArgument`: a LoadedDrafts or WithoutJiraLoadedDraft when a draft
    // is opened for editing, nothing for a new report.
    explicit Dashboard(QVariant routeArgument = {}, QWidget* parent = nullptr);
    ~Dashboard() override;

    Ticket* ticket() const { return m_ticket; }
    // The details panel's current content: a spinner, an error, a form, or
    // nothing (no selected site).
    QWidget* detailsContent() const { return m_detailsContent; }
    const std::optional<LoadedDrafts>& loadedDraft() const { return m_loadedDraft; }
    const std::optional<WithoutJiraLoadedDraft>& loadedWithoutJiraDraft() const {
        return m_loadedWithoutJiraDraft;
    }

    // The Jira form's "Publish to Jira": takes the attachment file names at
    // once (the form empties the set right after calling), publishes, then
    // clears the workspace files nothing uses. A failure while this screen is
    // still shown opens a sheet with the error; otherwise a notice says so.
    // Starts the publication; answers once the report is handed over (true)
    // or refused (false, the reason shown) — the publication goes on alone.
    QCoro::Task<bool> publishHandler(Issue issue, std::optional<Sprint> sprint,
                                     std::optional<IssueTarget> addTo = std::nullopt);

    // A short message in the bar at the bottom of the screen; it goes away by itself.
    void showSnackBar(const QString& text);

    // Takes dropped or pasted file addresses one after another: more than 5 at
    // once are refused, a folder ends the intake with an alert.
    QCoro::Task<void> takeDroppedPaths(QStringList paths);
    QCoro::Task<void> learnUploadLimit(QString cloudId);
    // Takes an image from the clipboard as a new screenshot.
    QCoro::Task<void> takePastedImage(QImage image);
    // What Ctrl+V does with the clipboard's content.
    void paste();

Q_SIGNALS:
    // The details panel shows its final content (a form, an error or nothing).
    void detailsReady();

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QCoro::Task<void> askQuestions();
    void takeRouteArgument();
    void showDetailsWhenReady();
    void setDetails(QWidget* content);
    QWidget* errorText(const QString& error);

    // The two issue forms with the report screen's handlers.
    QWidget* buildJiraDetails(const JiraWorkspace& site);
    QWidget* buildWithoutJiraDetails();

    QVariant m_routeArgument;
    std::optional<LoadedDrafts> m_loadedDraft;
    // A discarded new report brought back by Undo: its form values and notes.
    std::optional<Draft> m_restoredReport;
    std::optional<WithoutJiraLoadedDraft> m_loadedWithoutJiraDraft;

    // The answers asked once when the screen opens.
    bool m_questionsAnswered = false;
    bool m_argumentTaken = false;
    bool m_firstShow = true;
    std::optional<QString> m_questionError;
    bool m_withoutJira = false;
    std::optional<JiraWorkspace> m_site;

    Ticket* m_ticket;
    QWidget* m_details;
    QStackedLayout* m_detailsLayout;
    QPointer<QWidget> m_detailsContent;
};

}  // namespace quibbet
