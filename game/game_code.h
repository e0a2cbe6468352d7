// The game's compiled code as the runner sees it: every function of the
// manifest declared with its own link record, the script table made from the
// manifest and the descriptor the runner executable hands to start-up; and
// the small helpers the game's functions share (asset references, the
// runtime's comparisons of numbers).
#pragma once

#include <cstdint>

#include "game/game_manifest.h"
#include "runner/core/reference.h"
#include "runner/core/value_ops.h"
#include "runner/vm/authoring.h"
#include "textlib/textlib.h"

VNL_MANIFEST_DECLARE(GAME_CODE_MANIFEST)

// The script table, in manifest order.
extern ScriptTableRecord g_gameScriptTable[];
extern const int32_t g_gameScriptCount;

// Fills the runner's descriptor from the manifest and every link record of
// the game's code (a GameDescriptorInit); main thread, before start-up.
void Game_DescriptorInit(GameDescriptor* descriptor);

namespace game {

// Asset types of the compiled code's asset references.
enum class AssetType : uint32_t {
    Object = 0,
    Sprite = 1,
    Sound = 2,
    Room = 3,
    Font = 6,
    Shader = 8,
    AnimCurve = 10,
    ParticleSystem = 11,
};

// The reference value the compiled code writes for an asset constant.
inline vnl::Value AssetRef(AssetType type, int32_t index) {
    vnl::Value ref;
    RValue_InitRef(ref.Raw(), REF_ASSET_BASE + uint32_t(type), index);
    return ref;
}

// a < b, a == b and a >= b as the runtime compares numbers (within 0.00001).
inline bool Less(double a, double b) {
    const RValue left = RValue_MakeReal(a), right = RValue_MakeReal(b);
    return RValue_Less(&left, &right);
}
inline bool Equal(double a, double b) {
    const RValue left = RValue_MakeReal(a), right = RValue_MakeReal(b);
    return RValue_Equal(&left, &right);
}
inline bool LessEqual(double a, double b) {
    const RValue left = RValue_MakeReal(a), right = RValue_MakeReal(b);
    return RValue_LessEqual(&left, &right);
}

}  // namespace game
