// WebSockets in the real runner, no service replaced: the game's code,
// written with the authoring layer, makes a raw kind-6 server on a loopback
// port; a python3-websockets client connects and sends a text message; the
// game sees the connect after the upgrade, then the message with
// "message_type" 2, and answers with network_send_raw, which the client
// receives.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/net/net_calls.h"
#include "platform/net/posix/posix_net.h"
#include "runner/core/reference.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/vm/authoring.h"
#include "tests/net/sockets/python_peer.h"
#include "tests/net/sockets/socket_slots.h"
#include "tests/support/async_load.h"
#include "tests/support/manifest_game_run.h"

namespace websocket_harness_tests {

#define WEBSOCKET_MANIFEST(X)                  \
    X(Event, vnl_Object_obj_ws_Create_0)       \
    X(Event, vnl_Object_obj_ws_Other_68)

VNL_MANIFEST_DECLARE(WEBSOCKET_MANIFEST)
VNL_MANIFEST_NAMES(kWebSocketManifest, WEBSOCKET_MANIFEST);

VNL_FUNC(network_create_server_raw);
VNL_FUNC(network_send_raw);
VNL_FUNC(buffer_create);
VNL_FUNC(buffer_write);
VNL_FUNC(buffer_tell);
VNL_FUNC(buffer_delete);
VNL_VAR(server);

int32_t g_port = 0;
std::vector<std::string> g_seen;

// server = network_create_server_raw(network_socket_ws, port, 4);
void vnl_Object_obj_ws_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_ws_Create_0", self, other);
    vnl::Set(f, vnl_var_server, vnl::Call(f, vnl_fn_network_create_server_raw, 6, g_port, 4));
}

// Notes each event; a text message is answered with "welcome".
void vnl_Object_obj_ws_Other_68(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_ws_Other_68", self, other);
    const int32_t type = int32_t(AsyncLoadReal("type", self));
    std::string line = "type " + std::to_string(type);
    if (type == 3) {
        line += " message_type " + std::to_string(int32_t(AsyncLoadReal("message_type", self)));
        RValue buffer = AsyncLoadFind("buffer", self);
        if (RValue_Kind(&buffer) == VALUE_REF && RValue_RefType(&buffer) == REF_BUFFER) {
            if (IBuffer* held = Buffer_FromIndex(RValue_RefIndex(&buffer)))
                line += " " + std::string(reinterpret_cast<const char*>(held->data), held->usedSize);
        }
        RValue_Free(&buffer);
        const vnl::Value reply = vnl::Call(f, vnl_fn_buffer_create, 16, int32_t(buffer_grow), 1);
        vnl::Call(f, vnl_fn_buffer_write, reply, int32_t(buffer_text), "welcome");
        vnl::Call(f, vnl_fn_network_send_raw, vnl::Value(AsyncLoadReal("id", self)), reply,
                  vnl::Call(f, vnl_fn_buffer_tell, reply));
        vnl::Call(f, vnl_fn_buffer_delete, reply);
    }
    g_seen.push_back(line);
}

VNL_MANIFEST_TABLE(g_webSocketTable, WEBSOCKET_MANIFEST);

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_webSocketTable, int32_t(std::size(g_webSocketTable)));
}

TEST(WebSocketHarness, AGameServerTalksWithAPythonClient) {
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
    if (!PlatformNet_IsInstalled()) PlatformNet_Install(&PosixNet_Calls());
    g_port = socket_tests::FreePort();
    g_seen.clear();
    ManifestGameRun run(DescriptorInit);
    databuild::ObjectDescription object;
    object.name = "obj_ws";
    object.events = {{0, 0, 0}, {7, 68, 1}};
    ASSERT_TRUE(run.Start(ManifestGameRun::Game(object, kWebSocketManifest, std::size(kWebSocketManifest))));
    socket_tests::PythonPeer peer;
    ASSERT_TRUE(peer.Start(g_port, "echo"));
    const std::string& output = peer.Finish([&] { run.harness.StepFrames(1); });
    ASSERT_GE(g_seen.size(), 2u) << output;
    EXPECT_EQ(g_seen[0], "type 1");
    EXPECT_EQ(g_seen[1], "type 3 message_type 2 ping from the client");
    // buffer_text writes no NUL: the client gets the seven letters.
    EXPECT_NE(output.find("recv binary 77656c636f6d65"), std::string::npos) << output;
    EXPECT_EQ(run.harness.Stop(), 0);
}

}  // namespace websocket_harness_tests
