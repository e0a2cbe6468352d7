// The transition kinds as constant tables: for each kind its name, shader,
// the handle variables the controller's Create looks up (uniform or sampler
// name), the parameter variables with their defaults, and how its Draw GUI
// feeds and draws it. Create and Draw GUI walk these rows; a kind is one row
// of kTransitionKinds, in the order Create prepares them.
#pragma once

#include <cstdint>
#include <span>

#include "runner/vm/authoring_links.h"

namespace game {

// A handle variable and the uniform or sampler name it holds the handle of.
struct KindHandle {
    const LinkRecord* variable;
    const char* name;
    bool sampler;
};

// A parameter's default: a number, an array of 2 to 4 reals, half the GUI
// width or height of Create's moment, a sprite asset, or the texture of a
// sprite's frame 0 taken at Create.
enum class DefaultForm : uint8_t { Number, Array, HalfGuiWidth, HalfGuiHeight, SpriteAsset, SpriteTexture };

struct KindParameter {
    const LinkRecord* variable;
    DefaultForm form;
    double values[4];
    int32_t count;  // array length, or the sprite index for the sprite forms
};

// What a uniform receives each frame: the blend position P, the GUI size
// (W, H), the time in seconds from current_time / 1000 or, for "wave",
// current_time x 0.001, a parameter as it is, in radians, as a float array,
// as an integer, or a pair of two parameters.
enum class Feed : uint8_t { Progress, Resolution, Time, TimeMs, Value, Radians, Array, Int, Pair };

struct KindUniform {
    const LinkRecord* handle;
    Feed feed;
    const LinkRecord* parameter = nullptr;
    const LinkRecord* second = nullptr;  // Pair only
};

// The picture bound to a sampler: the live surface (none when missing), the
// live surface or else the captured one, or a texture parameter.
enum class Picture : uint8_t { Live, LiveElseCapture, Parameter };

struct KindTexture {
    // The handle variable; null when the sampler index is looked up by name
    // in every frame.
    const LinkRecord* handle;
    const char* samplerName;
    Picture picture;
    const LinkRecord* parameter = nullptr;
    bool filter = false;       // linear filtering switched on
    bool repeat = false;       // repeat switched on
    bool repeatOffAfter = false;  // and off again after shader_reset
};

// What a kind needs before it draws: nothing, or both pictures (else it draws
// the capture plainly and ends the event, leaving depth off).
enum class Needs : uint8_t { Nothing, CaptureAndLive };

// How it draws with its shader set: the capture over the whole GUI, or the
// capture below P = 0.5 and the live picture (else the source) from there on.
enum class KindDraw : uint8_t { Capture, CaptureThenLive };

struct TransitionKind {
    const char* name;
    int32_t shader;
    std::span<const KindHandle> handles;
    std::span<const KindParameter> parameters;
    Needs needs;
    std::span<const KindUniform> uniforms;
    std::span<const KindTexture> textures;
    KindDraw draw;
};

// The kinds, in Create's order.
std::span<const TransitionKind> TransitionKinds();

// The kind of that exact name, or null.
const TransitionKind* FindTransitionKind(const char* name, size_t length);

}  // namespace game
