// A socket's connects: the synchronous and asynchronous flows, the client's
// side of the connect handshake, and the per-update progress of what an
// asynchronous connect left pending.
#include <cstring>

#include "runner/core/log.h"
#include "runner/core/platform.h"
#include "runner/core/run_clock.h"
#include "runner/net/network_events.h"
#include "runner/net/socket_table.h"
#include "runner/net/vns_frames.h"
#include "runner/net/websocket.h"
#include "runner/net/websocket_client.h"
#include "runner/net/zq_socket.h"

namespace {

// The synchronous handshake waits in real time: under a stepped run's clock
// the run's time does not move within one call.
int64_t RealNow() {
    return Platform_TimeMicroseconds();
}

}  // namespace

// Returns 0 on success and a negative value on failure. With g_network_async_connect set, 0 says
// only that the connect was begun: UpdateConnect carries it on and posts the result event.
// Otherwise the call waits for the connection and, if asked for, the whole handshake before it
// returns.
int32_t zqSocket::ConnectWrap(const char* target, int32_t port_, bool withHandshake) {
    // The table stays locked while a synchronous connect waits; the servers
    // it services take the same (re-entrant) lock.
    SocketTableGuard lock;
    // Stored before the connect starts, because UpdateConnect reads it on a later update to decide
    // whether a finished connection still needs the handshake.
    handshake = withHandshake ? 1 : 0;
    connectStart = Run_Now();
    if (SocketKind_IsWebSocket(kind)) {
        const NetworkHooks& hooks = Network_Hooks();
        const int32_t result =
            hooks.webSocketConnect ? hooks.webSocketConnect(this, target, port_) : -1;
        if (result != 0) {
            Core_OutputPrintf("Socket ConnectWrap failed error:%d\n", result);
            // An asynchronous connect reports its end through the event.
            if (g_network_async_connect) {
                Network_PostConnectResultEvent(id, false);
                return 0;
            }
            // Callers are given failures as negative numbers, so a positive error is folded to -1
            // while a negative one passes through: 5 becomes -1, -3 stays -3.
            return result > 0 ? -1 : result;
        }
    } else {
        const int32_t result = Connect(target, port_);
        if (result != 0) {
            Core_OutputPrintf("Socket ConnectWrap failed error:%d\n", result);
            return result > 0 ? -1 : result;
        }
    }
    if (g_network_async_connect) {
        Core_OutputPrintf(
            "ConnectWrap with g_network_async_connect setting handshake state to %d %d\n",
            int(handshake), id);
        return 0;
    }
    // A plain socket needs no wait here, since Connect returned only once the connection was up. A
    // WebSocket connect has only been started by the hook.
    if (SocketKind_IsWebSocket(kind) && !WebSocket_WaitForConnect(this, RealNow)) return -1;
    if (handshake) {
        handshakeStep = 0;
        // Each pass moves the handshake on by at most one step. The loop cannot wait for ever on a
        // silent peer, because a step that outlasts g_network_connect_timeout returns 0.
        for (;;) {
            const int32_t step = ProcessVNSHandshakeData2(RealNow);
            if (step == 2) break;
            if (step == 0) {
                DestroyWebSocketClient();
                webSocketPending = 0;
                Close();
                return -1;
            }
            // A server of this process answers only when it is serviced.
            Network_ProcessServers();
        }
    }
    Core_OutputPrintf("Socket(%d): Synchronous connection completed\n", id);
    return 0;
}

// Runs the client's handshake as a state machine kept in handshakeStep: 0 starts it, 1 awaits the
// greeting and answers with the login, 3 awaits the reply. It returns 2 when done, 1 to be called
// again and 0 on failure, leaving the closing to the caller. One handshake must keep to one clock,
// as stepStart is compared with later readings.
int32_t zqSocket::ProcessVNSHandshakeData2(int64_t (*clock)()) {
    const int64_t now = clock();
    int32_t read = 0;
    switch (handshakeStep) {
        case 0:
            stepStart = now;
            if (!handshake) {
                Core_OutputPrintf("ProcessVNSHandshake shouldn't happen %d\n", id);
                return 2;
            }
            Core_OutputPrintf("Starting VNS handshake for socket(%d) at t=%lld\n", id,
                              static_cast<long long>(now));
            handshakeStep = 1;
            return 1;
        case 1: {
            uint8_t greeting[kHandshakeGreetingSize];
            // ReadExact gives 2 for a full read, 1 for not enough yet and 0 for a failure. On a
            // plain socket a partial greeting stays queued, so the next call can read it from its
            // first byte.
            read = ReadExact(greeting, kHandshakeGreetingSize);
            if (read == 2 && std::memcmp(greeting, kHandshakeGreeting, sizeof greeting) == 0) {
                uint8_t login[kLoginSize];
                Vns_WriteWord(login, kLoginWord1);
                Vns_WriteWord(login + 4, kLoginWord2);
                Vns_WriteWord(login + 8, uint32_t(kLoginSize));
                Vns_WriteWord(login + 12, 0);
                if (wsClient) {
                    wsClient->Send(login, kLoginSize, false);
                } else {
                    Write(login, kLoginSize);
                }
                Core_OutputPrintf("Socket(%d): Handshake step 1 completed.\n", id);
                // The wait for the reply gets a time limit of its own, so the two waits together
                // may last up to about twice g_network_connect_timeout.
                stepStart = now;
                handshakeStep = 3;
                return 1;
            }
            // A full read with the wrong content arrives here as 2 and fails at once, like a
            // failed read. Only 1 goes on to the time check below.
            if (read != 1) {
                Core_OutputPrintf("Socket(%d): Handshake step 1 failed (format mismatch).\n", id);
                return 0;
            }
            break;
        }
        case 3: {
            uint8_t reply[kReplySize];
            read = ReadExact(reply, kReplySize);
            if (read == 2) {
                const uint32_t word1 = Vns_ReadWord(reply);
                const uint32_t word2 = Vns_ReadWord(reply + 4);
                const uint32_t size = Vns_ReadWord(reply + 8);
                if (word1 == kReplyWord1 && word2 == kReplyWord2 && size == uint32_t(kReplySize)) {
                    Core_OutputPrintf("ProcessVNSHandshakeData2 returning true %d\n", id);
                    Core_OutputPrintf("Socket(%d): Handshake completed.\n", id);
                    return 2;
                }
                Core_OutputPrintf("ProcessVNSHandshakeData2 failed SIG1 %d SIG2 %d Size %d\n",
                                  int32_t(word1), int32_t(word2), int32_t(size));
            }
            if (read != 1) {
                Core_OutputPrintf("Socket(%d): Handshake step 2 failed (format mismatch).\n", id);
                return 0;
            }
            break;
        }
        default:
            return 1;
    }
    // The clock counts microseconds and the limit milliseconds. With a limit of 4000, 4000999
    // microseconds divide down to 4000 and still wait, while 4001000 give 4001 and time out.
    const int64_t elapsedMs = (now - stepStart) / 1000;
    if (elapsedMs > g_network_connect_timeout) {
        Core_OutputPrintf("Socket(%d): Handshake step %d timed out (start=%lld, now=%lld).\n", id,
                          handshakeStep == 1 ? 1 : 2, static_cast<long long>(stepStart),
                          static_cast<long long>(now));
        return 0;
    }
    return 1;
}

// Takes a pending connect through its stages: the transport first, then the handshake if one was
// asked for. A stage that finishes lets the same call go on to the next. The pending flag is
// cleared before the result is posted, so later updates find nothing to do and the event is not
// repeated.
void zqSocket::UpdateConnect() {
    const int64_t now = Run_Now();
    // This limit covers only the transport stage; the handshake times its own steps. The product
    // is taken in 64 bits, as a limit of 5000 ms is already 5000000 microseconds.
    const bool inTime = now - connectStart <= int64_t(g_network_connect_timeout) * 1000;
    const NetworkHooks& hooks = Network_Hooks();
    // Starting at 1 lets an update with only the handshake pending pass the failure branch below.
    int32_t progress = 1;
    if (connectPending) {
        progress = PollConnect();
        if (progress == 0 && inTime) return;
        if (progress == 0) {
            Core_OutputPrintf("Socket(%d): Socket connection timed out (start=%lld, now=%lld)\n",
                              id, static_cast<long long>(connectStart),
                              static_cast<long long>(now));
            progress = -1;
        }
        connectPending = 0;
    } else if (webSocketPending) {
        progress = hooks.webSocketPoll ? hooks.webSocketPoll(this) : -1;
        if (progress == 0 && inTime) return;
        if (progress == 0) {
            Core_OutputPrintf("Socket(%d): WebSocket connection timed out (start=%lld, now=%lld)\n",
                              id, static_cast<long long>(connectStart),
                              static_cast<long long>(now));
            progress = -1;
        }
        webSocketPending = 0;
    } else if (!handshakePending) {
        return;
    }
    if (progress < 0) {
        DestroyWebSocketClient();
        Close();
        Network_PostConnectResultEvent(id, false);
        return;
    }
    if (!handshakePending) {
        if (!handshake) {
            Network_PostConnectResultEvent(id, true);
            return;
        }
        handshakeStep = 0;
        handshakePending = 1;
    }
    const int32_t step = ProcessVNSHandshakeData2(Run_Now);
    if (step == 1) return;
    handshakePending = 0;
    if (step == 0) {
        DestroyWebSocketClient();
        webSocketPending = 0;
        Close();
    }
    Network_PostConnectResultEvent(id, step == 2);
}
