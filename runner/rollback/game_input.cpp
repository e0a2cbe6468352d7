// Input records and queues.
#include "runner/rollback/game_input.h"

#include <cstring>

#include "runner/rollback/rollback_log.h"

void GameInput::Init(const uint8_t* source, int32_t newSize) {
    ROLLBACK_ASSERT(newSize != 0, "new_size");
    ROLLBACK_ASSERT(newSize <= GAMEINPUT_BYTES, "new_size <= GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS");
    // A negative size is as broken as one too large: nothing of it is copied.
    ROLLBACK_ASSERT(newSize > 0, "new_size > 0");
    frame = -1;
    size = newSize;
    std::memset(bits, 0, sizeof bits);
    if (source != nullptr) std::memcpy(bits, source, static_cast<size_t>(newSize));
}

void InputQueue::Init(int32_t index, int32_t inputSize) {
    player = index;
    firstFrame = true;
    for (int32_t& frame : frames) frame = -1;
    for (int32_t& count : counts) count = 0;
    for (GameInput& input : inputs) input.Init(nullptr, inputSize);
    prediction.Init(nullptr, inputSize);
}
