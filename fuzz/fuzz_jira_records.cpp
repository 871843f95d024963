// Answers of Jira, read by the record readers (every record of an answer's
// lists too, as the selectors read them).
#include "core/json.h"
#include "fuzz_support.h"
#include "jira/jira_records.h"

using namespace quibbet;

namespace {

template <typename Record>
std::optional<Record> readStrictly(const QJsonObject& object) {
    try {
        return Record::fromJson(object);
    } catch (const JsonReadError&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text = fuzz::bytes(data, size);
    try {
        (void)json::readList(json::parseArray(text), &Actor::fromJson);
    } catch (const JsonReadError&) {
    }
    for (const QJsonObject& object : fuzz::objectsIn(text)) {
        if (const auto project = readStrictly<JiraProject>(object)) {
            // Kept in the settings as the last project chosen.
            const auto again = readStrictly<JiraProject>(json::parseObject(project->toJson()));
            QUIBBET_FUZZ_CHECK(again && *again == *project);
        }
        (void)readStrictly<IssueType>(object);
        (void)readStrictly<IssuePriority>(object);
        (void)readStrictly<Actor>(object);
        (void)readStrictly<Board>(object);
        (void)readStrictly<JiraPropertyData>(object);
        if (const auto property = readStrictly<JiraProperty>(object)) {
            (void)property->appEnabled();
        }
    }
    return 0;
}
