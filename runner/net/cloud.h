// Cloud saves: the platform's hooks that would start a cloud request and the
// completion routine that turns a finished cloud request into its event map.
// This platform has no cloud service: its hooks do nothing, so no request
// is made and no event follows. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/net/http_req_context.h"

// The asynchronous event number of cloud results.
constexpr int32_t kCloudEventNumber = 67;

// A cloud request as a platform hook would make it: the received bytes in the
// data buffer (received of them), the result status (0 success, below 0 an
// error) and the offset that splits the bytes into a description and a
// payload text.
struct CLOUD_REQ_CONTEXT : HTTP_REQ_CONTEXT {
    // Linked at the tail with a buffer of bufferSize bytes and CloudFuncAsync
    // as its completion.
    explicit CLOUD_REQ_CONTEXT(int32_t bufferSize);

    int32_t resultStatus = 0;
    int32_t downloadOffset = 0;
};

// Would save the data (size bytes) with a description to the cloud and
// complete through complete. Does nothing on this platform.
void CloudHook_Save(const uint8_t* data, size_t size, const char* description, HttpCompleteFn complete);
// Would synchronise with the cloud and complete through complete. Does
// nothing on this platform.
void CloudHook_Synchronise(HttpCompleteFn complete);

// The completion of a cloud request: prints the received size, the offset
// and the bytes on the output console, then builds the event map of "id",
// "errorString" (the payload text when the status is below 0, else 0),
// "resultString" (the payload text when the status is 0, else 0), "status"
// and "description" (the bytes before the offset, 0 when the status is
// below 0), stores its index in eventMap and answers 67. A request that is
// not a cloud request gives no map and 0.
int32_t CloudFuncAsync(HTTP_REQ_CONTEXT* request, void* ignored, int32_t* eventMap);
