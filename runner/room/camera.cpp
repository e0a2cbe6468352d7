// Camera operations: matrices from the view rectangle, applying a camera to
// the device, the follow step, scripts and the ShowRect state cache.
#include "runner/room/camera.h"

#include <algorithm>
#include <cmath>

#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/object.h"
#include "runner/core/object_kinds.h"
#include "runner/core/reference.h"
#include "runner/core/room.h"
#include "runner/core/value_ops.h"
#include "runner/gfx/viewport.h"
#include "runner/object/event.h"
#include "runner/object/instance_iterator.h"
#include "runner/vm/script.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_error.h"

namespace {

// Turns a 2-D rectangle and an angle into view and projection matrices, keeps their product and
// inverses in step, and hands them to the device. The matrix setters end in RecomputeDerived,
// whose plain2D result later decides which way ShowRect goes. Update runs the update script and,
// only without one, moves the rectangle after an instance and rebuilds. ShowRect shares prepared
// orthographic states between cameras through g_cache, with g_frame as the clock for reuse. A
// script may delete the running camera, so Update goes back to the camera table by id afterwards.
constexpr float kDegToRad = 0.017453292f;
// Compared with the upper 32 bits of a reference value; the lower 32 bits then hold the script
// index.
constexpr uint32_t kRefScript = 0x1000005;

// Prepared camera states that ShowRect reuses.
struct CachedState {
    ViewCamera* camera = nullptr;
    // Negative means the entry is free: ShowRect skips it when looking for a match and takes it
    // first when storing.
    int64_t stamp = -1;
};
constexpr int kCacheSize = 16;
CachedState g_cache[kCacheSize];
int64_t g_frame = 0;

// Works on a copy, so the camera's own projection stays unflipped and keeps matching its stored
// inverses.
Matrix4 FlipY(const Matrix4& m) {
    Matrix4 out = m;
    for (int r = 0; r < 4; ++r) out.m[r][1] = -out.m[r][1];
    return out;
}

// Eye and target share x and y, so the camera looks straight along z and the angle only turns the
// up vector: 0 gives (0, 1, 0), 90 gives about (-1, 0, 0).
void LookAt(Matrix4* view, float cx, float cy, float eyeZ, float angle) {
    const float eye[3] = {cx, cy, eyeZ};
    const float at[3] = {cx, cy, 0.0f};
    const float up[3] = {std::sin(-angle * kDegToRad), std::cos(-angle * kDegToRad), 0.0f};
    Matrix_BuildLookAt(view, eye, at, up);
}

}  // namespace

// Object kind 7: keeps the method values of its camera's scripts marked.
class Camera_GCProxy : public ZQObjectBase {
public:
    explicit Camera_GCProxy(ViewCamera* owner)
        : ZQObjectBase(Object_DefaultCapacity(), static_cast<int32_t>(VALUE_UNSET)), camera(owner) {
        objectKind = kObjectKindCameraProxy;
        GC_RegisterObject(this);
    }
    // The scripts are marked only when the base call returns true. A null camera has already
    // released its scripts, so there is nothing left to mark.
    bool Mark(uint32_t* liveBits, int32_t bitCount) override {
        if (!ZQObjectBase::Mark(liveBits, bitCount)) return false;
        if (camera != nullptr) {
            for (const RValue* script : {&camera->beginScript, &camera->endScript, &camera->updateScript})
                GC_MarkValue(script, this);
        }
        return true;
    }
    void Free(bool keepSmallMap) override {
        ReleaseMembers(keepSmallMap, nullptr);
        prototype = nullptr;
        delete this;
    }
    void FreeDeferred(bool keepSmallMap, DecrefQueue* queue) override {
        ZQObjectBase::FreeDeferred(keepSmallMap, queue);
        delete this;
    }

    static constexpr int32_t kObjectKindCameraProxy = 7;
    ViewCamera* camera;  // null once the camera is destroyed
};

ViewCamera::ViewCamera()
    : projection(Matrix_Identity()),
      view(Matrix_Identity()),
      viewProjection(Matrix_Identity()),
      inverseProjection(Matrix_Identity()),
      inverseView(Matrix_Identity()),
      inverseViewProjection(Matrix_Identity()) {
    // A real -1 is the value RunScript takes as "no script".
    RValue_InitReal(&beginScript, -1.0);
    RValue_InitReal(&endScript, -1.0);
    RValue_InitReal(&updateScript, -1.0);
}

ViewCamera::~ViewCamera() {
    if (proxy != nullptr) {
        // Cut loose: the collector frees it once nothing holds it.
        proxy->camera = nullptr;
        ObjectContainer_Remove(proxy);
    }
    RValue_Free(&beginScript);
    RValue_Free(&endScript);
    RValue_Free(&updateScript);
    // A cache entry must not outlive its camera, or the next ShowRect would compare against freed
    // memory.
    for (CachedState& entry : g_cache) {
        if (entry.camera == this) entry = CachedState{};
    }
}

void ViewCamera::RecomputeDerived() {
    Matrix_Product(&viewProjection, view, projection);
    Matrix4 inverse = viewProjection;
    if (Matrix_Invert(&inverse)) inverseViewProjection = inverse;
    const auto zero = [](const Matrix4& m, int r, int c) { return m.m[r][c] == 0.0f; };
    // True while the projection neither mixes axes nor divides by depth and the view keeps x and y
    // out of z. A camera turned by its angle still passes, because view terms (0,1) and (1,0) are
    // not tested.
    plain2D = zero(projection, 0, 1) && zero(projection, 0, 2) && zero(projection, 1, 0) &&
              zero(projection, 1, 2) && zero(projection, 2, 0) && zero(projection, 2, 1) &&
              zero(projection, 2, 3) && zero(view, 0, 2) && zero(view, 1, 2);
}

void ViewCamera::SetViewMatrix(const Matrix4& m) {
    view = m;
    Matrix4 inverse = m;
    if (Matrix_Invert(&inverse)) inverseView = inverse;
    RecomputeDerived();
}

void ViewCamera::SetProjectionMatrix(const Matrix4& m) {
    projection = m;
    Matrix4 inverse = m;
    if (Matrix_Invert(&inverse)) inverseProjection = inverse;
    RecomputeDerived();
}

void ViewCamera::RebuildAround(float cx, float cy) {
    Matrix4 v, p;
    // The projection matrix itself records the mode, so it must be read before the setter below
    // replaces it. The orthographic eye at -16000 with a range of 32000 puts world z 0 in the
    // middle of the depth range.
    if (projection.m[2][3] == 0.0f) {
        LookAt(&v, cx, cy, -16000.0f, angle);
        Matrix_BuildOrtho(&p, viewWidth, viewHeight, 0.0f, 32000.0f);
    } else {
        LookAt(&v, cx, cy, -viewWidth, angle);
        // The height is a ratio to a width of 1: a 640 by 480 view gives -0.75. A zero width gives
        // 0 instead of dividing by it.
        Matrix_BuildPerspective(&p, 1.0f, viewWidth != 0.0f ? -(viewHeight / viewWidth) : 0.0f, 1.0f, 32000.0f);
    }
    // Between these two calls the derived matrices pair the new view with the old projection; they
    // agree again only after the second.
    SetViewMatrix(v);
    SetProjectionMatrix(p);
    stale = false;
}

void ViewCamera::Rebuild() {
    RebuildAround(viewX + viewWidth * 0.5f, viewY + viewHeight * 0.5f);
}

void ViewCamera::Apply() {
    if (stale) Rebuild();
    // The region is worked out from the unflipped projection, which the two inverses belong to;
    // only the device gets the flipped one.
    GR_UpdateViewRegion(view, projection, &inverseView, &inverseViewProjection);
    const Matrix4 device = FlipY(projection);
    const Matrix4 identity = Matrix_Identity();
    GR_SetMatrices(&identity, &view, &device);
}

void ViewCamera::Begin() { RunScript(beginScript); }
void ViewCamera::End() { RunScript(endScript); }

bool ViewCamera::RunScript(const RValue& field) {
    // Saved and put back below, so a script run from inside another event leaves that event's
    // value intact.
    const int32_t savedObject = g_CurrentEventObject;
    g_CurrentEventObject = id;
    // The script may destroy this camera or replace its scripts: it runs
    // from a counted copy, and nothing of the camera is read once it began.
    RValue script;
    RValue_CopyConstruct(&script, &field);
    bool ran = true;
    // Method values are called directly; other values are read as a script index. Without a script
    // instance an index is not called, yet the result stays true, so Update still skips following.
    if (Method_Of(&script) != nullptr) {
        RValue result;
        RValue_InitUndefined(&result);
        Method_CallValue(Camera_ScriptInstance, &result, &script, 0, nullptr);
        RValue_Free(&result);
    } else {
        int32_t index = RValue_AsInt32(&script);
        if (index == -1) {
            ran = false;
        } else if (Camera_ScriptInstance != nullptr) {
            // Indices below 100000 are shifted into the range Script_Call is given here: 5 becomes
            // 100005, while 100005 stays as it is.
            if (index < 100000) index += 100000;
            RValue result;
            RValue_InitUndefined(&result);
            Script_Call(index, Camera_ScriptInstance, Camera_ScriptInstance, 0, &result, nullptr);
            RValue_Free(&result);
        }
    }
    RValue_Free(&script);
    g_CurrentEventObject = savedObject;
    return ran;
}

namespace {

CInstance* FollowedInstance(int32_t target) {
    if (target < 0) return nullptr;
    InstanceIterator it;
    it.Init(target, nullptr, nullptr, false);
    // Takes the first real instance that carries no skip flag, so for a target matching several
    // instances the iterator's order decides.
    for (; it.Current() != nullptr; it.Advance()) {
        auto* instance = static_cast<CInstance*>(it.Current());
        if (instance->objectKind != OBJECT_KIND_INSTANCE) continue;
        if ((instance->instanceFlags & INSTANCE_FLAGS_SKIPPED) == 0) return instance;
        // An instance id names that one instance only.
        if (target >= 100000) return nullptr;
    }
    return nullptr;
}

// One axis of the follow step.
float FollowAxis(float view, float size, float border, float speed, float at, float roomSize, bool haveRoom) {
    float next;
    // Borders that meet or overlap centre the view. Otherwise it moves just enough to keep the
    // border: view 0, size 640, border 100 and position 600 give 600 + 100 - 640 = 60.
    if (2.0f * border >= size) {
        next = at - size * 0.5f;
    } else if (view > at - border) {
        next = at - border;
    } else if (at + border > view + size) {
        next = at + border - size;
    } else {
        next = view;
    }
    // The room's far edge is tested after zero and so has the last word. With room 1000 and size
    // 640 the view stops at 360.
    next = std::max(0.0f, next);
    if (haveRoom && size + next > roomSize) next = roomSize - size;
    // A negative speed means no limit, and 0 holds the view still. With speed 4, a wanted move
    // from 0 to 60 ends at 4.
    if (speed >= 0.0f) {
        if (view > next && view - next > speed) next = view - speed;
        else if (next > view && next - view > speed) next = view + speed;
    }
    return next;
}

}  // namespace

void ViewCamera::Update() {
    // Copied first, because the camera may no longer exist once the script returns.
    const int32_t self = id;
    if (RunScript(updateScript)) {
        // The script may have destroyed this camera: it is looked up again.
        if (ViewCamera* camera = Camera_Manager().GetCamera(self); camera != nullptr && camera->stale)
            camera->Rebuild();
        return;
    }
    if (CInstance* instance = FollowedInstance(target)) {
        const float hw = viewWidth * 0.5f, hh = viewHeight * 0.5f;
        // Rounded down so that the view follows whole positions and not fractions of them.
        const float ix = std::floor(instance->x), iy = std::floor(instance->y);
        const CRoom* room = Room_Current;
        viewX = FollowAxis(viewX, viewWidth, borderX, speedX, ix, room ? float(room->width) : 0.0f,
                           room != nullptr);
        viewY = FollowAxis(viewY, viewHeight, borderY, speedY, iy, room ? float(room->height) : 0.0f,
                           room != nullptr);
        // This also clears stale, so the check below rebuilds only when no instance was followed.
        RebuildAround(viewX + hw, viewY + hh);
    }
    if (stale) Rebuild();
}

void ViewCamera::ShowRect(float x, float y, float w, float h, float a) {
    // A camera that is not plain gets perspective matrices for this rectangle and bypasses the
    // cache; its stored rectangle and angle are left as they were.
    if (!plain2D) {
        Matrix4 v, p;
        LookAt(&v, x + w / 2, y + h / 2, -w, a);
        Matrix_BuildPerspective(&p, 1.0f, w != 0.0f ? -(h / w) : 0.0f, 1.0f, 32000.0f);
        SetViewMatrix(v);
        SetProjectionMatrix(p);
        Apply();
        // Must follow Apply, which sets the cull region from the matrices; the exact rectangle
        // then replaces it.
        GR_SetCullRect(x, y, w, h, a);
        return;
    }
    const double eps = Math_Epsilon;
    for (CachedState& entry : g_cache) {
        const ViewCamera* c = entry.camera;
        if (c == nullptr || entry.stamp < 0) continue;
        // All five values must agree within the epsilon. A hit renews the stamp and copies
        // finished matrices, which saves building and inverting them.
        if (std::fabs(c->viewHeight - h) <= eps && std::fabs(c->viewWidth - w) <= eps &&
            std::fabs(c->viewX - x) <= eps && std::fabs(c->viewY - y) <= eps &&
            std::fabs(c->angle - a) <= eps) {
            entry.stamp = g_frame;
            if (c != this) CopyFrom(*c);
            Apply();
            return;
        }
    }
    viewX = x;
    viewY = y;
    viewWidth = w;
    viewHeight = h;
    angle = a;
    // Orthographic whatever the projection was.
    projection.m[2][3] = 0.0f;
    RebuildAround(x + w * 0.5f, y + h * 0.5f);
    Apply();
    CachedState* slot = nullptr;
    for (CachedState& entry : g_cache) {
        if (entry.stamp < 0) {
            slot = &entry;
            break;
        }
    }
    // With no free entry the smallest stamp is replaced, the state unused for longest: of stamps
    // 7, 3 and 9 the second goes. On a tie the earlier entry goes.
    if (slot == nullptr) {
        slot = &g_cache[0];
        for (CachedState& entry : g_cache) {
            if (entry.stamp < slot->stamp) slot = &entry;
        }
    }
    // The entry keeps its own copy of the state, not the live camera.
    if (slot->camera == nullptr) slot->camera = new ViewCamera();
    slot->camera->CopyFrom(*this);
    slot->stamp = g_frame;
}

// Leaves id, target, borders, speeds, scripts and flags alone, so taking over a cached state does
// not change what a camera follows or runs.
void ViewCamera::CopyFrom(const ViewCamera& other) {
    projection = other.projection;
    view = other.view;
    viewProjection = other.viewProjection;
    inverseProjection = other.inverseProjection;
    inverseView = other.inverseView;
    inverseViewProjection = other.inverseViewProjection;
    viewX = other.viewX;
    viewY = other.viewY;
    viewWidth = other.viewWidth;
    viewHeight = other.viewHeight;
    angle = other.angle;
}

bool Script_CheckReference(const RValue& value, const char* builtinName) {
    switch (RValue_Kind(&value)) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
            return true;
        case VALUE_REF:
            if (uint32_t(uint64_t(value.v64) >> 32) == kRefScript) return true;
            break;
        default:
            if (Method_Of(&value) != nullptr) return true;
            break;
    }
    VM_RaiseError("%s :: invalid script reference", builtinName);
    return false;
}

void ViewCamera::StoreScript(RValue* field, const RValue& value, const char* builtinName) {
    // Checked before anything changes, so a refused value leaves the old script in place.
    if (!Script_CheckReference(value, builtinName)) return;
    CScriptRef* method = Method_Of(&value);
    // The proxy is needed only for method values, which the collector manages; plain indices never
    // create one.
    if (method != nullptr && proxy == nullptr) {
        proxy = new Camera_GCProxy(this);
        ObjectContainer_Add(proxy);
    }
    RValue copy;
    if (RValue_Kind(&value) == VALUE_REF) {
        // A script reference runs as its index.
        RValue_InitReal(&copy, double(int32_t(uint32_t(uint64_t(value.v64)))));
    } else {
        RValue_CopyConstruct(&copy, &value);
    }
    // The copy is complete before the old value is freed, so passing the field's own value in
    // still works.
    RValue_Free(field);
    *field = copy;
    // Tells the collector that the proxy now leads to this method. The proxy exists here, since a
    // method value creates it above when needed.
    if (method != nullptr) GC_WriteBarrier(proxy, method);
}

void ViewCamera::SetBeginScript(const RValue& value, const char* name) { StoreScript(&beginScript, value, name); }
void ViewCamera::SetEndScript(const RValue& value, const char* name) { StoreScript(&endScript, value, name); }
void ViewCamera::SetUpdateScript(const RValue& value, const char* name) { StoreScript(&updateScript, value, name); }

void Camera_NextFrame() { ++g_frame; }

void Camera_ClearStateCache() {
    for (CachedState& entry : g_cache) {
        ViewCamera* camera = entry.camera;
        // Emptied before the delete, so the destructor's scan of the cache no longer finds this
        // camera.
        entry = CachedState{};
        delete camera;
    }
}
