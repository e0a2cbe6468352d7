// The inputs of a rollback game: which keys, buttons, axes and mouse values
// the game declared (the definitions, sorted by code), the packing of the
// local player's state of them into a few bytes per frame, the per-player
// buffers the session fills and the saved state keeps, the struct a game
// reads a player's inputs from, and the mock inputs with which one machine
// drives other players of a sync test. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runner/core/rvalue.h"

struct ZQObjectBase;

// One declared input: the member name the game reads and its input code.
struct InputDefinition {
    std::string label;
    int32_t code;
};

// Input codes beyond the keys (0..255) and mouse buttons (1..5).
constexpr int32_t ROLLBACK_CODE_PAD_FIRST = 32769;        // gamepad buttons and axes up to 32788
constexpr int32_t ROLLBACK_CODE_PAD_TRIGGER_LEFT = 32775;  // 32775, 32776: button values
constexpr int32_t ROLLBACK_CODE_PAD_AXIS_FIRST = 32785;   // 32785..32788: axes
constexpr int32_t ROLLBACK_CODE_PAD_LAST = 32788;
constexpr int32_t ROLLBACK_CODE_MOUSE_ROOM_X = 40960;    // 40960, 40961: room coordinates
constexpr int32_t ROLLBACK_CODE_MOUSE_WINDOW_X = 40962;  // 40962, 40963: window coordinates
constexpr int32_t ROLLBACK_CODE_WHEEL_UP = 40964;        // 40964 up, 40965 down
// The most input bits a player may have: the back ends' 30-byte records.
constexpr int32_t ROLLBACK_INPUT_MAX_BITS = 240;

// The input state, one record for the process.
struct RollbackInputState {
    std::vector<InputDefinition> definitions;  // by code, ascending
    int32_t inputBytes = 0;                    // bytes per player
    int32_t inputPlayers = 0;                  // players the buffers are sized for
    std::vector<uint8_t> localBits;            // this frame's local input
    std::vector<std::vector<uint8_t>> current;   // per player: this frame
    std::vector<std::vector<uint8_t>> previous;  // per player: the frame before
    std::vector<uint8_t> allPrevious;  // every player's input of the frame before, player after player
    std::vector<uint8_t> allSync;      // every player's input of this frame as the session handed it out
    std::map<int32_t, std::vector<InputDefinition>> mockDefinitions;  // by player id
};
RollbackInputState& Rollback_InputState();

// The width in bits of an input code's field.
int32_t Rollback_InputCodeWidth(int32_t code);
// Writes the low width bits of value into the bit stream at bit position
// start, most significant bit first (stream bit p is bit p mod 8 of byte
// p / 8); bits past the buffer's end are dropped.
void Rollback_PackField(std::vector<uint8_t>& bytes, int32_t start, int32_t width, uint32_t value);
// Reads a field written so; bits past the buffer's end read 0.
uint32_t Rollback_UnpackField(const std::vector<uint8_t>& bytes, int32_t start, int32_t width);

// Replaces the definitions with the struct's members (reals and arrays of
// reals, the member name the label). Errors are runtime errors; a
// definition wider than ROLLBACK_INPUT_MAX_BITS is refused whole and the
// previous definitions stay.
void Rollback_DefineInput(ZQObjectBase* definition);
// Replaces a player's mock definitions with the struct's members.
void Rollback_DefineMockInput(int32_t player, ZQObjectBase* definition);
// The twelve default keys when nothing is defined yet (a game is created).
void Rollback_DefaultInputs();
// Sizes the buffers for n players; a buffer already of its size keeps its
// contents, the others are cleared.
void Rollback_SetInputPlayers(int32_t n);
// Packs the local player's input of this frame into localBits; answers
// them and their size.
const uint8_t* Rollback_EncodeLocalInput(int32_t* size);
// After the session filled allSync: this frame becomes the previous one.
void Rollback_ShiftInputs();
// Makes result (released first) the struct of a player's inputs; in a sync
// test the player's mock inputs are read live from the devices. A player
// out of range raises "Input player_id %d is out of range." (the struct
// stays empty).
void Rollback_GetInput(int32_t player, bool syncTest, RValue* result);
// Empties the mock definitions and frees the per-player buffers (the
// session's reset); the definitions stay.
void Rollback_ClearInputs();
