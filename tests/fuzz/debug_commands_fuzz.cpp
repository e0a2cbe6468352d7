// Fuzz target for the debugger's command readers: the runner is started in
// process (the null window and graphics device, a game of one room with one
// instance, a list, a buffer and a surface made after start-up), and each
// input is one request's data behind a header the target writes. The first
// byte picks the command (status, instances, structs, game state, arrays,
// data-structure contents, buffers, the element setter, texture pixels, a
// batch) and whether the game counts as paused; the rest is the data. Every
// reply must be one whole packet: its size word equal to the bytes written.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/debug/debug_link.h"
#include "runner/net/debug_service.h"
#include "runner/net/vns_frames.h"
#include "runner/vm/function_registry.h"
#include "tests/fuzz/debug_reply_check.h"
#include "tests/fuzz/fuzz_memory_game_run.h"
#include "tests/support/one_room_game.h"

namespace {

constexpr int32_t kInputsPerRun = 500;
constexpr uint32_t kCommands[] = {1, 7, 8, 11, 12, 13, 16, 17, 18, 19};

const std::vector<uint8_t>& GameData() {
    static const std::vector<uint8_t> bytes = [] {
        databuild::ObjectDescription object;
        object.name = "obj_fuzz";
        databuild::Description game = OneRoomGame({object});
        game.header->folderName = std::string("debug_commands_fuzz");
        return databuild::Build(game);
    }();
    return bytes;
}

// Calls a built-in with real arguments, for the structures the requests name.
void CallBuiltin(const char* name, std::vector<double> numbers) {
    int32_t index = -1;
    const char* found = nullptr;
    BuiltinFunction function = nullptr;
    int32_t argc = 0;
    if (!Function_FindByName(name, &index) || !Function_GetInfo(index, &found, &function, &argc)) return;
    std::vector<RValue> args(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) RValue_InitReal(&args[i], numbers[i]);
    RValue result;
    RValue_InitUndefined(&result);
    function(result, nullptr, nullptr, int(args.size()), args.empty() ? nullptr : args.data());
    RValue_Free(&result);
}

// A list (index 0) of two numbers, a 3,000-byte buffer and a 4 x 2 surface.
void Started(RunnerHarness&) {
    CallBuiltin("ds_list_create", {});
    CallBuiltin("ds_list_add", {0, 1, 2});
    Buffer_Create(3000, buffer_fixed, 1);
    CallBuiltin("surface_create", {4, 2});
}

RunnerHarness& Harness() { return FuzzMemoryGameRun_Harness(GameData(), kInputsPerRun, Started); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzMemoryGameRun_Quiet("vandrel_debug_commands_fuzz");
    if (size < 1 || size > (1u << 20)) return 0;
    Harness();
    const FuzzRunInput input;
    const uint32_t command = kCommands[(data[0] & 0x7F) % std::size(kCommands)];
    Debug_Link().paused = (data[0] & 0x80) != 0;
    const size_t body = size - 1;
    std::vector<uint8_t> packet(16 + body);
    const uint32_t header[] = {kDebugReplyMagic, 44, uint32_t(packet.size()), command};
    for (size_t w = 0; w < 4; ++w) {
        for (size_t b = 0; b < 4; ++b) packet[w * 4 + b] = uint8_t(header[w] >> (8 * b));
    }
    if (body > 0) std::memcpy(packet.data() + 16, data + 1, body);
    DebugReplyCheck socket;
    ProcessDebugPacket(&socket, packet.data(), int32_t(packet.size()));
    Debug_Link().paused = false;
    Debug_TakeEventMessages(nullptr);
    return 0;
}
