// The live wallpaper's link to its companion program: one TCP connection to
// port 38183 on the local host carrying length-prefixed JSON packets (a
// 4-byte little-endian byte count, then that many bytes of UTF-8 text). It
// connects, pings every retry interval, reconnects after a failed ping, and
// hands each received packet to the wallpaper configuration. Made by the
// "Wallpaper Network" start-up step in wallpaper mode only; processed once
// per update. Main thread only.
#pragma once

#include <cstdint>
#include <string>

class zqSocket;

class NetworkManager {
public:
    // The link's fixed settings.
    static constexpr int32_t kBufferSize = 65536;  // receive buffer and most bytes per read
    static constexpr int64_t kRetryInterval = 10000000;  // microseconds
    static constexpr int32_t kPort = 38183;
    // A frame announcing more than this, or a negative count, ends the
    // connection (the link reconnects on its retry interval).
    static constexpr int32_t kMaxFrameBytes = 16 * 1024 * 1024;

    NetworkManager() = default;
    // Closes the connection.
    ~NetworkManager();
    NetworkManager(const NetworkManager&) = delete;
    NetworkManager& operator=(const NetworkManager&) = delete;

    // Starts a connection without waiting for it; nothing while connected.
    // A connection that cannot be started prints its error and is dropped.
    void Connect();
    // One update's pass: the retry and ping when the interval has passed,
    // then every whole frame that has arrived, each handled once.
    void Process();
    // Sends one frame of the text: the send's result, -1 without a
    // connection. A failure prints and keeps the connection.
    int32_t Send(const char* text, int32_t length);
    // Handles one received packet's text.
    void HandlePacket(const char* text);
    // Takes bytes read from the connection: every frame they complete is
    // handled once, whole, and the bytes of a frame not yet whole are kept
    // for the next read. A refused count drops the connection and the bytes.
    // False when it did.
    bool Receive(const char* bytes, int32_t length);

    bool Connected() const { return socket_ != nullptr; }
    const char* Host() const { return host_; }

private:
    // Frames the text and writes it: the write's result.
    int32_t WriteFrame(const char* text, int32_t length);
    void DropSocket();

    zqSocket* socket_ = nullptr;
    int64_t lastAttempt_ = 0;   // Run_Now of the last attempt and ping
    bool attempted_ = false;    // no attempt yet: the first pass makes one
    const char* host_ = "localhost";
    std::string received_;      // bytes of frames not yet whole
};

// The process's link, or null outside wallpaper mode.
NetworkManager* Wallpaper_Link();
// Makes the link once and starts its connection ("Wallpaper Network").
void Wallpaper_CreateLink();
// The update's wallpaper phase: processes the link when there is one.
void Wallpaper_ProcessLink();
// Closes and frees the link, and lets the stored wallpaper state go
// (shutdown).
void Wallpaper_Shutdown();
