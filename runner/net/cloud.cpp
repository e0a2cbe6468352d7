// The cloud hooks of this platform and the cloud requests' completion.
#include "runner/net/cloud.h"

#include <algorithm>
#include <string>

#include "runner/data/ds_map.h"
#include "runner/vm/console.h"

// Turns a finished cloud request into an event map. The constructor names CloudFuncAsync as the
// request's completion, which reads the received count, downloadOffset and resultStatus, splits
// the bytes at the offset and lets the status decide which texts the map gets. The hooks have
// empty bodies, so the completion passed to them is not called.
CLOUD_REQ_CONTEXT::CLOUD_REQ_CONTEXT(int32_t size)
    : HTTP_REQ_CONTEXT(nullptr, size, CloudFuncAsync, nullptr, nullptr, true) {}

void CloudHook_Save(const uint8_t*, size_t, const char*, HttpCompleteFn) {}

void CloudHook_Synchronise(HttpCompleteFn) {}

int32_t CloudFuncAsync(HTTP_REQ_CONTEXT* request, void*, int32_t* eventMap) {
    auto* cloud = dynamic_cast<CLOUD_REQ_CONTEXT*>(request);
    if (cloud == nullptr) return 0;
    // The bytes are not terminated and the offset is the hook's word: both
    // are held to what the buffer has.
    const char* bytes = cloud->data != nullptr ? reinterpret_cast<const char*>(cloud->data) : "";
    const int32_t held = cloud->data != nullptr ? std::max(cloud->bufferSize, 0) : 0;
    // The limits build on one another, so their order matters: with 100 bytes held, 150 received
    // and offset 200, both become 100 and the payload is empty.
    const int32_t received = std::clamp(cloud->received.load(), 0, held);
    const int32_t offset = std::clamp(cloud->downloadOffset, 0, received);
    g_pOutputConsole->Output("CloudFuncAsync. nDownloadBufferSize: %d. nDownloadOffset: %d. Buffer: %.*s.\n",
                             cloud->received.load(), cloud->downloadOffset, received, bytes);
    const std::string description(bytes, size_t(offset));
    const std::string payload(bytes + offset, size_t(received - offset));
    const int32_t status = cloud->resultStatus;
    // An empty payload becomes a null text, and a status above 0 fills neither errorString nor
    // resultString.
    const char* text = payload.empty() ? nullptr : payload.c_str();
    *eventMap = CreateDsMap(5,
                            "id", double(cloud->id), static_cast<const char*>(nullptr),
                            "errorString", 0.0, status < 0 ? text : nullptr,
                            "resultString", 0.0, status == 0 ? text : nullptr,
                            "status", double(status), static_cast<const char*>(nullptr),
                            "description", 0.0, status < 0 ? nullptr : description.c_str());
    return kCloudEventNumber;
}
