// A session listener for the rollback library's tests: its game state is a
// counter and the inputs it was given last, saved into blocks from the memory
// manager with a one-entry instance-id list; it records every call, and its
// AdvanceFrame runs a frame of a small game through the session as the
// engine's listener will.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/rollback/rollback_session.h"
#include "runner/rollback/session_listener.h"

namespace rollback_test {

class TestListener : public SessionListener {
public:
    // The game: a counter and the last inputs it saw.
    int32_t counter = 0;
    std::vector<uint8_t> inputs;

    // What the session asked.
    int32_t saves = 0;
    int32_t loads = 0;
    int32_t reruns = 0;
    int32_t liveBlocks = 0;
    std::vector<std::string> logLabels;
    int32_t diffs = 0;
    std::vector<SessionEvent> events;

    // The frame AdvanceFrame runs again; none: it advances nothing.
    std::function<void()> rerun;

    bool SaveGameState(uint8_t** bytes, int32_t* size, int32_t** ids, int32_t* count) override {
        ++saves;
        const uint32_t length = uint32_t(sizeof counter + inputs.size());
        auto* state = static_cast<uint8_t*>(Allocate(length));
        std::memcpy(state, &counter, sizeof counter);
        if (!inputs.empty()) std::memcpy(state + sizeof counter, inputs.data(), inputs.size());
        *bytes = state;
        *size = int32_t(length);
        *ids = static_cast<int32_t*>(Allocate(sizeof(int32_t)));
        **ids = 100001;
        *count = 1;
        return true;
    }
    bool CompressState(const uint8_t*, uint32_t, uint8_t**, uint32_t*) override { return false; }
    bool LoadGameState(const uint8_t* bytes, int32_t size, const int32_t*, int32_t) override {
        ++loads;
        std::memcpy(&counter, bytes, sizeof counter);
        inputs.assign(bytes + sizeof counter, bytes + size);
        return true;
    }
    bool DecompressState(const uint8_t*, uint32_t, uint8_t**, uint32_t*) override { return false; }
    bool LogGameState(const char* label, const uint8_t*, int32_t) override {
        logLabels.emplace_back(label);
        return true;
    }
    bool DiffStates(const uint8_t*, int32_t, const uint8_t*, int32_t) override {
        ++diffs;
        return true;
    }
    void* Allocate(uint32_t size) override {
        ++liveBlocks;
        return VN_ALLOC(size);
    }
    void Free(void* block) override {
        --liveBlocks;
        MemoryManager_Free(block);
    }
    bool AdvanceFrame() override {
        ++reruns;
        if (!rerun) return false;
        rerun();
        return true;
    }
    bool OnEvent(const SessionEvent* event) override {
        events.push_back(*event);
        return true;
    }
    bool ArePlayersReady() override { return true; }
};

// One frame of a game through a session, as the engine's frame step runs it:
// the inputs of every player, the game's update, the session's advance.
// step is the update, given the inputs.
inline void RunFrame(RollbackSession& session, int32_t inputSize,
                     const std::function<void(const std::vector<uint8_t>&)>& step) {
    std::vector<uint8_t> all(size_t(inputSize > 0 ? inputSize : 1));
    int32_t flags = -1;
    if (session.SynchronizeInput(all.data(), inputSize, &flags) != RollbackResult::Ok) return;
    all.resize(size_t(inputSize));
    step(all);
    session.AdvanceFrame();
}

}  // namespace rollback_test
