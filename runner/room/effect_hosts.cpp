// The FX object and the native host of filters, with the host's methods.
#include <cstring>

#include "runner/core/gc.h"
#include "runner/gfx/shader.h"
#include "runner/gfx/shader_table.h"
#include "runner/room/layer_effects.h"
#include "runner/room/surface.h"
#include "runner/core/run_clock.h"
#include "runner/vm/script_object.h"

namespace {

// Builds the script object that runs a shader filter on a layer, and the instance object that
// refers to such a host. The host's constructor attaches native methods by name and looks up the
// shader's uniform handles once, so that drawing needs no lookup by uniform name. A method called
// from script finds its host through HostOf and does nothing to an object of another kind. Step
// keeps the running time and layer_begin and layer_end draw, sharing elapsedTime, tempSurface and
// the handle arrays with the drawing code. Both objects are registered with the garbage collector
// and delete themselves when it frees them.
ZQObjectBase* g_hostPrototype = nullptr;

// The host a native method runs on, or null when self is none.
FilterHost* HostOf(CInstance* self) {
    auto* object = reinterpret_cast<ZQObjectBase*>(self);
    return object != nullptr && object->objectKind == OBJECT_KIND_FILTER_HOST ? static_cast<FilterHost*>(object)
                                                                              : nullptr;
}

// Called first by the host methods, so that their early returns still leave a valid result.
void Nothing(RValue& result) { RValue_InitUndefined(&result); }

// Forgets the surface without freeing it: it came from the effects manager's pool, which still
// holds it. Also serves as the dispose method.
void HostCleanup(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    Nothing(result);
    if (FilterHost* host = HostOf(self)) host->tempSurface = -1;
}

void HostStep(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    Nothing(result);
    FilterHost* host = HostOf(self);
    if (host == nullptr) return;
    const int64_t now = Run_Now();
    // A negative startTime means the clock has not begun. The first step only records the start,
    // later ones the distance from it: steps at 5000000 and 5016000 leave elapsedTime at 16000,
    // which SetUniforms divides by 1000000 to give the shader 0.016 seconds.
    if (host->startTime < 0) {
        host->startTime = now;
    } else {
        host->elapsedTime = now - host->startTime;
    }
}

// Gives -1 for a call without arguments. LayerBegin and LayerEnd ignore the id they are given.
int32_t LayerIdOf(int argc, RValue* args) {
    return argc > 0 && args != nullptr ? RValue_AsInt32(&args[0]) : -1;
}

void HostLayerBegin(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    Nothing(result);
    if (FilterHost* host = HostOf(self)) host->LayerBegin(LayerIdOf(argc, args));
}

void HostLayerEnd(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    Nothing(result);
    if (FilterHost* host = HostOf(self)) host->LayerEnd(LayerIdOf(argc, args));
}

// Nothing to prepare here, as LayerBegin takes its surface when it needs one.
void HostRoomStart(RValue& result, CInstance*, CInstance*, int, RValue*) { Nothing(result); }

void HostRoomEnd(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    Nothing(result);
    FilterHost* host = HostOf(self);
    if (host == nullptr) return;
    // Unlike cleanup, this frees the surface itself. The pool's trim drops entries whose surface
    // no longer exists.
    if (host->tempSurface >= 0) GR_Surface_Free(host->tempSurface, false);
    host->tempSurface = -1;
}

// Each row's name serves both as the member name on the host and as the name of the method object.
const struct {
    const char* name;
    NativeFunction function;
    int32_t argc;
} kHostMethods[] = {
    {"cleanup", HostCleanup, 0},       {"step", HostStep, 0},           {"layer_begin", HostLayerBegin, 1},
    {"layer_end", HostLayerEnd, 1},    {"room_start", HostRoomStart, 0}, {"room_end", HostRoomEnd, 0},
    {"@@Dispose@@", HostCleanup, 0},
};

}  // namespace

CScriptRef* Effect_NativeMethod(NativeFunction function, int32_t argc, const char* name) {
    auto* method = new CScriptRef();
    method->builtin = function;
    method->builtinArgc = argc;
    method->name = name;
    return method;
}

FilterHost::FilterHost(int32_t shaderIndex, const char* type, const EffectInfo& info)
    : ZQObjectBase(Object_DefaultCapacity(), int32_t(VALUE_UNSET)), shader(shaderIndex), typeName(type) {
    objectKind = OBJECT_KIND_FILTER_HOST;
    GC_RegisterObject(this);
    ZQObjectBase_SetupNativeClass(this, &g_hostPrototype, "FilterHost", "FilterHostPrototype", nullptr, 0);
    for (const auto& row : kHostMethods) {
        AddObjectByName(row.name, Effect_NativeMethod(row.function, row.argc, row.name), 0);
    }
    const ShaderEntry* entry = Shader_Get(shader);
    if (entry != nullptr) {
        uniformTime = Shader_FindUniform(entry, "vn_vTime");
        uniformPTime = Shader_FindUniform(entry, "vn_pTime");
        uniformSurfaceDimensions = Shader_FindUniform(entry, "vn_pSurfaceDimensions");
        uniformSurfaceTexelSize = Shader_FindUniform(entry, "vn_pSurfaceTexelSize");
        uniformCamOffset = Shader_FindUniform(entry, "vn_pCamOffset");
        uniformPreMultiplyAlpha = Shader_FindUniform(entry, "vn_pPreMultiplyAlpha");
    }
    // The three arrays run parallel to info.parameters. SetUniforms looks the info up again by
    // type name and uses the same index, so the order must not change between the two.
    parameterCount = int32_t(info.parameters.size());
    if (parameterCount == 0) return;
    parameterHandles = new int32_t[size_t(parameterCount)];
    dimensionHandles = new int32_t[size_t(parameterCount)];
    texelSizeHandles = new int32_t[size_t(parameterCount)];
    for (int32_t i = 0; i < parameterCount; ++i) {
        const EffectParameterInfo& parameter = info.parameters[size_t(i)];
        const char* name = parameter.name.c_str();
        // -1 stands for not found, and stays in all three arrays when there is no shader entry.
        parameterHandles[i] = dimensionHandles[i] = texelSizeHandles[i] = -1;
        if (entry == nullptr) continue;
        // For a sampler the handle is a texture stage, not a uniform, and the sprite's size goes
        // into two uniforms named after it: a parameter "mask" looks for "maskDimensions" and
        // "maskTexelSize".
        if (parameter.type == EFFECT_PARAMETER_SAMPLER) {
            parameterHandles[i] = Shader_FindSampler(entry, name);
            dimensionHandles[i] = Shader_FindUniform(entry, (parameter.name + "Dimensions").c_str());
            texelSizeHandles[i] = Shader_FindUniform(entry, (parameter.name + "TexelSize").c_str());
        } else {
            parameterHandles[i] = Shader_FindUniform(entry, name);
        }
    }
}

FilterHost::~FilterHost() {
    delete[] parameterHandles;
    delete[] dimensionHandles;
    delete[] texelSizeHandles;
}

void FilterHost::Free(bool keepSmallMap) {
    ZQObjectBase::Free(keepSmallMap);
    // The base class releases its part first, while the object still exists. Nothing may touch the
    // host after this.
    delete this;
}

void FilterHost::FreeDeferred(bool keepSmallMap, DecrefQueue* queue) {
    ZQObjectBase::FreeDeferred(keepSmallMap, queue);
    delete this;
}

EffectInstance::EffectInstance(ZQObjectBase* effectHost, const char* type)
    : ZQObjectBase(Object_DefaultCapacity(), int32_t(VALUE_UNSET)), host(effectHost), typeName(type) {
    objectKind = OBJECT_KIND_EFFECT_INSTANCE;
    GC_RegisterObject(this);
    // The collector has to hear of this reference, since it is stored in a plain field of an
    // object already registered.
    if (host != nullptr) GC_WriteBarrier(this, host);
}

EffectInstance::~EffectInstance() = default;

bool EffectInstance::Mark(uint32_t* liveBits, int32_t bitCount) {
    if (!ZQObjectBase::Mark(liveBits, bitCount)) return false;
    // Keeps the host alive as long as the instance is reachable. When the base class returns false
    // the host is not visited.
    if (host != nullptr) GC_MarkObject(host, false, this);
    return true;
}

void EffectInstance::Free(bool keepSmallMap) {
    // Only the pointer is dropped: the host is a collected object of its own and is not freed with
    // the instance.
    host = nullptr;
    ZQObjectBase::Free(keepSmallMap);
    delete this;
}

void EffectInstance::FreeDeferred(bool keepSmallMap, DecrefQueue* queue) {
    host = nullptr;
    ZQObjectBase::FreeDeferred(keepSmallMap, queue);
    delete this;
}

void EffectInstance::ClearWeakRefs() {
    host = nullptr;
    ZQObjectBase::ClearWeakRefs();
}
