// One frame's input of a player as the rollback library keeps it, and the
// per-player input queue of the frame bookkeeping.
#pragma once

#include <cstdint>

// The input bytes a record holds: one player's input at most.
constexpr int32_t GAMEINPUT_MAX_BYTES = 30;
constexpr int32_t GAMEINPUT_MAX_PLAYERS = 1;
constexpr int32_t GAMEINPUT_BYTES = GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS;

// A frame number, a size in bytes and the input bytes. All zero when made.
struct GameInput {
    int32_t frame;
    int32_t size;
    uint8_t bits[GAMEINPUT_BYTES];

    // Sets frame -1 and the size (1 to GAMEINPUT_BYTES: another size fails
    // the library's assertion), clears the bytes and copies size bytes from
    // bits when given.
    void Init(const uint8_t* source, int32_t newSize);
};

// The input records of one player: a ring of INPUT_QUEUE_LENGTH and one for
// prediction, each made with the configured input size.
constexpr int32_t INPUT_QUEUE_LENGTH = 128;
struct InputQueue {
    int32_t player = 0;
    bool firstFrame = true;
    // Five frame counters (-1 when made) and two counts (0): kept as the
    // queue is laid out; no operation of this runner adds to a queue, reads
    // or predicts from it.
    int32_t frames[5] = {-1, -1, -1, -1, -1};
    int32_t counts[2] = {0, 0};
    GameInput inputs[INPUT_QUEUE_LENGTH] = {};
    GameInput prediction = {};

    // Makes the queue of a player with the input size.
    void Init(int32_t index, int32_t inputSize);
};
