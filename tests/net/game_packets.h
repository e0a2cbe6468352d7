// What the networking harness tests' game code shares, written with the
// authoring layer: the text of a data event's buffer and a text sent as one
// packet.
#pragma once

#include <string>

#include "runner/core/reference.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/vm/authoring.h"
#include "tests/support/async_load.h"

namespace net_game_packets {

VNL_FUNC(network_send_packet);
VNL_FUNC(buffer_create);
VNL_FUNC(buffer_write);
VNL_FUNC(buffer_tell);
VNL_FUNC(buffer_delete);

// The text a data event's buffer holds (a buffer_string: up to its NUL).
inline std::string EventText(CInstance* self) {
    RValue buffer = AsyncLoadFind("buffer", self);
    std::string text;
    if (RValue_Kind(&buffer) == VALUE_REF && RValue_RefType(&buffer) == REF_BUFFER) {
        if (IBuffer* held = Buffer_FromIndex(RValue_RefIndex(&buffer)))
            text = std::string(reinterpret_cast<const char*>(held->data), held->usedSize).c_str();
    }
    RValue_Free(&buffer);
    return text;
}

// var b = buffer_create(32, buffer_grow, 1);
// buffer_write(b, buffer_string, text);
// network_send_packet(socket, b, buffer_tell(b));
// buffer_delete(b);
inline void SendText(vnl::Frame& f, const vnl::Value& socket, const std::string& text) {
    const vnl::Value b = vnl::Call(f, vnl_fn_buffer_create, 32, int32_t(buffer_grow), 1);
    vnl::Call(f, vnl_fn_buffer_write, b, int32_t(buffer_string), text);
    vnl::Call(f, vnl_fn_network_send_packet, socket, b, vnl::Call(f, vnl_fn_buffer_tell, b));
    vnl::Call(f, vnl_fn_buffer_delete, b);
}

}  // namespace net_game_packets
