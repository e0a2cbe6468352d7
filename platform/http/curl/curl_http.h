// The libcurl HTTP backend's factory. libcurl itself stays inside this
// folder; callers see only the HttpBackend contract.
#pragma once

#include <memory>

#include "platform/http/http_backend.h"

// Returns the libcurl backend; usable as an HttpBackendFactory. libcurl's
// process-wide set-up is made by the backend's Open, at the first request.
std::unique_ptr<HttpBackend> CurlHttp_CreateBackend();
