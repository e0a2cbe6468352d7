// For the debugger's fuzz targets: the socket a packet's replies go to,
// which aborts unless every reply is one whole packet, starting with the
// reply magic and its size word equal to the bytes written.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "runner/net/debug_service.h"
#include "runner/net/vns_frames.h"

class DebugReplyCheck final : public DbgSocket {
public:
    int32_t Write(const void* bytes, int32_t length) override {
        const auto* reply = static_cast<const uint8_t*>(bytes);
        if (length < 12 || Vns_ReadWord(reply) != kDebugReplyMagic || Vns_ReadWord(reply + 4) != uint32_t(length)) {
            std::abort();
        }
        return length;
    }
};
