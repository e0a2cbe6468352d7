// Shared by the tests of the library's text shader on the OpenGL device
// (SDL's offscreen driver on Mesa): the offscreen window around each test,
// models built from text, a page submitted through the text shader into a
// surface with the world matrix left as the identity, and the surface's
// pixels and the page's glyph quads read back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "runner/gfx/gfx_device.h"
#include "runner/gfx/vertex_buffer.h"
#include "runner/vm/console.h"
#include "tests/support/gl_window.h"
#include "tests/textlib/plain_element.h"
#include "textlib/font/ruzovazo_font.h"
#include "textlib/textlib.h"

namespace text_shader_gl {

VNL_FUNC(array_create);
VNL_FUNC(array_length);
VNL_FUNC(array_push);
VNL_FUNC(draw_clear_alpha);
VNL_FUNC(shader_get_uniform);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_set);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(shader_set_uniform_f_array);
VNL_FUNC(shader_set_uniform_i);
VNL_FUNC(surface_create);
VNL_FUNC(surface_free);
VNL_FUNC(surface_getpixel_ext);
VNL_FUNC(surface_reset_target);
VNL_FUNC(surface_set_target);
VNL_FUNC(variable_struct_get);
VNL_VAR(__pages_array);
VNL_VAR(__submit);

constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;
constexpr size_t kStride = 44;

// The animation properties as the library resets them.
inline const std::vector<double> kDefaultDataFields = {4,   50,   0.2, 2,   0.4, 0.5, 0.01,
                                                       40,  0.15, 0.4, 0.1, 1,   0.5, 0.2,
                                                       0.5, 180,  255, 0.7, 1.2, 0.4, 0.25};

// The values the library sends while animation is switched off: every
// effect's amount 0, the cycle's value and the jitter's scales 1.
inline const std::vector<double> kNeutralDataFields = {0, 0, 0, 0, 0, 0,   0, 0, 0, 0, 0,
                                                       0, 0, 0, 0, 0, 255, 1, 1, 0, 0};

// A glyph quad's corners, in model units.
struct Quad {
    float left, top, right, bottom;
    bool Covers(int x, int y) const {
        return x + 0.5f > left && x + 0.5f < right && y + 0.5f > top && y + 0.5f < bottom;
    }
};

// A uniform value by name: floats, one integer or a float array.
struct Uniform {
    const char* name;
    std::vector<double> values;
    enum Kind { Floats, Int, Array } kind = Floats;
};

// Opens the offscreen window for each test (skipping it when SDL video
// cannot start) and quiets the console; Start skips the test when the
// device is not OpenGL.
class ShaderGlWindow {
public:
    bool Open() {
        if (!GlTest_InstallOffscreenWindow()) return false;
        previous_ = Console_SetStdoutSink([](const char*) {});
        open_ = true;
        return true;
    }
    void Close() {
        if (!open_) return;
        PlatformWindow_Install(nullptr);
        Console_SetStdoutSink(previous_);
        open_ = false;
    }
    static bool OnGl() { return g_pDevice != nullptr && std::strcmp(g_pDevice->Name(), "gl") == 0; }

private:
    ConsoleTextHook previous_ = nullptr;
    bool open_ = false;
};

// A model of the text in the font; fields override the element's.
inline vnl::Value Model(vnl::Frame& f, const char* text, const char* font, const std::string& key,
                        std::initializer_list<std::pair<const char*, vnl::Value>> fields = {}) {
    const vnl::Value element =
        plain_element::Make(f, {{"__text", text}, {"__starting_font", font}});
    for (const auto& [name, value] : fields)
        vnl::Call(f, plain_element::vnl_fn_variable_struct_set, element, name, value);
    return vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_model, element, key);
}

inline vnl::Value Page(const vnl::Value& model, int32_t index = 0) {
    return vnl::Index(vnl::Member(model, vnl_var___pages_array), index);
}

// The page's vertex buffers, in order of creation.
inline std::vector<VertexBuffer*> Buffers(vnl::Frame& f, const vnl::Value& page) {
    std::vector<VertexBuffer*> buffers;
    const vnl::Value entries =
        vnl::Call(f, vnl_fn_variable_struct_get, page, "__vertex_buffer_array");
    const int32_t count = vnl::Call(f, vnl_fn_array_length, entries).Int();
    for (int32_t i = 0; i < count; ++i) {
        const vnl::Value entry = vnl::Index(entries, i);
        buffers.push_back(VertexBuffer_Get(
            vnl::Call(f, vnl_fn_variable_struct_get, entry, "__vertex_buffer").Int()));
    }
    return buffers;
}

// The glyph quads of an unfrozen buffer: the bounds of each six vertices.
inline std::vector<Quad> Quads(const VertexBuffer& buffer) {
    std::vector<Quad> quads;
    for (size_t at = 0; at + 6 * kStride <= buffer.writePosition; at += 6 * kStride) {
        Quad q{1e9f, 1e9f, -1e9f, -1e9f};
        for (size_t v = 0; v < 6; ++v) {
            float xy[2];
            std::memcpy(xy, buffer.data.data() + at + v * kStride, sizeof xy);
            q.left = std::min(q.left, xy[0]);
            q.right = std::max(q.right, xy[0]);
            q.top = std::min(q.top, xy[1]);
            q.bottom = std::max(q.bottom, xy[1]);
        }
        quads.push_back(q);
    }
    return quads;
}

// Sets the effect bits (the normal's third value) of every vertex of an
// unfrozen buffer, standing in for the effect entries that markup writes.
inline void SetEffectBits(VertexBuffer& buffer, float bits) {
    for (size_t at = 20; at + sizeof bits <= buffer.writePosition; at += kStride) {
        std::memcpy(buffer.data.data() + at, &bits, sizeof bits);
    }
}

// A surface of the size, its pixels packed 0xAABBGGRR rows from the top.
class Canvas {
public:
    Canvas(vnl::Frame& f, int width, int height)
        : f_(f),
          width_(width),
          height_(height),
          surface_(vnl::Call(f, vnl_fn_surface_create, width, height)) {}
    ~Canvas() { vnl::Call(f_, vnl_fn_surface_free, surface_); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Clears the surface to opaque black and submits the page through the
    // text shader with the given uniforms on top of neutral ones (the shader
    // keeps what was set last): colour blend white, blink on, time 0, the
    // default animation properties, the typewriter, the colour mixes, the
    // curve and the distance-field extras off.
    void Draw(const vnl::Value& page, const std::vector<Uniform>& uniforms = {}) {
        vnl::Call(f_, vnl_fn_surface_set_target, surface_);
        vnl::Call(f_, vnl_fn_draw_clear_alpha, 0, 1);
        vnl::Call(f_, vnl_fn_shader_set, textlib::TextShader());
        std::vector<Uniform> all = {{"u_vColourBlend", {1, 1, 1, 1}},
                                    {"u_fBlinkState", {1}},
                                    {"u_fTime", {0}},
                                    {"u_aDataFields", kDefaultDataFields, Uniform::Array},
                                    {"u_iTypewriterMethod", {0}, Uniform::Int},
                                    {"u_vGradient", {0, 0, 0, 0}},
                                    {"u_vSkew", {0, 0}},
                                    {"u_vFlash", {0, 0, 0, 0}},
                                    {"u_vRegionActive", {0, 0}},
                                    {"u_vRegionColour", {0, 0, 0, 0}},
                                    {"u_aBezier", {0, 0, 0, 0, 0, 0}, Uniform::Array},
                                    {"u_vShadowColour", {0, 0, 0, 0}},
                                    {"u_fOutlineThickness", {0}},
                                    {"u_fSecondDraw", {0}}};
        all.insert(all.end(), uniforms.begin(), uniforms.end());
        for (const Uniform& u : all) Set(u);
        textlib::CallOn(f_, page, vnl_var___submit, {false});
        vnl::Call(f_, vnl_fn_shader_reset);
        vnl::Call(f_, vnl_fn_surface_reset_target);
    }

    uint32_t Pixel(int x, int y) {
        return uint32_t(int64_t(vnl::Call(f_, vnl_fn_surface_getpixel_ext, surface_, x, y).Real()));
    }
    std::vector<uint32_t> Pixels() {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) pixels.push_back(Pixel(x, y));
        }
        return pixels;
    }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    void Set(const Uniform& u) {
        const vnl::Value handle =
            vnl::Call(f_, vnl_fn_shader_get_uniform, textlib::TextShader(), u.name);
        if (u.kind == Uniform::Array) {
            const vnl::Value array = vnl::Call(f_, vnl_fn_array_create, 0);
            for (double v : u.values) vnl::Call(f_, vnl_fn_array_push, array, v);
            vnl::Call(f_, vnl_fn_shader_set_uniform_f_array, handle, array);
            return;
        }
        const LinkRecord& set =
            u.kind == Uniform::Int ? vnl_fn_shader_set_uniform_i : vnl_fn_shader_set_uniform_f;
        const std::vector<double>& v = u.values;
        ASSERT_TRUE(!v.empty() && v.size() <= 4) << u.name;
        if (v.size() == 1) vnl::Call(f_, set, handle, v[0]);
        if (v.size() == 2) vnl::Call(f_, set, handle, v[0], v[1]);
        if (v.size() == 3) vnl::Call(f_, set, handle, v[0], v[1], v[2]);
        if (v.size() == 4) vnl::Call(f_, set, handle, v[0], v[1], v[2], v[3]);
    }

    vnl::Frame& f_;
    int width_, height_;
    vnl::Value surface_;
};

}  // namespace text_shader_gl
