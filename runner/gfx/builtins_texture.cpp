/*
 * Answers script questions about texture values, carries out preload, load and scale requests, and
 * passes the vector cache's settings and figures through. A texture value is read from argument 0
 * at 64 bits, then resolved either to a texture id or to the texture's entry; a value without a
 * texture gets a default answer or no action. The work itself is done by the texture table and the
 * vector cache, so no state is kept here. Scripts reach the functions through three row tables,
 * handed out as spans; the texel-size pair has its own because another registrar adds it.
 */
#include "runner/gfx/builtins_texture.h"

#include <algorithm>
#include <cmath>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/rvalue.h"
#include "runner/core/value_array.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/texture_value.h"
#include "runner/gfx/vector_cache.h"
#include "runner/sprite/image_decode.h"

namespace {

// Kept at 64 bits because the value may be a page entry's handle as well as a small texture id.
int64_t TextureArgument(RValue* args, int argc) { return Arg_GetPointerOrNumber(args, argc, 0); }

// The part of its texture a value's image covers: 1 without a texture.
void F_TextureGetWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, GR_Texture_GetUVWidth(Texture_IdFromValue(TextureArgument(args, argc))));
}
void F_TextureGetHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, GR_Texture_GetUVHeight(Texture_IdFromValue(TextureArgument(args, argc))));
}

// Coordinates only for a texture page entry handle whose texture exists.
void F_TextureGetUVs(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const TexturePageEntry* entry = nullptr;
    const TextureEntry* texture = TextureValue_Entry(TextureArgument(args, argc), &entry);
    // Left unset here, so TextureValue_EntryUVs has to fill all eight places even when the entry
    // or the texture is null.
    double uvs[8];
    TextureValue_EntryUVs(entry, texture, uvs);
    Array_FromReals(&result, uvs, 8);
}

// Queues the loading of the value's texture; once it is in, touches it.
void F_TexturePreload(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitUndefined(&result);
    const int32_t id = Texture_IdFromValue(TextureArgument(args, argc));
    // A negative id means the value has no texture; the call then does nothing and raises no
    // error.
    if (id >= 0) GR_Texture_Preload(id);
}

// Loads the value's texture; the priority is taken and not used.
void F_TextureSetPriority(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitUndefined(&result);
    const int32_t id = Texture_IdFromValue(TextureArgument(args, argc));
    if (id >= 0) GR_Texture_Touch(id);
}

// The largest scale taken: a texture reduced 2^30 times is a single pixel.
constexpr double kMaxTextureGlobalScale = 1073741824.0;

// A whole power of two from 1 up; anything else is refused and the setting
// stays. Pages decoded from now on are reduced by it; those already made
// keep their size.
void F_TextureGlobalScale(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitUndefined(&result);
    const double scale = Arg_GetReal(args, argc, 0);
    int exponent = 0;
    // frexp splits a number into a fraction from 0.5 up to 1 and a power of two, so only powers of
    // two give exactly 0.5: 8 is 0.5 * 2^4 and passes, 6 is 0.75 * 2^3 and is refused. The range
    // test is still needed, since 0.25 also has the fraction 0.5. NaN fails the comparisons.
    const bool powerOfTwo = scale >= 1.0 && scale <= kMaxTextureGlobalScale && std::frexp(scale, &exponent) == 0.5;
    if (!powerOfTwo) {
        Core_RaiseError("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
        return;
    }
    // The cast is exact: a whole number of at most 2^30 fits in 32 bits.
    g_TextureGlobalScale.store(int32_t(scale));
}

void F_TextureGetTexelWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const TextureEntry* texture = TextureValue_Entry(TextureArgument(args, argc));
    RValue_InitReal(&result, texture != nullptr ? texture->texelWidth : 1.0);
}
void F_TextureGetTexelHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const TextureEntry* texture = TextureValue_Entry(TextureArgument(args, argc));
    RValue_InitReal(&result, texture != nullptr ? texture->texelHeight : 1.0);
}

// The vector sprite cache's settings and figures; the 32-bit answers are
// held to their range.
int32_t Int32Of(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

void F_VectorCacheLimit(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitUndefined(&result);
    VectorCache_SetLimit(Arg_GetInt64(args, argc, 0));
}
void F_VectorCachePruneFraction(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitUndefined(&result);
    // The fraction is read as a float, so 0.1 is passed on as about 0.100000001.
    VectorCache_SetPruneFraction(Arg_GetFloat(args, argc, 0));
}
void F_VectorCachePruneAge(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitUndefined(&result);
    VectorCache_SetPruneAge(Arg_GetInt64(args, argc, 0));
}
void F_VectorCacheGetLimit(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // A limit of 3000000000 is answered as 2147483647 instead of wrapping round to a negative
    // number.
    RValue_InitInt32(&result, Int32Of(VectorCache_Limit()));
}
void F_VectorCacheGetPruneFraction(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitReal(&result, double(VectorCache_PruneFraction()));
}
void F_VectorCacheGetPruneAge(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitInt32(&result, Int32Of(VectorCache_PruneAge()));
}
void F_VectorCacheGetUsed(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitInt32(&result, Int32Of(VectorCache_Used()));
}
void F_VectorCacheGetMaxUsed(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitInt32(&result, Int32Of(VectorCache_MaxUsed()));
}
void F_VectorCacheGetOldestEntryAge(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // The age is answered at its full 64 bits, so it needs no clamping.
    RValue_InitInt64(&result, VectorCache_OldestAge());
}

const BuiltinRow kVectorCacheRows[] = {
    {"vector_sprite_cache_limit", 1, F_VectorCacheLimit},
    {"vector_sprite_cache_prune_fraction", 1, F_VectorCachePruneFraction},
    {"vector_sprite_cache_prune_age", 1, F_VectorCachePruneAge},
    {"vector_sprite_cache_get_limit", 0, F_VectorCacheGetLimit},
    {"vector_sprite_cache_get_prune_fraction", 0, F_VectorCacheGetPruneFraction},
    {"vector_sprite_cache_get_prune_age", 0, F_VectorCacheGetPruneAge},
    {"vector_sprite_cache_get_used", 0, F_VectorCacheGetUsed},
    {"vector_sprite_cache_get_max_used", 0, F_VectorCacheGetMaxUsed},
    {"vector_sprite_cache_get_oldest_entry_age", 0, F_VectorCacheGetOldestEntryAge},
};

const BuiltinRow kTextureRows[] = {
    {"texture_get_width", 1, F_TextureGetWidth},
    {"texture_get_height", 1, F_TextureGetHeight},
    {"texture_preload", 1, F_TexturePreload},
    {"texture_set_priority", 2, F_TextureSetPriority},
    {"texture_global_scale", 1, F_TextureGlobalScale},
    {"texture_get_uvs", 1, F_TextureGetUVs},
};

const BuiltinRow kTexelRows[] = {
    {"texture_get_texel_width", 1, F_TextureGetTexelWidth},
    {"texture_get_texel_height", 1, F_TextureGetTexelHeight},
};

}  // namespace

// The spans view tables with static storage, so they stay valid for the whole run.
std::span<const BuiltinRow> Builtins_TextureRows() { return kTextureRows; }
std::span<const BuiltinRow> Builtins_TexelRows() { return kTexelRows; }
std::span<const BuiltinRow> Builtins_VectorCacheRows() { return kVectorCacheRows; }
