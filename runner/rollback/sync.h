// The frame bookkeeping of a rollback session: counts frames, has the
// listener save the state after each frame into a ring of saved frames with
// their checksums, and loads a saved frame back for a re-simulation. Owned by
// the sync-test back end. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "runner/rollback/game_input.h"

class SessionListener;

// How a Sync is set up.
struct SyncConfig {
    SessionListener* listener = nullptr;
    int32_t predictionFrames = 0;
    int32_t players = 0;
    int32_t inputBytes = 0;
};

// One saved frame: the state bytes and instance-id list from the listener
// (freed through it), the frame number and the checksum of the bytes.
struct SavedFrame {
    uint8_t* state = nullptr;
    int32_t stateSize = 0;
    int32_t* ids = nullptr;
    int32_t idCount = 0;
    int32_t frame = 0;
    uint32_t checksum = 0;
};

// The slots of the ring: frame n lives in slot n mod SYNC_SAVED_FRAMES, so a
// frame can be loaded while it is at most 21 frames older than the last save.
constexpr int32_t SYNC_SAVED_FRAMES = 22;

class Sync {
public:
    // A Sync with every slot clear (frame 0, no state), head -1 and frame 0.
    // connectStatus is kept for the networked session this runner lacks.
    explicit Sync(const void* connectStatus);
    // Frees every slot's state and list through the listener.
    ~Sync();
    Sync(const Sync&) = delete;
    Sync& operator=(const Sync&) = delete;

    // Takes the configuration: frame 0, and one input queue per player.
    void Init(const SyncConfig& config);
    // Saves the current frame into its slot (the slot's old state freed
    // first), with its checksum, and logs it. False when the listener could
    // not save it: the slot then holds no state.
    bool SaveCurrentFrame();
    // True when the slot of the frame holds that frame's state.
    bool HasState(int32_t frame) const;
    // Loads a saved frame back through the listener and makes it the current
    // frame. The slot must hold that frame and a state: otherwise the
    // library's assertion ends the process.
    void LoadFrame(int32_t frame);
    // The next frame: the count rises by one and the frame is saved; false
    // when the save failed.
    bool IncrementFrame();
    // The slot of the frame saved or loaded last.
    const SavedFrame& GetLastSavedFrame() const;

    int32_t FrameCount() const { return frameCount_; }
    int32_t Head() const { return head_; }
    const SavedFrame& Slot(int32_t index) const { return savedFrames_[index]; }
    const SyncConfig& Config() const { return config_; }
    int32_t MaxPredictionFrames() const { return maxPredictionFrames_; }
    const InputQueue* InputQueues() const { return inputQueues_.get(); }
    const void* ConnectStatus() const { return connectStatus_; }

private:
    static int32_t SlotOf(int32_t frame);
    void FreeSlot(SavedFrame& slot);

    SessionListener* listener_ = nullptr;
    SavedFrame savedFrames_[SYNC_SAVED_FRAMES];
    int32_t head_ = -1;
    SyncConfig config_;
    int32_t frameCount_ = 0;
    int32_t maxPredictionFrames_ = 0;
    std::unique_ptr<InputQueue[]> inputQueues_;
    const void* connectStatus_ = nullptr;
};
