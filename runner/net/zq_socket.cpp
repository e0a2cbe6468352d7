// The socket object's construction, buffers and end, and the kind classes.
#include "runner/net/zq_socket.h"

#include "runner/core/memory_manager.h"
#include "runner/net/websocket_url.h"
#include "runner/net/winsock.h"

bool SocketKind_IsStream(int32_t kind) {
    // Each set bit of 0xC9, binary 11001001, is a stream kind: bits 0, 3, 6 and 7. Kind 6 shifts
    // it to 3, which is odd, so true; kind 2 shifts it to 50, so false. The range test comes first
    // because a negative or too large shift is undefined.
    return kind >= 0 && kind < 8 && ((0xC9 >> kind) & 1) != 0;
}

bool SocketKind_IsDatagram(int32_t kind) {
    return kind == 1 || kind == 4 || kind == 5;
}

bool SocketKind_IsWebSocket(int32_t kind) {
    return kind == eSocketType_ws || kind == eSocketType_wss;
}

void SocketBytes::Free() {
    if (data) MemoryManager_Free(data);
    data = nullptr;
    length = 0;
    capacity = 0;
}

zqSocket::zqSocket(int32_t kind_, int32_t maxMessageSize_)
    : kind(kind_), maxMessageSize(maxMessageSize_) {
    g_network_last_error = 0;
}

zqSocket::zqSocket(NetHandle handle_, int32_t kind_, int32_t maxMessageSize_, bool withBuffer)
    : handle(handle_), kind(kind_), maxMessageSize(maxMessageSize_) {
    g_network_last_error = 0;
    if (withBuffer) SetReceiveBuffer(kSocketReceiveClient);
}

zqSocket::~zqSocket() {
    ReleaseBuffers();
    Close();
    joinedGroups.clear();
    // ReleaseBuffers leaves the two stores of incomplete input alone, so they are freed here.
    partial.Free();
    wsPartial.Free();
}

int32_t zqSocket::Init() {
    return 0;
}

void zqSocket::SetReceiveBuffer(int32_t size) {
    if (recvBuffer) MemoryManager_Free(recvBuffer);
    recvBuffer = nullptr;
    recvBufferSize = 0;
    // A size of 0 or less leaves the socket without a receive buffer.
    if (size <= 0) return;
    recvBuffer = static_cast<uint8_t*>(MemoryManager_Alloc(size_t(size), __FILE__, __LINE__, true));
    recvBufferSize = size;
}

// Every pointer is cleared once freed, so the destructor can run this again after an earlier call.
void zqSocket::ReleaseBuffers() {
    DestroyWebSocketClient();
    delete url;
    url = nullptr;
    if (recvBuffer) MemoryManager_Free(recvBuffer);
    recvBuffer = nullptr;
    recvBufferSize = 0;
    // The send buffer, grown by the senders, goes with the others; left
    // behind it would be lost with the socket.
    if (sendBuffer) MemoryManager_Free(sendBuffer);
    sendBuffer = nullptr;
    sendBufferSize = 0;
    if (copyBuffer) MemoryManager_Free(copyBuffer);
    copyBuffer = nullptr;
    copyBufferSize = 0;
    wsMessage.Free();
    pendingOut.Free();
    // The start is a position in pendingOut and must go back to 0 with it.
    pendingOutStart = 0;
    if (wsProtocol) MemoryManager_Free(wsProtocol);
    wsProtocol = nullptr;
}
