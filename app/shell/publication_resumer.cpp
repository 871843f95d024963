/*
 * On the first push of a dashboard or drafts route, starts one detached task, then ignores later
 * pushes until reset() is called.
 */
#include "publication_resumer.h"

#include "core/detached_task.h"
#include "core/logging.h"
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
    if (route->name() == QLatin1String("dashboard") || route->name() == QLatin1String("drafts")) {
        // Set before the task starts, so a failed attempt is not repeated at the next push.
        m_started = true;
        runDetached(PublishingFeedback::resumeInterruptedPublications(),
                    QStringLiteral("Resuming unfinished publications"), lcShell());
    }
}

}  // namespace quibbet
