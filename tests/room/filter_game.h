// The game the filter-pass tests run, on the null device and on OpenGL: a
// 64 x 48 room over a blue background, a sprite that is white above and red
// below drawn at (8, 8) on the "Shapes" layer, and two filters written in
// GLSL: "invert" (every colour inverted; the whole picture) and "tint" (the
// layer's colours times g_Tint and the centre of the g_Pattern sprite,
// mixed by g_Strength, then times vn_pPreMultiplyAlpha; a single layer).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/solid_image.h"
#include "tools/databuild/databuild.h"
#include "tools/databuild/databuild_glsl.h"

namespace filter_game {

constexpr int32_t kWidth = 64, kHeight = 48;
constexpr int32_t kBackgroundLayer = 1, kShapesLayer = 3, kInvertLayer = 4, kBeforeLayer = 5,
                  kAfterLayer = 6, kTopLayer = 7;
constexpr int32_t kShapeX = 8, kShapeY = 8, kShapeSize = 16;

inline const char* InvertPixel() {
    return R"(#version 330 core
uniform sampler2D vn_BaseTexture;
in vec4 v_colour;
in vec2 v_texcoord;
out vec4 o_colour;
void main() {
    vec4 c = texture(vn_BaseTexture, v_texcoord);
    o_colour = vec4(vec3(1.0) - c.rgb, c.a);
}
)";
}

inline const char* TintPixel() {
    return R"(#version 330 core
uniform sampler2D vn_BaseTexture;
uniform sampler2D g_Pattern;
uniform vec4 g_Tint;
uniform float g_Strength;
uniform float g_Wave;
uniform int g_Count;
uniform vec2 g_PatternDimensions;
uniform vec2 g_PatternTexelSize;
uniform float vn_pTime;
uniform vec2 vn_pSurfaceDimensions;
uniform vec2 vn_pSurfaceTexelSize;
uniform vec2 vn_pCamOffset;
uniform float vn_pPreMultiplyAlpha;
in vec4 v_colour;
in vec2 v_texcoord;
out vec4 o_colour;
void main() {
    vec4 c = texture(vn_BaseTexture, v_texcoord);
    float size = g_PatternDimensions.x * g_PatternTexelSize.x;
    vec3 tinted = c.rgb * g_Tint.rgb * texture(g_Pattern, vec2(0.5, 0.5)).rgb * size;
    o_colour = vec4(mix(c.rgb, tinted, g_Strength) * vn_pPreMultiplyAlpha, c.a);
}
)";
}

// A filter program over the engine's vertex stage; a refusal goes to
// errors (the program is then empty).
inline databuild::ShaderDescription Program(const char* name, const char* pixelText,
                                            std::vector<std::string>* errors) {
    databuild::GlslSource vertex, pixel;
    databuild::GlslProgram program;
    const databuild::GlslFileReader none = [](const std::string&, std::string*) { return false; };
    if (!databuild::ExpandGlsl("filter.vsh", databuild::EngineVertexGlsl(), none, "", &vertex,
                               errors) ||
        !databuild::ExpandGlsl("filter.fsh", pixelText, none, "", &pixel, errors)) {
        return {};
    }
    databuild::MakeGlslProgram(name, vertex, pixel, &program, errors);
    return program.description;
}

inline const char* InvertInfo() {
    return R"({"name":"invert","type":"filter","parameters":[]})";
}

// g_Wave is time-modulated with period 1; g_Count an int.
inline const char* TintInfo() {
    return R"({"name":"tint","type":"filter","parameters":[
    {"name":"g_Tint","type":"float","elements":4,"defaults":[1,1,1,1]},
    {"name":"g_Strength","type":"float","elements":1,"default":0},
    {"name":"g_Wave","type":"float","elements":1,"default":0.5,"convertValueToTimeModulated":1},
    {"name":"g_Count","type":"int","elements":1,"default":3},
    {"name":"g_Pattern","type":"sampler","elements":1,"default":"spr_pattern","options":"filter"}]})";
}

// White above, red below: a vertical flip shows.
inline databuild::Image Shape() {
    databuild::Image image = SolidImage(kShapeSize, kShapeSize, 255, 255, 255);
    for (int y = kShapeSize / 2; y < kShapeSize; ++y) {
        for (int x = 0; x < kShapeSize; ++x) {
            uint8_t* p = &image.rgba[(size_t(y) * kShapeSize + size_t(x)) * 4];
            p[1] = p[2] = 0;
        }
    }
    return image;
}

inline databuild::LayerRecord Layer(const char* name, int32_t id, int32_t type, int32_t depth) {
    databuild::LayerRecord layer;
    layer.name = std::string(name);
    layer.id = id;
    layer.type = type;
    layer.depth = depth;
    return layer;
}

// The game. With roomFilters the room data puts "tint" (g_Strength 1) on
// "Shapes" and "invert" on the effect layer "Invert"; without, game code
// is expected to put them on "Shapes" and "Top". Objects: the given ones,
// one instance each on "Before" (depth 150) then "After" (depth -50). The
// room and the window are width x height.
inline databuild::Description Game(bool roomFilters,
                                   std::vector<databuild::ObjectDescription> objects,
                                   int32_t width = kWidth, int32_t height = kHeight) {
    databuild::Description game;
    game.header->roomOrder = {0};
    game.header->windowWidth = width;
    game.header->windowHeight = height;
    game.texturePageSize = 32;
    databuild::Sprite shape, pattern;
    shape.name = "spr_shape";
    shape.frames = {Shape()};
    pattern.name = "spr_pattern";
    pattern.frames = {SolidImage(4, 4, 255, 255, 0)};
    pattern.packing = databuild::SpritePacking::Own;
    game.sprites = std::vector<databuild::Sprite>{shape, pattern};
    std::vector<std::string> errors;
    game.shaders =
        std::vector<databuild::ShaderDescription>{Program("invert_shader", InvertPixel(), &errors),
                                                  Program("tint_shader", TintPixel(), &errors)};
    // A program the reader refuses leaves its filter without a shader: the
    // tests' pictures show it.
    if (!errors.empty()) fprintf(stderr, "filter game: %s\n", errors[0].c_str());
    game.effects = std::vector<databuild::EffectDescription>{{"invert", std::string(InvertInfo())},
                                                             {"tint", std::string(TintInfo())}};

    databuild::RoomDescription room;
    room.name = "rm_filters";
    room.width = uint32_t(width);
    room.height = uint32_t(height);
    databuild::LayerRecord background =
        Layer("Background", kBackgroundLayer, databuild::LAYER_TYPE_BACKGROUND, 200);
    background.background.colour = 0xFFFF0000u;  // blue
    databuild::LayerRecord before =
        Layer("Before", kBeforeLayer, databuild::LAYER_TYPE_INSTANCES, 150);
    databuild::LayerRecord shapes = Layer("Shapes", kShapesLayer, databuild::LAYER_TYPE_ASSETS, 50);
    databuild::SpriteItem item;
    item.index = 0;
    item.x = kShapeX;
    item.y = kShapeY;
    shapes.sprites = {item};
    databuild::LayerRecord after =
        Layer("After", kAfterLayer, databuild::LAYER_TYPE_INSTANCES, -50);
    if (roomFilters) {
        shapes.effectType = std::string("tint");
        shapes.effectParams = {{0, "g_Strength", "1"}};
        databuild::LayerRecord invert =
            Layer("Invert", kInvertLayer, databuild::LAYER_TYPE_EFFECT, 40);
        invert.effectType = std::string("invert");
        room.layers = {background, before, shapes, invert, after};
    } else {
        room.layers = {background, before, shapes,
                       Layer("Top", kTopLayer, databuild::LAYER_TYPE_ASSETS, 40), after};
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        databuild::RoomInstance instance;
        instance.id = 100001 + int32_t(i);
        instance.objectIndex = int32_t(i);
        room.instances.push_back(instance);
        room.layers[i == 0 ? 1 : room.layers.size() - 1].instances.push_back(instance.id);
    }
    game.objects = std::move(objects);
    game.rooms = std::vector<databuild::RoomDescription>{room};
    return game;
}

// Two views, each showing the room's left 24 pixels on a port that wide:
// one at the window's left edge, one at its right edge (from x 40), the
// viewports cleared to the window colour (white) first, which the gap between
// them keeps.
constexpr int32_t kPortWidth = 24, kSecondPort = 40;
inline void TwoViewsWithAGap(databuild::Description* game) {
    databuild::RoomDescription& room = (*game->rooms)[0];
    room.flags |= 1 | 2;
    for (int i = 0; i < 2; ++i) {
        databuild::RoomViewRecord view;
        view.visible = true;
        view.xview = 0;
        view.yview = 0;
        view.wview = kPortWidth;
        view.hview = kHeight;
        view.xport = i * kSecondPort;
        view.yport = 0;
        view.wport = kPortWidth;
        view.hport = kHeight;
        room.views.push_back(view);
    }
}

}  // namespace filter_game
