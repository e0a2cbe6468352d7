// The network built-ins in the real runner, no service replaced: a server
// object and a client object of one room, their code written with the
// authoring layer, exchange ten messages over loopback through their
// networking events (Other 68) and the network_* built-ins, the same way on
// every run; and what the built-ins raise, each with its own text, as game
// code meets it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/net/posix/posix_net.h"
#include "runner/core/reference.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/net/builtins_network.h"
#include "runner/net/socket_table.h"
#include "runner/vm/authoring.h"
#include "tests/net/game_packets.h"
#include "tests/net/sockets/socket_slots.h"
#include "tests/net/sockets/socket_test_support.h"
#include "tests/net/sockets/test_buffers.h"
#include "tests/support/async_load.h"
#include "tests/support/call_registered.h"
#include "tests/support/manifest_game_run.h"
#include "tests/support/raised_message.h"

namespace network_builtins_harness_tests {

using net_game_packets::EventText;
using net_game_packets::SendText;

// The order of this list matters: an entry's position is the code number that the events in
// ExchangeGame name, 0 for the server's Create event up to 3 for the client's networking event.
// Names, declarations and function table all expand from it, so moving an entry means renumbering
// the events there.
#define EXCHANGE_MANIFEST(X)                   \
    X(Event, vnl_Object_obj_server_Create_0)   \
    X(Event, vnl_Object_obj_server_Other_68)   \
    X(Event, vnl_Object_obj_client_Create_0)   \
    X(Event, vnl_Object_obj_client_Other_68)

VNL_MANIFEST_DECLARE(EXCHANGE_MANIFEST)
VNL_MANIFEST_NAMES(kExchangeManifest, EXCHANGE_MANIFEST);

VNL_FUNC(network_create_server);
VNL_FUNC(network_create_socket);
VNL_FUNC(network_connect_async);
VNL_VAR(server);
VNL_VAR(sock);
VNL_VAR(replies);

// The port the server listens on; 0 keeps both objects idle.
int32_t g_port = 0;
// What each side's networking event saw, a line an event.
std::vector<std::string> g_serverSeen;
std::vector<std::string> g_clientSeen;

// server = network_create_server(network_socket_tcp, port, 4);
void vnl_Object_obj_server_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_server_Create_0", self, other);
    if (g_port == 0) return;
    vnl::Set(f, vnl_var_server, vnl::Call(f, vnl_fn_network_create_server, 0, g_port, 4));
}

// On a message "ping N" from one of its clients, answers "pong N" to the client it came from.
void vnl_Object_obj_server_Other_68(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_server_Other_68", self, other);
    if (g_port == 0) return;
    // Every instance with the event sees every networking event: the
    // server's own name it in "id" (its clients coming and going) or in
    // "server" (their data).
    const int32_t type = int32_t(AsyncLoadReal("type", self));
    // In a data event "id" is the server's end of the client's connection, so comparing that with
    // the server's own index would drop every message; there the listener is named by "server".
    const double mine = vnl::Get(f, vnl_var_server).Real();
    if (AsyncLoadReal(type == 3 ? "server" : "id", self) != mine) return;
    std::string line = "type " + std::to_string(type);
    if (type == 3) {
        const std::string text = EventText(self);
        line += " size " + std::to_string(int32_t(AsyncLoadReal("size", self))) + " " + text;
        // The match is anchored at the start of the text, and the number is what follows the five
        // characters of "ping ": "ping 10" gives "10" and the answer "pong 10". The reply goes to
        // the connection the message came on, as a listening server can't send packets itself.
        if (text.rfind("ping ", 0) == 0) SendText(f, vnl::Value(AsyncLoadReal("id", self)), "pong " + text.substr(5));
    }
    g_serverSeen.push_back(line);
}

// sock = network_create_socket(network_socket_tcp);
// network_connect_async(sock, "127.0.0.1", port);
void vnl_Object_obj_client_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_client_Create_0", self, other);
    if (g_port == 0) return;
    vnl::Set(f, vnl_var_replies, 0);
    vnl::Set(f, vnl_var_sock, vnl::Call(f, vnl_fn_network_create_socket, 0));
    // The connect only starts here. Its outcome comes later as a type 4 event whose "id" is this
    // socket, so sock has to be stored before that event can run.
    vnl::Call(f, vnl_fn_network_connect_async, vnl::Get(f, vnl_var_sock), "127.0.0.1", g_port);
}

// Once connected sends "ping 1"; each answer is counted, and the next ping
// goes until ten answers have come.
void vnl_Object_obj_client_Other_68(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_client_Other_68", self, other);
    // With port 0 the Create event left sock and replies unset, and a test's own sockets can still
    // bring networking events here, so the event has to leave before it reads either variable.
    if (g_port == 0) return;
    const int32_t type = int32_t(AsyncLoadReal("type", self));
    std::string line = "type " + std::to_string(type);
    const vnl::Value sock = vnl::Get(f, vnl_var_sock);
    if (AsyncLoadReal("id", self) != sock.Real()) return;
    if (type == 4) {
        line += " succeeded " + std::to_string(int32_t(AsyncLoadReal("succeeded", self)));
        // Starts the chain: from here on each message answers one received, so at most one is on
        // its way and the order can't vary between runs.
        SendText(f, sock, "ping 1");
    } else if (type == 3) {
        line += " size " + std::to_string(int32_t(AsyncLoadReal("size", self))) + " " + EventText(self);
        // The count includes the answer being handled. The first answer makes 1 and sends "ping
        // 2", the ninth makes 9 and sends "ping 10", and the tenth makes 10 and sends nothing,
        // which ends the exchange.
        const int32_t replies = vnl::Get(f, vnl_var_replies).Int() + 1;
        vnl::Set(f, vnl_var_replies, replies);
        if (replies < 10) SendText(f, sock, "ping " + std::to_string(replies + 1));
    }
    g_clientSeen.push_back(line);
}

VNL_MANIFEST_TABLE(g_exchangeTable, EXCHANGE_MANIFEST);

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_exchangeTable, int32_t(std::size(g_exchangeTable)));
}

// An event is its type, its subtype and its code number: {7, 68, 1} is Other 68 running entry 1 of
// the manifest. The server has to stay first in the list, as the test looks for it in slot 0 and
// for the client's socket in slot 1.
databuild::Description ExchangeGame() {
    databuild::ObjectDescription server;
    server.name = "obj_server";
    server.events = {{0, 0, 0}, {7, 68, 1}};  // codes in the manifest's order
    databuild::ObjectDescription client;
    client.name = "obj_client";
    client.events = {{0, 0, 2}, {7, 68, 3}};
    databuild::Description game = OneRoomGame({server, client});
    databuild::ApplyManifest(kExchangeManifest, std::size(kExchangeManifest), &game);
    return game;
}

class NetworkBuiltinsHarness : public testing::Test {
protected:
    // These globals outlive a run, so they go back to fixed values even when an assertion ended
    // the test early. The buffers are freed while the run still exists. A test that has stopped
    // and reset its own run finds run_ empty and skips the stop.
    void TearDown() override {
        g_port = 0;
        g_CommandLineOptions.wallpaper = false;
        g_network_connect_timeout = 50000;
        g_network_async_connect = false;
        buffers_.FreeAll();
        if (run_ && run_->harness.Started()) {
            EXPECT_EQ(run_->harness.Stop(), 0);
        }
        run_.reset();
    }
    // The port and the cleared lists have to be in place before the run starts, because the Create
    // events run during the start and read g_port. Port 0 gives a game with no sockets of its own,
    // for tests that call the built-ins directly.
    void Start(int32_t port) {
        g_port = port;
        g_serverSeen.clear();
        g_clientSeen.clear();
        run_.emplace(DescriptorInit);
        ASSERT_TRUE(run_->Start(ExchangeGame()));
    }
    // A buffer holding the bytes, freed after the test; as a reference.
    RValue Buffer(const std::string& bytes) { return buffers_.Make(bytes); }

    std::optional<ManifestGameRun> run_;

private:
    socket_tests::TestBuffers buffers_;
};

using socket_tests::ConsoleCapture;
using socket_tests::FreePort;

RValue R(double x) { return RealArgument(x); }
RValue T(const char* text) { return TextArgument(text); }
double Net(const char* name, std::vector<RValue> args) { return CallNumber(name, std::move(args)); }

std::string Raised(const char* name, std::vector<RValue> args) {
    return RaisedMessage([&] {
        RValue result = CallReleasing(name, std::move(args));
        RValue_Free(&result);
    });
}

// A free port, asked of the system's own socket calls, which the runner's
// start-up installs too (before a run has started them).
int32_t PortBeforeStart() {
    if (!PlatformNet_IsInstalled()) PlatformNet_Install(&PosixNet_Calls());
    return FreePort();
}

// One run of the exchange: what each side saw, joined by "; ".
std::pair<std::string, std::string> Exchange(ManifestGameRun& run) {
    // Eleven lines are the connect result and ten answers. Waiting on the client is enough,
    // because the server has handled "ping 10" before "pong 10" can arrive. After 600 frames the
    // loop gives up and the test's comparison shows how far the exchange came.
    for (int i = 0; i < 600 && g_clientSeen.size() < 11; ++i) run.harness.StepFrames(1);
    std::string server, client;
    for (const std::string& line : g_serverSeen) server += line + "; ";
    for (const std::string& line : g_clientSeen) client += line + "; ";
    return {server, client};
}

TEST_F(NetworkBuiltinsHarness, AServerAndAClientObjectExchangeTenMessagesTheSameWayEveryRun) {
    std::string expectedServer = "type 1; ";
    std::string expectedClient = "type 4 succeeded 1; ";
    for (int i = 1; i <= 10; ++i) {
        const std::string n = std::to_string(i);
        // buffer_string keeps its NUL: "ping 1" is 7 bytes, "ping 10" 8.
        const std::string size = std::to_string(6 + n.size());
        expectedServer += "type 3 size " + size + " ping " + n + "; ";
        expectedClient += "type 3 size " + size + " pong " + n + "; ";
    }
    // The second pass starts a new run on a newly chosen port and has to give the same two
    // strings, so anything left from the first that changes slots, sizes or order fails here.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        Start(PortBeforeStart());
        {
            // The block limits the guard to these checks, so the lock is released before Exchange
            // steps frames. The checks also show that both Create events ran during Start, the
            // server's first.
            SocketTableGuard lock;
            ASSERT_TRUE(SocketTable_Slot(0).inUse && SocketTable_Slot(0).server) << "the server object made its server";
            ASSERT_TRUE(SocketTable_Slot(1).inUse && SocketTable_Slot(1).socket) << "the client object its socket";
        }
        const auto [server, client] = Exchange(*run_);
        EXPECT_EQ(server, expectedServer);
        EXPECT_EQ(client, expectedClient);
        EXPECT_EQ(run_->harness.Stop(), 0);
        run_.reset();
    }
}

// A server of the built-ins with a plain socket connected to it
// synchronously, and the server's end of the client once the frames have
// run its accept.
struct Connected {
    int32_t port = 0;
    int32_t server = -1;
    int32_t client = -1;
    int32_t accepted = -1;
};

// Needs a run started with port 0: the objects of the exchange then hold no slots, and the one
// slot with an owning server is the accepted end of this client. If none is found, accepted stays
// -1, which the caller has to check.
Connected ConnectToServer(ManifestGameRun& run) {
    Connected c;
    c.port = FreePort();
    c.server = int32_t(Net("network_create_server", {R(0), R(c.port), R(4)}));
    c.client = int32_t(Net("network_create_socket", {R(0)}));
    EXPECT_EQ(Net("network_connect", {R(c.client), T("127.0.0.1"), R(c.port)}), 0);
    run.harness.StepFrames(1);
    SocketTableGuard lock;
    for (int32_t i = 0; i < kSocketSlotCount; ++i) {
        if (SocketTable_Slot(i).inUse && SocketTable_Slot(i).ownerServer) c.accepted = i;
    }
    return c;
}

TEST_F(NetworkBuiltinsHarness, EachBuiltinRaisesTheLiveWallpapersRefusalWithItsName) {
    Start(0);
    g_CommandLineOptions.wallpaper = true;
    for (const BuiltinRow& row : Builtins_NetworkRows()) {
        SCOPED_TRACE(row.name);
        std::vector<RValue> args;
        // Five zeros go to each built-in whatever it takes. The refusal has to come before any
        // check of arguments, sockets or buffers, or another text would be raised.
        for (int i = 0; i < 5; ++i) args.push_back(R(0));
        EXPECT_EQ(Raised(row.name, std::move(args)),
                  std::string("Error :: ") + row.name + " invalid in a Live Wallpaper\n");
    }
    // Pins the size of the table: adding or removing a network built-in fails here, and an empty
    // table can't pass by looping over nothing.
    EXPECT_EQ(Builtins_NetworkRows().size(), 17u);
}

TEST_F(NetworkBuiltinsHarness, RefusalsAreRaisedOrLoggedWithTheirOwnTexts) {
    Start(0);
    const Connected c = ConnectToServer(*run_);
    ASSERT_GE(c.accepted, 0);
    const int32_t udp = int32_t(Net("network_create_socket_ext", {R(1), R(FreePort())}));
    // A row expects either a raised or a logged text and leaves the other empty. In {client, 0, 4,
    // 3} with bufferAt 1, a buffer replaces the 0, 4 is the size and 3 the options: 1 is binary
    // and 2 is text, so 3 combines both and is refused. Options 1 and 2 alone get past that check
    // and fail because the client isn't a WebSocket.
    const struct {
        const char* name;
        std::vector<double> numbers;  // a -1 in the buffer's place names no buffer
        int bufferAt;                 // the argument given a 4-byte buffer, or -1
        const char* raised;
        const char* logged;
    } cases[] = {
        {"network_create_socket", {2}, -1, "Error: Bluetooth not yet implemented", ""},
        {"network_connect", {double(c.client), 0}, -1, "Illegal argument count", ""},
        {"network_connect", {-1, 0, 1}, -1, "Illegal socket index", ""},
        {"network_connect_raw", {-1, 0, 1}, -1, "Illegal socket index", ""},
        {"network_connect_async", {double(c.client)}, -1, "Illegal argument count", ""},
        {"network_connect", {double(c.client), 0, 70000}, -1, "network_connect() - port 70000 is outside 0 to 65535", ""},
        {"network_send_raw", {double(c.client), 0, 4, 3}, 1,
         "network_send_raw() - Invalid combined use of network_send_binary and network_send_text", ""},
        {"network_send_raw", {double(c.client), 0, 4, 4}, 1, "network_send_raw() - Invalid 'options' parameter", ""},
        {"network_send_raw", {double(c.client), 0, 4, 1}, 1,
         "network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket", ""},
        {"network_send_raw", {double(c.client), 0, 4, 2}, 1,
         "network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket", ""},
        {"network_send_broadcast", {double(udp), 7000, -1, 4}, -1, "Illegal Buffer ID", ""},
        {"network_set_config", {99}, -1, "network_set_config : unknown parameter", ""},
        {"network_set_config", {2, double(c.server)}, -1,
         "unable to enable reliable UDP on a server it must be a socket", ""},
        {"network_set_config", {3, double(c.server)}, -1,
         "unable to disable reliable UDP on a server it must be a socket", ""},
        {"network_set_config", {5, double(c.server), 0}, -1, "unable to set WS Protocol on a server it must be a socket",
         ""},
        {"network_send_packet", {double(c.server), 0, 4}, 1, "",
         "network_send_packet() - can only be used on TCP sockets (not servers)\n"},
        {"network_send_packet", {double(udp), 0, 4}, 1, "", "network_send_packet() - can only be used on TCP sockets\n"},
        {"network_send_raw", {double(c.server), 0, 4}, 1, "",
         "network_send_raw() - can only be used on TCP sockets (not servers)\n"},
        {"network_send_raw", {double(udp), 0, 4}, 1, "", "network_send_raw() - can only be used on TCP sockets\n"},
        {"network_send_raw", {double(c.client), 0, 4}, 1, "",
         "WARNING: network_send_raw() called on NON-RAW socket - you appear to be mixing raw/non-raw APIs.\n"},
        {"network_send_broadcast", {double(c.client), 7000, 0, 4}, 2, "",
         "network_send_broadcast - can only send broadcast on UDP sockets\n"},
        {"network_send_broadcast", {1023, 7000, 0, 4}, 2, "", "network_send_broadcast - invalid socket ID specified (1023)\n"},
        {"network_send_udp", {double(c.client), 0, 7000, 0, 4}, 3, "", "network_send_udp() - can only send UDP on UDP sockets\n"},
        {"network_send_udp_raw", {double(c.client), 0, 7000, 0, 4}, 3, "",
         "network_send_udp_raw() - can only send UDP on UDP sockets\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.name) + ": " + test.raised + test.logged);
        std::vector<RValue> args;
        for (size_t i = 0; i < test.numbers.size(); ++i) {
            if (int(i) == test.bufferAt) {
                // The row's number in this place only keeps the later arguments in position and
                // isn't read. The four bytes of "four" match the size 4 in the rows.
                args.push_back(Buffer("four"));
            } else if ((std::string(test.name) == "network_connect" || std::string(test.name) == "network_connect_raw" ||
                        std::string(test.name).rfind("network_send_udp", 0) == 0) &&
                       i == 1) {
                // The rows hold only numbers, so the host in argument 1 is put in here. The prefix
                // test covers network_send_udp and network_send_udp_raw; a row for another
                // built-in that takes a host needs its name in the condition.
                args.push_back(T("127.0.0.1"));
            } else {
                args.push_back(R(test.numbers[i]));
            }
        }
        // A new capture for each row, made before the call, so a text logged by an earlier row
        // can't satisfy this one.
        ConsoleCapture console;
        EXPECT_EQ(Raised(test.name, std::move(args)), test.raised);
        EXPECT_TRUE(console.Has(test.logged)) << console.text();
    }
}


}  // namespace network_builtins_harness_tests
