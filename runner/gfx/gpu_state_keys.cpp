// The state snapshot as a ds_map: render states under their keys, sampler
// states under their stem followed by the stage number.
#include "runner/gfx/gpu_state_keys.h"

#include <cstdio>
#include <cstring>

#include "runner/core/value_convert.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_table.h"
#include "runner/gfx/render_state.h"

// Moves render and sampler state between RenderStateManager and a ds_map, driven by two tables
// whose rows pair a key with a state number and a flag for states whose 32 bits hold a float.
// GpuState_Snapshot walks the tables and writes one map entry per state, while GpuState_Restore
// walks the map and looks each key up in the same tables through ApplyKey, so a row serves both
// directions. StateValue and StateBits are the matching conversions between stored bits and script
// numbers. Both entry points hold the DsMutexGuard for their whole body.
const GpuStateKey kGpuStateKeys[GPU_STATE_KEY_COUNT] = {
    {"ztestenable", RS_ZTESTENABLE, false},
    {"zwriteenable", RS_ZWRITEENABLE, false},
    {"alphatestenable", RS_ALPHATESTENABLE, false},
    {"srcblend", RS_SRCBLEND, false},
    {"destblend", RS_DESTBLEND, false},
    {"cullmode", RS_CULLMODE, false},
    {"zfunc", RS_ZFUNC, false},
    {"alphatestref", RS_ALPHATESTREF, false},
    {"alphatestfunc", RS_ALPHATESTFUNC, false},
    {"blendenable", RS_BLENDENABLE, false},
    {"fogenable", RS_FOGENABLE, false},
    {"fogcolor", RS_FOGCOLOR, false},
    {"fogstart", RS_FOGSTART, true},
    {"fogend", RS_FOGEND, true},
    {"colorwriteenable", RS_COLORWRITEENABLE, false},
    {"stencilenable", RS_STENCILENABLE, false},
    {"stencilfail", RS_STENCILFAIL, false},
    {"stencilzfail", RS_STENCILZFAIL, false},
    {"stencilpass", RS_STENCILPASS, false},
    {"stencilfunc", RS_STENCILFUNC, false},
    {"stencilref", RS_STENCILREF, false},
    {"stencilreadmask", RS_STENCILREADMASK, false},
    {"stencilwritemask", RS_STENCILWRITEMASK, false},
    {"sepalphaenable", RS_SEPALPHAENABLE, false},
    {"srcblendalpha", RS_SRCBLENDALPHA, false},
    {"destblendalpha", RS_DESTBLENDALPHA, false},
};

const GpuStateKey kGpuSamplerStems[GPU_SAMPLER_STEM_COUNT] = {
    {"magfilter", SS_MAGFILTER, false}, {"minfilter", SS_MINFILTER, false}, {"addressu", SS_ADDRESSU, false},
    {"addressv", SS_ADDRESSV, false},   {"mipfilter", SS_MIPFILTER, false}, {"mipmip", SS_MINMIP, true},
    {"maxmip", SS_MAXMIP, true},        {"mipbias", SS_MIPBIAS, true},      {"maxaniso", SS_MAXANISO, false},
    {"mipenable", SS_MIPENABLE, false},
};

namespace {

// Bits that are not a float widen as an unsigned number, so 0xFFFFFFFF reads as 4294967295, which
// a double holds exactly.
double StateValue(uint32_t bits, bool isFloat) {
    return isFloat ? double(RenderState_BitsFloat(bits)) : double(bits);
}

uint32_t StateBits(const RValue* value, bool isFloat) {
    const double real = RValue_ToReal(value);
    // The integer path goes through 64 bits and keeps the low 32, so both 4294967295 and -1 give
    // 0xFFFFFFFF; a fraction is dropped.
    return isFloat ? RenderState_FloatBits(float(real)) : uint32_t(Real_TruncateToInt64(real));
}

// The decimal stage number at the start of text (0 without digits); large
// numbers saturate, so they stay outside the stages.
int ParseStage(const char* text) {
    int stage = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        stage = stage * 10 + (*text - '0');
        // With at most 1000 carried into the next step, the product cannot overflow: 99999 stops
        // at 9999.
        if (stage > 1000) return stage;
    }
    return stage;
}

void ApplyKey(const char* key, const RValue* value) {
    // Render-state keys must match whole, and they are tried before the stems, which match only as
    // a prefix.
    for (const GpuStateKey& entry : kGpuStateKeys) {
        if (std::strcmp(key, entry.key) == 0) {
            RenderStateManager::SetRenderState(entry.state, StateBits(value, entry.isFloat));
            return;
        }
    }
    for (const GpuStateKey& stem : kGpuSamplerStems) {
        const size_t length = std::strlen(stem.key);
        if (std::strncmp(key, stem.key, length) != 0) continue;
        // A stage above 7 is ignored by the manager.
        RenderStateManager::SetSamplerState(ParseStage(key + length), stem.state, StateBits(value, stem.isFloat));
        // No stem is the beginning of another, so the first match is the only one and the search
        // can end here.
        return;
    }
}

}  // namespace

int32_t GpuState_Snapshot() {
    DsMutexGuard lock;
    const int32_t index = CreateDsMap(0);
    CDS_Map* map = DsMap_FromIndex(index);
    if (map == nullptr) return -1;
    for (const GpuStateKey& entry : kGpuStateKeys) {
        map->AddLiteral(entry.key, StateValue(RenderStateManager::GetRenderState(entry.state), entry.isFloat), nullptr);
    }
    // The longest stems have 9 characters; with a one-digit stage and the terminator that makes
    // 11, well inside the buffer.
    char key[32];
    for (const GpuStateKey& stem : kGpuSamplerStems) {
        for (int stage = 0; stage < TEXTURE_STAGE_COUNT; ++stage) {
            std::snprintf(key, sizeof key, "%s%d", stem.key, stage);
            const uint32_t bits = RenderStateManager::GetSamplerState(stage, stem.state);
            map->AddLiteral(key, StateValue(bits, stem.isFloat), nullptr);
        }
    }
    return index;
}

bool GpuState_Restore(int32_t mapIndex) {
    DsMutexGuard lock;
    const CDS_Map* map = DsMap_FromIndex(mapIndex);
    if (map == nullptr) return false;
    // Pairs are applied as they come, so when two keys name the same state, such as "magfilter0"
    // and "magfilter00", the later one wins.
    map->ForEach([](const DsMapPair& pair) {
        // Keys that are not strings name no state.
        if (RValue_Kind(&pair.key) != VALUE_STRING) return;
        ApplyKey(RValue_GetStringOrEmpty(&pair.key), &pair.value);
    });
    return true;
}
