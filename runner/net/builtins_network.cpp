// The network built-ins: sockets and servers made, connected, configured,
// used and destroyed by scripts, in registration order. Results are reals;
// errors in arguments and refused requests are raised, other failures are
// console lines with the result left at -1.
#include "runner/net/builtins_network.h"

#include <cstring>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/net/network_events.h"
#include "runner/net/socket_table.h"
#include "runner/net/vns_frames.h"
#include "runner/net/winsock.h"
#include "runner/net/zq_server.h"
#include "runner/net/zq_socket.h"
#include "runner/vm/vm_error.h"

namespace {

// Gives scripts their sockets and servers: the row table ties each name to a handler, which passes
// Begin, reads its arguments and then works on slots of the shared socket table. A slot holds
// either a socket or a server with a listener, and the helpers decide which of the two a built-in
// will accept. Built-ins that differ only in a flag share one body, such as CreateServer, Connect
// and SendUdp. Handlers that touch slots directly hold a SocketTableGuard from the lookup to the
// end of the call, because a slot pointer is good only under that lock. Two process-wide connect
// settings are kept outside the table.
void SetReal(RValue& result, double value) { RValue_InitReal(&result, value); }

// Every built-in starts here: false (with the error raised) in a live
// wallpaper, else networking is started.
bool Begin(const char* name) {
    // Tested before Winsock is started, so a refused call leaves networking untouched.
    if (g_CommandLineOptions.wallpaper) {
        VM_RaiseError("Error :: %s invalid in a Live Wallpaper\n", name);
        return false;
    }
    // Runs on every call that gets this far, not only on those that make a socket, since
    // network_resolve or network_set_config may be the first networking call of a run.
    Network_StartWinsock();
    return true;
}

// Ports are 16 bits on the wire: a larger number would name another port.
bool PortInRange(const char* name, int32_t port) {
    // Both ends are accepted, 0 included. Cut to 16 bits, 65616 would become 80, so it has to be
    // refused here before Net_PortToNetwork or a connect sees it.
    if (port >= 0 && port <= 0xFFFF) return true;
    VM_RaiseError("%s() - port %d is outside 0 to 65535", name, port);
    return false;
}

// The in-use slot of a socket index, or null. Hold the lock.
SocketSlot* InUseSlot(int32_t index) {
    // The index comes straight from a script, so the range is tested before the table is touched;
    // kSocketSlotCount itself is already one past the last slot.
    if (index < 0 || index >= kSocketSlotCount) return nullptr;
    SocketSlot& slot = SocketTable_Slot(index);
    return slot.inUse ? &slot : nullptr;
}

// The socket of an in-use slot, or the listener of a server's slot.
zqSocket* SocketOrListener(SocketSlot& slot) {
    // A server without a listener gives null as well, so callers test the result even though the
    // slot is in use. The connects and the stream sends look at slot.socket instead, which is how
    // they turn servers away.
    if (slot.socket) return slot.socket;
    return slot.server ? slot.server->listener : nullptr;
}

// A buffer argument: a buffer reference or a plain index; null when it names
// no buffer.
IBuffer* BufferArgument(const RValue* args, int argc, int index) {
    const RValue* value = Arg_GetValue(args, argc, index);
    switch (RValue_Kind(value)) {
        case VALUE_REF:
            // The type of the reference is checked first: a reference to some other kind of
            // resource with index 2 must not reach buffer 2.
            return RValue_RefType(value) == REF_BUFFER ? Buffer_FromIndex(int32_t(RValue_RefIndex(value)))
                                                       : nullptr;
        case VALUE_UNDEFINED:
        // These name no buffer, so they stop here instead of being read as an integer below.
        case VALUE_OBJECT:
            return nullptr;
        default:
            return Buffer_FromIndex(Arg_GetInt32(args, argc, index));
    }
}

// The bytes a send may read: size must lie within the buffer, or the send
// would hand the peer memory that is not the buffer's.
bool SizeFits(const IBuffer* buffer, int32_t size) {
    // Zero and the full size both pass: for a buffer of 16 bytes, 0 to 16 are accepted and 17 is
    // refused. The sign is tested before the cast, which would turn -1 into 4294967295.
    return size >= 0 && uint32_t(size) <= buffer->size;
}

// network_create_socket's work, the caller holding the lock: the slot of a
// new socket of the kind, or -1.
int32_t CreateSocket(int32_t kind) {
    if (kind == eSocketType_bluetooth) {
        VM_RaiseError("Error: Bluetooth not yet implemented");
        return -1;
    }
    // Tested before a slot is taken, so this return has nothing to give back. It only prints a
    // line, and the script carries on with -1.
    if (SocketKind_IsWebSocket(kind) && !Network_IsWebSocketAvailable()) {
        Core_OutputPrintf("WebSocket is only available on Windows 8 and newer");
        return -1;
    }
    const int32_t index = SocketTable_AllocSlot();
    if (index < 0) {
        VM_RaiseError("Cannot allocate any more sockets");
        return -1;
    }
    auto* socket = new zqSocket(kind, kSocketLimitScript);
    socket->Init();
    // The socket carries its own slot index, the same number the script gets as its id.
    socket->id = index;
    socket->SetReceiveBuffer(kSocketReceiveScript);
    // From here the table holds the socket, and SocketTable_FreeIndex is the way to get rid of it,
    // as network_create_socket_ext does when its bind fails.
    SocketTable_Slot(index).socket = socket;
    // A datagram socket can send without a connect call first, so its handle is made at once.
    if (SocketKind_IsDatagram(kind)) socket->CreateHandle();
    return index;
}

void NetworkCreateSocket(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Written first so that each early return leaves a result behind; the other handlers follow
    // the same pattern.
    SetReal(result, -1);
    if (!Begin("network_create_socket")) return;
    const int32_t kind = Arg_GetInt32(args, argc, 0);
    SocketTableGuard lock;
    SetReal(result, CreateSocket(kind));
}

// Makes the socket as network_create_socket does, then gives it a handle and a local port, all
// under one hold of the lock. The script sees the index only once the bind has worked.
void NetworkCreateSocketExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (!Begin("network_create_socket_ext")) return;
    const int32_t kind = Arg_GetInt32(args, argc, 0);
    const int32_t port = Arg_GetInt32(args, argc, 1);
    if (!PortInRange("network_create_socket_ext", port)) return;
    SocketTableGuard lock;
    const int32_t index = CreateSocket(kind);
    if (index < 0) return;
    zqSocket* socket = SocketTable_Slot(index).socket;
    socket->CreateHandle();
    // For kind 3 no bind is made here, so the port, though checked above, goes unused.
    if (kind != 3) {
        NetAddress any;
        any.family = NET_FAMILY_INET6;
        // Addresses carry the port in network byte order, high byte first: port 80 is stored as
        // the bytes 00 50.
        any.port = Net_PortToNetwork(port);
        if (socket->Bind(any) != 0) {
            // The script is told -1 and so could never name this slot to destroy it; without this
            // the slot would stay taken.
            SocketTable_FreeIndex(index);
            return;
        }
    }
    SetReal(result, index);
}

// Shared by the framed and raw servers. Only the port is checked here; the kind and the limit go
// on as given, and the answer of Network_CreateServer becomes the result unchanged.
void CreateServer(RValue& result, int argc, RValue* args, bool raw, const char* name) {
    SetReal(result, -1);
    if (!Begin(name)) return;
    const int32_t kind = Arg_GetInt32(args, argc, 0);
    const int32_t port = Arg_GetInt32(args, argc, 1);
    const int32_t limit = Arg_GetInt32(args, argc, 2);
    if (!PortInRange(name, port)) return;
    SetReal(result, Network_CreateServer(kind, port, limit, raw));
}

void NetworkCreateServer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CreateServer(result, argc, args, false, "network_create_server");
}

void NetworkCreateServerRaw(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CreateServer(result, argc, args, true, "network_create_server_raw");
}

// The four connects. A socket index that names no socket (past the table, a
// free slot, a server) connects nothing and gives -1.
enum class ConnectForm { Plain, Raw, Async, RawAsync };

// Two flags drive the four forms. Async decides how the result is told: the socket's index or -1,
// where the other forms pass on the connect's own return value. Raw decides what is recorded on
// the socket and which connect is called.
void Connect(RValue& result, int argc, RValue* args, ConnectForm form, const char* name) {
    const bool async = form == ConnectForm::Async || form == ConnectForm::RawAsync;
    const bool raw = form == ConnectForm::Raw || form == ConnectForm::RawAsync;
    SetReal(result, async ? -1 : 0);
    if (!Begin(name)) return;
    if ((form == ConnectForm::Plain || form == ConnectForm::Async) && argc != 3) {
        VM_RaiseError("Illegal argument count");
        return;
    }
    const int32_t index = Arg_GetInt32(args, argc, 0);
    // A negative index, such as the -1 of a failed network_create_socket, raises an error, while
    // an index that merely names no socket answers -1 below without one.
    if (index < 0) {
        VM_RaiseError("Illegal socket index");
        return;
    }
    const char* target = Arg_GetString(args, argc, 1);
    const int32_t port = Arg_GetInt32(args, argc, 2);
    if (!PortInRange(name, port)) return;
    SocketTableGuard lock;
    SocketSlot* slot = InUseSlot(index);
    zqSocket* socket = slot ? slot->socket : nullptr;
    if (!socket) {
        // The Plain and Raw forms began with 0, so -1 has to be written here; for the async forms
        // it already stands.
        SetReal(result, -1);
        return;
    }
    // Set before the attempt and on every connect, so the latest connect decides. The stream sends
    // read it to warn about mixed raw and non-raw calls.
    socket->raw = raw ? 1 : 0;
    int32_t connected = 0;
    if (async) {
        // This is the setting that network_set_config changes. It is forced on for one connect and
        // put back, so a script that left it false still gets its usual network_connect
        // afterwards.
        const bool wasAsync = g_network_async_connect;
        g_network_async_connect = true;
        connected = socket->ConnectWrap(target, port, !raw);
        g_network_async_connect = wasAsync;
        // Zero from the connect means success, so socket 4 answers 4 and any other outcome answers
        // -1.
        SetReal(result, connected == 0 ? index : -1);
        return;
    }
    // Only a raw connect on a non-WebSocket kind calls Connect directly. A WebSocket still goes
    // through ConnectWrap when raw, with the last argument false, and so does each async form
    // above.
    if (raw && !SocketKind_IsWebSocket(socket->kind)) {
        connected = socket->Connect(target, port);
    } else {
        connected = socket->ConnectWrap(target, port, !raw);
    }
    SetReal(result, connected);
}

void NetworkConnect(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Connect(result, argc, args, ConnectForm::Plain, "network_connect");
}

void NetworkConnectRaw(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Connect(result, argc, args, ConnectForm::Raw, "network_connect_raw");
}

void NetworkConnectAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Connect(result, argc, args, ConnectForm::Async, "network_connect_async");
}

void NetworkConnectRawAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Connect(result, argc, args, ConnectForm::RawAsync, "network_connect_raw_async");
}

// The socket of a stream send, or null with the lines of a slot that cannot
// send: a server's slot, a datagram kind.
zqSocket* StreamSender(int32_t index, const char* name) {
    SocketSlot* slot = InUseSlot(index);
    // A free or out-of-range slot gives null without a console line, unlike the two refusals
    // below.
    if (!slot) return nullptr;
    if (!slot->socket) {
        Core_OutputPrintf("%s() - can only be used on TCP sockets (not servers)\n", name);
        return nullptr;
    }
    // Only datagram kinds are refused, so WebSocket kinds pass and each caller branches on them
    // itself.
    if (SocketKind_IsDatagram(slot->socket->kind)) {
        Core_OutputPrintf("%s() - can only be used on TCP sockets\n", name);
        return nullptr;
    }
    return slot->socket;
}

// A WebSocket message through the WebSocket work: the length, or -1.
int32_t SendWebSocket(zqSocket* socket, const uint8_t* bytes, int32_t length, bool text) {
    const NetworkHooks& hooks = Network_Hooks();
    // With no hook installed the send fails with -1, which callers treat like any other failed
    // send.
    return hooks.webSocketSend ? hooks.webSocketSend(socket, bytes, length, text) : -1;
}

// Sends the bytes behind a frame header. A WebSocket gets header and bytes as one message built
// here; other streams leave the framing to SendFramed.
void NetworkSendPacket(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (!Begin("network_send_packet")) return;
    const int32_t index = Arg_GetInt32(args, argc, 0);
    IBuffer* buffer = BufferArgument(args, argc, 1);
    const int32_t size = Arg_GetInt32(args, argc, 2);
    SocketTableGuard lock;
    zqSocket* socket = StreamSender(index, "network_send_packet");
    if (!socket) return;
    // A warning only: the framed send still goes ahead.
    if (socket->raw) {
        Core_OutputPrintf(
            "WARNING: network_send_packet() called on RAW socket - you appear to be mixing raw/non-raw APIs.\n");
    }
    // The null test comes first because SizeFits reads the buffer. Either failure leaves -1
    // without raising an error.
    if (!buffer || !SizeFits(buffer, size)) return;
    if (SocketKind_IsWebSocket(socket->kind)) {
        // One binary message holding the frame header and the bytes.
        if (size > INT32_MAX - kFrameHeaderSize) return;
        const int32_t framed = size + kFrameHeaderSize;
        std::vector<uint8_t> message(static_cast<size_t>(framed));
        Vns_WriteFrameHeader(message.data(), size);
        // A size of 0 is allowed and sends the header alone; the copy is then skipped, as memcpy
        // must not be given a null pointer even for no bytes.
        if (size > 0) std::memcpy(message.data() + kFrameHeaderSize, buffer->data, size_t(size));
        // The script gets the size it asked for, without the header: 100 bytes sent answer 100,
        // and any negative value from the hook becomes -1.
        SetReal(result, SendWebSocket(socket, message.data(), framed, false) < 0 ? -1 : size);
        return;
    }
    SetReal(result, socket->SendFramed(buffer->data, size));
}

// These are bits of the options argument, the values behind network_send_binary and
// network_send_text in the error texts.
constexpr int32_t kSendBinary = 1;
constexpr int32_t kSendText = 2;

void NetworkSendRaw(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (!Begin("network_send_raw")) return;
    const int32_t index = Arg_GetInt32(args, argc, 0);
    IBuffer* buffer = BufferArgument(args, argc, 1);
    const int32_t size = Arg_GetInt32(args, argc, 2);
    // The fourth argument is optional; a call with three behaves as if 0 were passed.
    const uint32_t options = argc > 3 ? Arg_GetUInt32(args, argc, 3) : 0;
    // 1 | 2 is 3, which the next test would let through, so the pair is caught here with its own
    // message. After both tests only 0, 1 and 2 remain.
    if (options == (kSendBinary | kSendText)) {
        VM_RaiseError("network_send_raw() - Invalid combined use of network_send_binary and network_send_text");
        return;
    }
    if (options > 3) {
        VM_RaiseError("network_send_raw() - Invalid 'options' parameter");
        return;
    }
    SocketTableGuard lock;
    zqSocket* socket = StreamSender(index, "network_send_raw");
    if (!socket) return;
    if (!socket->raw) {
        Core_OutputPrintf(
            "WARNING: network_send_raw() called on NON-RAW socket - you appear to be mixing raw/non-raw APIs.\n");
    }
    if (!buffer || !SizeFits(buffer, size)) return;
    if (SocketKind_IsWebSocket(socket->kind)) {
        // Text is sent only for option 2; options 0 and 1 both send a binary message.
        const int32_t sent = SendWebSocket(socket, buffer->data, size, (options & kSendText) != 0);
        SetReal(result, sent < 0 ? -1 : size);
        return;
    }
    // The options mean something only to a WebSocket, so on other streams even the binary one is
    // an error. The kind is known only after the lookup, hence the late check.
    if (options & kSendBinary) {
        VM_RaiseError("network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket");
        return;
    }
    if (options & kSendText) {
        VM_RaiseError("network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket");
        return;
    }
    // The bytes go out as they are, with no frame header, and the result is whatever WriteStream
    // returns.
    SetReal(result, socket->WriteStream(buffer->data, size));
}

void NetworkSendBroadcast(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (!Begin("network_send_broadcast")) return;
    const int32_t index = Arg_GetInt32(args, argc, 0);
    const int32_t port = Arg_GetInt32(args, argc, 1);
    IBuffer* buffer = BufferArgument(args, argc, 2);
    const int32_t size = Arg_GetInt32(args, argc, 3);
    SocketTableGuard lock;
    // Here a bad buffer raises an error, where the stream and UDP sends just answer -1.
    if (!buffer) {
        VM_RaiseError("Illegal Buffer ID");
        return;
    }
    if (!PortInRange("network_send_broadcast", port)) return;
    SocketSlot* slot = InUseSlot(index);
    // A server's slot is accepted too and broadcasts from its listener, provided that is a
    // datagram socket.
    zqSocket* socket = slot ? SocketOrListener(*slot) : nullptr;
    if (!socket) {
        Core_OutputPrintf("network_send_broadcast - invalid socket ID specified (%d)\n", index);
        return;
    }
    if (SocketKind_IsStream(socket->kind)) {
        Core_OutputPrintf("network_send_broadcast - can only send broadcast on UDP sockets\n");
        return;
    }
    // A kind that is neither stream nor datagram ends here with -1 and no line, as does a size
    // that does not fit.
    if (!SocketKind_IsDatagram(socket->kind) || !SizeFits(buffer, size)) return;
    const int32_t sent = socket->SendBroadcast(port, buffer->data, size);
    // A negative error is handed on as it is; otherwise the answer is the requested size, not the
    // count SendBroadcast gave.
    SetReal(result, sent < 0 ? sent : size);
}

void SendUdp(RValue& result, int argc, RValue* args, bool framed, const char* name) {
    SetReal(result, -1);
    if (!Begin(name)) return;
    const int32_t index = Arg_GetInt32(args, argc, 0);
    const char* host = Arg_GetString(args, argc, 1);
    const int32_t port = Arg_GetInt32(args, argc, 2);
    IBuffer* buffer = BufferArgument(args, argc, 3);
    const int32_t size = Arg_GetInt32(args, argc, 4);
    if (!PortInRange(name, port)) return;
    // No lock is taken in this function, since Network_SendUdp takes it for the lookup and the
    // send. The name goes along so that its console line shows the built-in the script called.
    SetReal(result, Network_SendUdp(index, host, port, buffer, size, framed, name));
}

void NetworkSendUdp(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SendUdp(result, argc, args, true, "network_send_udp");
}

void NetworkSendUdpRaw(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SendUdp(result, argc, args, false, "network_send_udp_raw");
}

void NetworkResolve(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitUndefined(&result);
    // Set before Begin so that the result is a string on each path; it stays as it is when Begin
    // refuses or the host cannot be resolved.
    Value_SetString(&result, "");
    if (!Begin("network_resolve")) return;
    char text[64] = "";
    if (Network_ResolveToText(Arg_GetString(args, argc, 0), text, sizeof text)) {
        Value_SetString(&result, text);
    }
}

void NetworkDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitUndefined(&result);
    if (!Begin("network_destroy")) return;
    // The same call serves sockets and servers, as both are named by a slot index. The result
    // stays undefined, so a script learns nothing from it about whether the slot was in use.
    SocketTable_FreeIndex(Arg_GetInt32(args, argc, 0));
}

void NetworkSetTimeout(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, 0);
    if (!Begin("network_set_timeout")) return;
    const int32_t index = Arg_GetInt32(args, argc, 0);
    const int32_t readMs = Arg_GetInt32(args, argc, 1);
    const int32_t writeMs = Arg_GetInt32(args, argc, 2);
    SocketTableGuard lock;
    SocketSlot* slot = InUseSlot(index);
    zqSocket* socket = slot ? SocketOrListener(*slot) : nullptr;
    // The result stays 0 when the index names nothing; otherwise it is what SetTimeouts returns.
    // For a server the time-outs go on its listener.
    if (socket) SetReal(result, socket->SetTimeouts(readMs, writeMs));
}

// network_set_config's options.
enum NetworkConfig : int32_t {
    NETWORK_CONFIG_CONNECT_TIMEOUT = 0,
    NETWORK_CONFIG_USE_NON_BLOCKING_SOCKET = 1,
    NETWORK_CONFIG_ENABLE_RELIABLE_UDP = 2,
    NETWORK_CONFIG_DISABLE_RELIABLE_UDP = 3,
    NETWORK_CONFIG_AVOID_TIME_WAIT = 4,
    NETWORK_CONFIG_WEBSOCKET_PROTOCOL = 5,
    NETWORK_CONFIG_ENABLE_MULTICAST = 6,
    NETWORK_CONFIG_DISABLE_MULTICAST = 7,
    NETWORK_CONFIG_SET_MAX_MESSAGE_SIZE = 8,
};

// The server-slot refusals of the options that need a socket.
const char* ServerRefusal(int32_t option) {
    switch (option) {
        case NETWORK_CONFIG_ENABLE_RELIABLE_UDP:
            return "unable to enable reliable UDP on a server it must be a socket";
        case NETWORK_CONFIG_DISABLE_RELIABLE_UDP:
            return "unable to disable reliable UDP on a server it must be a socket";
        case NETWORK_CONFIG_WEBSOCKET_PROTOCOL:
            return "unable to set WS Protocol on a server it must be a socket";
        default:
            // Null means the option may be applied to a server's listener: the linger reset,
            // multicast and the message size limit.
            return nullptr;
    }
}

void NetworkSetConfig(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, 0);
    if (!Begin("network_set_config")) return;
    const int32_t option = Arg_GetInt32(args, argc, 0);
    SocketTableGuard lock;
    // The first switch settles what argument 1 means. For the two connect settings it is the
    // value, and no socket is involved; for the others it is a socket index, with a value, where
    // one is needed, in argument 2. Unknown options are refused before any slot is looked up.
    switch (option) {
        case NETWORK_CONFIG_CONNECT_TIMEOUT:
            g_network_connect_timeout = Arg_GetInt32(args, argc, 1);
            return;
        case NETWORK_CONFIG_USE_NON_BLOCKING_SOCKET:
            // Affects later calls of network_connect and network_connect_raw; the async forms
            // override it for their own connect.
            g_network_async_connect = Arg_GetBool(args, argc, 1);
            return;
        case NETWORK_CONFIG_ENABLE_RELIABLE_UDP:
        case NETWORK_CONFIG_DISABLE_RELIABLE_UDP:
        case NETWORK_CONFIG_AVOID_TIME_WAIT:
        case NETWORK_CONFIG_WEBSOCKET_PROTOCOL:
        case NETWORK_CONFIG_ENABLE_MULTICAST:
        case NETWORK_CONFIG_DISABLE_MULTICAST:
        case NETWORK_CONFIG_SET_MAX_MESSAGE_SIZE:
            break;
        default:
            VM_RaiseError("network_set_config : unknown parameter");
            // Only an unknown option answers -1 from this function itself; an index that names
            // nothing leaves 0.
            SetReal(result, -1);
            return;
    }
    SocketSlot* slot = InUseSlot(Arg_GetInt32(args, argc, 1));
    if (!slot) return;
    if (!slot->socket) {
        // Has to come before SocketOrListener, which would hand back the listener and let the
        // option be set on it.
        if (const char* refusal = ServerRefusal(option)) {
            VM_RaiseError("%s", refusal);
            return;
        }
    }
    zqSocket* socket = SocketOrListener(*slot);
    if (!socket) return;
    switch (option) {
        case NETWORK_CONFIG_ENABLE_RELIABLE_UDP:
            // Read by Network_SendUdp, where it matters only for framed sends.
            socket->reliable = 1;
            break;
        case NETWORK_CONFIG_DISABLE_RELIABLE_UDP:
            socket->reliable = 0;
            break;
        case NETWORK_CONFIG_AVOID_TIME_WAIT:
            // The one option whose own return value reaches the script.
            SetReal(result, socket->SetLingerReset());
            break;
        case NETWORK_CONFIG_WEBSOCKET_PROTOCOL: {
            const char* protocol = Arg_GetString(args, argc, 2);
            // The socket owns its protocol string, so the old copy is freed before a new one
            // replaces it; setting the option twice would otherwise leak the first.
            if (socket->wsProtocol) MemoryManager_Free(socket->wsProtocol);
            socket->wsProtocol = MemoryManager_StrDup(protocol, __FILE__, __LINE__);
            break;
        }
        case NETWORK_CONFIG_ENABLE_MULTICAST:
            socket->SetMulticast(true);
            break;
        case NETWORK_CONFIG_DISABLE_MULTICAST:
            socket->SetMulticast(false);
            break;
        case NETWORK_CONFIG_SET_MAX_MESSAGE_SIZE:
            socket->maxMessageSize = Arg_GetInt32(args, argc, 2);
            break;
        default:
            break;
    }
}

// Each row gives the name, the argument count and the handler. network_set_config has -1 because
// its count varies: a time-out takes two arguments, a WebSocket protocol three.
const BuiltinRow kRows[] = {
    {"network_create_socket", 1, NetworkCreateSocket},
    {"network_create_socket_ext", 2, NetworkCreateSocketExt},
    {"network_create_server", 3, NetworkCreateServer},
    {"network_create_server_raw", 3, NetworkCreateServerRaw},
    {"network_connect", 3, NetworkConnect},
    {"network_connect_raw", 3, NetworkConnectRaw},
    {"network_connect_async", 3, NetworkConnectAsync},
    {"network_connect_raw_async", 3, NetworkConnectRawAsync},
    {"network_send_packet", 3, NetworkSendPacket},
    {"network_send_raw", 3, NetworkSendRaw},
    {"network_send_broadcast", 3, NetworkSendBroadcast},
    {"network_send_udp", 5, NetworkSendUdp},
    {"network_send_udp_raw", 5, NetworkSendUdpRaw},
    {"network_resolve", 1, NetworkResolve},
    {"network_destroy", 1, NetworkDestroy},
    {"network_set_timeout", 3, NetworkSetTimeout},
    {"network_set_config", -1, NetworkSetConfig},
};

}  // namespace

// The span views a static array, so it stays valid for the whole run and the caller frees nothing.
std::span<const BuiltinRow> Builtins_NetworkRows() { return kRows; }

int32_t Network_SendUdp(int32_t socketId, const char* host, int32_t port, IBuffer* buffer,
                        int32_t size, bool framed, const char* builtinName) {
    // Held through the send as well as the lookup, so that no other holder of the lock can free
    // the slot while its socket is in use.
    SocketTableGuard lock;
    SocketSlot* slot = InUseSlot(socketId);
    if (!slot || !buffer || !SizeFits(buffer, size)) return -1;
    zqSocket* socket = SocketOrListener(*slot);
    if (!socket) return -1;
    if (!SocketKind_IsDatagram(socket->kind)) {
        Core_OutputPrintf("%s() - can only send UDP on UDP sockets\n", builtinName);
        return -1;
    }
    // Reliable delivery needs a framed send from a slot with its own socket; a server's listener
    // and the raw built-in take the plain path.
    if (framed && slot->socket && socket->reliable) {
        const NetworkHooks& hooks = Network_Hooks();
        // Without a hook the datagram falls through to the plain send below, even though the
        // socket is marked reliable.
        if (hooks.reliableSend) return hooks.reliableSend(socket, socketId, host, port, buffer->data, size);
    }
    // The count is passed on unchanged, header included: 100 bytes sent framed answer 112, where
    // network_send_packet over a WebSocket would answer 100.
    return socket->SendTo(host, port, buffer->data, size, framed);
}
