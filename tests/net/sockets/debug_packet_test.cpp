// The debugger's packets through a socket that records the replies: the
// commands that answer nothing, the picked-instance reply, the generic reply
// and its batch, packets too short or whose size word claims more than was
// handed in, the entries later work fills, and a quit request that ends the
// debug server once the debugger has gone.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runner/data/buffer.h"
#include "runner/debug/debug_link.h"
#include "runner/net/debug_service.h"
#include "tests/net/sockets/loopback_support.h"

namespace debug_packet_tests {
namespace {

using socket_tests::ConsoleCapture;
using socket_tests::WordBytes;

// Records every reply written to it.
class RecordingSocket final : public DbgSocket {
public:
    // Copies the bytes, so a reply outlives the buffer it was built in, and reports the full
    // length as written. One call makes one entry: a reply sent in two writes would show up as
    // two.
    int32_t Write(const void* bytes, int32_t length) override {
        replies.emplace_back(static_cast<const char*>(bytes), size_t(length));
        return length;
    }
    // Grows over the whole test, so a check for an empty list also covers the packets handed over
    // earlier in the same test.
    std::vector<std::string> replies;
};

// A request: the header with its size word (the packet's own size unless
// given) and the command, then the words of its data.
std::string Packet(uint32_t command, std::initializer_list<uint32_t> data = {}, int64_t sizeWord = -1) {
    // The header is four words, so two data words give a size of 16 + 8 = 24. The size parameter
    // is 64 bits wide so that -1 can mean "not given" while the full range of an unsigned word
    // stays usable.
    std::string body = WordBytes(data);
    const uint32_t size = sizeWord >= 0 ? uint32_t(sizeWord) : uint32_t(16 + body.size());
    return WordBytes({kDebugReplyMagic, 44, size, command}) + body;
}

// Hands the packet over in a block of exactly its size, so that a read past
// its end is caught.
void Process(RecordingSocket* socket, const std::string& packet) {
    // A std::string keeps a terminator after its text and may hold spare room, so reading from it
    // directly could hide an overrun that a memory checker sees on this block.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[packet.size()]);
    std::memcpy(exact.get(), packet.data(), packet.size());
    ProcessDebugPacket(socket, exact.get(), int32_t(packet.size()));
}

class DebugPackets : public ::testing::Test {
protected:
    // The link and the command entries are shared by the whole process. Resetting them both before
    // and after keeps a pause, a quit request or a filled entry from reaching another test.
    void SetUp() override {
        Debug_ResetLink();
        Debug_SetCommandEntries(nullptr);
    }
    void TearDown() override {
        Debug_SetCommandEntries(nullptr);
        Debug_ResetLink();
    }
    RecordingSocket socket;
};

TEST_F(DebugPackets, CommandsOutsideTheTableAnswerNothingAndSayWhy) {
    const struct {
        uint32_t command;
        const char* line;
    } cases[] = {
        {5, "ProcessDebugPacket called with unknown command 5\n"},
        {0, "ProcessDebugPacket called with unknown command 0\n"},
        {22, "ProcessDebugPacket called with unknown command 22\n"},
        {0xFFFFFFFF, "ProcessDebugPacket called with unknown command -1\n"},
        // Known commands whose work is not built: their entries print this.
        {2, "Debug_ReadCommand: unknown command 2\n"},
        {6, "Debug_ReadCommand: unknown command 6\n"},
        {9, "Debug_ReadCommand: unknown command 9\n"},
        {14, "Debug_ReadCommand: unknown command 14\n"},
        {21, "Debug_ReadCommand: unknown command 21\n"},
    };
    // The data word 7 is there to show that it changes neither the line nor the silence. The
    // command is printed as a signed number, which is why 0xFFFFFFFF reads as -1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ConsoleCapture console;
        Process(&socket, Packet(c.command, {7}));
        EXPECT_EQ(console.text(), c.line);
        EXPECT_TRUE(socket.replies.empty());
    }
}

TEST_F(DebugPackets, PickedInstanceIsAnsweredInExactlySixteenBytes) {
    Debug_Link().pickedInstance = 100042;
    Process(&socket, Packet(15));
    // The instance goes out as a plain 32-bit word, so -1 arrives as 0xFFFFFFFF. The reply has the
    // same shape as for a real instance: magic, size 16, command 15, value.
    Debug_Link().pickedInstance = -1;
    Process(&socket, Packet(15));
    ASSERT_EQ(socket.replies.size(), 2u);
    EXPECT_EQ(socket.replies[0], WordBytes({kDebugReplyMagic, 16, 15, 100042}));
    EXPECT_EQ(socket.replies[1], WordBytes({kDebugReplyMagic, 16, 15, 0xFFFFFFFF}));
}

TEST_F(DebugPackets, GenericRepliesCarryTheirSizeAndABatchItsCountAndWords) {
    {
        ConsoleCapture console;
        // With nothing to add, a generic reply is just magic, size and command: three words, 12
        // bytes. The unknown command is printed, but the debugger still gets its answer.
        Process(&socket, Packet(1));
        EXPECT_EQ(console.text(), "Debug_ReadCommand: unknown command 1\n");
    }
    {
        ConsoleCapture console;
        // The first data word is the count and the commands follow. The reply repeats them behind
        // its own count: six words, so its size word says 24.
        Process(&socket, Packet(19, {2, 40, 41}));
        EXPECT_EQ(console.text(),
                  "Debug_ReadCommand: unknown command 40\nDebug_ReadCommand: unknown command 41\n");
    }
    {
        // A count beyond the words sent: only those there are answered, and
        // the reply's count says so.
        ConsoleCapture console;
        // One command word follows the count, so the reply has count 1 and five words, 20 bytes.
        // Command 22 is refused as a packet of its own, but inside a batch it goes to
        // Debug_ReadCommand like the others.
        Process(&socket, Packet(19, {1000000, 22}));
        EXPECT_EQ(console.text(), "Debug_ReadCommand: unknown command 22\n");
    }
    ASSERT_EQ(socket.replies.size(), 3u);
    EXPECT_EQ(socket.replies[0], WordBytes({kDebugReplyMagic, 12, 1}));
    EXPECT_EQ(socket.replies[1], WordBytes({kDebugReplyMagic, 24, 19, 2, 40, 41}));
    EXPECT_EQ(socket.replies[2], WordBytes({kDebugReplyMagic, 20, 19, 1, 22}));
}

TEST_F(DebugPackets, ShortPacketsAndOverclaimedSizesAreDroppedUnread) {
    // A bare 16-byte header. The command is its fourth word, bytes 12 to 15, so the cut at 13
    // leaves one byte of it and the line reports -1. Where the whole command word is there, the
    // line names it even though the packet is dropped.
    const std::string full = Packet(15);
    const struct {
        const char* what;
        std::string packet;
        const char* line;
    } cases[] = {
        {"13 bytes: no whole command word", full.substr(0, 13), "ProcessDebugPacket called with unknown command -1\n"},
        {"the header's first word only", full.substr(0, 4), "ProcessDebugPacket called with unknown command -1\n"},
        {"a size word beyond the bytes", Packet(15, {}, 4096), "ProcessDebugPacket called with unknown command 15\n"},
        {"a batch without its count", Packet(19), "ProcessDebugPacket called with unknown command 19\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleCapture console;
        Process(&socket, c.packet);
        EXPECT_EQ(console.text(), c.line);
        EXPECT_TRUE(socket.replies.empty());
    }
}

// What the filled entries saw.
std::vector<std::string> g_calls;

TEST_F(DebugPackets, FilledEntriesGetTheRequestAtItsDataAndWriteIntoTheReply) {
    DebugCommandEntries entries{};
    // The lambdas capture nothing, so what they see goes into a variable at namespace scope. The
    // first read must give the word after the header, 3 for the packet below, which shows that the
    // request is already past its 16 header bytes.
    entries.step = [](IBuffer* request) {
        RValue v;
        request->Read(buffer_s32, &v);
        g_calls.push_back("step " + std::to_string(RValue_AsInt64(&v)));
    };
    // The result tells whether the command was handled. False leaves the "unknown command" line to
    // the caller; true means that what was written here follows the command word in the reply.
    entries.readCommand = [](int32_t command, IBuffer* reply, IBuffer*) {
        if (command != 22) return false;
        RValue v;
        RValue_InitReal(&v, 0xABCD);
        reply->Write(buffer_u32, &v);
        return true;
    };
    Debug_SetCommandEntries(&entries);
    // Cleared here because the list belongs to the process and would still hold the calls of an
    // earlier run when the tests are repeated.
    g_calls.clear();
    ConsoleCapture console;
    Process(&socket, Packet(6, {3}));
    Process(&socket, Packet(19, {2, 22, 23}));
    EXPECT_EQ(g_calls, std::vector<std::string>{"step 3"});
    EXPECT_EQ(console.text(), "Debug_ReadCommand: unknown command 23\n");
    // The step packet answers nothing, so the single reply is the batch's. It has seven words, 28
    // bytes: command 22 is followed by its value, while 23 has none, so a reader has to know which
    // commands bring data.
    ASSERT_EQ(socket.replies.size(), 1u);
    EXPECT_EQ(socket.replies[0], WordBytes({kDebugReplyMagic, 28, 19, 2, 22, 0xABCD, 23}));
}

TEST_F(DebugPackets, PauseResumeAndQuitChangeTheLink) {
    Process(&socket, Packet(3));
    EXPECT_TRUE(Debug_IsPaused());
    // Set by hand so that the resume has something to clear; the position goes back to -1.
    Debug_Link().step.line = 12;
    Process(&socket, Packet(4));
    EXPECT_FALSE(Debug_IsPaused());
    EXPECT_EQ(Debug_Link().step.line, -1) << "the step position is cleared";
    ConsoleCapture console;
    Process(&socket, Packet(20));
    // The packet only raises the flag and prints its line. Ending the server is left to
    // Debug_Update, as the loopback test below shows.
    EXPECT_TRUE(Debug_Link().quitRequested);
    EXPECT_EQ(console.text(), "Got Debugger quit command\n");
    EXPECT_TRUE(socket.replies.empty());
}

using DebugServerLoopback = socket_tests::LoopbackTest;

TEST_F(DebugServerLoopback, AQuitRequestEndsTheServerOnceTheDebuggerHasGone) {
    Debug_ResetLink();
    ASSERT_EQ(Debug_CreateServer(socket_tests::FreePort()), 0);
    ASSERT_NE(Debug_Server(), nullptr);
    RecordingSocket socket;
    // No real debugger connects: the flag is set by hand and the packet goes through the recording
    // socket. The first update must leave the server alone, and the second, with the flag down,
    // ends it and clears the request.
    Debug_Link().connected = true;
    Process(&socket, Packet(20));
    Debug_Update();
    EXPECT_NE(Debug_Server(), nullptr) << "kept while the debugger is connected";
    Debug_Link().connected = false;
    // Started after the quit packet, so that packet's own line stays out of the exact comparison
    // below.
    ConsoleCapture console;
    Debug_Update();
    EXPECT_EQ(console.text(), "Killing debug server\n");
    EXPECT_EQ(Debug_Server(), nullptr);
    EXPECT_FALSE(Debug_Link().quitRequested);
    Debug_Update();  // nothing without a server
    Debug_ShutdownLink();
}

// Counts the rounds of the paused loop. The quit hook reads it too, so the loop can be ended after
// a known number of rounds.
int32_t g_pumps = 0;

TEST_F(DebugServerLoopback, ThePausedLoopEndsOnAStepAQuitOrWithoutAServer) {
    DebugLinkHooks hooks{};
    hooks.processMessages = [] { ++g_pumps; };
    // Turns true at the third round whatever the case, so a step mode that failed to end the loop
    // would show as a wrong count instead of a test that hangs.
    hooks.quitRequested = [] { return g_pumps >= 3; };
    Debug_SetLinkHooks(&hooks);
    // Messages are pumped once even where the loop ends at once. Mode 0 is a step and gives result
    // 1; with -1 there is no step, so the loop goes on until the quit hook answers, or stops after
    // one round without a server. Both of those give 0.
    const struct {
        const char* what;
        bool server;
        int32_t stepMode;
        int32_t result;
        int32_t pumps;
    } cases[] = {
        {"a step mode", true, 0, 1, 1},
        {"the application quits", true, -1, 0, 3},
        {"no server", false, -1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the server of the case before, which the last case depends on. The step mode is
        // set after this and after the new server, just before the loop reads it.
        Debug_ShutdownLink();
        if (c.server) {
            ASSERT_EQ(Debug_CreateServer(socket_tests::FreePort()), 0);
        }
        Debug_Link().step.mode = c.stepMode;
        g_pumps = 0;
        EXPECT_EQ(Debug_RunPausedLoop(), c.result);
        EXPECT_EQ(g_pumps, c.pumps);
        EXPECT_TRUE(Debug_IsPaused()) << "the loop leaves the pause to the debugger";
    }
    Debug_SetLinkHooks(nullptr);
    Debug_ShutdownLink();
}

}  // namespace
}  // namespace debug_packet_tests
