// The game's global variables and their start values: one table of name,
// start value and the saved and reset marks, read by the global script that
// creates them and by saving, loading and resetting progress, so that the
// three never drift apart.
#pragma once

#include <cstdint>
#include <span>

#include "runner/vm/authoring.h"

namespace game {

// How a global's start value is made.
enum class GlobalStart : int32_t {
    Number,        // the real `number`
    Boolean,       // the boolean false (or true when `number` is 1)
    GuiObjects,    // [obj_ui, obj_main_menu, obj_menu_bg] as object references
    LevelFlags,    // [true, false, false]
    EmptyArray,    // []
    EnergyMax,     // round(net_energy_base * (1 + net_energy_pct_mult / 100))
    EnergyCurrent  // net_energy_max
};

// The values a saved global may take back from a save file: numbers (and
// booleans, as 0 and 1) from low to high, whole ones only where whole is set.
struct SavedRange {
    double low;
    double high;
    bool whole;
};

struct GlobalDefault {
    LinkRecord* global;
    GlobalStart start;
    double number;
    bool saved;  // written to the save file
    bool reset;  // set back to the start value when progress is reset
    SavedRange range;  // saved globals only
};

// The 89 globals in the order the script sets them.
std::span<const GlobalDefault> GlobalDefaults();

// Gives one global its start value (the computed ones from the globals they
// are computed from, which must be set first).
void SetGlobalDefault(vnl::Frame& frame, const GlobalDefault& entry);

// net_energy_max = round(net_energy_base * (1 + net_energy_pct_mult / 100));
// net_energy_current = net_energy_max. Also run after loading and resetting.
void RecomputeEnergyPool(vnl::Frame& frame);

}  // namespace game
