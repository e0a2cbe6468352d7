// Fuzz target for the check of received reliable datagrams
// (Reliable_Receive), the way a socket with reliable on runs it on each
// datagram. The input is a run of datagrams, each a length byte, a byte
// choosing the sender's port among four, and that many bytes, so that
// peers, their rings, duplicates and acknowledgements carry across
// datagrams. Every payload handed on must lie inside its datagram.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "runner/core/log.h"
#include "runner/net/reliable_udp.h"

namespace {

void Quiet(const char*) {}

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Core_SetPrintHooks(Quiet, Quiet);
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t want = data[at++];
        const int32_t port = 7000 + (data[at++] & 3);
        const size_t take = want < size - at ? want : size - at;
        // A datagram of its own, so that reading past it is caught.
        std::vector<uint8_t> datagram(data + at, data + at + take);
        at += take;
        const uint8_t* payload = nullptr;
        int32_t length = -1;
        if (Reliable_Receive(3, datagram.data(), int32_t(datagram.size()), "127.0.0.1", port, &payload, &length)) {
            Check(length >= 0 && payload >= datagram.data() && payload + length <= datagram.data() + datagram.size());
        }
    }
    Reliable_Shutdown();
    Core_SetPrintHooks(nullptr, nullptr);
    return 0;
}
