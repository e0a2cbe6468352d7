// The debugger link at work beside the servers: the socket its answers go
// through, the packets and their replies, the per-frame service, the paused
// loop, the thread that serves the link while a modal dialog blocks the main
// thread, and the debug server that carries the link. The runner never makes
// that server: Debug_CreateServer is for tests and tools, bound to loopback.
// Main thread, except the debugger thread's service (see Debug_StartThread).
#pragma once

#include <cstdint>

class IBuffer;
struct CInstance;
class zqSocket;
class zqServer;

// Where a packet's answers go.
class DbgSocket {
public:
    virtual ~DbgSocket() = default;
    // Sends the bytes: the count sent, or negative.
    virtual int32_t Write(const void* bytes, int32_t length) = 0;
};

// The answers to a debugger client of the debug server, one made for each
// packet. Replies go through the client's stream send, so that a reply the
// system takes only in part still reaches the debugger whole.
class DbgTCPServer_Socket final : public DbgSocket {
public:
    explicit DbgTCPServer_Socket(zqSocket* client) : client_(client) {}
    int32_t Write(const void* bytes, int32_t length) override;

private:
    zqSocket* client_;
};

// The packet words.
constexpr uint32_t kDebugReplyMagic = 0xBE11C0DE;
constexpr int32_t kDebugHeaderSize = 16;        // magic, 44, size, command
constexpr int32_t kDebugGenericReplyBytes = 131072;
constexpr int32_t kDebugBatchCommand = 19;
constexpr int64_t kDebugPingInterval = 500000;  // microseconds
constexpr int32_t kDebugThreadSleepMs = 16;

// The commands that later work fills. Each is called with the request read
// up to its data (position 16); a null entry prints the unknown-command line.
struct DebugCommandEntries {
    void (*sendGameData)(DbgSocket* socket, IBuffer* request);        // 2
    void (*sendDebugSideFile)(DbgSocket* socket, IBuffer* request);   // 21
    void (*step)(IBuffer* request);                                   // 6
    void (*setBreakpoints)(IBuffer* request);                         // 9
    void (*restart)(IBuffer* request);                                // 14
    // The reader and writer of a generic reply's command: false when it does
    // not know the command (then nothing is added to the reply).
    bool (*readCommand)(int32_t command, IBuffer* reply, IBuffer* request);
};
// Installs the entries (copied); null removes them.
void Debug_SetCommandEntries(const DebugCommandEntries* entries);
const DebugCommandEntries& Debug_CommandEntries();

// What the link needs of the areas above it; start-up installs them. A null
// entry leaves its step out.
struct DebugLinkHooks {
    // The live left mouse button (true down) and the cursor's client point.
    bool (*mouseLeftDown)(int32_t* windowX, int32_t* windowY);
    // A client point to the room through the view under it.
    void (*windowToRoom)(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY);
    // Pumps the window messages.
    void (*processMessages)();
    // The application was asked to quit.
    bool (*quitRequested)();
    // Shows and raises the window unless it is full screen.
    void (*bringWindowToFront)();
    // The room point hits the instance's precise mask (collision lives above
    // the link). None: the pick finds nothing.
    bool (*collisionPoint)(CInstance* instance, float x, float y, bool precise);
};
void Debug_SetLinkHooks(const DebugLinkHooks* hooks);
const DebugLinkHooks& Debug_LinkHooks();

// One debugger packet of size bytes (its header included): dispatched by its
// command, answered through the socket. Every read is checked against size;
// a packet too short for its command, or whose size word claims more than
// size, is dropped with the unknown-command line.
void ProcessDebugPacket(DbgSocket* socket, const uint8_t* packet, int32_t size);
// Counts the packets handed to ProcessDebugPacket: readers that build a
// table for a packet's sub-commands build it once per packet.
uint64_t Debug_PacketSerial();
// A generic reply's command: its reader and writer, or the unknown-command
// line for a command not known.
void Debug_ReadCommand(int32_t command, IBuffer* reply, IBuffer* request);

// The per-frame service: nothing without a debug server; else the server is
// served, the ping sent when due, the pick test run while paused or the
// frame rate kept, and the server destroyed after a quit request once the
// debugger has gone.
void Debug_Update();
// The debug server's service operation, with the breakpoints out of the
// code meanwhile; nothing without a server.
void Debug_Serve();
// Holds the game while paused: serves the link and pumps the window. 1 when
// the debugger asked for a step, 0 when resumed or the application quits.
int32_t Debug_RunPausedLoop();
// Pauses or resumes the game; resuming shows and raises the window unless it
// is full screen (on the debugger thread: once the thread has stopped).
void Debug_SetPaused(bool paused);
// Shows and raises the window unless it is full screen. Main thread.
void Debug_BringWindowToFront();
// Stops the ping and frees its socket.
void Debug_DestroyIPSocket();
// After a room switch: a restart's suspension of the breakpoints ends.
void Debug_ReapplyBreakpoints();
// The pick test: a new press of the left button picks the first active
// instance whose mask holds the room point under it.
void Debug_PickInstance();

// The "Debugger Thread" around a modal dialog: started serves the link every
// 16 ms while the main thread waits; stopped joins it. The profiler is
// suspended meanwhile. Main thread.
void Debug_StartThread();
void Debug_StopThread();
bool Debug_ThreadRunning();
// How many times the thread was started in this process.
int32_t Debug_ThreadStarts();

// Makes the debug server: a stream server with the debugger flag, bound to
// loopback only on the port (0 or negative with the failure logged). Any
// earlier one is destroyed. Nothing in the runner calls it.
int32_t Debug_CreateServer(int32_t port);
// The debug server, or null.
zqServer* Debug_Server();
// The thread stopped, the server destroyed and the link closed (the runner's
// shutdown).
void Debug_ShutdownLink();

// The error path while a debugger is connected: the report becomes the
// pending message, the step mode is cleared and the game held in the paused
// loop; true. Not connected: false, and the dialog shows the report.
bool Debug_HoldForError(const char* report);

// The server's three hooks for debugger clients (NetworkHooks).
void Debug_OnClientPacket(zqSocket* client, const uint8_t* bytes, int32_t length);
void Debug_OnClientLogin(zqSocket* client);
void Debug_OnClientDisconnect(zqSocket* client);
