// Shared fixture of the drawing tests: a null device installed as the
// runner's device, the state block, render states, matrices and built-in
// pairs in their start-up state, textures made on demand, and the console
// and log lines captured. Everything is taken down again after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "runner/core/log.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/state_objects.h"
#include "runner/gfx/texture.h"

class NullDeviceTest : public ::testing::Test {
protected:
    static inline std::vector<std::string> lines;

    std::unique_ptr<NullGfxDevice> device;
    std::vector<GPUTexture*> textures;

    // The choices of the device a test runs on.
    virtual NullGfxOptions DeviceOptions() const { return {}; }

    void SetUp() override {
        lines.clear();
        Core_SetPrintHooks([](const char* text) { lines.emplace_back(text); },
                           [](const char* text) { lines.emplace_back(text); });
        Log_SetSink([](LogLevel, const char*, const char* text, void*) { lines.emplace_back(text); }, nullptr);
        device = NullGfx_CreateDevice(DeviceOptions());
        g_pDevice = device.get();
        g_pContext = &device->ImmediateContext();
        g_DeviceRemovedReported = false;
        g_BaseTextureStage = 0;
        // The CPU array only grows, and a request that does not fit breaks the
        // batch: give it room up front so that joins do not depend on which
        // tests ran before.
        GR_AllocVerts(PRIM_POINTLIST, nullptr, VERTEX_FORMAT_POS_COLOUR, 4096);
        GR_EndFrameBatch();
        GR_D3D_ReleaseStates();
        GR_D3D_ResetStateBlock();
        GR_D3D_SetAllDirty();
        RenderStateManager::SetDefaults();
        // The defaults keep the blend operations last sent, which an earlier
        // test in the process may have changed: each test starts them at 0.
        RenderStateManager::SetRenderState(RS_BLENDOP, 0);
        RenderStateManager::SetRenderState(RS_BLENDOPALPHA, 0);
        for (int stage = 0; stage < TEXTURE_STAGE_COUNT; ++stage) RenderStateManager::SetTextureSlot(stage, nullptr);
        const Matrix4 identity = Matrix_Identity();
        GR_SetMatrices(&identity, &identity, &identity);
        GR_VertexBuilder_Init();
        RenderStateManager::ApplyAll();
        device->ClearRecord();
        lines.clear();
    }

    void TearDown() override {
        while (RenderStateManager::StackDepth() > 0) RenderStateManager::PopState(false);
        GR_FlushVerts();
        GR_EndFrameBatch();
        for (int stage = 0; stage < TEXTURE_STAGE_COUNT; ++stage) GR_SetTexture(stage, nullptr);
        for (GPUTexture* texture : textures) GR_Texture_Release(texture);
        textures.clear();
        GR_VertexBuilder_Release();
        GR_D3D_ReleaseStates();
        GR_ForgetStageTextures();
        g_pContext = nullptr;
        g_pDevice = nullptr;
        device.reset();
        Log_SetSink(nullptr, nullptr);
        Core_SetPrintHooks(nullptr, nullptr);
    }

    // A small RGBA8 texture, freed after the test.
    GPUTexture* NewTexture() {
        GPUTexture* texture = GPUTexture_Create(4, 4, 0, 0, TEXFMT_RGBA8);
        textures.push_back(texture);
        return texture;
    }

    // The id the null device's record names a texture's device texture by.
    static uint64_t ResourceId(const GPUTexture* texture) {
        if (texture == nullptr || texture->d3d == nullptr) return 0;
        return NullGfxDevice::IdOf(texture->d3d->texture.get());
    }

    // Writes count vertices of format 24 whose first float holds a marker.
    static void* AllocMarked(int primitive, GPUTexture* texture, int count, float firstMarker = 0.0f) {
        auto* vertices = static_cast<float*>(GR_AllocVerts(primitive, texture, VERTEX_FORMAT_TEX_COLOUR_POS, count));
        for (int i = 0; i < count; ++i) {
            float* v = vertices + i * 6;
            v[0] = firstMarker + static_cast<float>(i);
            v[1] = 0.0f;
            v[2] = 0.0f;  // colour bits
            v[3] = v[4] = v[5] = 0.0f;
        }
        return vertices;
    }

    // Flushes the batch and answers the vertices of every draw recorded
    // since the last call, as records of type V, then clears the record;
    // draws receives the number of draws.
    template <typename V>
    std::vector<V> TakeDrawnVertices(size_t* draws = nullptr) {
        GR_FlushVerts();
        std::vector<V> out;
        for (const NullGfxDraw& d : device->Draws()) {
            const size_t n = d.vertices.size() / sizeof(V), at = out.size();
            out.resize(at + n);
            std::memcpy(out.data() + at, d.vertices.data(), n * sizeof(V));
        }
        if (draws) *draws = device->Draws().size();
        device->ClearRecord();
        return out;
    }

    // True when a captured line contains the text.
    static bool Logged(const std::string& text) {
        for (const std::string& line : lines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
};
