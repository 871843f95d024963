// An address another start of the program hands over the instance socket:
// checked, and when taken, read for its authorization code and state.
#include "fuzz_support.h"
#include "platform/single_instance.h"
#include "shell/received_url.h"

using namespace quibbet;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray url = fuzz::bytes(data, size);
    if (SingleInstanceUrlService::isAcceptableUrl(url)) {
        handleReceivedUrl(QString::fromUtf8(url));
    }
    return 0;
}
