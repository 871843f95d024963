/*
 * Starts the resuming of interrupted publications at the first dashboard or drafts route.
 */
#include "publication_resumer.h"

#include "core/detached_task.h"
#include "core/logging.h"
#include "core/route_names.h"
#include "jira_reporting/publishing_feedback.h"

namespace quibbet {

PublicationResumer& publicationResumer() {
    static PublicationResumer resumer;
    return resumer;
}

void PublicationResumer::didPush(Route* route, Route*) {
    if (m_started || !route) {
        return;
    }
    if (route->name() == routes::kDashboard || route->name() == routes::kDrafts) {
        // Set before the task starts and kept whatever its outcome: moving on from dashboard to
        // drafts starts no second run.
        m_started = true;
        runDetached(PublishingFeedback::resumeInterruptedPublications(),
                    QStringLiteral("Resuming unfinished publications"), lcShell());
    }
}

}  // namespace quibbet
