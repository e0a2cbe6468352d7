// Script built-ins of cameras (camera_*) and the view_* functions, which
// read and write the view variables of one view.
#include <cstring>

#include "runner/core/arguments.h"
#include "runner/core/reference.h"
#include "runner/core/rvalue.h"
#include "runner/core/value_array.h"
#include "runner/room/camera.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vm_error.h"

namespace {

// Implements the camera and view script functions as thin wrappers over the camera manager and the
// built-in view variables. A typical camera function puts -1 in the result, checks the argument
// count, looks the camera up by its id and then reads or writes its fields. Families of similar
// functions are templates whose index picks a row of a small table, and kCameraBuiltins ties each
// script name to its instance. Changes to position, size or angle only mark the camera stale, and
// the matrix functions rebuild it before they use its matrices.
constexpr uint32_t kRefInstance = 0x4000001;

using BuiltinEntry = BuiltinRow;

// The count check of most camera built-ins.
bool CountIs(int argc, int32_t wanted, const char* name) {
    // Callers set the result to -1 before they ask, so a refused call needs nothing more than a
    // return.
    if (argc == wanted) return true;
    VM_RaiseError("%s() - wrong number of arguments", name);
    return false;
}

// Callers test for null and return quietly, which leaves the -1 in the result and raises no error
// for an unknown camera.
ViewCamera* CameraArg(RValue* args, int argc) {
    return Camera_Manager().GetCamera(Arg_GetInt32(args, argc, 0));
}

void Real(RValue& result, double value) { RValue_AssignReal(&result, value); }

// Lays the matrix out row by row: entry 6 is row 1, column 2. SetMatrix reads arrays in the same
// order, so the two must change together.
void MatrixResult(RValue& result, const Matrix4& m) {
    RValue_Free(&result);
    ValueArray* record = ValueArray_Create();
    // The result takes the array before it is resized, so a failed resize still leaves the array
    // with an owner.
    result.arr = record;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    if (!ValueArray_Resize(record, 16)) return;
    for (int i = 0; i < 16; ++i) RValue_InitReal(&record->items[i], double(m.m[i / 4][i % 4]));
}

void F_Create(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
    Real(result, -1);
    if (argc != 0) {
        VM_RaiseError("camera_create() - doesn't take any arguments");
        return;
    }
    Real(result, Camera_Manager().Create()->id);
}

void F_CreateView(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    // Checked before Create, so a refused call leaves no half-set camera behind.
    if (argc < 4) {
        VM_RaiseError("camera_create_view() - must have at least 4 arguments");
        return;
    }
    ViewCamera* c = Camera_Manager().Create();
    c->viewX = Arg_GetFloat(args, argc, 0);
    c->viewY = Arg_GetFloat(args, argc, 1);
    c->viewWidth = Arg_GetFloat(args, argc, 2);
    c->viewHeight = Arg_GetFloat(args, argc, 3);
    // Optional arguments fall back one by one. A call with six arguments sets the angle and
    // target, and leaves both speeds at -1 and both borders at 0.
    c->angle = argc > 4 ? Arg_GetFloat(args, argc, 4) : 0.0f;
    c->target = argc > 5 ? Arg_GetInt32(args, argc, 5) : -1;
    c->speedX = argc > 6 ? Arg_GetFloat(args, argc, 6) : -1.0f;
    c->speedY = argc > 7 ? Arg_GetFloat(args, argc, 7) : -1.0f;
    c->borderX = argc > 8 ? Arg_GetFloat(args, argc, 8) : 0.0f;
    c->borderY = argc > 9 ? Arg_GetFloat(args, argc, 9) : 0.0f;
    // The fields were written directly, so the matrices are brought into line with them before the
    // script gets the id.
    c->Rebuild();
    Real(result, c->id);
}

// The result is -1 on success as well, so a script cannot tell from it whether a camera was
// destroyed.
void F_Destroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIs(argc, 1, "camera_destroy")) return;
    Camera_Manager().Destroy(Arg_GetInt32(args, argc, 0));
}

void F_Apply(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIs(argc, 1, "camera_apply")) return;
    // An unknown camera changes nothing: the active camera stays as it was.
    if (ViewCamera* c = CameraArg(args, argc)) {
        c->Apply();
        Camera_Manager().SetActiveCamera(c->id);
    }
}

void F_CopyTransforms(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIs(argc, 2, "camera_copy_transforms")) return;
    ViewCamera* to = Camera_Manager().GetCamera(Arg_GetInt32(args, argc, 0));
    // The destination is tested first, so when both cameras are missing the error names that one.
    if (to == nullptr) {
        VM_RaiseError("camera_copy_transforms() - camera to copy to doesn't exist");
        return;
    }
    ViewCamera* from = Camera_Manager().GetCamera(Arg_GetInt32(args, argc, 1));
    if (from == nullptr) {
        VM_RaiseError("camera_copy_transforms() - camera to copy from doesn't exist");
        return;
    }
    if (to == from) {
        VM_RaiseError("camera_copy_transforms() - source and destination cameras are the same");
        return;
    }
    // Only the placement, follow settings and matrices are copied. The destination keeps its own
    // target and its three scripts.
    to->viewX = from->viewX;
    to->viewY = from->viewY;
    to->viewWidth = from->viewWidth;
    to->viewHeight = from->viewHeight;
    to->speedX = from->speedX;
    to->speedY = from->speedY;
    to->borderX = from->borderX;
    to->borderY = from->borderY;
    to->angle = from->angle;
    // The matrices are copied and not derived from the fields above, so matrices a script has set
    // by hand carry over.
    to->SetViewMatrix(from->view);
    to->SetProjectionMatrix(from->projection);
}

void F_GetActive(RValue& result, CInstance*, CInstance*, int, RValue*) {
    const ViewCamera* c = Camera_Manager().GetActiveCamera();
    Real(result, c != nullptr ? c->id : -1);
}

void F_GetDefault(RValue& result, CInstance*, CInstance*, int, RValue*) {
    const int32_t id = Camera_GetDefaultId();
    // The stored default id can name a camera the manager does not have; the script then gets -1
    // and not a dead id.
    Real(result, Camera_Manager().GetCamera(id) != nullptr ? id : -1);
}

void F_SetDefault(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t id = Arg_GetInt32(args, argc, 0);
    // An unknown id is ignored without an error and the earlier default stays. Unlike most setters
    // here, this one leaves the result untouched.
    if (Camera_Manager().GetCamera(id) != nullptr) Camera_SetDefaultId(id);
}

template <bool kView>
void SetMatrix(RValue& result, int argc, RValue* args, const char* name) {
    Real(result, -1);
    if (!CountIs(argc, 2, name)) return;
    ViewCamera* c = CameraArg(args, argc);
    if (c == nullptr) return;
    // The count check above guarantees that args[1] exists. Both the kind and the pointer are
    // tested before the array is read.
    if (RValue_Kind(&args[1]) != VALUE_ARRAY || args[1].arr == nullptr) {
        VM_RaiseError("%s() - array invalid (has it been created properly?)", name);
        return;
    }
    const ValueArray* array = args[1].arr;
    if (array->length != 16) {
        VM_RaiseError("%s() - must be 16 entries in array", name);
        return;
    }
    // Pending changes are applied first. If the camera stayed stale, the next matrix getter would
    // rebuild it and lose the matrix set here.
    if (c->stale) c->Rebuild();
    Matrix4 m;
    // Entry 7 goes to row 1, column 3. Script numbers are doubles, so each loses precision on its
    // way to float.
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = float(RValue_AsReal(&array->items[i]));
    if (kView) c->SetViewMatrix(m);
    else c->SetProjectionMatrix(m);
}

void F_SetViewMat(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    SetMatrix<true>(r, argc, args, "camera_set_view_mat");
}
void F_SetProjMat(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    SetMatrix<false>(r, argc, args, "camera_set_proj_mat");
}

void F_GetViewMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIs(argc, 1, "camera_get_view_mat")) return;
    ViewCamera* c = CameraArg(args, argc);
    if (c == nullptr) return;
    // Position, size and angle setters only mark the camera, so without this the script could read
    // a matrix from before its last change.
    if (c->stale) c->Rebuild();
    MatrixResult(result, c->view);
}

void F_GetProjMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIs(argc, 1, "camera_get_proj_mat")) return;
    ViewCamera* c = CameraArg(args, argc);
    if (c == nullptr) return;
    if (c->stale) c->Rebuild();
    // Works on a copy, so the camera's own projection is unchanged. The second column changes sign
    // for the script: 0.5 at row 1, column 1 is returned as -0.5.
    Matrix4 device = c->projection;
    for (int r = 0; r < 4; ++r) device.m[r][1] = -device.m[r][1];
    MatrixResult(result, device);
}

// The script setters and getters.
template <int kWhich>
RValue& ScriptField(ViewCamera* c) {
    // Index 0 is the update script, 1 the begin script and anything else the end script. It
    // returns a reference, so F_GetScript copies straight from the camera's field.
    if constexpr (kWhich == 0) return c->updateScript;
    else if constexpr (kWhich == 1) return c->beginScript;
    else return c->endScript;
}
// Rows follow the index order of ScriptField and F_SetScript; a different order would put the
// wrong function name in error messages.
constexpr const char* kSetScriptNames[3] = {"camera_set_update_script", "camera_set_begin_script",
                                            "camera_set_end_script"};
constexpr const char* kGetScriptNames[3] = {"camera_get_update_script", "camera_get_begin_script",
                                            "camera_get_end_script"};

template <int kWhich>
void F_SetScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIs(argc, 2, kSetScriptNames[kWhich])) return;
    ViewCamera* c = CameraArg(args, argc);
    if (c == nullptr) return;
    // The branch is chosen at compile time, and each script has its own setter on the camera, so
    // the field is not written directly here.
    if constexpr (kWhich == 0) c->SetUpdateScript(args[1], kSetScriptNames[kWhich]);
    else if constexpr (kWhich == 1) c->SetBeginScript(args[1], kSetScriptNames[kWhich]);
    else c->SetEndScript(args[1], kSetScriptNames[kWhich]);
}

template <int kWhich>
void F_GetScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIs(argc, 1, kGetScriptNames[kWhich])) return;
    ViewCamera* c = CameraArg(args, argc);
    if (c == nullptr) return;
    // The -1 is released first because the copy is constructed in the cell and not assigned over
    // it.
    RValue_Free(&result);
    RValue_CopyConstruct(&result, &ScriptField<kWhich>(c));
}

// Two-value setters: (camera, a, b) or (camera, a).
struct PairSetter {
    const char* name;
    float ViewCamera::*first;
    // Null for a setter with one value, which then expects two arguments in place of three.
    float ViewCamera::*second;
    // True where the matrices depend on the fields, so they must be rebuilt before their next use.
    bool makesStale;
};
// The position of a row is the template index used in kCameraBuiltins: F_SetPair<4> is the angle.
// A row inserted in the middle shifts every later function to the wrong fields.
constexpr PairSetter kPairSetters[] = {
    {"camera_set_view_pos", &ViewCamera::viewX, &ViewCamera::viewY, true},
    {"camera_set_view_size", &ViewCamera::viewWidth, &ViewCamera::viewHeight, true},
    {"camera_set_view_speed", &ViewCamera::speedX, &ViewCamera::speedY, false},
    {"camera_set_view_border", &ViewCamera::borderX, &ViewCamera::borderY, false},
    {"camera_set_view_angle", &ViewCamera::angle, nullptr, true},
};

template <int kIndex>
void F_SetPair(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const PairSetter& s = kPairSetters[kIndex];
    Real(result, -1);
    if (!CountIs(argc, s.second != nullptr ? 3 : 2, s.name)) return;
    ViewCamera* c = CameraArg(args, argc);
    if (c == nullptr) return;
    c->*s.first = Arg_GetFloat(args, argc, 1);
    if (s.second != nullptr) c->*s.second = Arg_GetFloat(args, argc, 2);
    // Marking is enough: a script that sets position, size and angle in turn pays for one rebuild
    // when a matrix is next read, not three.
    if (s.makesStale) c->stale = true;
}

void F_SetTarget(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIs(argc, 2, "camera_set_view_target")) return;
    // Stored without a check that such an instance exists. The camera is not marked stale.
    if (ViewCamera* c = CameraArg(args, argc)) c->target = Arg_GetInt32(args, argc, 1);
}

struct FieldGetter {
    const char* name;
    float ViewCamera::*field;
};
// Indexed like kPairSetters, but with one field a row: F_GetField<4> is the horizontal speed and
// F_GetField<8> the angle.
constexpr FieldGetter kFieldGetters[] = {
    {"camera_get_view_x", &ViewCamera::viewX},           {"camera_get_view_y", &ViewCamera::viewY},
    {"camera_get_view_width", &ViewCamera::viewWidth},   {"camera_get_view_height", &ViewCamera::viewHeight},
    {"camera_get_view_speed_x", &ViewCamera::speedX},    {"camera_get_view_speed_y", &ViewCamera::speedY},
    {"camera_get_view_border_x", &ViewCamera::borderX}, {"camera_get_view_border_y", &ViewCamera::borderY},
    {"camera_get_view_angle", &ViewCamera::angle},
};

template <int kIndex>
void F_GetField(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const FieldGetter& g = kFieldGetters[kIndex];
    Real(result, -1);
    if (!CountIs(argc, 1, g.name)) return;
    // The result changes from -1 only when the camera exists. A speed can itself be -1, so that
    // value does not prove the camera is missing.
    if (ViewCamera* c = CameraArg(args, argc)) Real(result, double(c->*g.field));
}

void F_GetTarget(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIs(argc, 1, "camera_get_view_target")) return;
    ViewCamera* c = CameraArg(args, argc);
    if (c == nullptr) return;
    // A negative target stands for no instance and is returned as a plain number; 0 and above
    // become an instance reference.
    if (c->target < 0) {
        Real(result, c->target);
        return;
    }
    // The cell is filled by hand below, so its old value is released first, and payload, flags and
    // kind must all be set.
    RValue_Free(&result);
    result.v64 = RValue_MakeRef(kRefInstance, uint32_t(c->target));
    result.flags = 0;
    result.kind = VALUE_REF;
}

// The view functions go through the view variables' own getters and setters.
const BuiltinVariable* ViewVariable(const char* name) {
    // Looks the variable up by name on each call, and callers test the entry for null before they
    // use it.
    return Variable_BuiltIn_Entry(Variable_BuiltIn_Find(name));
}

template <const char* kVariable>
void F_ViewGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const BuiltinVariable* v = ViewVariable(kVariable);
    if (v == nullptr || v->getter == nullptr) return;
    // The cell starts as undefined, so a getter that writes nothing leaves undefined and not an
    // old value. The first script argument is the view, passed on as the index.
    RValue_Free(&result);
    RValue_InitUndefined(&result);
    v->getter(nullptr, Arg_GetInt32(args, argc, 0), &result);
}

template <const char* kVariable>
void F_ViewSet(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const BuiltinVariable* v = ViewVariable(kVariable);
    if (v == nullptr || v->setter == nullptr) return;
    // The setter receives a real whatever kind the script passed. There is no instance to hand
    // over, as the variable is addressed by the view index alone.
    const RValue value = RValue_MakeReal(Arg_GetReal(args, argc, 1));
    v->setter(nullptr, Arg_GetInt32(args, argc, 0), &value);
}

// The names are arrays with static storage because a string literal cannot be a template argument.
// Each one serves both the getter and the setter of its variable.
constexpr char kViewCamera[] = "view_camera";
constexpr char kViewVisible[] = "view_visible";
constexpr char kViewXport[] = "view_xport";
constexpr char kViewYport[] = "view_yport";
constexpr char kViewWport[] = "view_wport";
constexpr char kViewHport[] = "view_hport";
constexpr char kViewSurface[] = "view_surface_id";

// Each row holds the name, the argument count and the function. The count must agree with the
// function's own check; camera_create_view registers its minimum of 4 although it reads up to ten.
static const BuiltinEntry kCameraBuiltins[] = {
    {"camera_create", 0, F_Create},
    {"camera_create_view", 4, F_CreateView},
    {"camera_destroy", 1, F_Destroy},
    {"camera_apply", 1, F_Apply},
    {"camera_copy_transforms", 2, F_CopyTransforms},
    {"camera_get_active", 0, F_GetActive},
    {"camera_get_default", 0, F_GetDefault},
    {"camera_set_default", 1, F_SetDefault},
    {"camera_set_view_mat", 2, F_SetViewMat},
    {"camera_set_proj_mat", 2, F_SetProjMat},
    {"camera_set_update_script", 2, F_SetScript<0>},
    {"camera_set_begin_script", 2, F_SetScript<1>},
    {"camera_set_end_script", 2, F_SetScript<2>},
    {"camera_set_view_pos", 3, F_SetPair<0>},
    {"camera_set_view_size", 3, F_SetPair<1>},
    {"camera_set_view_speed", 3, F_SetPair<2>},
    {"camera_set_view_border", 3, F_SetPair<3>},
    {"camera_set_view_angle", 2, F_SetPair<4>},
    {"camera_set_view_target", 2, F_SetTarget},
    {"camera_get_view_mat", 1, F_GetViewMat},
    {"camera_get_proj_mat", 1, F_GetProjMat},
    {"camera_get_update_script", 1, F_GetScript<0>},
    {"camera_get_begin_script", 1, F_GetScript<1>},
    {"camera_get_end_script", 1, F_GetScript<2>},
    {"camera_get_view_x", 1, F_GetField<0>},
    {"camera_get_view_y", 1, F_GetField<1>},
    {"camera_get_view_width", 1, F_GetField<2>},
    {"camera_get_view_height", 1, F_GetField<3>},
    {"camera_get_view_speed_x", 1, F_GetField<4>},
    {"camera_get_view_speed_y", 1, F_GetField<5>},
    {"camera_get_view_border_x", 1, F_GetField<6>},
    {"camera_get_view_border_y", 1, F_GetField<7>},
    {"camera_get_view_angle", 1, F_GetField<8>},
    {"camera_get_view_target", 1, F_GetTarget},
    {"view_get_camera", 1, F_ViewGet<kViewCamera>},
    {"view_get_visible", 1, F_ViewGet<kViewVisible>},
    {"view_get_xport", 1, F_ViewGet<kViewXport>},
    {"view_get_yport", 1, F_ViewGet<kViewYport>},
    {"view_get_wport", 1, F_ViewGet<kViewWport>},
    {"view_get_hport", 1, F_ViewGet<kViewHport>},
    {"view_get_surface_id", 1, F_ViewGet<kViewSurface>},
    {"view_set_camera", 2, F_ViewSet<kViewCamera>},
    {"view_set_visible", 2, F_ViewSet<kViewVisible>},
    {"view_set_xport", 2, F_ViewSet<kViewXport>},
    {"view_set_yport", 2, F_ViewSet<kViewYport>},
    {"view_set_wport", 2, F_ViewSet<kViewWport>},
    {"view_set_hport", 2, F_ViewSet<kViewHport>},
    {"view_set_surface_id", 2, F_ViewSet<kViewSurface>},
};

}  // namespace

void Camera_Functions_Register() {
    // Function_Add takes the function before the count, the reverse of the row order.
    for (const BuiltinEntry& e : kCameraBuiltins) Function_Add(e.name, e.function, e.argc);
}
