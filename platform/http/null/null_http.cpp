// The null HTTP backend.
#include "platform/http/null/null_http.h"

int32_t NullHttpBackend::Open(const char*) {
    return 0;
}

int32_t NullHttpBackend::CrackUrl(const char*, HttpUrlParts* parts, HttpUrlStep*) {
    // Nothing to split with: the parts stay empty and the send fails.
    *parts = HttpUrlParts{};
    return 0;
}

HttpTransferResult NullHttpBackend::Perform(const HttpTransferRequest&, HttpTransferSink&) {
    return {kUnavailable, HttpStage::Send};
}

std::string NullHttpBackend::ErrorText(int32_t code) {
    if (code == kUnavailable) return "no HTTP client in this build";
    return "unknown error";
}
