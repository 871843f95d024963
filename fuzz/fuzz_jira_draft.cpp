// A Jira draft file as the drafts screen reads it. What reads must write back
// to text that reads as the same draft, or a save after opening loses data.
#include "core/json.h"
#include "core/records/draft.h"
#include "fuzz_support.h"

using namespace quibbet;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Draft draft;
    try {
        draft = Draft::fromJson(json::parseObject(fuzz::bytes(data, size)));
    } catch (const JsonReadError&) {
        return 0;
    }
    const QByteArray written = draft.toJson();
    Draft again;
    try {
        again = Draft::fromJson(json::parseObject(written));
    } catch (const JsonReadError& error) {
        std::fprintf(stderr, "written draft unreadable: %s\n%s\n", error.what(), written.constData());
        std::abort();
    }
    QUIBBET_FUZZ_CHECK(again == draft);
    QUIBBET_FUZZ_CHECK(again.toJson() == written);
    (void)annotationNotesText(draft.oneTwoThreeEntries);
    (void)Issue{draft.issueFields}.toJson();
    return 0;
}
