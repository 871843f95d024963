// A without-Jira draft file as the drafts list reads it.
#include "fuzz_support.h"
#include "without_jira/without_jira_draft_manager.h"

using namespace quibbet;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto draft = WithoutJiraDraftManager::parseDraft(fuzz::bytes(data, size), QStringLiteral("1"));
    // Refused text gives an empty result and ends the run here; a draft that is taken must carry a
    // valid creation time, which is then formatted.
    if (draft) {
        QUIBBET_FUZZ_CHECK(draft->createdAt.isValid());
        (void)WithoutJiraDraftManager::formatCreatedAt(draft->createdAt, 0);
    }
    return 0;
}
