// The null client stream backend: no transport can be opened, and no random
// bytes are given.
#include "platform/net/null/null_net.h"

namespace {

NetTransport* Open(bool, int32_t* error) {
    if (error) *error = kNetTransportNoBackend;
    return nullptr;
}

bool RandomBytes(void*, size_t) {
    return false;
}

}  // namespace

const NetTransportBackend& NullNet_Transport() {
    static const NetTransportBackend backend{Open, RandomBytes};
    return backend;
}
