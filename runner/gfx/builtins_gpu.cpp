// The gpu_* built-ins: they read and record render and sampler states
// through the render state manager (which sends them before the next draw),
// push and pop whole state sets, snapshot the state into a ds_map and
// restore it from one, and set the scissor and the 2D depth. Also
// draw_flush and draw_texture_flush.
#include <cstdint>
#include <cstring>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/object.h"
#include "runner/core/object_kinds.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_table.h"
#include "runner/debug/debug_link.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/builtins_3d.h"
#include "runner/gfx/gpu_state_keys.h"
#include "runner/gfx/readback.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/viewport.h"

namespace {

// Holds back only the message of draw_texture_flush; the flush itself happens either way.
bool g_quiet = false;

// The signature shared by all built-ins here. The two instances have no name because no function
// in this file uses them; argc and args do, so functions that ignore them cast them to void.
#define BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

// Render states are stored as 32-bit words whatever they mean. Values that are floats, such as the
// fog distances, must be turned into their bits before Set and back after Get.
void Set(int index, uint32_t value) { RenderStateManager::SetRenderState(index, value); }
uint32_t Get(int index) { return RenderStateManager::GetRenderState(index); }
// A negative number turns into a very large one: -1 becomes 4294967295. Tests such as mode < 6 or
// stage < TEXTURE_STAGE_COUNT rely on this to refuse negatives with a single comparison.
uint32_t Int(RValue* args, int argc, int i) { return uint32_t(Arg_GetInt32(args, argc, i)); }
// Reduces the argument to exactly 0 or 1, so the stored word can be compared or inverted with ^ 1.
uint32_t Flag(RValue* args, int argc, int i) { return Arg_GetBool(args, argc, i) ? 1u : 0u; }
void Real(RValue& result, double value) { RValue_InitReal(&result, value); }

// Raises message unless argc is expected.
bool Count(int argc, int expected, const char* message) {
    if (argc == expected) return true;
    // The message goes through "%s", so a percent sign in it would not be taken as a format.
    // Callers set their answer before calling Count, because they return at once when it gives
    // false.
    Core_RaiseError("%s", message);
    return false;
}

// The values of a setter that takes either count separate numbers or one
// array of them (at least count elements when atLeast). Raises the count or
// array message; false then.
bool Values(int argc, RValue* args, int count, bool atLeast, const char* countMessage, const char* arrayMessage,
            double* out) {
    // Only a lone array is unpacked. A lone value of another kind falls through to the count test
    // and raises the count message, since the callers ask for two or four values.
    if (argc == 1 && RValue_Kind(&args[0]) == VALUE_ARRAY) {
        const int32_t length = Array_Length(&args[0]);
        // With atLeast, surplus elements are allowed and ignored: for a count of 2, three elements
        // pass. Without it the length must match exactly.
        if (atLeast ? length < count : length != count) {
            Core_RaiseError("%s", arrayMessage);
            return false;
        }
        // out must have room for count numbers. It is written only after the length has been
        // accepted, so after a false answer its content must not be used.
        for (int i = 0; i < count; ++i) out[i] = RValue_ToReal(Array_GetElement(&args[0], i));
        return true;
    }
    // Separate arguments must match the count exactly; atLeast loosens the rule for arrays only.
    if (argc != count) {
        Core_RaiseError("%s", countMessage);
        return false;
    }
    for (int i = 0; i < count; ++i) out[i] = RValue_ToReal(&args[i]);
    return true;
}

// Goes through 64 bits and then keeps the low 32, so a value above the signed 32-bit range keeps
// its bits: 4294967295 becomes 0xFFFFFFFF.
uint32_t ToInt(double value) { return uint32_t(Real_TruncateToInt64(value)); }

// Blend operations are stored 0 add, 1 reverse subtract, 2 subtract, 3 min,
// 4 max; scripts number them as equations 1 add, 2 max, 3 reverse
// subtract, 4 min, 5 subtract.
constexpr uint32_t kEquationOps[] = {0, 0, 4, 1, 3, 2};
// The table is indexed by equation: 2 gives operation 4 (max) and 5 gives operation 2 (subtract).
// 0 and everything from 6 up, wrapped negatives included, count as add.
uint32_t EquationToOp(uint32_t equation) { return equation < 6 ? kEquationOps[equation] : 0u; }
// The way back from EquationToOp. The search starts at 1 because entry 0 also holds operation 0,
// and add has to be answered as equation 1. Operation 3 is found at equation 4; an operation that
// is not in the table gives 0.
double OpToEquation(uint32_t op) {
    for (uint32_t equation = 1; equation < 6; ++equation) {
        if (kEquationOps[equation] == op) return equation;
    }
    return 0;
}

// The two factors are used for colour and alpha alike. The operation is in the stored numbering
// and not in the scripts' equation numbering, so it goes to Set without EquationToOp.
struct BlendMode {
    uint32_t source, destination, operation;
};
// Modes 0 to 5 of gpu_set_blendmode; any other mode is mode 0.
constexpr BlendMode kBlendModes[] = {{5, 6, 0}, {5, 2, 0}, {5, 4, 0}, {1, 4, 0}, {2, 2, 3}, {5, 2, 2}};

// Writes the four factors and the separate-alpha switch together. Callers without separate alpha
// pass the colour factors twice, so no older alpha factors stay behind; gpu_get_blendmode compares
// the two pairs and would otherwise answer -1. The blend operation is not touched.
void SetFactors(uint32_t source, uint32_t destination, uint32_t sourceAlpha, uint32_t destinationAlpha,
                bool separate) {
    Set(RS_SRCBLEND, source);
    Set(RS_DESTBLEND, destination);
    Set(RS_SRCBLENDALPHA, sourceAlpha);
    Set(RS_DESTBLENDALPHA, destinationAlpha);
    Set(RS_SEPALPHAENABLE, separate ? 1u : 0u);
}

// ---- Setters of one render state from one value.

enum class Kind { Int, Flag, Comparison, StencilOp };

// One row for each setter that stores a single value. The kind decides how the argument is read
// and whether its range is tested; the message is raised for a wrong argument count.
struct StateSetter {
    int state;
    Kind kind;
    const char* message;
};

// Rows are picked by position: F_SetState<5> in kGpuRows is gpu_set_zfunc because RS_ZFUNC is row
// 5 here. A row inserted in the middle shifts every setter after it, so add new ones at the end or
// renumber kGpuRows as well.
constexpr StateSetter kStateSetters[] = {
    {RS_BLENDENABLE, Kind::Int,
     "gpu_set_blendenable() - wrong number of parameters (takes a single true/false parameter)"},
    {RS_ALPHATESTENABLE, Kind::Flag,
     "gpu_set_alphatestenable() - wrong number of parameters (takes a single true/false parameter)"},
    {RS_ALPHATESTREF, Kind::Int,
     "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)"},
    {RS_ZTESTENABLE, Kind::Int,
     "gpu_set_ztestenable() - wrong number of parameters (takes a single true/false parameter)"},
    {RS_ZWRITEENABLE, Kind::Flag,
     "gpu_set_zwriteenable() - wrong number of parameters (takes a single true/false parameter)"},
    {RS_ZFUNC, Kind::Int, "gpu_set_zfunc() - should be passed a single parameter"},
    {RS_CULLMODE, Kind::Int, "gpu_set_cullmode() - should be passed a single parameter"},
    {RS_STENCILENABLE, Kind::Flag, "gpu_set_stencil_enable() - should be passed a single parameter"},
    {RS_STENCILFUNC, Kind::Comparison, "gpu_set_stencil_func() - should be given a single parameter"},
    {RS_STENCILREF, Kind::Int, "gpu_set_stencil_ref() - should be given a single parameter"},
    {RS_STENCILREADMASK, Kind::Int, "gpu_set_stencil_read_mask() - should be given a single parameter"},
    {RS_STENCILWRITEMASK, Kind::Int, "gpu_set_stencil_write_mask() - should be given a single parameter"},
    {RS_STENCILFAIL, Kind::StencilOp, "gpu_set_stencil_fail() - should be passed a single parameter"},
    {RS_STENCILZFAIL, Kind::StencilOp, "gpu_set_stencil_depth_fail() - should be passed a single parameter"},
    {RS_STENCILPASS, Kind::StencilOp, "gpu_set_stencil_pass() - should be passed a single parameter"},
};

// A registered function receives nothing that would tell it which state it is for, so the row
// number is a template argument and each row gets a function of its own.
template <int N>
BUILTIN(F_SetState) {
    const StateSetter& row = kStateSetters[N];
    // Stays the answer in every case, also after the state has been set.
    Real(result, -1);
    if (!Count(argc, 1, row.message)) return;
    // Only Flag rows are reduced to 0 or 1. Int rows store the number as given, among them
    // gpu_set_blendenable and gpu_set_ztestenable, although their messages speak of true/false.
    const uint32_t value = row.kind == Kind::Flag ? Flag(args, argc, 0) : Int(args, argc, 0);
    // The valid constants run from 1 to 8. The value is unsigned, so 0 fails the lower bound and a
    // negative number, now very large, the upper one. The state keeps its old value then.
    if ((row.kind == Kind::Comparison || row.kind == Kind::StencilOp) && (value < 1 || value > 8)) {
        Core_RaiseError(row.kind == Kind::Comparison
                            ? "Invalid argument cmp_func - should be one of the cmpfunc_* constants"
                            : "Invalid argument stencil_op - should be one of the stencilop_* constants");
        return;
    }
    Set(row.state, value);
}

// ---- Getters of one render state.

struct StateGetter {
    int state;
    bool flag;  // 1 when non-zero
    const char* message;
};

// Picked by position like the setters, but with a numbering of its own: RS_ALPHATESTENABLE is row
// 1 there and row 5 here, because the blend factors come in between.
constexpr StateGetter kStateGetters[] = {
    {RS_BLENDENABLE, true, "gpu_get_blendenable() - shouldn't take any arguments"},
    {RS_SRCBLEND, false, "gpu_get_blendmode_src() - shouldn't take any arguments"},
    {RS_DESTBLEND, false, "gpu_get_blendmode_dest() - shouldn't take any arguments"},
    {RS_SRCBLENDALPHA, false, "gpu_get_blendmode_srcalpha() - shouldn't take any arguments"},
    {RS_DESTBLENDALPHA, false, "gpu_get_blendmode_destalpha() - shouldn't take any arguments"},
    {RS_ALPHATESTENABLE, true, "gpu_get_alphatestenable() - shouldn't take any arguments"},
    {RS_ALPHATESTREF, false, "gpu_get_alphatestref() - shouldn't take any arguments"},
    {RS_ZTESTENABLE, true, "gpu_get_ztestenable() - shouldn't take any arguments"},
    {RS_ZWRITEENABLE, true, "gpu_get_zwriteenable() - shouldn't take any arguments"},
    {RS_ZFUNC, false, "gpu_get_zfunc() - shouldn't take any arguments"},
    {RS_CULLMODE, false, "gpu_get_cullmode() - shouldn't take any arguments"},
    {RS_STENCILENABLE, true, "gpu_get_stencil_enable() - shouldn't take any arguments"},
    {RS_STENCILFUNC, false, "gpu_get_stencil_func() - shouldn't take any arguments"},
    {RS_STENCILREF, false, "gpu_get_stencil_ref() - shouldn't take any arguments"},
    {RS_STENCILREADMASK, false, "gpu_get_stencil_read_mask() - shouldn't take any arguments"},
    {RS_STENCILWRITEMASK, false, "gpu_get_stencil_write_mask() - shouldn't take any arguments"},
    {RS_STENCILFAIL, false, "gpu_get_stencil_fail() - shouldn't take any arguments"},
    {RS_STENCILZFAIL, false, "gpu_get_stencil_depth_fail() - shouldn't take any arguments"},
    {RS_STENCILPASS, false, "gpu_get_stencil_pass() - shouldn't take any arguments"},
};

// The reading counterpart of F_SetState, again one function for each row.
template <int N>
BUILTIN(F_GetState) {
    (void)args;
    const StateGetter& row = kStateGetters[N];
    // The answer when the call is refused for having arguments.
    Real(result, 0);
    if (!Count(argc, 0, row.message)) return;
    const uint32_t value = Get(row.state);
    // A state marked as flag reads back as 0 or 1 whatever was stored: a blend enable set to 2
    // answers 1. The other states answer the stored word as a number.
    Real(result, row.flag ? (value != 0 ? 1.0 : 0.0) : double(value));
}

// ---- Sampler states, on every stage or on one.

enum class Sampler { Int, Float, Aniso, Filter, Repeat };

// One row serves four built-ins: set and get, each for the whole device or for a single stage. The
// kind decides how a script value is turned into the state's word and back, so SetSampler and
// SamplerAnswer have to treat it alike.
struct SamplerAccess {
    int sampler;
    Sampler kind;
    double preset;  // the getters' answer when they refuse
    const char* setMessage;
    const char* setExtMessage;
    const char* getMessage;
    const char* getExtMessage;
};

// The order of the rows has to match the enum below, which is what kGpuRows uses to choose one.
constexpr SamplerAccess kSamplers[] = {
    {SS_MAGFILTER, Sampler::Filter, 0, "gpu_set_texfilter() - should be passed a single parameter",
     "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)",
     "gpu_get_texfilter() - shouldn't take any arguments",
     "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"},
    {SS_ADDRESSU, Sampler::Repeat, 0, "gpu_set_texrepeat() - should be passed a single parameter",
     "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)",
     "gpu_get_texrepeat() - shouldn't take any arguments",
     "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"},
    {SS_MIPFILTER, Sampler::Int, -1, "gpu_set_texmipfilter() - should be passed a single parameter",
     "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)",
     "gpu_get_texmipfilter() - shouldn't take any arguments",
     "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index"},
    {SS_MIPBIAS, Sampler::Float, -1, "gpu_set_texmipbias() - should be passed a single parameter",
     "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)",
     "gpu_get_texmipbias() - shouldn't take any parameters",
     "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index"},
    {SS_MINMIP, Sampler::Float, -1, "gpu_set_texminmip() - should be passed a single parameter",
     "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)",
     "gpu_get_texminmip() - shouldn't take any parameters",
     "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"},
    {SS_MAXMIP, Sampler::Float, -1, "gpu_set_texmaxmip() - should be passed a single parameter",
     "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)",
     "gpu_get_texmaxmip() - shouldn't take any parameters", "gpu_get_texmaxmip_ext() - should take stage index"},
    {SS_MAXANISO, Sampler::Aniso, -1, "gpu_set_texmaxaniso() - should be passed a single parameter",
     "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)",
     "gpu_get_texmaxaniso() - shouldn't take any parameters", "gpu_get_texmaxaniso_ext() - should take stage index"},
    {SS_MIPENABLE, Sampler::Int, -1, "gpu_set_texmipenable() - should be passed a single parameter",
     "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)",
     "gpu_get_texmipenable() - shouldn't take any parameters",
     "gpu_get_texmipenable_ext() - should take stage index"},
};
// The row numbers of kSamplers. A new row needs its name at the same position here.
enum : int { kFilter, kRepeat, kMipFilter, kMipBias, kMinMip, kMaxMip, kMaxAniso, kMipEnable };

// Stages run from 0 to TEXTURE_STAGE_COUNT - 1. The unsigned comparison refuses negative stages
// too.
bool ValidStage(uint32_t stage) { return stage < uint32_t(TEXTURE_STAGE_COUNT); }

// Sets the row's sampler state(s) on stages first..last from the value argument.
void SetSampler(const SamplerAccess& row, RValue* args, int argc, int valueIndex, int first, int last) {
    // The value is worked out once before any stage is written, so a refused value changes no
    // stage. valueIndex is 0 for the setters of all stages and 1 for the _ext ones, whose first
    // argument is the stage.
    uint32_t value = 0;
    switch (row.kind) {
        // The state is a 32-bit word, so a float is stored by its bit pattern and not converted to
        // a whole number. SamplerAnswer turns the bits back.
        case Sampler::Float: value = RenderState_FloatBits(Arg_GetFloat(args, argc, valueIndex)); break;
        case Sampler::Filter: value = Flag(args, argc, valueIndex); break;
        // The stored word is the opposite of the script's flag: repeat on is stored as 0 and off
        // as 1.
        case Sampler::Repeat: value = Flag(args, argc, valueIndex) ^ 1u; break;
        case Sampler::Int: value = Int(args, argc, valueIndex); break;
        case Sampler::Aniso:
            value = Int(args, argc, valueIndex);
            // Outside 1 to 16 the call only prints a line and returns; no script error is raised,
            // unlike in the range test of F_SetState.
            if (value < 1 || value > 16) {
                Core_OutputPrintf("gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
                return;
            }
            break;
    }
    for (int stage = first; stage <= last; ++stage) {
        RenderStateManager::SetSamplerState(stage, row.sampler, value);
        // Filters and addressing come in pairs (min with mag, v with u).
        if (row.kind == Sampler::Filter || row.kind == Sampler::Repeat) {
            // Relies on the SS_ constants of a pair being neighbours, with the min filter right
            // after SS_MAGFILTER and the v address right after SS_ADDRESSU. The getters read only
            // the first of the two.
            RenderStateManager::SetSamplerState(stage, row.sampler + 1, value);
        }
    }
}

// Sets the state on every stage, so it also overwrites what an _ext setter gave to a single one.
template <int N>
BUILTIN(F_SetSamplerAll) {
    Real(result, -1);
    if (!Count(argc, 1, kSamplers[N].setMessage)) return;
    SetSampler(kSamplers[N], args, argc, 0, 0, TEXTURE_STAGE_COUNT - 1);
}

template <int N>
BUILTIN(F_SetSamplerExt) {
    Real(result, -1);
    if (!Count(argc, 2, kSamplers[N].setExtMessage)) return;
    const uint32_t stage = Int(args, argc, 0);
    // A stage out of range is ignored without a message. This has to come before SetSampler, which
    // does not test the stages it is given.
    if (!ValidStage(stage)) return;
    SetSampler(kSamplers[N], args, argc, 1, int(stage), int(stage));
}

// Undoes the conversion of SetSampler for each kind. A filter is on only for the stored value 1,
// and repeat only for 0, so any other address mode answers 0. The remaining kinds answer the
// stored number.
double SamplerAnswer(const SamplerAccess& row, int stage) {
    const uint32_t value = RenderStateManager::GetSamplerState(stage, row.sampler);
    switch (row.kind) {
        case Sampler::Float: return double(RenderState_BitsFloat(value));
        case Sampler::Filter: return value == 1 ? 1.0 : 0.0;
        case Sampler::Repeat: return value == 0 ? 1.0 : 0.0;
        default: return double(value);
    }
}

// Reads stage 0 for the whole device. After an _ext setter the other stages can differ from this
// answer.
template <int N>
BUILTIN(F_GetSamplerStage0) {
    (void)args;
    Real(result, kSamplers[N].preset);
    if (!Count(argc, 0, kSamplers[N].getMessage)) return;
    Real(result, SamplerAnswer(kSamplers[N], 0));
}

template <int N>
BUILTIN(F_GetSamplerExt) {
    // The preset stays the answer for a wrong count and for a stage out of range: 0 for filter and
    // repeat, -1 for the other rows.
    Real(result, kSamplers[N].preset);
    if (!Count(argc, 1, kSamplers[N].getExtMessage)) return;
    const uint32_t stage = Int(args, argc, 0);
    if (!ValidStage(stage)) return;
    Real(result, SamplerAnswer(kSamplers[N], int(stage)));
}

// ---- Blending.

BUILTIN(F_SetBlendMode) {
    Real(result, -1);
    if (!Count(argc, 1, "gpu_set_blendmode() - should be passed a single parameter")) return;
    const uint32_t mode = Int(args, argc, 0);
    // Mode 3 gives factors 1 and 4 with add, and mode 5 gives 5 and 2 with subtract. 6, or -1 read
    // as an unsigned number, gives mode 0.
    const BlendMode& blend = mode < 6 ? kBlendModes[mode] : kBlendModes[0];
    SetFactors(blend.source, blend.destination, blend.source, blend.destination, false);
    // A mode also decides the operation, for colour and alpha alike, so it replaces an equation
    // set earlier by gpu_set_blendequation.
    Set(RS_BLENDOP, blend.operation);
    Set(RS_BLENDOPALPHA, blend.operation);
}

BUILTIN(F_SetBlendModeExt) {
    Real(result, -1);
    double v[2];
    // The only caller of Values that accepts longer arrays; elements after the second are ignored.
    if (!Values(argc, args, 2, true, "gpu_set_blendmode_ext() - should be passed two parameters",
                "gpu_set_blendmode_ext() - invalid array (must be 2 values)", v))
        return;
    // Changes only the factors. The operation stays as it was, so after gpu_set_blendmode(5) the
    // new factors are still used with subtract until a mode or an equation is set.
    SetFactors(ToInt(v[0]), ToInt(v[1]), ToInt(v[0]), ToInt(v[1]), false);
}

BUILTIN(F_SetBlendModeExtSepAlpha) {
    Real(result, -1);
    double v[4];
    if (!Values(argc, args, 4, false, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)", v))
        return;
    // The order is source and destination for colour, then source and destination for alpha.
    SetFactors(ToInt(v[0]), ToInt(v[1]), ToInt(v[2]), ToInt(v[3]), true);
}

BUILTIN(F_SetBlendEquation) {
    Real(result, -1);
    if (!Count(argc, 1, "gpu_set_blendequation() - should be passed a single parameter")) return;
    const uint32_t op = EquationToOp(Int(args, argc, 0));
    Set(RS_BLENDOP, op);
    Set(RS_BLENDOPALPHA, op);
    // The factor setters write this same switch, so the latest call decides: a plain equation
    // turns separate alpha off even if gpu_set_blendmode_ext_sepalpha had turned it on. The alpha
    // factors recorded by that call stay in their states.
    Set(RS_SEPALPHAENABLE, 0);
}

BUILTIN(F_SetBlendEquationSepAlpha) {
    Real(result, -1);
    if (!Count(argc, 2, "gpu_set_blendequation_sepalpha() - should be passed two parameters")) return;
    // The first equation is for colour and the second for alpha; each is translated on its own.
    Set(RS_BLENDOP, EquationToOp(Int(args, argc, 0)));
    Set(RS_BLENDOPALPHA, EquationToOp(Int(args, argc, 1)));
    // Turns separate alpha on for the factors too, so the alpha factors recorded last now count
    // beside the alpha operation.
    Set(RS_SEPALPHAENABLE, 1);
}

BUILTIN(F_GetBlendMode) {
    (void)args;
    // The answer when the factors match none of the modes tried below, for instance after
    // gpu_set_blendmode_ext with a free choice.
    Real(result, -1);
    if (!Count(argc, 0, "gpu_get_blendmode() - shouldn't take any arguments")) return;
    const uint32_t source = Get(RS_SRCBLEND), destination = Get(RS_DESTBLEND);
    // A mode has the same factors for colour and alpha, so a state where they differ cannot be
    // one.
    if (source != Get(RS_SRCBLENDALPHA) || destination != Get(RS_DESTBLENDALPHA)) return;
    // Modes 0 to 3 by their factors; the operation is not looked at.
    for (int mode = 0; mode < 4; ++mode) {
        // Mode 5 has the factors 5 and 2 of mode 1 and therefore reads back as 1. Mode 4, with 2
        // and 2, matches none of the first four and answers -1.
        if (kBlendModes[mode].source == source && kBlendModes[mode].destination == destination) {
            Real(result, mode);
            return;
        }
    }
}

void AnswerStates(RValue& result, const int* states, int count) {
    // Holds at most four values, so count must not exceed 4; the callers pass 2 and 4.
    double values[4];
    for (int i = 0; i < count; ++i) values[i] = Get(states[i]);
    // Replaces the real the caller put into result. A real owns no memory, so nothing has to be
    // freed first.
    Array_FromReals(&result, values, count);
}

BUILTIN(F_GetBlendModeExt) {
    (void)args;
    Real(result, -1);
    if (!Count(argc, 0, "gpu_get_blendmode_ext() - shouldn't take any arguments")) return;
    const int states[] = {RS_SRCBLEND, RS_DESTBLEND};
    AnswerStates(result, states, 2);
}

BUILTIN(F_GetBlendModeExtSepAlpha) {
    (void)args;
    Real(result, -1);
    if (!Count(argc, 0, "gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments")) return;
    const int states[] = {RS_SRCBLEND, RS_DESTBLEND, RS_SRCBLENDALPHA, RS_DESTBLENDALPHA};
    AnswerStates(result, states, 4);
}

BUILTIN(F_GetBlendEquation) {
    (void)args;
    Real(result, 0);
    if (!Count(argc, 0, "gpu_get_blendequation() - shouldn't take any arguments")) return;
    // Looks at the colour operation only. When the alpha operation was set separately, the
    // _sepalpha getter is needed to see it.
    Real(result, OpToEquation(Get(RS_BLENDOP)));
}

BUILTIN(F_GetBlendEquationSepAlpha) {
    (void)args;
    Real(result, -1);
    if (!Count(argc, 0, "gpu_get_blendequation_sepalpha() - shouldn't take any arguments")) return;
    // Colour first and alpha second, as gpu_set_blendequation_sepalpha takes them.
    const double values[] = {OpToEquation(Get(RS_BLENDOP)), OpToEquation(Get(RS_BLENDOPALPHA))};
    Array_FromReals(&result, values, 2);
}

// ---- Colour writes and fog.

BUILTIN(F_SetColourWriteEnable) {
    Real(result, -1);
    double v[4];
    if (!Values(argc, args, 4, false, "gpu_set_colourwriteenable() - should be passed four parameters",
                "gpu_set_colourwriteenable() - invalid array (must be 4 values)", v))
        return;
    // Value i sets bit i, and any non-zero number counts as on: (1, 1, 1, 0) gives 7 and four ones
    // give 15.
    uint32_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        if (v[i] != 0.0) mask |= 1u << i;
    }
    Set(RS_COLORWRITEENABLE, mask);
}

BUILTIN(F_GetColourWriteEnable) {
    (void)args;
    Real(result, 0);
    if (!Count(argc, 0, "gpu_get_colourwriteenable() - shouldn't take any arguments")) return;
    const uint32_t mask = Get(RS_COLORWRITEENABLE);
    // Takes the mask apart in the same bit order, so the array can be passed straight back to the
    // setter: 7 answers 1, 1, 1, 0.
    const double values[] = {double(mask & 1), double((mask >> 1) & 1), double((mask >> 2) & 1),
                             double((mask >> 3) & 1)};
    Array_FromReals(&result, values, 4);
}

BUILTIN(F_SetFog) {
    Real(result, -1);
    double v[4];
    if (!Values(argc, args, 4, false, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
                "gpu_set_fog() - invalid array (must be 4 values)", v))
        return;
    const bool enable = v[0] != 0.0;
    Set(RS_FOGENABLE, enable ? 1u : 0u);
    // Turning fog off leaves colour, start and end as they were recorded, and gpu_get_fog still
    // answers them. The four values must be passed even then.
    if (!enable) return;
    // Keeps the three colour bytes and forces the top byte to 255: 0x123456 is stored as
    // 0xFF123456.
    Set(RS_FOGCOLOR, (ToInt(v[1]) & 0xFFFFFFu) | 0xFF000000u);
    // The distances are narrowed to float and stored as bit patterns; F_GetFog turns them back.
    Set(RS_FOGSTART, RenderState_FloatBits(float(v[2])));
    Set(RS_FOGEND, RenderState_FloatBits(float(v[3])));
}

BUILTIN(F_GetFog) {
    (void)argc, (void)args;
    // The colour comes back with the top byte the setter added, so 255 reads back as 4278190335.
    // Arguments are not counted here, unlike in most getters.
    const double values[] = {Get(RS_FOGENABLE) != 0 ? 1.0 : 0.0, double(Get(RS_FOGCOLOR)),
                             double(RenderState_BitsFloat(Get(RS_FOGSTART))),
                             double(RenderState_BitsFloat(Get(RS_FOGEND)))};
    Array_FromReals(&result, values, 4);
}

// ---- Depth, sprite culling, scissor, state stack.

BUILTIN(F_SetDepth) {
    Real(result, -1);
    if (!Count(argc, 1, "gpu_set_depth() - wrong number of parameters (takes a single numeric parameter)")) return;
    GR_SetDepthUnclamped(Arg_GetFloat(args, argc, 0));
}

BUILTIN(F_GetDepth) {
    (void)args;
    Real(result, 0);
    if (!Count(argc, 0, "gpu_get_depth() - shouldn't take any arguments")) return;
    Real(result, double(GR_GetDepth()));
}

// Stand-ins until the sprite area installs the culling switch.
BUILTIN(F_SpriteCullStandIn) { (void)argc, (void)args, Real(result, 0); }

// Reads one number of the rectangle from a struct. A member that is missing or unset gives false
// and leaves out as it was.
bool ScissorMember(ZQObjectBase* object, const char* name, int32_t* out) {
    const RValue* member = object->FindMemberByName(name);
    if (member == nullptr || RValue_Kind(member) == VALUE_UNSET) return false;
    *out = RValue_AsInt32(member);
    return true;
}

BUILTIN(F_SetScissor) {
    // The answer in every case, whether the scissor was changed or not.
    Real(result, -1);
    int32_t rect[4] = {};
    // Takes either one struct with x, y, w and h, which is the form gpu_get_scissor answers, or
    // four numbers. The null test comes before the first member is looked up.
    if (argc == 1 && RValue_Kind(&args[0]) == VALUE_OBJECT && args[0].obj != nullptr) {
        const char* names[] = {"x", "y", "w", "h"};
        for (int i = 0; i < 4; ++i) {
            // The rectangle is collected completely before anything is set, so one missing member
            // leaves the old scissor in place.
            if (!ScissorMember(args[0].obj, names[i], &rect[i])) return;
        }
    } else if (argc >= 4) {
        // Arguments after the fourth are ignored.
        for (int i = 0; i < 4; ++i) rect[i] = Arg_GetInt32(args, argc, i);
    } else {
        // Neither form fits: the call returns without a message and without a change.
        return;
    }
    // Vertices still waiting in the batch were queued under the old rectangle. They have to be
    // drawn first, or the new one would clip them.
    GR_FlushVerts();
    GR_SetScissor(rect[0], rect[1], rect[2], rect[3]);
}

BUILTIN(F_GetScissor) {
    (void)argc, (void)args;
    const GfxIntRect rect = GR_GetScissor();
    // A new struct on every call, so a script that changes its members does not move the scissor
    // until it passes the struct to gpu_set_scissor.
    ZQObjectBase* object = ZQObjectBase_Alloc(Object_DefaultCapacity(), int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    object->AddRealByName("x", rect.x, 0);
    object->AddRealByName("y", rect.y, 0);
    object->AddRealByName("w", rect.width, 0);
    object->AddRealByName("h", rect.height, 0);
    RValue_InitObject(&result, object);
}

BUILTIN(F_PushState) {
    (void)argc, (void)args;
    Real(result, -1);
    // Has to be matched by a gpu_pop_state, which brings back the states saved here; everything
    // set in between is then undone.
    RenderStateManager::PushState();
}

BUILTIN(F_PopState) {
    (void)argc, (void)args;
    Real(result, -1);
    RenderStateManager::PopState(false);
}

BUILTIN(F_GetStateMap) {
    (void)argc, (void)args;
    // Answers the number of the ds_map that holds the snapshot. gpu_set_state takes that number to
    // restore it.
    Real(result, GpuState_Snapshot());
}

BUILTIN(F_SetStateMap) {
    Real(result, -1);
    if (!Count(argc, 1, "gpu_set_state() - wrong number of arguments - should take ds_map")) return;
    // The restore reports by its result whether it could use the index; only a refusal raises the
    // error.
    if (!GpuState_Restore(Arg_GetInt32(args, argc, 0))) Core_RaiseError("gpu_set_state() - ds_map index is invalid");
}

// ---- Flushes.

BUILTIN(F_DrawFlush) {
    (void)argc, (void)args;
    Real(result, 0);
    GR_FlushVerts();
}

BUILTIN(F_DrawTextureFlush) {
    (void)argc, (void)args;
    Real(result, 0);
    // Draws what is still in the batch first, because those vertices may use textures that the
    // next call flushes.
    GR_FlushVerts();
    GR_Texture_FlushAll(false);
    if (!g_quiet) Debug_AddEventMessage(DEBUG_EVENT_GRAPHICS, "Flushed all textures");
}

// In registration order, the setters before the getters. The number in F_SetState<N> is a row of
// kStateSetters and the one in F_GetState<N> a row of kStateGetters, so the same number means
// different states. A count of -1 marks functions that accept an array or struct as well as single
// numbers and test argc themselves. Both spellings of a name, such as texfilter and tex_filter,
// share one function.
const BuiltinRow kGpuRows[] = {
    {"gpu_set_blendenable", 1, F_SetState<0>},
    {"gpu_set_blendmode", 1, F_SetBlendMode},
    {"gpu_set_blendmode_ext", -1, F_SetBlendModeExt},
    {"gpu_set_blendmode_ext_sepalpha", -1, F_SetBlendModeExtSepAlpha},
    {"gpu_set_blendequation", 1, F_SetBlendEquation},
    {"gpu_set_blendequation_sepalpha", 2, F_SetBlendEquationSepAlpha},
    {"gpu_set_colourwriteenable", -1, F_SetColourWriteEnable},
    {"gpu_set_colorwriteenable", -1, F_SetColourWriteEnable},
    {"gpu_set_alphatestenable", 1, F_SetState<1>},
    {"gpu_set_alphatestref", 1, F_SetState<2>},
    {"gpu_set_ztestenable", 1, F_SetState<3>},
    {"gpu_set_zwriteenable", 1, F_SetState<4>},
    {"gpu_set_zfunc", 1, F_SetState<5>},
    {"gpu_set_cullmode", 1, F_SetState<6>},
    {"gpu_set_fog", -1, F_SetFog},
    {"gpu_set_depth", 1, F_SetDepth},
    {"gpu_set_sprite_cull", 1, F_SpriteCullStandIn},
    {"gpu_set_scissor", -1, F_SetScissor},
    {"gpu_set_stencil_enable", 1, F_SetState<7>},
    {"gpu_set_stencil_func", 1, F_SetState<8>},
    {"gpu_set_stencil_ref", 1, F_SetState<9>},
    {"gpu_set_stencil_read_mask", 1, F_SetState<10>},
    {"gpu_set_stencil_write_mask", 1, F_SetState<11>},
    {"gpu_set_stencil_fail", 1, F_SetState<12>},
    {"gpu_set_stencil_depth_fail", 1, F_SetState<13>},
    {"gpu_set_stencil_pass", 1, F_SetState<14>},
    {"gpu_set_texfilter", 1, F_SetSamplerAll<kFilter>},
    {"gpu_set_tex_filter", 1, F_SetSamplerAll<kFilter>},
    {"gpu_set_texfilter_ext", 2, F_SetSamplerExt<kFilter>},
    {"gpu_set_tex_filter_ext", 2, F_SetSamplerExt<kFilter>},
    {"gpu_set_texrepeat", 1, F_SetSamplerAll<kRepeat>},
    {"gpu_set_tex_repeat", 1, F_SetSamplerAll<kRepeat>},
    {"gpu_set_texrepeat_ext", 2, F_SetSamplerExt<kRepeat>},
    {"gpu_set_tex_repeat_ext", 2, F_SetSamplerExt<kRepeat>},
    {"gpu_set_tex_mip_filter", 1, F_SetSamplerAll<kMipFilter>},
    {"gpu_set_tex_mip_filter_ext", 2, F_SetSamplerExt<kMipFilter>},
    {"gpu_set_tex_mip_bias", 1, F_SetSamplerAll<kMipBias>},
    {"gpu_set_tex_mip_bias_ext", 2, F_SetSamplerExt<kMipBias>},
    {"gpu_set_tex_min_mip", 1, F_SetSamplerAll<kMinMip>},
    {"gpu_set_tex_min_mip_ext", 2, F_SetSamplerExt<kMinMip>},
    {"gpu_set_tex_max_mip", 1, F_SetSamplerAll<kMaxMip>},
    {"gpu_set_tex_max_mip_ext", 2, F_SetSamplerExt<kMaxMip>},
    {"gpu_set_tex_max_aniso", 1, F_SetSamplerAll<kMaxAniso>},
    {"gpu_set_tex_max_aniso_ext", 2, F_SetSamplerExt<kMaxAniso>},
    {"gpu_set_tex_mip_enable", 1, F_SetSamplerAll<kMipEnable>},
    {"gpu_set_tex_mip_enable_ext", 2, F_SetSamplerExt<kMipEnable>},
    {"gpu_push_state", 0, F_PushState},
    {"gpu_pop_state", 0, F_PopState},
    {"gpu_set_state", 1, F_SetStateMap},

    {"gpu_get_blendenable", 0, F_GetState<0>},
    {"gpu_get_blendmode", 0, F_GetBlendMode},
    {"gpu_get_blendmode_ext", 0, F_GetBlendModeExt},
    {"gpu_get_blendmode_ext_sepalpha", 0, F_GetBlendModeExtSepAlpha},
    {"gpu_get_blendmode_src", 0, F_GetState<1>},
    {"gpu_get_blendmode_dest", 0, F_GetState<2>},
    {"gpu_get_blendmode_srcalpha", 0, F_GetState<3>},
    {"gpu_get_blendmode_destalpha", 0, F_GetState<4>},
    {"gpu_get_blendequation", 0, F_GetBlendEquation},
    {"gpu_get_blendequation_sepalpha", 0, F_GetBlendEquationSepAlpha},
    {"gpu_get_colorwriteenable", 0, F_GetColourWriteEnable},
    {"gpu_get_colourwriteenable", 0, F_GetColourWriteEnable},
    {"gpu_get_alphatestenable", 0, F_GetState<5>},
    {"gpu_get_alphatestref", 0, F_GetState<6>},
    {"gpu_get_ztestenable", 0, F_GetState<7>},
    {"gpu_get_zwriteenable", 0, F_GetState<8>},
    {"gpu_get_zfunc", 0, F_GetState<9>},
    {"gpu_get_cullmode", 0, F_GetState<10>},
    {"gpu_get_fog", 0, F_GetFog},
    {"gpu_get_depth", 0, F_GetDepth},
    {"gpu_get_sprite_cull", 0, F_SpriteCullStandIn},
    {"gpu_get_scissor", 0, F_GetScissor},
    {"gpu_get_stencil_enable", 0, F_GetState<11>},
    {"gpu_get_stencil_func", 0, F_GetState<12>},
    {"gpu_get_stencil_ref", 0, F_GetState<13>},
    {"gpu_get_stencil_read_mask", 0, F_GetState<14>},
    {"gpu_get_stencil_write_mask", 0, F_GetState<15>},
    {"gpu_get_stencil_fail", 0, F_GetState<16>},
    {"gpu_get_stencil_depth_fail", 0, F_GetState<17>},
    {"gpu_get_stencil_pass", 0, F_GetState<18>},
    {"gpu_get_texfilter", 0, F_GetSamplerStage0<kFilter>},
    {"gpu_get_tex_filter", 0, F_GetSamplerStage0<kFilter>},
    {"gpu_get_texfilter_ext", 1, F_GetSamplerExt<kFilter>},
    {"gpu_get_tex_filter_ext", 1, F_GetSamplerExt<kFilter>},
    {"gpu_get_texrepeat", 0, F_GetSamplerStage0<kRepeat>},
    {"gpu_get_tex_repeat", 0, F_GetSamplerStage0<kRepeat>},
    {"gpu_get_texrepeat_ext", 1, F_GetSamplerExt<kRepeat>},
    {"gpu_get_tex_repeat_ext", 1, F_GetSamplerExt<kRepeat>},
    {"gpu_get_tex_mip_filter", 0, F_GetSamplerStage0<kMipFilter>},
    {"gpu_get_tex_mip_filter_ext", 1, F_GetSamplerExt<kMipFilter>},
    {"gpu_get_tex_mip_bias", 0, F_GetSamplerStage0<kMipBias>},
    {"gpu_get_tex_mip_bias_ext", 1, F_GetSamplerExt<kMipBias>},
    {"gpu_get_tex_min_mip", 0, F_GetSamplerStage0<kMinMip>},
    {"gpu_get_tex_min_mip_ext", 1, F_GetSamplerExt<kMinMip>},
    {"gpu_get_tex_max_mip", 0, F_GetSamplerStage0<kMaxMip>},
    {"gpu_get_tex_max_mip_ext", 1, F_GetSamplerExt<kMaxMip>},
    {"gpu_get_tex_max_aniso", 0, F_GetSamplerStage0<kMaxAniso>},
    {"gpu_get_tex_max_aniso_ext", 1, F_GetSamplerExt<kMaxAniso>},
    {"gpu_get_tex_mip_enable", 0, F_GetSamplerStage0<kMipEnable>},
    {"gpu_get_tex_mip_enable_ext", 1, F_GetSamplerExt<kMipEnable>},
    {"gpu_get_state", 0, F_GetStateMap},
};

// Kept apart from the gpu_ rows so that the two families can be registered at different points.
const BuiltinRow kFlushRows[] = {
    {"draw_flush", 0, F_DrawFlush},
    {"draw_texture_flush", 0, F_DrawTextureFlush},
};

}  // namespace

// A view of the table and not a copy. The table is constant and lives as long as the program, so
// the span may be kept.
std::span<const BuiltinRow> Builtins_GpuRows() { return kGpuRows; }
std::span<const BuiltinRow> Builtins_FlushRows() { return kFlushRows; }
void Builtins_3D_SetQuiet(bool quiet) { g_quiet = quiet; }
