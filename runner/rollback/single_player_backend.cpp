// The single-player back end.
#include "runner/rollback/single_player_backend.h"

#include <cstring>

namespace {

// Serves one local player without rollback: input bytes gathered by AddLocalInput stay in one
// buffer, SynchronizeInput copies them back out, and AdvanceFrame counts the frame and empties the
// buffer. The input of a frame must therefore be read before the frame is advanced. The size check
// here bounds both copies, and starting, polling, chat and preferences are passed on to the local
// session.
bool InputSizeFits(int32_t size) { return size >= 0 && size <= GAMEINPUT_BYTES; }

}  // namespace

SinglePlayerBackend::SinglePlayerBackend(SessionListener* listener, bool manualStart, bool usePrefs) {
    session_.listener = listener;
    session_.manualStart = manualStart;
    session_.usePrefs = usePrefs;
}

RollbackResult SinglePlayerBackend::Poll() {
    session_.PollStart();
    return RollbackResult::Ok;
}

RollbackResult SinglePlayerBackend::AddPlayer(const SessionPlayer* player, int32_t* handle) {
    if (player == nullptr || player->number != 1) return RollbackResult::PlayerOutOfRange;
    if (handle != nullptr) *handle = 0;
    return RollbackResult::Ok;
}

RollbackResult SinglePlayerBackend::AddLocalInput(int32_t, const uint8_t* bytes, int32_t size) {
    if (!session_.running) return RollbackResult::NotRunning;
    if (!InputSizeFits(size)) return RollbackResult::InvalidRequest;
    if (bytes != nullptr) {
        // Several calls in one frame add up: 0x01 and then 0x04 in the same byte leave 0x05.
        for (int32_t i = 0; i < size; ++i) input_.bits[i] |= bytes[i];
    }
    return RollbackResult::Ok;
}

RollbackResult SinglePlayerBackend::SynchronizeInput(uint8_t* out, int32_t size, int32_t* disconnectFlags) {
    if (!InputSizeFits(size)) return RollbackResult::InvalidRequest;
    if (out != nullptr && size > 0) std::memcpy(out, input_.bits, static_cast<size_t>(size));
    if (disconnectFlags != nullptr) *disconnectFlags = 0;
    return RollbackResult::Ok;
}

RollbackResult SinglePlayerBackend::AdvanceFrame() {
    ++frame_;
    // AddLocalInput can set bits but not clear them, so without this a bit set once would stay set
    // in later frames.
    std::memset(input_.bits, 0, sizeof input_.bits);
    return RollbackResult::Ok;
}

RollbackResult SinglePlayerBackend::SyncOnFrame(bool) { return RollbackResult::Ok; }
RollbackResult SinglePlayerBackend::StartGame() { return session_.StartGame(); }
RollbackResult SinglePlayerBackend::Chat(const char* text, int32_t toPlayer) { return session_.Chat(text, toPlayer); }
RollbackResult SinglePlayerBackend::SetPlayerPrefs(const uint8_t* bytes, int32_t size) {
    return session_.SetPlayerPrefs(bytes, size, 0);
}
int32_t SinglePlayerBackend::GetCurrentFrame() { return frame_; }
