// The null HTTP backend: no transfer can be made, and every request fails
// with a clear message once it is sent.
#pragma once

#include "platform/http/http_backend.h"

class NullHttpBackend final : public HttpBackend {
public:
    // The one error code of this backend.
    static constexpr int32_t kUnavailable = 1;

    int32_t Open(const char* agent) override;
    int32_t CrackUrl(const char* url, HttpUrlParts* parts, HttpUrlStep* failed) override;
    HttpTransferResult Perform(const HttpTransferRequest& request, HttpTransferSink& sink) override;
    std::string ErrorText(int32_t code) override;
};
