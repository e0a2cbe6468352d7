// The surface table, the target stack and the surface operations.
#include "runner/room/surface.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/debug/debug_link.h"
#include "runner/vm/builtin_variables.h"
#include "runner/core/memory_manager.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/readback.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_draw.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/viewport.h"
#include "runner/room/camera.h"
#include "runner/room/room_draw.h"
#include "runner/sprite/bitmap32.h"
#include "runner/sprite/sprite.h"

namespace {

// Must stay a power of two, because Bucket masks with kBuckets - 1 instead of dividing.
constexpr int32_t kBuckets = 128;
constexpr float kDegToRad = 0.017453292f;

// What a stage-0 set saves and GR_Surface_ResetTarget puts back. The view fields and matrices hold
// real values only if a camera was active when SaveState ran; otherwise they keep these defaults.
struct StackEntry {
    int32_t viewport[4] = {};
    float view[5] = {};  // x, y, width, height, angle
    Matrix4 viewMatrix = Matrix_Identity();
    Matrix4 projection = Matrix_Identity();
    // The camera is kept by id, not by pointer, since it may be destroyed while the entry waits.
    // Negative means nothing to look up: -1 for no active camera, -2 once GR_Surface_ForgetCamera
    // has struck it out.
    int32_t camera = -1;
    bool cullingOff = false;
    int32_t targets[5] = {-1, -1, -1, -1, -1};  // stages 0..3, depth surface
};

// Everything the surface code remembers between calls. Surface_ResetAll replaces it as a whole, so
// a field added here is reset by its initialiser alone.
struct SurfaceState {
    // Hash chains keyed by the low bits of the id. They hold owning pointers, so an entry keeps
    // its address while its chain grows or is compacted.
    std::array<std::vector<std::unique_ptr<SurfaceEntry>>, kBuckets> buckets;
    int32_t nextId = 0;
    int32_t appId = SURFACE_APP_NONE;
    // The application surface's size is held apart from its entry, so it can still be answered
    // when the entry has been removed.
    int32_t appWidth = 0;
    int32_t appHeight = 0;
    bool depth = true;
    bool quiet = false;
    // The bindings in force, as surface ids rather than texture ids: stages 0 to 3, then the
    // surface lending its depth buffer. Same layout as StackEntry::targets, which lets the two be
    // copied and compared as raw memory.
    int32_t targets[5] = {-1, -1, -1, -1, -1};
    StackEntry stack[SURFACE_STACK_SIZE];
    int32_t stackCount = 0;
    // Textures made for surfaces that hold no picture yet: cleared when
    // first bound as a target.
    std::vector<int32_t> fresh;
};
SurfaceState g_s;

// The mask gives a bucket from 0 to 127 for negative ids too: 130 lands in 2 and -1 in 127.
// Looking up an invalid id is therefore harmless and simply finds nothing.
std::vector<std::unique_ptr<SurfaceEntry>>& Bucket(int32_t id) { return g_s.buckets[size_t(id & (kBuckets - 1))]; }

// Destroys the entry, so a SurfaceEntry pointer obtained earlier for this id dangles afterwards.
// Its textures are not unloaded here; the caller deals with them first.
void Remove(int32_t id) {
    auto& bucket = Bucket(id);
    bucket.erase(std::remove_if(bucket.begin(), bucket.end(), [id](const auto& e) { return e->id == id; }),
                 bucket.end());
}

// Matters when the application surface is being re-created: its recorded size drops to 1 by 1
// while the id stays set. For other surfaces it does nothing.
void AppFailed(int32_t id) {
    if (id == g_s.appId) g_s.appWidth = g_s.appHeight = 1;
}


GPUTexture* Texture(int32_t textureId) { return textureId >= 0 ? GR_Texture_GetD3D(textureId) : nullptr; }

// Tests and consumes the mark in one step: the first call for a fresh texture answers true, later
// ones false, so the clear happens once.
bool TakeFresh(int32_t textureId) {
    auto it = std::find(g_s.fresh.begin(), g_s.fresh.end(), textureId);
    if (textureId < 0 || it == g_s.fresh.end()) return false;
    g_s.fresh.erase(it);
    return true;
}

void Unload(int32_t textureId) {
    if (textureId < 0) return;
    // The mark must go with the texture, or a later texture given the same id would be cleared
    // although it holds a picture.
    TakeFresh(textureId);
    GR_Texture_Unload(textureId);
}

// Leaves the entry in the table with no textures, which is what a resize needs before creating new
// ones. Queued vertices must be flushed by the caller beforehand, as they may still refer to these
// textures.
void ReleaseTextures(SurfaceEntry* e) {
    for (int i = 0; i < 5; ++i) {
        if (g_s.targets[i] == e->id) {
            // One reset replaces all five slots together, hence the break after the first match.
            // It runs before the unloading so that the textures are unbound first.
            GR_Surface_ResetTarget();
            break;
        }
    }
    Unload(e->colourTexture);
    Unload(e->depthTexture);
    e->colourTexture = e->depthTexture = -1;
}


StackEntry SaveState() {
    StackEntry s;
    GR_GetViewport(&s.viewport[0], &s.viewport[1], &s.viewport[2], &s.viewport[3]);
    ViewCamera* camera = Camera_Manager().GetActiveCamera();
    if (camera != nullptr) {
        s.view[0] = camera->viewX;
        s.view[1] = camera->viewY;
        s.view[2] = camera->viewWidth;
        s.view[3] = camera->viewHeight;
        s.view[4] = camera->angle;
        s.viewMatrix = camera->view;
        s.projection = camera->projection;
        s.camera = camera->id;
    }
    // Stored inverted, so that a default entry means culling on; the reset inverts it back.
    s.cullingOff = !Sprite_GetCulling();
    std::memcpy(s.targets, g_s.targets, sizeof(s.targets));
    return s;
}

// Clears what is bound on the device, so the textures must already be the current targets. A fresh
// colour texture gives flags 1, a fresh depth texture 6, both 7, and neither skips the clear.
void ClearFresh(int32_t colourId, int32_t depthId) {
    // Both marks are taken before the test; calling TakeFresh inside the || would leave the depth
    // mark behind whenever the colour one was set.
    const bool c = TakeFresh(colourId);
    const bool d = TakeFresh(depthId);
    if (c || d) GR_Clear(0, 1.0f, 0, (c ? 1u : 0u) | (d ? 6u : 0u));
}

}  // namespace

// With an existing id the old textures are overwritten, not unloaded, so the caller must release
// them first, as GR_Surface_Resize does. Any texture failure removes the entry, even one that
// existed before the call.
int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id, int32_t format) {
    SurfaceEntry* e = nullptr;
    if (id == -1) {
        while (GR_Surface_Exists(g_s.nextId)) ++g_s.nextId;
        // The loop skips ids in use and the counter moves past the one taken: with nextId 5 and
        // surface 5 present, the new id is 6 and nextId becomes 7. Freed ids are thus not handed
        // out again until the state is reset.
        id = g_s.nextId++;
        auto entry = std::make_unique<SurfaceEntry>();
        entry->id = id;
        // Stays valid after the move below, since only the owning pointer moves and not the entry.
        e = entry.get();
        Bucket(id).push_back(std::move(entry));
    } else {
        e = GR_Surface_Get(id);
        if (e == nullptr) return -1;
    }
    const int32_t colour = GR_Texture_CreateTarget(width, height, true, true, format);
    // A valid id may still have no GPU texture behind it, so both are checked. Unload accepts -1.
    if (colour < 0 || Texture(colour) == nullptr) {
        Unload(colour);
        AppFailed(id);
        Remove(id);
        return -1;
    }
    g_s.fresh.push_back(colour);
    int32_t depth = -1;
    if (g_s.depth) {
        depth = GR_Texture_CreateTarget(width, height, false, true, TEXFMT_DEPTH24_STENCIL8);
        if (depth < 0 || Texture(depth) == nullptr) {
            // Unloading the colour texture also drops the fresh mark it was given above.
            Unload(colour);
            Unload(depth);
            AppFailed(id);
            Remove(id);
            return -1;
        }
        g_s.fresh.push_back(depth);
    }
    // The entry is written only once every texture it needs exists, so it does not end up half
    // filled.
    e->colourTexture = colour;
    e->depthTexture = depth;
    e->width = width;
    e->height = height;
    if (id == g_s.appId) {
        g_s.appWidth = width;
        g_s.appHeight = height;
    }
    return id;
}

// An unforced request for the application surface is ignored silently, as is an unknown id.
void GR_Surface_Free(int32_t id, bool force) {
    if (id == g_s.appId && !force) return;
    SurfaceEntry* e = GR_Surface_Get(id);
    if (e == nullptr) return;
    // Geometry still queued may draw from or into this surface, so it is submitted while the
    // textures exist.
    GR_FlushVerts();
    ReleaseTextures(e);
    Remove(id);
}

void GR_Surface_ListIds(std::vector<int32_t>* out) {
    for (const auto& bucket : g_s.buckets)
        for (const auto& e : bucket) out->push_back(e->id);
}

void GR_Surface_FreeAll() {
    // The ids are copied out first, because each free erases from the buckets that a direct loop
    // would be walking.
    std::vector<int32_t> ids;
    GR_Surface_ListIds(&ids);
    for (int32_t id : ids) GR_Surface_Free(id, true);
    g_s.appId = SURFACE_APP_NONE;
}

// Keeps the id and colour format but not the picture. If the new textures can't be made, the
// surface is gone, because GR_Surface_Create removes the entry.
bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height) {
    SurfaceEntry* e = GR_Surface_Get(id);
    if (e == nullptr) return false;
    if (GR_Surface_IsInUse(id)) {
        Core_RaiseError(
            "Surface in use via surface_set_target(). It can not be resized until it has been removed from "
            "the surface stack.");
        return false;
    }
    GPUTexture* t = Texture(e->colourTexture);
    // Read before ReleaseTextures, which sets the texture ids to -1 and so loses the way to the
    // format.
    const int32_t format = t != nullptr ? t->format : 0;
    GR_FlushVerts();
    ReleaseTextures(e);
    e->width = e->height = 0;
    // A placeholder until GR_Surface_Create succeeds and records the new size.
    if (id == g_s.appId) g_s.appWidth = g_s.appHeight = 1;
    return GR_Surface_Create(width, height, id, format) == id;
}

// The table keeps ownership; the pointer is good until the surface is freed or a failed
// re-creation removes it.
SurfaceEntry* GR_Surface_Get(int32_t id) {
    for (const auto& e : Bucket(id))
        if (e->id == id) return e.get();
    return nullptr;
}

int32_t GR_Surface_Count() {
    size_t count = 0;
    for (const auto& bucket : g_s.buckets) count += bucket.size();
    return int32_t(count);
}

int32_t GR_Surface_NextId() { return g_s.nextId; }

bool GR_Surface_Exists(int32_t id) { return GR_Surface_Get(id) != nullptr; }

void GR_Surface_KeepContents(int32_t textureId) { TakeFresh(textureId); }
int32_t GR_Surface_GetWidth(int32_t id) {
    // Answered from the recorded size without touching the table, so the application surface
    // reports 1 rather than -1 after a failed resize.
    if (id == g_s.appId) return g_s.appWidth;
    SurfaceEntry* e = GR_Surface_Get(id);
    return e != nullptr ? e->width : -1;
}
int32_t GR_Surface_GetHeight(int32_t id) {
    if (id == g_s.appId) return g_s.appHeight;
    SurfaceEntry* e = GR_Surface_Get(id);
    return e != nullptr ? e->height : -1;
}
int32_t GR_Surface_GetFormat(int32_t id) {
    SurfaceEntry* e = GR_Surface_Get(id);
    GPUTexture* t = e != nullptr ? Texture(e->colourTexture) : nullptr;
    return t != nullptr ? t->format : 0;
}
int32_t GR_Surface_GetTextureId(int32_t id) {
    SurfaceEntry* e = GR_Surface_Get(id);
    return e != nullptr ? e->colourTexture : -1;
}
int32_t GR_Surface_GetDepthTexture(int32_t id) {
    SurfaceEntry* e = GR_Surface_Get(id);
    return e != nullptr ? e->depthTexture : -1;
}
bool GR_Surface_HasDepth(int32_t id) { return GR_Surface_GetDepthTexture(id) >= 0; }

// Accepts exactly the codes GR_Surface_FormatName has a name for; 7 and 8 fall in the gap and are
// refused.
bool GR_Surface_IsValidFormat(int32_t format) { return format == 6 || (format >= 9 && format <= 15); }

const char* GR_Surface_FormatName(int32_t format) {
    switch (format) {
        case 6: return "surface_rgba8unorm";
        case 9: return "surface_r16float";
        case 10: return "surface_r32float";
        case 11: return "surface_rgba4unorm";
        case 12: return "surface_r8unorm";
        case 13: return "surface_rg8unorm";
        case 14: return "surface_rgba16float";
        case 15: return "surface_rgba32float";
        default: return "surface_unknown";
    }
}

// Unused slots hold -1, so asking about -1 usually answers true; pass the id of a real surface.
bool GR_Surface_IsInUse(int32_t id) {
    for (int32_t t : g_s.targets)
        if (t == id) return true;
    for (int32_t i = 0; i < g_s.stackCount; ++i)
        for (int32_t t : g_s.stack[i].targets)
            if (t == id) return true;
    return false;
}

// Stage 0 checks its arguments, pushes the current state, binds, then sets the viewport and view
// to the surface. Stages 1 to 3 push nothing: their bindings are undone when a stage-0 entry is
// popped, since that restores all five slots.
bool GR_Surface_SetTargetExt(int32_t stage, int32_t surface, int32_t depthSurface) {
    if (stage < 0 || stage > 3) {
        Core_OutputPrintf("surface_set_target failing as stage not valid %d %d\n", stage, g_s.stackCount);
        return false;
    }
    if (stage == 0 && depthSurface == -1) depthSurface = surface;
    // Setting what is already set needs no device work, but at stage 0 it still pushes an entry
    // below.
    const bool changes = surface != g_s.targets[stage] || (stage == 0 && depthSurface != g_s.targets[4]);
    if (changes) {
        if (g_pDevice == nullptr) {
            Core_OutputPrintf("surface_set_target failing as graphics are not valid %d\n", g_s.stackCount);
            return false;
        }
        // What has been queued so far belongs to the old target and must be drawn before it
        // changes.
        GR_FlushVerts();
    }
    SurfaceEntry* e = GR_Surface_Get(surface);
    if (e == nullptr) {
        Core_RaiseError("Trying to set a surface target that does not exist.");
        return false;
    }
    GPUTexture* depth = nullptr;
    int32_t depthId = -1;
    if (stage == 0 && depthSurface != -1) {
        SurfaceEntry* d = GR_Surface_Get(depthSurface);
        if (d == nullptr) {
            Core_RaiseError("Trying to use a depth buffer of a surface target that does not exist.");
            return false;
        }
        // May be -1 for a surface made without depth; the target is then bound with a null depth
        // buffer.
        depthId = d->depthTexture;
        depth = Texture(depthId);
    }
    GPUTexture* colour = Texture(e->colourTexture);
    if (colour == nullptr) {
        Core_OutputPrintf("surface_set_target failing as texture is NULL\n");
        return false;
    }
    // With 17 entries, the eighteenth nested set is refused. The test comes before the stage is
    // looked at, so stages 1 to 3 are refused on a full stack too.
    if (g_s.stackCount >= SURFACE_STACK_SIZE) {
        Core_RaiseError("Surface stack is full - ensure surface_reset_target() is called for each "
                        "surface_set_target().");
        return false;
    }
    if (stage != 0) {
        if (!changes) return true;
        g_s.targets[stage] = surface;
        const bool bound = GR_SetRenderTarget(stage, colour, nullptr);
        if (TakeFresh(e->colourTexture)) {
            // Only this stage's view: the others stay as they are.
            GPUTexture* slots[GR_RENDER_TARGET_SLOTS];
            GR_GetRenderTargetSlots(slots);
            // The texture is moved alone into slot 0 for the clear, then the slots read above are
            // put back.
            GPUTexture* only[GR_RENDER_TARGET_SLOTS] = {};
            only[0] = colour;
            GR_SetRenderTargetSlots(only);
            GR_Clear(0, 1.0f, 0, 1);
            GR_SetRenderTargetSlots(slots);
        }
        return bound;
    }
    // Saved before anything is altered, and even if nothing changes, so that each matching
    // surface_reset_target has an entry to pop.
    g_s.stack[g_s.stackCount++] = SaveState();
    if (!changes) return true;
    if (!GR_PushRenderTargets()) {
        Core_RaiseError("surface stack is full - ensure surface_reset_target() is called for each "
                        "surface_set_target().");
        return false;
    }
    if (!GR_SetRenderTarget(0, colour, depth)) {
        Core_OutputPrintf("surface_set_target failing as SetRenderTarget failed %d\n", g_s.stackCount);
        return false;
    }
    // Viewport and view both take the surface's size, so a 320 by 240 surface is drawn to in units
    // of one pixel, with 0, 0 as its corner.
    GR_SetViewport(0, 0, e->width, e->height);
    Camera_ShowDefaultRect(0.0f, 0.0f, float(e->width), float(e->height), 0.0f);
    // Has to follow the bind, as the clear acts on the bound targets.
    ClearFresh(e->colourTexture, depthId);
    g_s.targets[0] = surface;
    g_s.targets[4] = depthSurface;
    return true;
}

// Device targets go back first, then the recorded ids and culling, then the viewport and camera. A
// failure before the pop leaves the entry on the stack.
bool GR_Surface_ResetTarget() {
    if (g_s.stackCount == 0) {
        Core_RaiseError("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
        return false;
    }
    const StackEntry& top = g_s.stack[g_s.stackCount - 1];
    // Equal targets mean the set being undone bound nothing new, so the device, viewport and
    // camera are left alone.
    const bool changes = std::memcmp(top.targets, g_s.targets, sizeof(g_s.targets)) != 0;
    if (changes) {
        if (g_pDevice == nullptr) {
            Core_OutputPrintf("surface_reset_target failing as graphics not valid %d\n", g_s.stackCount);
            return false;
        }
        GR_FlushVerts();
        if (!GR_PopRenderTargets()) {
            Core_OutputPrintf("surface_reset_target failing as RestoreRenderTarget fails %d\n", g_s.stackCount);
            return false;
        }
    }
    // A copy, because the slot may be reused once the count drops.
    const StackEntry entry = top;
    --g_s.stackCount;
    std::memcpy(g_s.targets, entry.targets, sizeof(g_s.targets));
    Sprite_SetCulling(!entry.cullingOff);
    // Back at the bottom of the stack during the GUI pass, the GUI's own transform takes the place
    // of the saved viewport and camera.
    if (Gui_InPass() && g_s.stackCount == 0) {
        Gui_RestoreTransform();
        return true;
    }
    if (!changes) return true;
    GR_SetViewport(entry.viewport[0], entry.viewport[1], entry.viewport[2], entry.viewport[3]);
    CameraManager& cameras = Camera_Manager();
    // Null when no camera was active, when it was destroyed since, or when the id is no longer
    // known.
    ViewCamera* saved = entry.camera >= 0 ? cameras.GetCamera(entry.camera) : nullptr;
    if (saved != nullptr) {
        cameras.SetActiveCamera(entry.camera);
        saved->SetViewMatrix(entry.viewMatrix);
        saved->SetProjectionMatrix(entry.projection);
        saved->Apply();
        // The saved matrices are enough for any other camera. The default one goes on to have its
        // rectangle restored as well, because the set changed it through Camera_ShowDefaultRect.
        if (entry.camera != Camera_GetDefaultId()) return true;
    }
    ViewCamera* active = cameras.GetActiveCamera();
    if (active == nullptr) {
        Camera_ShowDefaultRect(entry.view[0], entry.view[1], entry.view[2], entry.view[3], entry.view[4]);
        // Asked again, as showing the default rectangle may have made a camera active.
        active = cameras.GetActiveCamera();
    } else {
        active->ShowRect(entry.view[0], entry.view[1], entry.view[2], entry.view[3], entry.view[4]);
    }
    if (active != nullptr && saved != nullptr) {
        // Done after the rectangle is shown, so the saved matrices are the ones left applied.
        active->SetViewMatrix(entry.viewMatrix);
        active->SetProjectionMatrix(entry.projection);
        active->Apply();
    }
    return true;
}

bool GR_Surface_SetTarget(int32_t surface, int32_t depthSurface) {
    return GR_Surface_SetTargetExt(0, surface, depthSurface == -1 ? surface : depthSurface);
}

int32_t GR_Surface_GetTarget() { return g_s.targets[0]; }
int32_t GR_Surface_GetTargetDepth() { return g_s.targets[4]; }
int32_t GR_Surface_GetTargetExt(int32_t stage) { return stage >= 0 && stage <= 3 ? g_s.targets[stage] : -1; }
int32_t GR_Surface_StackCount() { return g_s.stackCount; }

int32_t GR_Surface_CurrentTarget() {
    if (g_s.targets[0] != -1) return g_s.targets[0];
    const SurfaceEntry* app = GR_Surface_Get(g_s.appId);
    if (app == nullptr) return -1;
    GPUTexture* slots[GR_RENDER_TARGET_SLOTS];
    GR_GetRenderTargetSlots(slots);
    // Without the null test, an empty slot would match an application surface that has no texture.
    return slots[0] != nullptr && slots[0] == Texture(app->colourTexture) ? g_s.appId : -1;
}

void GR_Surface_ForgetCamera(int32_t cameraId) {
    // Any negative id makes the reset skip the lookup, so a later camera that gets the same id
    // does not receive the old one's matrices.
    for (int32_t i = 0; i < g_s.stackCount; ++i)
        if (g_s.stack[i].camera == cameraId) g_s.stack[i].camera = -2;
}

std::unique_ptr<CBitmap32> GR_Surface_Screenshot_Part(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (g_pDevice == nullptr) return nullptr;
    SurfaceEntry* e = GR_Surface_Get(id);
    GPUTexture* t = e != nullptr ? Texture(e->colourTexture) : nullptr;
    if (t == nullptr) return nullptr;
    if (t->format != TEXFMT_RGBA8) {
        Core_OutputPrintf("GR_Surface_Screenshot_Part - can't add surface with format %s, must be %s\n",
                          GR_Surface_FormatName(t->format), GR_Surface_FormatName(TEXFMT_RGBA8));
        return nullptr;
    }
    // The sums are made in 64 bits: x = 2147483647 with w = 1 would overflow 32 and could pass as
    // inside. A rectangle that is partly outside is reported but still read if its size is
    // acceptable.
    const bool inside = x >= 0 && y >= 0 && w > 0 && h > 0 && int64_t(x) + w <= e->width &&
                        int64_t(y) + h <= e->height;
    if (!inside) {
        Core_OutputPrintf("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x,
                          y, w, h);
        // The block is sized by the script's rectangle alone: one larger than
        // any texture the device can make is refused rather than allocated.
        if (w <= 0 || h <= 0 || w > GR_GetMaxTextureSize() || h > GR_GetMaxTextureSize()) return nullptr;
    }
    auto bitmap = std::make_unique<CBitmap32>(w, h, 0);
    if (!bitmap->valid || bitmap->pixels.pixels == nullptr) return nullptr;
    // Four bytes a pixel, so 64 by 32 takes 8192; widened before multiplying.
    const size_t bytes = size_t(int64_t(w) * int64_t(h) * 4);
    // The block belongs to this function and is freed once copied. A failed read gives a zeroed
    // bitmap, not null.
    void* block = Graphics::ReadTexturePixels(t, x, y, w, h);
    if (block != nullptr) {
        std::memcpy(bitmap->pixels.pixels, block, bytes);
        MemoryManager_Free(block);
    } else {
        std::memset(bitmap->pixels.pixels, 0, bytes);
    }
    return bitmap;
}

namespace {
// Turns degrees into the radians the texture code takes, so 90 becomes about 1.5708. An unknown
// surface gives false without raising an error.
bool DrawWhole(int32_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
               float alpha) {
    SurfaceEntry* e = GR_Surface_Get(id);
    if (e == nullptr) return false;
    return GR_Texture_Draw(e->colourTexture, 0.0f, 0.0f, x, y, xscale, yscale, angle * kDegToRad, colour, alpha);
}
}  // namespace

bool GR_Surface_Draw(int32_t id, float x, float y) {
    return DrawWhole(id, x, y, 1.0f, 1.0f, 0.0f, 0xFFFFFF, Draw_GetAlpha());
}
bool GR_Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                        float alpha) {
    return DrawWhole(id, x, y, xscale, yscale, angle, colour, alpha);
}
bool GR_Surface_DrawStretched(int32_t id, float x, float y, float w, float h, uint32_t colour, float alpha) {
    SurfaceEntry* e = GR_Surface_Get(id);
    // Guards the divisions below, and refuses zero or negative target sizes instead of flipping
    // the picture.
    if (e == nullptr || w <= 0.0f || h <= 0.0f || e->width <= 0 || e->height <= 0) return false;
    // The wanted size becomes a scale: a 64 by 32 surface drawn at 128 by 16 uses 2 and 0.5.
    return DrawWhole(id, x, y, w / float(e->width), h / float(e->height), 0.0f, colour, alpha);
}
bool GR_Surface_DrawPart(int32_t id, float left, float top, float w, float h, float x, float y, float xscale,
                         float yscale, uint32_t colour, float alpha) {
    SurfaceEntry* e = GR_Surface_Get(id);
    if (e == nullptr) {
        // Unlike the other draw functions here, this one raises an error for an unknown surface.
        Core_RaiseError("Trying to use non-existing surface.");
        return false;
    }
    return GR_Texture_DrawPart(e->colourTexture, left, top, w, h, x, y, xscale, yscale, 0.0f, colour, alpha);
}
bool GR_Surface_DrawGeneral(int32_t id, float left, float top, float w, float h, float x, float y, float xscale,
                            float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                            float alpha) {
    SurfaceEntry* e = GR_Surface_Get(id);
    if (e == nullptr) return false;
    return GR_Texture_DrawGeneral(e->colourTexture, left, top, w, h, x, y, xscale, yscale, angle * kDegToRad, c1,
                                  c2, c3, c4, alpha);
}
bool GR_Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, uint32_t colour, float alpha,
                          float regionLeft, float regionTop, float regionWidth, float regionHeight) {
    SurfaceEntry* e = GR_Surface_Get(id);
    if (e == nullptr) return false;
    return GR_Texture_DrawTiled(e->colourTexture, 0.0f, 0.0f, x, y, xscale, yscale, true, true, regionLeft,
                                regionTop, regionWidth, regionHeight, colour, alpha);
}

GPUTexture* Surface_CreateApp(int32_t width, int32_t height) {
    if (g_s.appId != SURFACE_APP_NONE) GR_Surface_Free(g_s.appId, true);
    // Cleared before the attempt, so a failure leaves no application surface instead of the id of
    // a freed one.
    g_s.appId = SURFACE_APP_NONE;
    const int32_t id = GR_Surface_Create(width, height, -1, TEXFMT_RGBA8);
    if (id < 0) return nullptr;
    g_s.appId = id;
    // Set here because GR_Surface_Create ran before the id became the application surface's and so
    // did not record the size.
    g_s.appWidth = width;
    g_s.appHeight = height;
    // The room drawing clears it before its first use.
    SurfaceEntry* e = GR_Surface_Get(id);
    if (e == nullptr) return nullptr;
    TakeFresh(e->colourTexture);
    TakeFresh(e->depthTexture);
    return Texture(e->colourTexture);
}

void Surface_FreeApp() {
    if (g_s.appId != SURFACE_APP_NONE) GR_Surface_Free(g_s.appId, true);
    g_s.appId = SURFACE_APP_NONE;
}

int32_t Surface_AppId() { return g_s.appId; }
int32_t Surface_AppWidth() { return g_s.appWidth; }
int32_t Surface_AppHeight() { return g_s.appHeight; }
// Affects surfaces created or resized from now on; existing ones keep the depth buffer they have
// or lack.
void Surface_SetDepthEnabled(bool on) { g_s.depth = on; }
bool Surface_DepthEnabled() { return g_s.depth; }
void Surface_SetQuiet(bool quiet) { g_s.quiet = quiet; }
void Surface_Event(const char* format, ...) {
    if (g_s.quiet) return;
    char line[96];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 95 characters and the terminator.
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // Passed through "%s" so that a percent sign in the finished text is not read as a format
    // again.
    Debug_AddEventMessage(DEBUG_EVENT_GRAPHICS, "%s", line);
}

bool Surface_CheckStackBalanced() {
    if (g_s.stackCount == 0) return true;
    // Kept for the message, since unwinding brings the count to zero.
    const int32_t depth = g_s.stackCount;
    // The targets left set are put back first, so that the next frame and
    // the end of the game find the device's targets as they left them.
    while (g_s.stackCount > 0 && GR_Surface_ResetTarget()) {
    }
    // The loop also stops when a reset fails; dropping the remaining entries lets the next frame
    // start with an empty stack.
    g_s.stackCount = 0;
    // Reported on the console: the frame is past every script, so there is
    // no script to end with a runtime error.
    Core_OutputPrintf("Unbalanced surface stack. You MUST use surface_reset_target() for each set. {%d}\n", depth);
    return false;
}

bool Surface_GetApplicationSurface(ZQObjectBase* self, int32_t arrayIndex, RValue* result) {
    (void)self;
    (void)arrayIndex;
    // The id is read at every access, because the application surface gets a new one each time it
    // is made again.
    result->v64 = RValue_MakeRef(REF_SURFACE, uint32_t(g_s.appId));
    result->kind = VALUE_REF;
    return true;
}

void Surface_RegisterBuiltinVariables() {
    Variable_BuiltIn_Add("application_surface", Surface_GetApplicationSurface, nullptr);
}

void Surface_ResetAll() {
    // A frame broken off by an error leaves its targets set (the application
    // surface among them); they are let go first, or freeing them would raise
    // and cut the rest of the shutdown (the written files among it) short.
    GR_ResetRenderTargetStack();
    GR_ApplyRenderTargets();
    // Textures are unloaded directly instead of through GR_Surface_Free, whose ReleaseTextures
    // would try to pop the surface stack.
    for (auto& bucket : g_s.buckets) {
        for (const auto& e : bucket) {
            Unload(e->colourTexture);
            Unload(e->depthTexture);
        }
    }
    // Destroys the entries and brings back the defaults: ids start at 0 again, depth is on and
    // quiet is off, so a caller that wants other settings must make them after this.
    g_s = SurfaceState{};
}
