// The sync-test back end: the frame loop of save, re-run and compare.
#include "runner/rollback/sync_test_backend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runner/core/debugger.h"
#include "runner/core/memory_manager.h"
#include "runner/rollback/session_listener.h"

namespace {

// Drives the check from AdvanceFrame, which the re-run enters a second time. In a normal frame
// AddLocalInput gathers into currentInput_, SynchronizeInput freezes that into lastInput_ and
// hands it out, and AdvanceFrame saves the new state and keeps copies of the state, checksum and
// inputs. It then loads the frame in lastVerified_, sets rollingBack_ and has the listener run the
// frame again. While rollingBack_ is set, SynchronizeInput replays the kept inputs and the inner
// AdvanceFrame stops after saving, which ends the recursion.
constexpr int32_t kPredictionFrames = 8;

}  // namespace

// Both counts are clamped before use. The input vectors are sized from players_, which works
// because the class declares players_ ahead of them and members are initialised in declaration
// order.
SyncTestBackend::SyncTestBackend(SessionListener* listener, const char*, int32_t players, int32_t inputBytes,
                                 bool manualStart, bool usePrefs)
    : listener_(listener),
      sync_(nullptr),
      players_(players > 0 ? players : 0),
      inputBytes_(inputBytes > 0 ? (inputBytes < GAMEINPUT_BYTES ? inputBytes : GAMEINPUT_BYTES) : 0),
      currentInput_(static_cast<size_t>(players_), GameInput{}),
      lastInput_(static_cast<size_t>(players_), GameInput{}) {
    // The player count of the config stays 0, so Sync makes no input queues; the inputs live in
    // this class's own vectors.
    SyncConfig config;
    config.listener = listener;
    config.predictionFrames = kPredictionFrames;
    sync_.Init(config);
    session_.listener = listener;
    session_.manualStart = manualStart;
    session_.usePrefs = usePrefs;
}

SyncTestBackend::~SyncTestBackend() {
    // This copy belongs to the back end and not to the listener, so it goes back to the memory
    // manager.
    if (savedState_ != nullptr) MemoryManager_Free(savedState_);
}

RollbackResult SyncTestBackend::Poll() {
    session_.PollStart();
    return RollbackResult::Ok;
}

RollbackResult SyncTestBackend::AddPlayer(const SessionPlayer* player, int32_t* handle) {
    if (player == nullptr || player->number < 1 || player->number > players_) return RollbackResult::PlayerOutOfRange;
    if (handle != nullptr) *handle = player->number - 1;
    return RollbackResult::Ok;
}

RollbackResult SyncTestBackend::AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t size) {
    if (!session_.running) return RollbackResult::NotRunning;
    if (handle < 0 || handle >= players_) return RollbackResult::PlayerOutOfRange;
    if (size < 0 || size > GAMEINPUT_BYTES) return RollbackResult::InvalidRequest;
    if (bytes != nullptr) {
        uint8_t* bits = currentInput_[static_cast<size_t>(handle)].bits;
        // Calls within one frame add up: 0x01 and then 0x04 for the same byte give 0x05. Nothing
        // is cleared until the frame advances.
        for (int32_t i = 0; i < size; ++i) bits[i] |= bytes[i];
    }
    return RollbackResult::Ok;
}

RollbackResult SyncTestBackend::SynchronizeInput(uint8_t* out, int32_t size, int32_t* disconnectFlags) {
    // Multiplied in 64 bits so that a large player count cannot wrap and pass the size test.
    const int64_t needed = int64_t(players_) * inputBytes_;
    if (size < needed || (out == nullptr && needed > 0)) return RollbackResult::InvalidRequest;
    if (rollingBack_) {
        // The inputs of the frame's first run, kept when it advanced.
        lastInput_ = savedLastInput_;
    } else {
        // Later saves happen only after an advance, so without this one the starting state would
        // never enter the ring.
        if (sync_.FrameCount() == 0) sync_.SaveCurrentFrame();
        // Player 0 keeps its real input; the others have theirs overwritten. The draw happens only
        // in the first run, as the re-run takes the kept inputs instead.
        if (randomInput_ && players_ > 1) {
            // The C library's generator: the game's own generator is left as
            // the game has it.
            for (int32_t player = 1; player < players_; ++player) {
                for (int32_t i = 0; i < inputBytes_; ++i)
                    currentInput_[static_cast<size_t>(player)].bits[i] = static_cast<uint8_t>(std::rand() & 0xFF);
            }
        }
        // A copy is needed because AdvanceFrame clears currentInput_ but still has to keep what
        // this frame ran with.
        lastInput_ = currentInput_;
    }
    for (int32_t player = 0; player < players_; ++player) {
        std::memcpy(out + player * inputBytes_, lastInput_[static_cast<size_t>(player)].bits,
                    static_cast<size_t>(inputBytes_));
    }
    if (disconnectFlags != nullptr) *disconnectFlags = 0;
    return RollbackResult::Ok;
}

// Takes a deep copy, because the re-run saves the same frame number into the same slot and Sync
// frees the slot's old bytes first. An empty state leaves savedState_ null.
void SyncTestBackend::KeepSavedState(const SavedFrame& frame) {
    if (savedState_ != nullptr) MemoryManager_Free(savedState_);
    savedState_ = nullptr;
    savedStateSize_ = frame.stateSize;
    if (frame.state != nullptr && frame.stateSize > 0) {
        savedState_ = static_cast<uint8_t*>(VN_ALLOC_UNCLEARED(static_cast<size_t>(frame.stateSize)));
        std::memcpy(savedState_, frame.state, static_cast<size_t>(frame.stateSize));
    }
    savedChecksum_ = frame.checksum;
}

RollbackResult SyncTestBackend::AdvanceFrame() {
    const int32_t before = sync_.FrameCount();
    const bool saved = sync_.IncrementFrame();
    // Also done in the re-run, so input added while it runs does not leak into the next real
    // frame.
    for (GameInput& input : currentInput_) std::memset(input.bits, 0, sizeof input.bits);
    // The re-simulation's own advance: the frame is saved anew, nothing more
    // (a failed save there shows as a mismatch).
    if (rollingBack_) return RollbackResult::Ok;

    const int32_t frame = sync_.FrameCount();
    savedFrame_ = frame;
    savedLastInput_ = lastInput_;
    KeepSavedState(sync_.GetLastSavedFrame());

    // With syncFrame_ at its initial -1, the advance from frame 0 to 1 is accepted unchecked.
    // After SyncOnFrame at frame 10, the advances from 10 and from 11 are.
    if (before == syncFrame_ || before == syncFrame_ + 1) {
        lastVerified_ = frame;
        return RollbackResult::Ok;
    }
    if (lastVerified_ >= frame) return RollbackResult::Ok;
    // A frame whose state, or the state it starts from, could not be saved
    // cannot be checked: said so, never passed as matching.
    if (!saved || !sync_.HasState(lastVerified_)) {
        std::fprintf(stderr, "Frame %d is not checked: a state could not be saved\n", frame);
        // Moves on regardless, so the next advance tries to start from this frame and not from the
        // one that was lost.
        lastVerified_ = frame;
        return RollbackResult::Ok;
    }

    sync_.LoadFrame(lastVerified_);
    // Has to be set before the listener runs the frame, or the inner AdvanceFrame would start a
    // check of its own.
    rollingBack_ = true;
    if (listener_ != nullptr) listener_->AdvanceFrame();

    // If frame 5 was loaded, one inner advance brings the count back to 6, the number kept from
    // the first run. Zero or two advances show up here.
    if (sync_.FrameCount() != savedFrame_) {
        std::fprintf(stderr, "Frame number %d does not match saved frame number %d\n", sync_.FrameCount(),
                     savedFrame_);
        Debugger_BreakIfAttached();
    }
    // Refers to the slot the re-run has just filled; the first run's bytes survive only in
    // savedState_.
    const SavedFrame& rolled = sync_.GetLastSavedFrame();
    if (rolled.checksum != savedChecksum_) {
        if (listener_ != nullptr) {
            listener_->LogGameState("state-original.log", savedState_, savedStateSize_);
            listener_->LogGameState("state-rollback.log", rolled.state, rolled.stateSize);
            listener_->DiffStates(savedState_, savedStateSize_, rolled.state, rolled.stateSize);
        }
        // Printed as signed numbers, so a checksum of ffffffff in the save log appears here as -1.
        std::fprintf(stderr, "Checksum for frame %d does not match saved (%d != %d)\n", frame,
                     static_cast<int32_t>(rolled.checksum), static_cast<int32_t>(savedChecksum_));
        Debugger_BreakIfAttached();
    }
    // Reached after a mismatch too. The game then continues from the state of the re-run, which is
    // also what the slot holds for the next check.
    lastVerified_ = frame;
    rollingBack_ = false;
    return RollbackResult::Ok;
}

RollbackResult SyncTestBackend::SetRandomInput(bool flag) {
    randomInput_ = flag;
    return RollbackResult::Ok;
}

RollbackResult SyncTestBackend::SyncOnFrame(bool) {
    // Only the frame number is stored; AdvanceFrame compares against it, and the flag has no
    // effect.
    syncFrame_ = sync_.FrameCount();
    return RollbackResult::Ok;
}

RollbackResult SyncTestBackend::StartGame() { return session_.StartGame(); }
RollbackResult SyncTestBackend::Chat(const char* text, int32_t toPlayer) { return session_.Chat(text, toPlayer); }
RollbackResult SyncTestBackend::SetPlayerPrefsFor(const uint8_t* bytes, int32_t size, int32_t player) {
    return session_.SetPlayerPrefs(bytes, size, player);
}
RollbackResult SyncTestBackend::SetPlayerPrefs(const uint8_t* bytes, int32_t size) {
    return session_.SetPlayerPrefs(bytes, size, 0);
}

int32_t SyncTestBackend::GetCurrentFrame() {
    if (rollingBack_) return sync_.FrameCount();
    const int32_t frame = sync_.FrameCount() - 1;
    return frame > 0 ? frame : 0;
}
