// The argument readers the particle built-ins share: systems, emitters,
// types, assets and layers by their reference conventions, each raising the
// built-in's argument message for a bad one. Inside the particle area only.
#pragma once

#include <cstdint>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/core/room.h"
#include "runner/core/value_hooks.h"
#include "runner/particle/particle_asset.h"
#include "runner/particle/particle_system.h"
#include "runner/particle/particle_type.h"
#include "runner/room/layer.h"
#include "runner/room/room_elements.h"

namespace particle_args {

constexpr uint32_t kRefSprite = 0x1000001, kRefEmitter = 0x4000008, kRefType = 0x4000010, kRefLayer = 0x8000006;

struct Args {
    RValue* v;
    int n;
    float F(int i) const { return Arg_GetFloat(v, n, i); }
    int32_t I(int i) const { return Arg_GetInt32(v, n, i); }
    bool B(int i) const { return Arg_GetBool(v, n, i); }
    // A system that must exist (unless unchecked; lenient: a wrong kind is -1).
    int32_t System(int i, bool checked = true, bool lenient = false) const {
        return Arg_GetRefIndexValidated(v, n, i, int32_t(REF_PARTICLE_SYSTEM_INSTANCE), ParticleSystem_Exists, !checked,
                                        lenient);
    }
    // An emitter slot below the emitter count of the system.
    int32_t Emitter(int i, int32_t system) const {
        const ParticleSystem* s = ParticleSystem_Find(system);
        return Arg_GetRefIndexChecked(v, n, i, int32_t(kRefEmitter), s != nullptr ? s->emitterCount : 0, nullptr,
                                      false, false);
    }
    // A type that exists.
    int32_t Type(int i) const {
        return Arg_GetRefIndexChecked(v, n, i, int32_t(kRefType), ParticleType_Count(), ParticleType_Slots(), false,
                                      false);
    }
    // Any type index, unchecked.
    int32_t AnyType(int i) const { return Arg_GetRefIndexChecked(v, n, i, int32_t(kRefType), 0, nullptr, true, false); }
    // A particle-system asset that exists (unless unchecked; lenient: a
    // wrong kind is -1).
    int32_t Asset(int i, bool checked = true, bool lenient = false) const {
        return Arg_GetRefIndexValidated(v, n, i, int32_t(kParticleSystemAssetRef), ParticleSystemAsset_Exists, !checked,
                                        lenient);
    }
    // The layer of the target room named by the argument (a name, or an id
    // or layer reference); a missing layer raises and gives null.
    RoomLayer* Layer(int i) const {
        CRoom* room = Room_GetTargetRoom();
        if (RValue_Kind(Arg_GetValue(v, n, i)) == VALUE_STRING) {
            const char* name = Arg_GetString(v, n, i);
            RoomLayer* layer = room != nullptr ? room->FindLayerByName(name) : nullptr;
            if (layer == nullptr) {
                Core_RaiseError("%s invalid argument %d layer name (%s) does not exist", Value_CurrentFunctionName(),
                                i + 1, name);
            }
            return layer;
        }
        const int32_t id = Arg_GetRefIndexChecked(v, n, i, int32_t(kRefLayer), 0, nullptr, true, false);
        RoomLayer* layer = room != nullptr ? room->FindLayerById(id) : nullptr;
        if (layer == nullptr) {
            Core_RaiseError("%s invalid argument %d layer ID (%d) does not exist", Value_CurrentFunctionName(), i + 1, id);
        }
        return layer;
    }
};

// Sets the result to a reference (an index of -1 carries 0xFFFFFFFF).
inline void SetRef(RValue& result, uint32_t typeCode, int32_t index) {
    RValue_Free(&result);
    result.v64 = RValue_MakeRef(typeCode, uint32_t(index));
    result.flags = 0;
    result.kind = VALUE_REF;
}

}  // namespace particle_args
