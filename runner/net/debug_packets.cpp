// The debugger's packets: the dispatch by command, the generic reply with
// its batch, the picked-instance reply and the socket answers go through.
// Requests are the peer's bytes: every read is checked against the size
// handed in, never against the packet's own size word.
#include <cstdio>

#include "runner/core/log.h"
#include "runner/data/buffer.h"
#include "runner/debug/debug_link.h"
#include "runner/net/debug_service.h"
#include "runner/net/zq_socket.h"

namespace {

DebugCommandEntries g_entries{};
uint64_t g_packetSerial = 0;

void Write(IBuffer* buffer, int32_t type, double value) {
    RValue v;
    RValue_InitReal(&v, value);
    buffer->Write(type, &v);
}

// A u32 or s32 at the request's position: false past its end.
bool Read(IBuffer* request, int32_t type, int64_t* out) {
    RValue v;
    RValue_InitUndefined(&v);
    if (request->Read(type, &v) != BUFFER_OK) return false;
    *out = RValue_AsInt64(&v);
    return true;
}

void UnknownPacket(int64_t command) {
    Core_OutputPrintf("ProcessDebugPacket called with unknown command %d\n", int32_t(command));
}

void Send(DbgSocket* socket, IBuffer* reply) {
    // The size goes in last, once the body is written.
    const int32_t size = int32_t(reply->position);
    RValue v;
    RValue_InitReal(&v, double(uint32_t(size)));
    reply->Poke(4, buffer_u32, &v);
    socket->Write(reply->data, size);
}

// Commands 1, 7, 8, 10 to 13 and 16 to 19: one reply of the command's data,
// or for a batch its count and each sub-command's word and data.
void GenericReply(DbgSocket* socket, int32_t command, IBuffer* request) {
    Buffer_Standard reply(kDebugGenericReplyBytes, buffer_grow, 1);
    Write(&reply, buffer_u32, kDebugReplyMagic);
    Write(&reply, buffer_u32, 0);
    Write(&reply, buffer_u32, command);
    if (command != kDebugBatchCommand) {
        Debug_ReadCommand(command, &reply, request);
    } else {
        int64_t count = 0;
        Read(request, buffer_s32, &count);
        const uint32_t countAt = reply.position;
        Write(&reply, buffer_u32, 0);
        // A count larger than the packet holds ends where its words end, and
        // the reply's count says how many were answered.
        int64_t answered = 0;
        for (int64_t sub = 0; answered < count && Read(request, buffer_s32, &sub); ++answered) {
            Write(&reply, buffer_u32, double(uint32_t(int32_t(sub))));
            Debug_ReadCommand(int32_t(sub), &reply, request);
        }
        RValue v;
        RValue_InitReal(&v, double(uint32_t(answered)));
        reply.Poke(int32_t(countAt), buffer_u32, &v);
    }
    Send(socket, &reply);
}

bool IsGeneric(int64_t command) {
    switch (command) {
        case 1: case 7: case 8: case 10: case 11: case 12: case 13:
        case 16: case 17: case 18: case 19: return true;
        default: return false;
    }
}

// The bytes a command needs before its data: the header, and for a batch its
// count.
int32_t MinimumSize(int64_t command) {
    return command == kDebugBatchCommand ? kDebugHeaderSize + 4 : kDebugHeaderSize;
}

// A command that later work fills, or the unknown-command line without it.
template <typename Entry, typename... Args>
void RunEntry(Entry entry, int64_t command, Args... args) {
    if (entry) {
        entry(args...);
    } else {
        Core_OutputPrintf("Debug_ReadCommand: unknown command %d\n", int32_t(command));
    }
}

}  // namespace

int32_t DbgTCPServer_Socket::Write(const void* bytes, int32_t length) {
    return client_->WriteStream(bytes, length);
}

void Debug_SetCommandEntries(const DebugCommandEntries* entries) {
    g_entries = entries ? *entries : DebugCommandEntries{};
}

const DebugCommandEntries& Debug_CommandEntries() { return g_entries; }

uint64_t Debug_PacketSerial() { return g_packetSerial; }

void Debug_ReadCommand(int32_t command, IBuffer* reply, IBuffer* request) {
    if (g_entries.readCommand && g_entries.readCommand(command, reply, request)) return;
    Core_OutputPrintf("Debug_ReadCommand: unknown command %d\n", command);
}

void ProcessDebugPacket(DbgSocket* socket, const uint8_t* packet, int32_t size) {
    if (packet == nullptr || size < 0) return;
    ++g_packetSerial;
    // Read only, over the bytes handed in.
    Buffer_Standard request(const_cast<uint8_t*>(packet), size, buffer_fixed, 1, false);
    int64_t magic = 0;
    int64_t marker = 0;
    int64_t claimed = 0;
    int64_t command = -1;
    const bool header = Read(&request, buffer_u32, &magic) && Read(&request, buffer_u32, &marker) &&
                        Read(&request, buffer_s32, &claimed) && Read(&request, buffer_u32, &command);
    if (!header || claimed > size || size < MinimumSize(command)) {
        UnknownPacket(command);
        return;
    }
    DebugLinkState& link = Debug_Link();
    switch (command) {
        case 2: RunEntry(g_entries.sendGameData, command, socket, &request); return;
        case 3: Debug_SetPaused(true); return;
        case 4: Debug_SetPaused(false); return;
        case 6: RunEntry(g_entries.step, command, &request); return;
        case 9: RunEntry(g_entries.setBreakpoints, command, &request); return;
        case 14: RunEntry(g_entries.restart, command, &request); return;
        case 15: {
            Buffer_Standard reply(20, buffer_grow, 1);
            Write(&reply, buffer_u32, kDebugReplyMagic);
            Write(&reply, buffer_u32, 16);
            Write(&reply, buffer_u32, 15);
            Write(&reply, buffer_u32, double(uint32_t(link.pickedInstance)));
            socket->Write(reply.data, int32_t(reply.position));
            return;
        }
        case 20:
            link.quitRequested = true;
            Core_OutputPrintf("Got Debugger quit command\n");
            return;
        case 21: RunEntry(g_entries.sendDebugSideFile, command, socket, &request); return;
        default: break;
    }
    if (IsGeneric(command)) {
        GenericReply(socket, int32_t(command), &request);
        return;
    }
    UnknownPacket(command);
}
