#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

#include "backend/network_errors.h"
#include "core/records/draft.h"

namespace quibbet {

struct PublishedIssue {
    QString id;
    QString key;  // empty when Jira sent none
    QUrl link;    // <site address>/browse/<key>; empty without a key
    // The report went to this existing issue as a comment.
    bool addedTo = false;
};

// What the caller does at the turns of a publication.
struct PublishActions {
    std::function<void()> uploadsFinished;
    // Called just before the issue is created; the caller's screen may go.
    std::function<void()> dataReady;
    std::function<void(bool withFiles, const PublishedIssue& issue)> issueCreated;
    // Called once, as soon as the outbox draft holds the report on disk and
    // before anything is sent: from then on the report is the publication's,
    // not the form's. Never called for a publication refused before that.
    std::function<void()> handedOver;
};

// What a finished publication did. `published` is false when nothing was
// attempted (a summary under 3 characters).
struct PublishOutcome {
    bool published = false;
    PublishedIssue issue;
    // Attachments that were gone from disk; the issue went without them.
    QStringList missingFiles;
};

// Where a stopped publication left the report, for the words the user reads.
struct PublishingStop {
    enum class Stage {
        Refused,     // nothing was sent and nothing handed over: the report is where it was
        NotCreated,  // the issue does not exist
        Incomplete,  // the issue exists; some files, the sprint move or the clean-up did not happen
    };
    Stage stage = Stage::NotCreated;
    QString draftName;
    // The draft on disk holds the report: it is there and this publication
    // or an earlier save wrote it (a full disk may have kept it out).
    bool keptInDraft = false;
    // NotCreated: Jira was asked to create the issue and did not.
    bool creationFailed = false;
    // The failure was Jira not answering at all, not Jira saying no.
    bool noAnswer = false;
    PublishedIssue issue;  // Incomplete: the issue that exists
    int filesNotAttached = 0;
    // NotCreated: what Jira said of the fields, by field id, and its other messages.
    QJsonObject fieldErrors;
    QStringList jiraMessages;
    QString sprintNotMovedTo;  // the sprint's name, when the move failed
    // The key of the existing issue the report was being added to.
    QString addingTo;
};

// A publication stopped before the report was wholly in Jira. Where a draft
// holds the report, it records `reason()` for the drafts list.
class PublishingStopped : public NetworkException {
public:
    PublishingStopped(const QString& message, const QString& reason, PublishingStop stop = {})
        : NetworkException(message), m_reason(reason), m_stop(std::move(stop)) {}
    QString reason() const { return m_reason; }
    const PublishingStop& stop() const { return m_stop; }

private:
    QString m_reason;
    PublishingStop m_stop;
};

// Publishing a report as a Jira issue, as an outbox: the report is first kept
// as a draft marked as being published; the draft learns the issue's id and
// key once it exists and each file once it is attached; it is deleted only
// when everything is in Jira. Publishing that draft again (or resuming it at
// the next start) finishes the same issue: an issue whose creation answer was
// lost is found again by the report id it carries as a property, and a file
// Jira already holds is not sent again.
class JiraPublisher {
public:
    // `files` are attachment names in the workspace folder (or full paths),
    // in upload order. `draftName` names the draft the report came from: it is
    // the outbox entry, and it is deleted at the end. `notes` are the marker
    // notes, kept in the outbox draft so that reopening it brings them back.
    // With `addTo`, the report becomes one comment on that existing issue
    // (its files uploaded there) instead of an issue of its own.
    static QCoro::Task<PublishOutcome> publishToJira(Issue issue, QStringList files, PublishActions actions,
                                                     std::optional<Sprint> sprint = std::nullopt,
                                                     std::optional<QString> draftName = std::nullopt,
                                                     std::optional<MarkerNotes> notes = std::nullopt,
                                                     std::optional<IssueTarget> addTo = std::nullopt);

    // Carries on with a draft that holds an unfinished publication.
    static QCoro::Task<PublishOutcome> resume(LoadedDrafts draft, PublishActions actions);

    // Drafts of the current workspace whose publication ended with the
    // process (no recorded failure) or whose issue already exists.
    static QCoro::Task<QList<LoadedDrafts>> interruptedPublications();
    // The draft `name` in `draftsFolder` as it is on disk now, when it still
    // holds such a publication and none of it runs.
    static std::optional<LoadedDrafts> interruptedPublication(const QString& draftsFolder,
                                                              const QString& name);
    // <site address>/browse/<key>; empty without a key or an address.
    static QUrl browseLink(const QUrl& siteUrl, const QString& key);
    // The issue property that carries the report id.
    static QString reportPropertyKey();

    // Whether a publication of that draft is running in this process.
    static bool isRunning(const QString& draftName);

    // The last paragraph of every published description.
    static QString footerText();
    // The issue as it is sent: the footer added, and no empty text node (Jira
    // refuses them; an empty paragraph is sent without content).
    static Issue sendable(Issue issue);

private:
    static QSet<QString>& running();
};

}  // namespace quibbet
