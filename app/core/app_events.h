#pragma once

namespace quibbet {

// Broadcast on the event bus (no replay; values sent while nobody listens are lost).

// The drafts screen tells every frame how many drafts remain.
struct DraftsCountEvent {
    int count = 0;
};

// The Jira issue form tells whether its fields differ from what it started with.
struct JiraFormChangeEvent {
    bool hasChanges = false;
};

}  // namespace quibbet
