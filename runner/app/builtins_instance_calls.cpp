// Script-facing instance built-ins of the game family: they read their
// arguments, hand the work to the instance commands and answer instance
// references (noone when nothing is found).
#include "runner/app/builtins_instance_calls.h"

#include <vector>

#include "runner/app/run_command.h"
#include "runner/core/arguments.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/reference.h"
#include "runner/core/room.h"
#include "runner/core/value_hooks.h"
#include "runner/gamedata/options.h"
#include "runner/object/instance_iterator.h"
#include "runner/object/object_type.h"
#include "runner/physics/instance_activation.h"
#include "runner/physics/spatial_index.h"
#include "runner/vm/rollback_state.h"
#include "runner/vm/vm_error.h"

namespace {

// The id InstanceResult packs when there is no instance. instance_create_depth is the exception:
// its failures answer -1.
constexpr int32_t kNoone = -4;
// Any one of these bits takes an instance out of Live. KeepCaller tests only the two destruction
// bits, because its caller may well be deactivated.
constexpr uint32_t kNotLive = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_DELAYED_DESTROY;

// A null instance is allowed and becomes noone, so callers hand over a search result unchecked.
// The answer is a reference in both cases.
void InstanceResult(RValue& result, const CInstance* instance) {
    RValue_InitRef(&result, REF_INSTANCE, instance != nullptr ? instance->id : kNoone);
}

// Null counts as not live, so the result of AsInstance can be passed straight in.
bool Live(const CInstance* instance) { return instance != nullptr && (instance->instanceFlags & kNotLive) == 0; }

// Null and plain structs give null. The kind test has to come before the cast, since static_cast
// checks nothing at run time.
CInstance* AsInstance(ZQObjectBase* object) {
    return object != nullptr && Value_IsInstance(object) ? static_cast<CInstance*>(object) : nullptr;
}

// Calls f for each live instance the iterator visits for target until f
// answers true; answers whether it did.
template <typename F>
bool AnyLive(int32_t target, CInstance* self, CInstance* other, F f) {
    InstanceIterator walk;
    for (walk.Init(target, self, other, false); walk.Current() != nullptr; walk.Advance()) {
        CInstance* instance = AsInstance(walk.Current());
        // The live test comes first, so f gets a non-null instance and the skipped ones do not use
        // up a count kept in f, as in instance_find.
        if (Live(instance) && f(instance)) return true;
    }
    return false;
}

// Reduces the argument to a target number plus a known flag, then asks Instance_ExistsCall only
// when the flag holds. The answer is the real 1 or 0, not a boolean.
void F_InstanceExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    const RValue* value = Arg_GetValue(args, argc, 0);
    int32_t target = 0;
    bool known = true;
    switch (RValue_Kind(value)) {
        // An instance is looked up by its id; a plain struct is not an instance and answers 0
        // without a lookup.
        case VALUE_OBJECT: {
            const CInstance* instance = AsInstance(value->obj);
            known = instance != nullptr;
            if (known) target = instance->id;
            break;
        }
        case VALUE_REF: {
            // A reference holds its type in the upper 32 bits and the id in the lower 32. The
            // unsigned casts keep the shift free of sign bits, and the last cast to int32_t brings
            // negative ids back: a lower half of 0xFFFFFFFC becomes -4.
            const uint32_t type = uint32_t(uint64_t(value->v64) >> 32);
            known = type == REF_INSTANCE || type == REF_OBJECT;
            target = int32_t(uint32_t(value->v64));
            break;
        }
        // These kinds name no instance, so they answer 0 here and never reach the number
        // conversion of the default case.
        case VALUE_UNDEFINED:
        case VALUE_ARRAY:
            known = false;
            break;
        default:
            target = Arg_GetInt32(args, argc, 0);
            break;
    }
    RValue_InitReal(&result, known && Instance_ExistsCall(target, self, other) ? 1.0 : 0.0);
}

// Positions count from 0 over the live instances of the target, in the iterator's order. A
// position past the last one leaves found null and answers noone.
void F_InstanceFind(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    const int32_t target = Arg_GetInt32(args, argc, 0);
    int32_t n = Arg_GetInt32(args, argc, 1);
    CInstance* found = nullptr;
    // Without this test a negative position would pass as 0 in the callback and answer the first
    // live instance.
    if (n >= 0) {
        AnyLive(target, self, other, [&](CInstance* instance) {
            // n counts down once per live instance. With n = 2 the calls see 2, 1 and 0, so the
            // third instance is taken and the walk ends.
            if (n-- > 0) return false;
            found = instance;
            return true;
        });
    }
    InstanceResult(result, found);
}

void F_InstanceNumber(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    const int32_t target = Arg_GetInt32(args, argc, 0);
    double count = 0;
    // Self and other stand for one instance at most, so they are settled here: 1 when it is live,
    // 0 when it is null, a plain struct or not live.
    if (target == TARGET_SELF || target == TARGET_OTHER) {
        count = Live(AsInstance(target == TARGET_SELF ? self : other)) ? 1 : 0;
    } else {
        count = Command_InstanceNumber(target);
    }
    RValue_InitReal(&result, count);
}

void F_InstanceNearest(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    InstanceResult(result, Command_InstanceNearest(Arg_GetFloat(args, argc, 0), Arg_GetFloat(args, argc, 1),
                                                   Arg_GetInt32(args, argc, 2)));
}

void F_InstanceFurthest(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    InstanceResult(result, Command_InstanceFurthest(Arg_GetFloat(args, argc, 0), Arg_GetFloat(args, argc, 1),
                                                    Arg_GetInt32(args, argc, 2)));
}

// The position is an index into the current room's active list, whatever the object. Unlike
// instance_find it does not filter by Live, and a call walks n links, so a script loop over all
// positions takes quadratic time.
void F_InstanceIdGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t n = Arg_GetInt32(args, argc, 0);
    const CInstance* found = nullptr;
    // No room, a negative position or one at or past the count answers noone.
    if (Room_Current != nullptr && n >= 0 && n < Room_Current->activeInstances.count) {
        found = Room_Current->activeInstances.first;
        for (int32_t i = 0; i < n && found != nullptr; ++i) found = found->roomNext;
    }
    InstanceResult(result, found);
}

void F_InstanceDestroy(RValue&, CInstance* self, CInstance* other, int argc, RValue* args) {
    // Without arguments the caller is destroyed directly; otherwise the first argument is turned
    // into a target number and the second decides about the destroy event.
    if (argc == 0) {
        Instance_Destroy(AsInstance(self));
        return;
    }
    // The event flag defaults to true when it is left out.
    const bool destroyEvent = argc < 2 || Arg_GetBool(args, argc, 1);
    const RValue* value = Arg_GetValue(args, argc, 0);
    int32_t target = 0;
    // An instance passed as an object is replaced by its id, so both forms end in the same call. A
    // plain struct is ignored without an error.
    if (RValue_Kind(value) == VALUE_OBJECT) {
        const CInstance* instance = AsInstance(value->obj);
        if (instance == nullptr) return;
        target = instance->id;
    } else {
        target = Arg_GetInt32(args, argc, 0);
    }
    Instance_DestroyCall(target, self, other, destroyEvent);
}

// The initial-values struct of the creation built-ins: a struct as fifth
// argument; undefined or no fifth argument is none; anything else is
// reported and ignored.
ZQObjectBase* InitialValues(RValue* args, int argc) {
    const RValue* value = Arg_GetValue(args, argc, 4);
    if (RValue_Kind(value) == VALUE_UNDEFINED) return nullptr;
    // Any non-null object passes, an instance included; no copy is made here. If the error below
    // returns, creation goes on without initial values.
    if (RValue_Kind(value) == VALUE_OBJECT && value->obj != nullptr) return value->obj;
    VM_RaiseError("argument 5 needs to be a struct");
    return nullptr;
}

void F_InstanceCreateDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // A failed creation answers the instance -1, not noone.
    RValue_InitRef(&result, REF_INSTANCE, -1);
    // The row is registered with -1, so the minimum of four is enforced here.
    if (argc < 4) {
        VM_RaiseError("Insufficient arguments for instance_create_depth");
        return;
    }
    ZQObjectBase* initial = InitialValues(args, argc);
    // The script order is x, y, depth, object; the command takes the object first and the depth
    // last.
    CInstance* made = Command_CreateInstanceDepth(Arg_GetInt32(args, argc, 3), Arg_GetFloat(args, argc, 0),
                                                  Arg_GetFloat(args, argc, 1), Arg_GetInt32(args, argc, 2),
                                                  nullptr, initial);
    // Only a success overwrites the result, because InstanceResult would turn null into noone
    // instead of the -1 set above.
    if (made != nullptr) InstanceResult(result, made);
}

void F_InstanceCreateLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Set before the count check, so the early return answers noone.
    InstanceResult(result, nullptr);
    if (argc < 4) {
        VM_RaiseError("Insufficient arguments for instance_create_layer");
        return;
    }
    ZQObjectBase* initial = InitialValues(args, argc);
    const float x = Arg_GetFloat(args, argc, 0), y = Arg_GetFloat(args, argc, 1);
    const int32_t object = Arg_GetInt32(args, argc, 3);
    // A string names the layer, anything else is read as a number. args[2] is read without a
    // bounds check, which relies on the count check above.
    CInstance* made = RValue_Kind(&args[2]) == VALUE_STRING
                          ? Command_CreateInstanceLayerName(object, x, y, Arg_GetString(args, argc, 2), nullptr,
                                                            initial)
                          : Command_CreateInstanceLayer(object, x, y, Arg_GetInt32(args, argc, 2), nullptr, initial);
    InstanceResult(result, made);
}

void F_InstanceCopy(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    // Without a room the answer is the plain real -1, not an instance reference as in the other
    // cases.
    if (Room_Current == nullptr) {
        RValue_InitReal(&result, -1);
        return;
    }
    InstanceResult(result, nullptr);
    const bool events = Arg_GetBool(args, argc, 0);
    InstanceResult(result, Command_InstanceCopy(self, events));
}

void F_InstanceChange(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    // The game's options can forbid the call altogether; this is tested before the caller is
    // looked at.
    if (!g_GameOptions.instanceChangeAllowed) {
        VM_RaiseError("Calling instance_change when it is marked as deprecated");
        return;
    }
    // The caller may be null or a plain struct, neither of which can change its object.
    CInstance* instance = AsInstance(self);
    if (instance == nullptr) {
        VM_RaiseError("instance_change() can only be called from an instance\n");
        return;
    }
    const ObjectType* type = instance->objectType;
    if (type != nullptr && (type->flags & OBJECT_FLAG_MANAGED) != 0 && g_RollbackState.readOnlyLevel > 0) {
        VM_RaiseError("Unable to change managed object: %s",
                      g_RollbackState.readOnlyReason != nullptr ? g_RollbackState.readOnlyReason : "");
    }
    Command_InstanceChange(instance, Arg_GetInt32(args, argc, 0), Arg_GetBool(args, argc, 1));
}

// The tree kind given at position i, else the caller's own.
int32_t KindArgument(CInstance* self, int argc, RValue* args, int i) {
    // i is the position just after the built-in's required arguments, so the kind is an optional
    // extra: position 1 for instance_deactivate_all, 6 for instance_deactivate_region.
    return argc > i ? Arg_GetInt32(args, argc, i) : SpatialTree_CallerKind(self);
}

// Scripts give left, top, width and height, while the region stores edges: 10, 20, 30, 40 becomes
// left 10, top 20, right 40, bottom 60. The fifth argument is handed on as a flag.
InstanceRegion RegionArguments(int argc, RValue* args) {
    const float left = Arg_GetFloat(args, argc, 0), top = Arg_GetFloat(args, argc, 1);
    return InstanceRegion{left, top, left + Arg_GetFloat(args, argc, 2), top + Arg_GetFloat(args, argc, 3),
                          Arg_GetBool(args, argc, 4)};
}

// notme: the caller, deactivated with the others, is activated again.
void KeepCaller(CInstance* self, bool notme) {
    CInstance* caller = AsInstance(self);
    // Must run after the deactivation loop, since it undoes what the loop did to the caller. A
    // caller destroyed or waiting for destruction stays as it is.
    if (notme && caller != nullptr &&
        (caller->instanceFlags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DELAYED_DESTROY)) == 0) {
        caller->Activate();
    }
}

void F_InstanceDeactivateAll(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    const bool notme = Arg_GetBool(args, argc, 0);
    for (CInstance* instance : Instance_CollectActive(KindArgument(self, argc, args, 1))) {
        // Skips entries that are null, destroyed, due for destruction or already deactivated.
        if (Live(instance)) instance->Deactivate();
    }
    KeepCaller(self, notme);
}

// There is no notme argument here, so KeepCaller is not involved and the kind follows at position
// 1.
void F_InstanceDeactivateObject(RValue&, CInstance* self, CInstance* other, int argc, RValue* args) {
    Instance_DeactivateObject(Arg_GetInt32(args, argc, 0), self, other, KindArgument(self, argc, args, 1));
}

void F_InstanceDeactivateRegion(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    const InstanceRegion region = RegionArguments(argc, args);
    const bool notme = Arg_GetBool(args, argc, 5);
    // A copy: a box test may pose a skeleton whose events run game code,
    // and a region call there refills the collected list.
    const std::vector<CInstance*> active = Instance_CollectActive(KindArgument(self, argc, args, 6));
    // The list is handed over unfiltered; deciding whether an instance lies in the region is left
    // to the call.
    for (CInstance* instance : active) {
        Instance_DeactivateIfInRegion(instance, region);
    }
    KeepCaller(self, notme);
}

void F_InstanceActivateAll(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    // The same path as instance_activate_object with the target for all, so the two share their
    // behaviour. No other instance is needed for that target.
    Instance_ActivateObject(TARGET_ALL, self, nullptr, KindArgument(self, argc, args, 0));
}

void F_InstanceActivateObject(RValue&, CInstance* self, CInstance* other, int argc, RValue* args) {
    Instance_ActivateObject(Arg_GetInt32(args, argc, 0), self, other, KindArgument(self, argc, args, 1));
}

void F_InstanceActivateRegion(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    // Activation has no notme, so the five region arguments are followed directly by the optional
    // kind at position 5.
    const InstanceRegion region = RegionArguments(argc, args);
    // A copy, as in instance_deactivate_region.
    const std::vector<CInstance*> sleeping = Instance_CollectDeactivated(KindArgument(self, argc, args, 5));
    for (CInstance* instance : sleeping) {
        Instance_ActivateIfInRegion(instance, region);
    }
}

// The counts cover the required arguments only: handlers with an optional tree kind look at argc
// for one more. Rows with -1 deal with argc themselves.
const BuiltinRow kInstanceRows[] = {
    {"instance_deactivate_all", 1, F_InstanceDeactivateAll},
    {"instance_deactivate_object", 1, F_InstanceDeactivateObject},
    {"instance_deactivate_region", 6, F_InstanceDeactivateRegion},
    {"instance_activate_all", 0, F_InstanceActivateAll},
    {"instance_activate_object", 1, F_InstanceActivateObject},
    {"instance_activate_region", 5, F_InstanceActivateRegion},
    {"instance_create_depth", -1, F_InstanceCreateDepth},
    {"instance_create_layer", -1, F_InstanceCreateLayer},
    {"instance_copy", 1, F_InstanceCopy},
    {"instance_change", 2, F_InstanceChange},
    {"instance_find", 2, F_InstanceFind},
    {"instance_exists", 1, F_InstanceExists},
    {"instance_number", 1, F_InstanceNumber},
    {"instance_nearest", 3, F_InstanceNearest},
    {"instance_furthest", 3, F_InstanceFurthest},
    {"instance_destroy", -1, F_InstanceDestroy},
    {"instance_id_get", 1, F_InstanceIdGet},
};

}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const BuiltinRow> Builtins_InstanceCallRows() { return kInstanceRows; }
