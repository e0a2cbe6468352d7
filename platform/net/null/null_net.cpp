// The null socket backend: every call fails and names the network as down.
#include "platform/net/null/null_net.h"

#include "platform/net/net_errors.h"

namespace {

// Fills every entry of the socket table with a stub that fails at once, so callers can call
// through the table without testing for null. The stubs keep no state: the error code is a
// constant, and outputs are mostly left untouched.
NetHandle OpenSocket(NetSocketType) {
    return kNetInvalidHandle;
}
int Fail(NetHandle) {
    return -1;
}
int SetOption(NetHandle, NetOption, int32_t, int32_t) {
    return -1;
}
int SetNonBlocking(NetHandle, bool) {
    return -1;
}
int PendingError(NetHandle, int32_t*) {
    return -1;
}
int Membership(NetHandle, bool, const uint8_t*, uint32_t) {
    return -1;
}
// Serves as both bind and connect, which share one signature.
int WithAddress(NetHandle, const NetAddress&) {
    return -1;
}
int Listen(NetHandle, int) {
    return -1;
}
NetHandle Accept(NetHandle, NetAddress*) {
    return kNetInvalidHandle;
}
int Poll(NetPollEntry*, int, int) {
    return -1;
}
int Available(NetHandle, int32_t*) {
    return -1;
}
int64_t Recv(NetHandle, void*, size_t) {
    return -1;
}
int64_t Send(NetHandle, const void*, size_t) {
    return -1;
}
int64_t RecvFrom(NetHandle, void*, size_t, NetAddress*) {
    return -1;
}
int64_t SendTo(NetHandle, const void*, size_t, const NetAddress&) {
    return -1;
}
int Queued(NetHandle) {
    return -1;
}
int Name(NetHandle, NetAddress*) {
    return -1;
}
int NumericHost(const NetAddress&, char* text, size_t size) {
    // Leaves an empty string for callers that print the text without testing the result; a zero
    // size has no room even for the terminator.
    if (size > 0) text[0] = '\0';
    return -1;
}
int32_t Resolve(const char*, bool, std::vector<NetAddress>*) {
    // Resolve hands back a positive code instead of -1, so the failure is named here directly.
    return NET_NO_RECOVERY;
}
int32_t LastError() {
    return NET_ENETDOWN;
}
bool Interfaces(std::vector<uint32_t>* indices) {
    // Clears the list so that indices from an earlier call are not taken for current ones.
    indices->clear();
    return false;
}
bool StartWatcher(void (*)()) {
    return false;
}
void StopWatcher() {}

// Filled by position, so the order must follow the fields of NetCalls. Neighbours of the same
// type, such as peerName and localName, could be swapped without a compile error.
const NetCalls kNullCalls = {
    OpenSocket, Fail,       SetOption,    SetNonBlocking, PendingError, Membership,  WithAddress,
    Listen,     Accept,     WithAddress,  Poll,           Available,    Recv,        Send,
    RecvFrom,   SendTo,     Queued,       Name,           Name,         NumericHost, Resolve,
    LastError,  Interfaces, StartWatcher, StopWatcher,
};

}  // namespace

const NetCalls& NullNet_Calls() {
    return kNullCalls;
}
