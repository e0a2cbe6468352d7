// The companion link: connecting, the ping and retry, reading and framing,
// sending, and the received packets.
#include "runner/app/wallpaper_link.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "platform/net/net_calls.h"
#include "runner/app/run_wallpaper.h"
#include "runner/app/wallpaper_config.h"
#include "runner/core/log.h"
#include "runner/core/object.h"
#include "runner/core/run_clock.h"
#include "runner/core/scoped_value.h"
#include "runner/core/shared_string.h"
#include "runner/lib/json.h"
#include "runner/net/socket_table.h"
#include "runner/net/winsock.h"
#include "runner/net/zq_socket.h"
#include "runner/vm/vm_error.h"

namespace {

// Keeps one TCP connection to the companion and exchanges length-prefixed JSON frames over it.
// Process runs the timed connect and ping, flushes held output and passes what it reads to
// Receive, which gathers bytes in received_ until a frame is whole and gives its text to
// HandlePacket. That updates the wallpaper configuration, which may answer through Send.
// DropSocket discards the socket and the partial bytes together, so a new connection starts at a
// frame boundary.
std::unique_ptr<NetworkManager> g_link;

// The ping, byte for byte.
constexpr char kPing[] = "{\"type\": \"ping\"}";
// Leaves out the terminating zero: the array has 17 bytes, the ping 16.
constexpr int32_t kPingLength = sizeof kPing - 1;
constexpr size_t kCountBytes = 4;

// Reads through unsigned bytes so that those above 127 are not sign-extended. The bytes 2C 01 00
// 00 give 300; a count with the top bit set comes out negative and Receive refuses it.
int32_t ReadCount(const char* bytes) {
    const auto* b = reinterpret_cast<const uint8_t*>(bytes);
    return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

}  // namespace

NetworkManager::~NetworkManager() { DropSocket(); }

void NetworkManager::DropSocket() {
    if (socket_ != nullptr) {
        socket_->Close();
        delete socket_;
        socket_ = nullptr;
    }
    received_.clear();
}

void NetworkManager::Connect() {
    if (socket_ != nullptr) return;
    Network_StartWinsock();
    socket_ = new zqSocket(eSocketType_tcp, kSocketLimitWallpaper);
    socket_->Init();
    socket_->SetReceiveBuffer(kBufferSize);
    socket_->CreateHandle();
    Core_DebugPrintf("Connecting to %s:%i...\n", host_, kPort);
    // The switch is global, so it is set for this one call and then put back, leaving the setting
    // for other sockets unchanged.
    const bool wasAsync = g_network_async_connect;
    g_network_async_connect = true;
    const int32_t result = socket_->Connect(host_, kPort);
    g_network_async_connect = wasAsync;
    if (result != 0) {
        Core_DebugPrintf("Error connecting socket to %s:%i. Error code: %i, errno: %i!\n", host_, kPort, result,
                         errno);
        DropSocket();
    }
}

// Prefix and text go out as one buffer in a single write. A length of 300 is written as 2C 01 00
// 00. The socket must exist; both callers check that first.
int32_t NetworkManager::WriteFrame(const char* text, int32_t length) {
    std::string frame(kCountBytes + size_t(length), '\0');
    const uint32_t count = uint32_t(length);
    for (size_t i = 0; i < kCountBytes; ++i) frame[i] = char((count >> (8 * i)) & 0xFF);
    if (length > 0) std::memcpy(frame.data() + kCountBytes, text, size_t(length));
    return socket_->WriteStream(frame.data(), int32_t(frame.size()));
}

int32_t NetworkManager::Send(const char* text, int32_t length) {
    // A frame's size must fit the socket's int32 count with its prefix.
    if (socket_ == nullptr || length < 0 || length > INT32_MAX - int32_t(kCountBytes)) return -1;
    const int32_t result = WriteFrame(text, length);
    if (result < 0) Core_DebugPrintf("Error sending packet. Error code: %i!\n", PlatformNet_Calls().lastError());
    return result;
}

void NetworkManager::Process() {
    const int64_t now = Run_Now();
    // The interval is 10 seconds. While a socket exists Connect returns at once, so the same
    // branch serves as the regular ping.
    if (!attempted_ || now - lastAttempt_ >= kRetryInterval) {
        attempted_ = true;
        // Set before the attempt, so a failed connection or ping also waits a full interval before
        // the next try.
        lastAttempt_ = now;
        Connect();
        if (socket_ != nullptr && WriteFrame(kPing, kPingLength) < 0) {
            Core_DebugPrintf("Error sending packet. Error code: %i!\n", PlatformNet_Calls().lastError());
            DropSocket();
        }
    }
    if (socket_ == nullptr) return;
    // Bytes held back by an earlier send go out as the connection takes them.
    if (socket_->pendingOut.length > 0) socket_->FlushPending();
    if (socket_->AvailableBytes() <= 0) return;
    for (;;) {
        const int32_t read = socket_->Read(socket_->recvBuffer, socket_->recvBufferSize);
        // A read that yields nothing or fails only ends this pass; the socket stays, and a later
        // ping that fails drops it.
        if (read <= 0) break;
        Core_DebugPrintf("NetworkManager::Process, read %i bytes.\n", read);
        // On false the socket has been deleted, so the loop must not touch it again.
        if (!Receive(reinterpret_cast<const char*>(socket_->recvBuffer), read)) return;
    }
}

// Walks the gathered bytes with start and erases the used ones once at the end. With 26 bytes
// holding a 16-byte text and the beginning of a 10-byte one, start moves to 20, the 2 text bytes
// after the second prefix are too few, and 6 bytes are kept.
bool NetworkManager::Receive(const char* bytes, int32_t length) {
    if (length > 0) received_.append(bytes, size_t(length));
    size_t start = 0;
    while (received_.size() - start >= kCountBytes) {
        const int32_t count = ReadCount(received_.data() + start);
        // Checked before waiting for the text: a negative count would turn into a huge size_t
        // below, and a very large one would let received_ keep growing.
        if (count < 0 || count > kMaxFrameBytes) {
            Core_DebugPrintf("NetworkManager::Process, refused a frame of %i bytes.\n", count);
            DropSocket();
            return false;
        }
        if (received_.size() - start - kCountBytes < size_t(count)) break;
        const std::string text = received_.substr(start + kCountBytes, size_t(count));
        start += kCountBytes + size_t(count);
        Core_DebugPrintf("NetworkManager::Process, processing message of %i bytes: %s.\n", count, text.c_str());
        HandlePacket(text.c_str());
    }
    received_.erase(0, start);
    return true;
}

void NetworkManager::HandlePacket(const char* text) {
    ScopedValue packet;
    // What arrives is the companion's, not the game's: a bad packet is
    // reported and the game goes on.
    if (!JSON_ParseString(&packet.value, text)) {
        VM_RaiseErrorAndGoOn("JSON parse error of packet.");
        return;
    }
    if (!Wallpaper_IsObject(&packet.value)) {
        VM_RaiseErrorAndGoOn("Unsupported structure of packet.");
        return;
    }
    ZQObjectBase* object = packet.value.obj;
    const char* type = Wallpaper_TextOf(object->FindMemberByName("type"));
    if (type == nullptr) return;
    const RValue* found = object->FindMemberByName("value");
    // An unset value counts as absent, so "connected" may come with or without a configuration.
    const bool hasValue = found != nullptr && RValue_Kind(found) != VALUE_UNSET;
    ScopedValue value;
    if (hasValue) RValue_CopyConstruct(&value.value, found);
    const bool config = std::strcmp(type, "config_update") == 0;
    const bool data = std::strcmp(type, "subscription_data") == 0;
    const bool connected = std::strcmp(type, "connected") == 0;
    // Checked here although ReplaceWrapperValue checks too, because that one raises through
    // VM_RaiseError and a bad packet must let the game go on. An update without a value also ends
    // here, as its copy is still unset.
    if ((config || data || (connected && hasValue)) && !Wallpaper_IsObject(&value.value)) {
        VM_RaiseErrorAndGoOn("Error in LiveWallpaper config update. Expected object as argument.");
        return;
    }
    if (config) {
        Wallpaper_SetConfigValue(&value.value);
    } else if (data) {
        Wallpaper_SetSubscriptionData(&value.value);
    } else if (std::strcmp(type, "config_reset") == 0) {
        const std::string initial = Wallpaper_State().initialConfig;
        // The text is empty until a definition has been set; then there is no wrapper either, and
        // the send below does nothing.
        if (!initial.empty()) Wallpaper_ApplyConfigText(initial.c_str());
        Wallpaper_SendConfig();
    } else if (connected) {
        // The companion's values are taken first, so the configuration packet in Wallpaper_SendAll
        // already carries them.
        if (hasValue) Wallpaper_SetConfigValue(&value.value);
        Wallpaper_SendAll();
    }
}

NetworkManager* Wallpaper_Link() { return g_link.get(); }

void Wallpaper_CreateLink() {
    if (g_link) return;
    g_link = std::make_unique<NetworkManager>();
    g_link->Connect();
}

void Wallpaper_ProcessLink() {
    if (g_link) g_link->Process();
}

// The link goes first, so no packet can reach the wallpaper state while it is being released.
void Wallpaper_Shutdown() {
    g_link.reset();
    Wallpaper_ResetState();
    Run_ResetWallpaperFrame();
}
