// Saved frames: the ring, saving through the listener with a checksum, and
// loading back.
#include "runner/rollback/sync.h"

#include "runner/rollback/checksum.h"
#include "runner/rollback/rollback_log.h"
#include "runner/rollback/session_listener.h"

// Keeps a ring of recent game states. IncrementFrame raises frameCount_ and goes on to
// SaveCurrentFrame, which refills the slot of that frame and moves head_ to it. LoadFrame reads a
// slot back and moves both frameCount_ and head_ there, so the saves that follow overwrite the
// slots of the later frames. Init has to come first, since saving, loading and freeing all go
// through the listener it sets.
Sync::Sync(const void* connectStatus) : connectStatus_(connectStatus) {
    for (SavedFrame& slot : savedFrames_) slot = SavedFrame{};
}

Sync::~Sync() {
    // The listener is called here, so it must outlive the Sync.
    for (SavedFrame& slot : savedFrames_) FreeSlot(slot);
}

void Sync::Init(const SyncConfig& config) {
    config_ = config;
    listener_ = config.listener;
    frameCount_ = 0;
    maxPredictionFrames_ = config.predictionFrames;
    // With 0 players no queue is made and InputQueues() returns null.
    inputQueues_.reset();
    if (config.players > 0) {
        inputQueues_ = std::make_unique<InputQueue[]>(static_cast<size_t>(config.players));
        for (int32_t i = 0; i < config.players; ++i) inputQueues_[i].Init(i, config.inputBytes);
    }
}

int32_t Sync::SlotOf(int32_t frame) {
    // A negative frame maps into the ring too; its slot never holds it.
    const int32_t slot = frame % SYNC_SAVED_FRAMES;
    // The remainder takes the sign of the frame: -1 % 22 is -1, which becomes slot 21.
    return slot < 0 ? slot + SYNC_SAVED_FRAMES : slot;
}

void Sync::FreeSlot(SavedFrame& slot) {
    if (listener_ == nullptr) return;
    if (slot.state != nullptr) {
        listener_->Free(slot.state);
        slot.state = nullptr;
    }
    if (slot.ids != nullptr) {
        listener_->Free(slot.ids);
        slot.ids = nullptr;
    }
}

bool Sync::SaveCurrentFrame() {
    SavedFrame& slot = savedFrames_[SlotOf(frameCount_)];
    FreeSlot(slot);
    slot.frame = frameCount_;
    // Moves even when the save then fails, so GetLastSavedFrame can return a slot without a state.
    head_ = frameCount_;
    const bool saved =
        listener_ != nullptr && listener_->SaveGameState(&slot.state, &slot.stateSize, &slot.ids, &slot.idCount);
    if (!saved) {
        // Whatever a failed save handed back is not a state of the frame.
        FreeSlot(slot);
        slot.stateSize = 0;
        slot.idCount = 0;
        slot.checksum = 0;
        Rollback_Log("=== Failed to save frame %d.\n", slot.frame);
        return false;
    }
    slot.checksum = Rollback_Checksum(slot.state, slot.stateSize);
    Rollback_Log("=== Saved frame info %d (size: %d  checksum: %08x).\n", slot.frame, slot.stateSize,
                 slot.checksum);
    return true;
}

bool Sync::HasState(int32_t frame) const {
    const SavedFrame& slot = savedFrames_[SlotOf(frame)];
    // The frame number alone proves nothing: an unused slot also says frame 0, and a failed save
    // leaves its number behind.
    return slot.frame == frame && slot.state != nullptr && slot.stateSize != 0;
}

void Sync::LoadFrame(int32_t frame) {
    SavedFrame& slot = savedFrames_[SlotOf(frame)];
    ROLLBACK_ASSERT(slot.frame == frame, "state->frame == frame");
    Rollback_Log("=== Loading frame info %d (size: %d  checksum: %08x).\n", slot.frame, slot.stateSize,
                 slot.checksum);
    ROLLBACK_ASSERT(slot.state != nullptr && slot.stateSize != 0, "state->state && state->state_size");
    if (listener_ != nullptr) listener_->LoadGameState(slot.state, slot.stateSize, slot.ids, slot.idCount);
    frameCount_ = slot.frame;
    head_ = slot.frame;
}

bool Sync::IncrementFrame() {
    ++frameCount_;
    return SaveCurrentFrame();
}

const SavedFrame& Sync::GetLastSavedFrame() const { return savedFrames_[SlotOf(head_)]; }
