// The sequence_* built-ins. Their rows stand in the resource table in
// registration order; Builtins_Sequence_Install gives them these bodies.
// Each presets its result to the real -1.
#include "runner/sequence/builtins_sequence.h"

#include <vector>

#include "runner/asset/asset_lookup.h"
#include "runner/core/arguments.h"
#include "runner/core/reference.h"
#include "runner/core/value_array.h"
#include "runner/object/object_type.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sequence/sequence_tables.h"
#include "runner/sequence/sequence_track.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vm_error.h"

namespace {

// Gives each body a defined answer before its first check, so the error paths can just return.
// Objects, arrays and the 0 or 1 of the existence test are written over it once the work has
// succeeded. Destroying a sequence and overriding an object have no answer of their own and leave
// the -1 in place.
void Preset(RValue& result) { RValue_InitReal(&result, -1.0); }

void F_SequenceCreate(RValue& result, CInstance*, CInstance*, int, RValue*) {
    Preset(result);
    CSequence* sequence = SequenceManager::CreateSequence();
    if (sequence == nullptr) {
        VM_RaiseError("sequence_create() - could not create new sequence");
        return;
    }
    RValue_InitObject(&result, sequence);
}

void F_SequenceDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Preset(result);
    if (argc != 1) {
        VM_RaiseError("sequence_destroy() - requires a sequence ID or object");
        return;
    }
    CSequence* sequence = Sequence_FromValue(args, argc, 0);
    if (sequence == nullptr) {
        VM_RaiseError("sequence_destroy() - specified sequence not valid");
        return;
    }
    // The flag is read from the sequence found above, and sequences from the data file are refused
    // before anything is changed.
    if (sequence->fromDataFile) {
        VM_RaiseError("sequence_destroy() - can't delete a sequence created in the IDE");
        return;
    }
    // A sequence already destroyed, named by its struct, is in no slot:
    // nothing happens.
    SequenceManager::DestroySequence(sequence);
}

void F_SequenceExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Preset(result);
    if (argc != 1) {
        VM_RaiseError("sequence_exists() - requires a sequence ID or struct");
        return;
    }
    bool exists = false;
    if (RValue_Kind(&args[0]) == VALUE_OBJECT) {
        const ZQObjectBase* object = args[0].obj;
        // Null is ruled out first and the class second, since the cast is valid only for a
        // sequence. A sequence struct that the manager no longer contains answers 0, even though
        // the script still holds it.
        exists = object != nullptr && object->objectKind == OBJECT_KIND_SEQUENCE &&
                 SequenceManager::ContainsSequence(static_cast<const CSequence*>(object));
    } else {
        // A value that is no struct is read as an index, with the number of sequences as the
        // limit. The slot may still be empty, so the lookup that follows gives the real answer.
        const int32_t index = Arg_GetRefIndexChecked(args, argc, 0, int32_t(Asset_RefType(ASSET_SEQUENCE)),
                                                     SequenceManager::SequenceCount(), nullptr, false, true);
        exists = SequenceManager::GetSequence(index) != nullptr;
    }
    RValue_InitReal(&result, exists ? 1.0 : 0.0);
}

void F_SequenceGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Preset(result);
    if (argc != 1) {
        VM_RaiseError("sequence_get() - requires a sequence ID");
        return;
    }
    CSequence* sequence = Sequence_FromValue(args, argc, 0);
    if (sequence == nullptr) {
        VM_RaiseError("sequence_get() - specified sequence not valid");
        return;
    }
    RValue_InitObject(&result, sequence);
}

void F_SequenceGetObjects(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Preset(result);
    if (argc != 1) {
        VM_RaiseError("sequence_get_objects() - wrong number of arguments");
        return;
    }
    CSequence* sequence = Sequence_FromValue(args, argc, 0);
    // An unknown sequence returns -1 without an error, so a script may get a number here instead
    // of an array. A sequence that places no objects gives an empty array.
    if (sequence == nullptr) return;
    const std::vector<int32_t> objects = sequence->GetObjects();
    RValue list{};
    list.arr = ValueArray_Create();
    list.flags = 0;
    list.kind = VALUE_ARRAY;
    for (int32_t object : objects) {
        RValue item{};
        // Each index becomes an object reference, not a bare number. Order and repeats stay as
        // GetObjects gave them: 3, 7, 3 makes an array of three references.
        RValue_InitRef(&item, Asset_RefType(ASSET_OBJECT), object);
        Array_PushValueTo(list.arr, &item);
    }
    // The preset is replaced only when the list is complete.
    result = list;
}

void F_SequenceInstanceOverrideObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Preset(result);
    if (argc != 3) {
        VM_RaiseError("sequence_instance_override_object() - wrong number of arguments");
        return;
    }
    // Only a struct is accepted; a number is not looked up. Both a non-struct and a null pointer
    // become null, so the class is read only from a real object.
    ZQObjectBase* object = RValue_Kind(&args[0]) == VALUE_OBJECT ? args[0].obj : nullptr;
    if (object == nullptr || object->objectKind != OBJECT_KIND_SEQUENCE_INSTANCE) {
        VM_RaiseError("sequence_instance_override_object() - specified sequence instance is not valid");
        return;
    }
    auto* instance = static_cast<CSequenceInstance*>(object);
    CSequence* sequence = SequenceManager::GetSequence(instance->sequenceIndex);
    // An instance whose sequence cannot be found is left alone without an error, before the other
    // arguments are read.
    if (sequence == nullptr) return;
    const int32_t objectIndex = Arg_GetRefIndexChecked(args, argc, 1, int32_t(Asset_RefType(ASSET_OBJECT)),
                                                       Object_Count(), nullptr, false, false);
    const int32_t instanceId = Arg_GetInt32(args, argc, 2);
    // The instance tracks' creates and destroys are game code: nothing of
    // the sequence or the instance is used after the call.
    const SequencePathPush push(sequence);
    // The path entry above is a named local, so it lasts until this call has returned; an unnamed
    // temporary would be gone before the call began. The object index and instance id were read
    // beforehand for the same reason: the work here may run game code.
    instance->CreateTrackInstances(sequence->firstTrack, objectIndex, instanceId, -1);
}

// The classes of the *_new built-ins by type code.
CSequenceBaseTrack* NewTrack(int32_t type) {
    // The codes have gaps: 12, 15 and 16 have no track class here and give null like any unknown
    // number, which F_New turns into an error.
    switch (type) {
    case 1: return new CSequenceGraphicTrack();
    case 2: return new CSequenceAudioTrack();
    case 3: return new CSequenceRealTrack();
    case 4: return new CSequenceColorTrack();
    case 5: return new CSequenceBoolTrack();
    case 6: return new CSequenceStringTrack();
    case 7: return new CSequenceSequenceTrack();
    case 8: return new CSequenceClipMaskTrack();
    case 9: return new CSequenceClipMask_MaskTrack();
    case 10: return new CSequenceClipMask_SubjectTrack();
    case 11: return new CSequenceGroupTrack();
    case 13: return new CSequenceSpriteFramesTrack();
    case 14: return new CSequenceInstanceTrack();
    case 17: return new CSequenceTextTrack();
    case 18: return new CSequenceParticleTrack();
    case 19: return new CSequenceAudioEffectTrack();
    default: return nullptr;
    }
}

KeyframeBase* NewKeyframe(int32_t type) {
    // The set differs from that of the tracks. Codes 15 and 16 make keyframes but no tracks, while
    // 8 to 11 and 19 make tracks but no keyframes.
    switch (type) {
    case 1: return new Keyframe<CGraphicTrackKey>();
    case 2: return new Keyframe<CAudioTrackKey>();
    case 3: return new Keyframe<CRealTrackKey>();
    case 4: return new Keyframe<CColorTrackKey>();
    case 5: return new Keyframe<CBoolTrackKey>();
    case 6: return new Keyframe<CStringTrackKey>();
    case 7: return new Keyframe<CSequenceTrackKey>();
    case 13: return new Keyframe<CSpriteFramesTrackKey>();
    case 14: return new Keyframe<CInstanceTrackKey>();
    case 15: return new Keyframe<CMessageEventKey>();
    case 16: return new Keyframe<CMomentEventKey>();
    case 17: return new Keyframe<CTextTrackKey>();
    case 18: return new Keyframe<CParticleTrackKey>();
    default: return nullptr;
    }
}

CTrackKeyBase* NewKey(int32_t type) {
    // The cases mirror NewKeyframe: the key made for a code is the class that the keyframe of the
    // same code is built on. A code added to one switch needs its partner in the other.
    switch (type) {
    case 1: return new CGraphicTrackKey();
    case 2: return new CAudioTrackKey();
    case 3: return new CRealTrackKey();
    case 4: return new CColorTrackKey();
    case 5: return new CBoolTrackKey();
    case 6: return new CStringTrackKey();
    case 7: return new CSequenceTrackKey();
    case 13: return new CSpriteFramesTrackKey();
    case 14: return new CInstanceTrackKey();
    case 15: return new CMessageEventKey();
    case 16: return new CMomentEventKey();
    case 17: return new CTextTrackKey();
    case 18: return new CParticleTrackKey();
    default: return nullptr;
    }
}

// What one *_new built-in names and makes.
struct NewRow {
    // Raised for any count other than one, so also when too many arguments are given.
    const char* missingType;
    const char* unsupported;
    // A plain function pointer that returns null for a code it does not know. Lambdas without
    // captures convert to it, which lets the rows be compile-time constants.
    ZQObjectBase* (*make)(int32_t type);
};

// The built-in signature has no room for extra data, so the row comes in as a template argument
// and each row gets a function of its own.
template <const NewRow& Row>
void F_New(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Preset(result);
    if (argc != 1) {
        // The text is passed as data behind a fixed format, so a percent sign in a message would
        // not be read as a conversion.
        VM_RaiseError("%s", Row.missingType);
        return;
    }
    ZQObjectBase* made = Row.make(Arg_GetInt32(args, argc, 0));
    if (made == nullptr) {
        VM_RaiseError("%s", Row.unsupported);
        return;
    }
    // The new object is attached to no sequence, track or keyframe here; the script has to place
    // it.
    RValue_InitObject(&result, made);
}

// The lambda is more than a wrapper: NewTrack returns a pointer to its own base class, and a
// function pointer of that type does not convert to the one the row holds. The declared return
// type converts the object pointer instead.
constexpr NewRow kTrackNew{"sequencetrack_new() - requires a type parameter", "Unsupported track type",
                           [](int32_t type) -> ZQObjectBase* { return NewTrack(type); }};
constexpr NewRow kKeyframeNew{"sequencekeyframe_new() - requires a type parameter", "Unsupported keyframe type",
                              [](int32_t type) -> ZQObjectBase* { return NewKeyframe(type); }};
// Shares its second message with the keyframe row, so that text alone does not show which of the
// two built-ins raised it.
constexpr NewRow kKeyframeDataNew{"sequencekeyframedata_new() - requires a type parameter",
                                  "Unsupported keyframe type",
                                  [](int32_t type) -> ZQObjectBase* { return NewKey(type); }};

// Three rows use the one F_New template and differ only in the constants they name. As the script
// names and the names inside the messages are separate strings, a renamed built-in needs both
// changed.
const BuiltinRow kSequenceBuiltins[] = {
    {"sequence_create", 0, F_SequenceCreate},
    {"sequence_destroy", 1, F_SequenceDestroy},
    {"sequence_get", 1, F_SequenceGet},
    {"sequence_exists", 1, F_SequenceExists},
    {"sequence_keyframe_new", 1, F_New<kKeyframeNew>},
    {"sequence_keyframedata_new", 1, F_New<kKeyframeDataNew>},
    {"sequence_track_new", 1, F_New<kTrackNew>},
    {"sequence_get_objects", 1, F_SequenceGetObjects},
    {"sequence_instance_override_object", 3, F_SequenceInstanceOverrideObject},
};

}  // namespace

void Builtins_Sequence_Install() {
    // Rows are found by name and must have been registered before. Only the name and function are
    // handed over, so the argument counts in the table do not replace the checks in the bodies.
    for (const BuiltinRow& row : kSequenceBuiltins) Function_Replace(row.name, row.function);
}
