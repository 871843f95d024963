// Answers of the product backend, read by the strict record readers.
#include "backend/backend_records.h"
#include "core/json.h"
#include "core/records/stored_records.h"
#include "fuzz_support.h"

using namespace quibbet;

namespace {

// A JsonReadError is the permitted way to refuse input; any other exception or a crash escapes and
// ends the run as a finding.
template <typename Record>
void readStrictly(const QJsonObject& object) {
    try {
        (void)Record::fromJson(object);
    } catch (const JsonReadError&) {
    }
}

// A stored record must read back from what it writes: the keychain and the
// settings keep these, and the next start reads them.
template <typename Record>
void roundTrip(const QJsonObject& object) {
    Record record;
    try {
        record = Record::fromJson(object);
    } catch (const JsonReadError&) {
        // Refused input leaves nothing to write back, so there is no round trip to check.
        return;
    }
    const QByteArray written = record.toJson();
    try {
        // The two written texts are compared, not the fuzz input: the first reading may drop or
        // normalise fields, but a second pass must change nothing more.
        QUIBBET_FUZZ_CHECK(Record::fromJson(json::parseObject(written)).toJson() == written);
    } catch (const JsonReadError& error) {
        std::fprintf(stderr, "written record unreadable: %s\n%s\n", error.what(), written.constData());
        // Unlike the refusal above, this text came from toJson() itself, so refusing it is a
        // failure.
        std::abort();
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
        (void)json::parseObject(text);
    } catch (const JsonReadError&) {
    }
    // Tried apart from the object reading, so text refused there still reaches the list reader.
    try {
        (void)json::readList(json::parseArray(text), &QuibbetProject::fromJson);
    } catch (const JsonReadError&) {
    }
    // For {"values":[{"id":1}]} this gives two objects, the root and the list element, and each
    // goes through every reader below.
    for (const QJsonObject& object : fuzz::objectsIn(text)) {
        readStrictly<AuthData>(object);
        readStrictly<AuthCodeResponse>(object);
        readStrictly<RegisterCustomerResponse>(object);
        readStrictly<LoginWithoutJiraResponse>(object);
        readStrictly<LoginData>(object);
        readStrictly<LoginWithAtlassianCodeResponse>(object);
        readStrictly<QuibbetProject>(object);
        readStrictly<QuibbetTicket>(object);
        roundTrip<Customer>(object);
        roundTrip<JiraWorkspace>(object);
        roundTrip<JiraUser>(object);
        try {
            (void)versionFromAnswer(object);
        } catch (const JsonReadError&) {
        }
    }
    return 0;
}
