// The rollback input definitions: the code widths, the bit packing, the
// definitions a game declares (and the mock ones of the sync test), the
// default keys and the per-player buffers.
#include "runner/rollback/input_definitions.h"

#include <algorithm>
#include <bit>
#include <unordered_set>

#include "runner/core/object.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "runner/vm/vm_error.h"

namespace rollback_input_definitions {
namespace {

// Turns a struct of input codes into a sorted table and derives from it how many bytes one
// player's input takes per frame. Definitions are gathered in a local list first, and Commit then
// installs the table and its byte count together. Rollback_SetInputPlayers sizes the buffers from
// that count, so it has to run after the definitions are settled and again when they change. Mock
// definitions are kept per player and do not affect the byte count.
RollbackInputState g_state;

// The widths of the scaled fields: the bits that 250, 500 and 16000 take.
const int32_t kButtonValueBits = int32_t(std::bit_width(250u));
// 250 fits in 8 bits, 500 in 9 and 16000 in 14. These widths fix the stream layout, so changing
// one alters the byte count of definitions that use it.
const int32_t kAxisBits = int32_t(std::bit_width(500u));
const int32_t kWindowBits = int32_t(std::bit_width(16000u));

int32_t TotalBits(const std::vector<InputDefinition>& definitions) {
    int32_t total = 0;
    for (const InputDefinition& definition : definitions) total += Rollback_InputCodeWidth(definition.code);
    return total;
}

// Adds one real under a label unless its code was used already.
void AddCode(const char* label, const RValue* value, std::vector<InputDefinition>* out,
             std::unordered_set<int32_t>* used, int32_t* total) {
    // The duplicate test sees the converted integer, so two different reals that convert to the
    // same code collide.
    const int32_t code = Real_TruncateToInt32(value->real);
    // The set spans the whole definition, so a code repeated under another label is refused too. A
    // refused code adds nothing to the total.
    if (!used->insert(code).second) {
        VM_RaiseError("Input definition contains constant %d twice which is not allowed.", code);
        return;
    }
    *total += Rollback_InputCodeWidth(code);
    g_pDebugConsole->Output("Pushing '%s' with keycode '%d' to input definition, size %d bits.\n", label, code,
                            *total);
    // Each element of an array gets its own entry, so several entries may share one label.
    out->push_back({label, code});
}

void NotReal(const char* label) {
    VM_RaiseError("Input definition with label %s is not a real value or array of reals.", label);
}

void Commit(std::vector<InputDefinition> definitions, int32_t total) {
    // Sorting by code makes the table independent of the order in which the struct's members are
    // visited.
    std::stable_sort(definitions.begin(), definitions.end(),
                     [](const InputDefinition& a, const InputDefinition& b) { return a.code < b.code; });
    g_state.definitions = std::move(definitions);
    // Rounds up to whole bytes: 12 bits give 19 / 8 = 2, and the limit of 240 bits gives exactly
    // 30.
    g_state.inputBytes = (total + 7) / 8;
}

}  // namespace
}  // namespace rollback_input_definitions

using namespace rollback_input_definitions;

RollbackInputState& Rollback_InputState() { return g_state; }

// A code without a case of its own, whatever its range, is a single on/off bit.
int32_t Rollback_InputCodeWidth(int32_t code) {
    switch (code) {
        case 32775:
        case 32776:
            return kButtonValueBits;
        case 32785:
        case 32786:
        case 32787:
        case 32788:
            return kAxisBits;
        case ROLLBACK_CODE_MOUSE_ROOM_X:
        case ROLLBACK_CODE_MOUSE_ROOM_X + 1:
            return 32;
        case ROLLBACK_CODE_MOUSE_WINDOW_X:
        case ROLLBACK_CODE_MOUSE_WINDOW_X + 1:
            return kWindowBits;
        default:
            return 1;
    }
}

// Packing 5 (binary 101) at start 6 with width 3 sets bit 6 of byte 0, clears bit 7 and sets bit 0
// of byte 1. The width must not exceed 32, or the shift of value is undefined.
void Rollback_PackField(std::vector<uint8_t>& bytes, int32_t start, int32_t width, uint32_t value) {
    for (int32_t i = 0; i < width; ++i) {
        const int64_t at = int64_t(start) + i;
        const size_t byte = size_t(at / 8);
        // The sign test is needed on its own: for -3 the division gives byte 0, which would pass
        // the size test.
        if (at < 0 || byte >= bytes.size()) continue;
        const auto mask = uint8_t(1u << (at % 8));
        if (((value >> (width - 1 - i)) & 1u) != 0) {
            bytes[byte] |= mask;
        } else {
            // Zero bits are written as well, so a field can be overwritten without clearing the
            // buffer first.
            bytes[byte] &= uint8_t(~mask);
        }
    }
}

uint32_t Rollback_UnpackField(const std::vector<uint8_t>& bytes, int32_t start, int32_t width) {
    uint32_t value = 0;
    for (int32_t i = 0; i < width; ++i) {
        const int64_t at = int64_t(start) + i;
        const size_t byte = size_t(at / 8);
        const bool set = at >= 0 && byte < bytes.size() && (bytes[byte] & (1u << (at % 8))) != 0;
        // A bit outside the buffer still shifts the value, so the others keep their weight: 101
        // with its last bit cut off reads as 100, which is 4.
        value = (value << 1) | (set ? 1u : 0u);
    }
    return value;
}

void Rollback_DefineInput(ZQObjectBase* definition) {
    if (definition == nullptr || definition->members == nullptr) {
        VM_RaiseError("Empty input definition.");
        return;
    }
    // Built apart and taken whole, so that an error that ends the call
    // leaves the previous definitions and their byte count together.
    std::vector<InputDefinition> made;
    std::unordered_set<int32_t> used;
    int32_t total = 0;
    std::vector<std::pair<int32_t, const RValue*>> members;
    // Only pointers to the cells are gathered, so the struct must stay alive and unchanged until
    // the loop below ends.
    definition->members->ForEach([&](const VarMapEntry& entry) { members.emplace_back(entry.slot, entry.cell); });
    for (const auto& [slot, value] : members) {
        const char* label = Variable_NameOf(nullptr, slot);
        // The label is printed with %s and stored in a std::string, and neither accepts null.
        if (label == nullptr) label = "";
        if (RValue_Kind(value) == VALUE_REAL) {
            AddCode(label, value, &made, &used, &total);
        } else if (RValue_Kind(value) == VALUE_ARRAY) {
            const ValueArray* array = value->arr;
            const int32_t length = array != nullptr ? array->length : 0;
            for (int32_t i = 0; i < length; ++i) {
                const RValue* element = array->items + i;
                if (RValue_Kind(element) == VALUE_REAL) {
                    AddCode(label, element, &made, &used, &total);
                } else {
                    NotReal(label);
                }
            }
        } else {
            NotReal(label);
        }
    }
    // The ten codes wider than one bit take 144 bits together, which leaves room for 96 single-bit
    // codes.
    if (total > ROLLBACK_INPUT_MAX_BITS) {
        VM_RaiseError("Input definition is %d bits, more than the %d bits allowed.", total, ROLLBACK_INPUT_MAX_BITS);
        return;
    }
    // A struct without members arrives here with total 0 and installs an empty table, which
    // Rollback_DefaultInputs takes as nothing defined.
    Commit(std::move(made), total);
}

// Unlike Rollback_DefineInput, this keeps the visiting order, accepts repeated codes, takes no
// arrays and counts no bits.
void Rollback_DefineMockInput(int32_t player, ZQObjectBase* definition) {
    if (definition == nullptr || definition->members == nullptr) {
        VM_RaiseError("Empty mock input definition for player_id %d.", player);
        return;
    }
    std::vector<InputDefinition> made;
    std::vector<std::pair<int32_t, const RValue*>> members;
    definition->members->ForEach([&](const VarMapEntry& entry) { members.emplace_back(entry.slot, entry.cell); });
    for (const auto& [slot, value] : members) {
        const char* label = Variable_NameOf(nullptr, slot);
        if (label == nullptr) label = "";
        if (RValue_Kind(value) != VALUE_REAL) {
            VM_RaiseError("Mock definition contains non-real value.");
            // Another number kind still names a code; a text or a struct
            // would only raise a second error in the conversion.
            if (!RValue_IsNumber(value)) continue;
        }
        const int32_t code = Real_TruncateToInt32(RValue_ToReal(value));
        g_pDebugConsole->Output("Pushing '%s' with keycode '%d' to mock input definition for player_id %d.\n", label,
                                code, player);
        made.push_back({label, code});
    }
    // Creates the player's entry on first use and otherwise replaces the whole earlier list.
    g_state.mockDefinitions[player] = std::move(made);
}

void Rollback_DefaultInputs() {
    // Definitions already in place win, so the game's own must be set before this call.
    if (!g_state.definitions.empty()) return;
    static const InputDefinition kDefaults[] = {{"w", 87},     {"a", 65},  {"s", 83},    {"d", 68},
                                                {"z", 90},     {"x", 88},  {"c", 67},    {"space", 32},
                                                {"up", 38},    {"left", 37}, {"down", 40}, {"right", 39}};
    std::vector<InputDefinition> made(std::begin(kDefaults), std::end(kDefaults));
    const int32_t total = TotalBits(made);
    Commit(std::move(made), total);
}

void Rollback_SetInputPlayers(int32_t n) {
    // A negative count would turn into a huge size in the conversions below.
    if (n < 0) n = 0;
    RollbackInputState& s = g_state;
    const size_t bytes = size_t(s.inputBytes);
    auto fit = [](std::vector<uint8_t>& buffer, size_t size) {
        if (buffer.size() != size) buffer.assign(size, 0);
    };
    s.inputPlayers = n;
    fit(s.localBits, bytes);
    // Shrinking drops the buffers of the players past n; growing appends empty ones, which fit
    // then fills with zeros.
    s.current.resize(size_t(n));
    s.previous.resize(size_t(n));
    for (auto& buffer : s.current) fit(buffer, bytes);
    for (auto& buffer : s.previous) fit(buffer, bytes);
    // With 2 bytes per player, going from 2 to 3 players clears this buffer whole (4 to 6 bytes),
    // while the separate buffers of players 0 and 1 keep their contents.
    fit(s.allPrevious, bytes * size_t(n));
    fit(s.allSync, bytes * size_t(n));
}

// The byte count survives along with the definitions, so Rollback_SetInputPlayers alone can
// rebuild the buffers, and it must run before they are indexed again.
void Rollback_ClearInputs() {
    RollbackInputState& s = g_state;
    s.mockDefinitions.clear();
    s.localBits.clear();
    s.current.clear();
    s.previous.clear();
    s.allPrevious.clear();
    s.allSync.clear();
    s.inputPlayers = 0;
}
