// The debugger link's service: the per-frame update with its ping, the pick
// test, the paused loop, pausing and resuming, the debug server and the
// server's hooks for its debugger clients.
#include <cstdio>
#include <memory>

#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/core/main_thread.h"
#include "runner/core/room.h"
#include "runner/core/run_clock.h"
#include "runner/debug/debug_link.h"
#include "runner/debug/debug_overlay_state.h"
#include "runner/debug/profiler.h"
#include "runner/net/debug_encodings.h"
#include "runner/net/debug_service.h"
#include "runner/net/socket_table.h"
#include "runner/net/winsock.h"
#include "runner/net/zq_server.h"
#include "runner/net/zq_socket.h"

namespace {

DebugLinkHooks g_hooks{};
// Null whenever no debug server exists, which turns the service functions below into no-ops.
// Debug_CreateServer stores one only after it has started.
std::unique_ptr<zqServer> g_server;

// The ping's payload, sent without its NUL.
constexpr char kPing[] = "VNS:Ping";

void Ping(DebugLinkState& link) {
    SocketTableGuard lock;
    // Stamped before the socket checks, so a ping that can't be sent still waits a full interval
    // before the next try.
    link.lastPingTime = Run_Now();
    Core_OutputPrintf("PingIP %s Port:%d\n", link.pingTarget.c_str(), int32_t(link.pingPort));
    if (link.pingSocket < 0 || link.pingSocket >= kSocketSlotCount) return;
    const SocketSlot& slot = SocketTable_Slot(link.pingSocket);
    if (!slot.inUse || slot.socket == nullptr) return;
    // The length leaves out the NUL: sizeof kPing is 9, so 8 bytes go out.
    const int32_t sent = slot.socket->SendTo(link.pingTarget.c_str(), int32_t(link.pingPort), kPing,
                                             int32_t(sizeof kPing - 1), true);
    Core_OutputPrintf("---sent= %d\n", sent);
}

}  // namespace

void Debug_Serve() {
    if (!g_server) return;
    Debug_RemoveBreakpoints();
    g_server->Update();
    Debug_RestoreBreakpoints();
}

void Debug_SetLinkHooks(const DebugLinkHooks* hooks) { g_hooks = hooks ? *hooks : DebugLinkHooks{}; }

const DebugLinkHooks& Debug_LinkHooks() { return g_hooks; }

void Debug_Update() {
    if (!g_server) return;
    DebugLinkState& link = Debug_Link();
    link.lastServiceTime = Run_Now();
    Debug_Serve();
    // Tested after Debug_Serve, so a resume handled in this same call already ends the wait.
    if (link.waitForDebugger && !link.paused) link.waitForDebugger = false;
    // The interval is 500000 microseconds: at 16667 a frame, the 30th frame after a ping (500010)
    // sends the next.
    if (link.pingActive && Run_Now() - link.lastPingTime > kDebugPingInterval) Ping(link);
    if (link.paused) {
        Debug_PickInstance();
    } else if (int32_t(link.frameRates.size()) < DEBUG_FRAME_RATE_HISTORY) {
        if (link.frameRates.capacity() == 0) link.frameRates.reserve(DEBUG_FRAME_RATE_HISTORY);
        link.frameRates.push_back(float(DebugOverlay_FrameRate()));
    }
    // A quit packet only sets the flag. The server is destroyed here, after its Update has
    // returned, and not while the client is still connected.
    if (!link.connected && link.quitRequested) {
        Core_OutputPrintf("Killing debug server\n");
        link.quitRequested = false;
        g_server.reset();
    }
}

void Debug_PickInstance() {
    if (!g_hooks.mouseLeftDown) return;
    DebugLinkState& link = Debug_Link();
    int32_t windowX = 0;
    int32_t windowY = 0;
    const uint8_t down = g_hooks.mouseLeftDown(&windowX, &windowY) ? 1 : 0;
    // Only a change of the button goes on: up to down picks, held down returns here, and down to
    // up is stored so that the next press counts as new.
    if (down == link.lastMouseState) return;
    link.lastMouseState = down;
    if (!down) return;
    int32_t roomX = windowX;
    int32_t roomY = windowY;
    if (g_hooks.windowToRoom) g_hooks.windowToRoom(windowX, windowY, &roomX, &roomY);
    // Cleared before the search, so a press that hits nothing drops the earlier pick; command 15
    // then answers 0xFFFFFFFF.
    link.pickedInstance = -1;
    if (!Room_Current || !g_hooks.collisionPoint) return;
    // The point test runs no game code: the list stays as it is.
    for (CInstance* instance = Room_Current->activeInstances.first; instance; instance = instance->roomNext) {
        if ((instance->instanceFlags & INSTANCE_FLAGS_SKIPPED) != 0) continue;
        if (g_hooks.collisionPoint(instance, float(roomX), float(roomY), true)) {
            link.pickedInstance = instance->id;
            return;
        }
    }
}

int32_t Debug_RunPausedLoop() {
    DebugLinkState& link = Debug_Link();
    link.breakRequest = false;
    link.paused = true;
    // Without a server nothing could ever resume the game: the loop ends then
    // too.
    do {
        Debug_PickInstance();
        link.lastServiceTime = Run_Now();
        if (g_hooks.processMessages) g_hooks.processMessages();
        Debug_Serve();
        // Tested before the pause flag, so a step wins over a resume. The mode is left set for the
        // caller, and one already set on entry ends the loop after a single pass.
        if (link.step.mode >= 0) return 1;
    } while (link.paused && g_server && !(g_hooks.quitRequested && g_hooks.quitRequested()));
    return 0;
}

// Pausing only sets state; the holding is done by Debug_RunPausedLoop, which sees the flag change
// after its next Debug_Serve. The step's line, code and self are forgotten either way, but its
// mode is left alone.
void Debug_SetPaused(bool paused) {
    Profiler_Get().SetSuspended(paused);
    DebugLinkState& link = Debug_Link();
    link.paused = paused;
    link.step.line = -1;
    link.step.code = nullptr;
    link.step.self = nullptr;
    if (paused) return;
    // The window belongs to the main thread: a resume the debugger thread
    // handles raises it once the thread has stopped.
    if (!Thread_IsMain()) {
        // Debug_StopThread picks this up on the main thread after the join.
        link.raisePending = true;
        return;
    }
    Debug_BringWindowToFront();
}

void Debug_BringWindowToFront() {
    Debug_Link().raisePending = false;
    if (g_hooks.bringWindowToFront) g_hooks.bringWindowToFront();
}

void Debug_DestroyIPSocket() {
    DebugLinkState& link = Debug_Link();
    if (link.pingSocket >= 0) {
        Core_OutputPrintf("DebuggerDestroyIPSocket %d\n", link.pingSocket);
        SocketTable_FreeIndex(link.pingSocket);
        // Forgotten once freed, so a second call can't free a slot that has since gone to another
        // socket.
        link.pingSocket = -1;
    }
    link.pingActive = false;
}

void Debug_ReapplyBreakpoints() {
    DebugLinkState& link = Debug_Link();
    // The flag makes this a no-op after a room switch that no restart caused.
    if (!g_server || !link.breakpointsSuspended) return;
    link.breakpointsSuspended = false;
    Debug_RestoreBreakpoints();
}

int32_t Debug_CreateServer(int32_t port) {
    // The thread serves through g_server, so it must be joined before the server is destroyed.
    if (Debug_ThreadRunning()) Debug_StopThread();
    g_server.reset();
    Network_StartWinsock();
    auto server = std::make_unique<zqServer>(false);
    server->loopbackOnly = true;
    // On failure the new server is dropped and the earlier one is already gone, so the link is
    // left with none.
    if (server->Start(eSocketType_tcp, port, 1, true) != 0) return -1;
    g_server = std::move(server);
    return 0;
}

zqServer* Debug_Server() { return g_server.get(); }

void Debug_ShutdownLink() {
    if (Debug_ThreadRunning()) Debug_StopThread();
    g_server.reset();
    Debug_ResetLink();
    // Back to 0, so the next debugger gets variables by name until its own game data reply sets a
    // boundary.
    Debug_SetNameBoundary(0);
}

bool Debug_HoldForError(const char* report) {
    if (!Debug_IsConnected()) return false;
    DebugLinkState& link = Debug_Link();
    link.pendingMessage = report != nullptr ? report : "";
    link.hasPendingMessage = true;
    // A step mode left over from before would end the paused loop after its first pass, and the
    // report would not hold the game.
    link.step.mode = -1;
    Debug_RunPausedLoop();
    return true;
}

void Debug_OnClientPacket(zqSocket* client, const uint8_t* bytes, int32_t length) {
    DbgTCPServer_Socket socket(client);
    ProcessDebugPacket(&socket, bytes, length);
}

void Debug_OnClientLogin(zqSocket*) {
    Debug_DestroyIPSocket();
    Debug_SetConnected(true);
}

void Debug_OnClientDisconnect(zqSocket*) {
    // The code runs as built once no debugger holds breakpoints in it.
    Breakpoints_RestoreCode();
    Debug_ClearAllBreakpoints();
    // Clears the pause flag so that a paused loop ends; otherwise the game would stay held with no
    // debugger to resume it.
    Debug_SetPaused(false);
    Debug_SetConnected(false);
}
