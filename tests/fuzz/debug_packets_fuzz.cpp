// Fuzz target for the debugger's packets (ProcessDebugPacket) as a debugger
// client hands them over: the input is one packet, handed in a block of
// exactly its size. A command reader stands in for the debugger's commands,
// reading a word of its request and writing it to the reply, so batches read
// their data too. Every reply must be one whole packet: its size word equal
// to the bytes written, starting with the reply magic.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "runner/core/log.h"
#include "runner/data/buffer.h"
#include "runner/debug/debug_link.h"
#include "runner/net/debug_service.h"
#include "runner/net/vns_frames.h"
#include "tests/fuzz/debug_reply_check.h"

namespace {

void Quiet(const char*) {}

bool ReadOneWord(int32_t command, IBuffer* reply, IBuffer* request) {
    if (command % 2 != 0) return false;
    RValue v;
    RValue_InitUndefined(&v);
    if (request->Read(buffer_u32, &v) != BUFFER_OK) return true;
    reply->Write(buffer_u32, &v);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    Core_SetPrintHooks(Quiet, Quiet);
    Debug_ResetLink();
    DebugCommandEntries entries{};
    entries.readCommand = ReadOneWord;
    Debug_SetCommandEntries(&entries);
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size > 0 ? size : 1]);
    if (size > 0) std::memcpy(exact.get(), data, size);
    DebugReplyCheck socket;
    ProcessDebugPacket(&socket, exact.get(), int32_t(size));
    Debug_SetCommandEntries(nullptr);
    Debug_ResetLink();
    Core_SetPrintHooks(nullptr, nullptr);
    return 0;
}
