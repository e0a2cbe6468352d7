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

// What a uniform receives each frame: the blend position P or 1 - P, the
// GUI size (W, H), the time in seconds from current_time / 1000 or, for
// "wave", current_time x 0.001, a parameter as it is, in radians, negated,
// raised to at least 3, as 1 or 0 by its truth or by its being non-zero, as
// a float array, as an integer, a pair of parameters (as they are or in
// radians), a triple, or the first two elements of an array parameter.
enum class Feed : uint8_t {
    Progress,
    ProgressInverse,
    Resolution,
    Time,
    TimeMs,
    Value,
    Radians,
    Negated,
    AtLeastThree,
    Truth,
    NonZero,
    Array,
    Int,
    Pair,
    RadiansPair,
    Triple,
    FirstTwo,
};

// Whether a uniform is set or a texture bound in a frame: always, or only by
// the value of a parameter (compared as the runtime compares a value with a
// real): equal to 0, not equal to 0, equal to 1, above 0.5.
enum class Gate : uint8_t { Always, Zero, NonZero, One, AboveHalf };

struct KindUniform {
    const LinkRecord* handle;
    Feed feed;
    const LinkRecord* parameter = nullptr;
    const LinkRecord* second = nullptr;  // Pair and Triple
    const LinkRecord* third = nullptr;   // Triple
    Gate gate = Gate::Always;
    const LinkRecord* gateBy = nullptr;
};

// The picture bound to a sampler: the live surface (none when missing), the
// live surface or else the captured one, the captured one, a texture
// parameter, or frame 0 of the sprite a parameter holds.
enum class Picture : uint8_t { Live, LiveElseCapture, Capture, Parameter, SpriteOf };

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
    Gate gate = Gate::Always;
    const LinkRecord* gateBy = nullptr;
};

// What a kind needs before it draws: nothing; both pictures (else it draws
// the capture plainly and ends the event, leaving depth off); or the live
// picture (else it draws the capture plainly and the event goes on).
enum class Needs : uint8_t { Nothing, CaptureAndLive, Live };

// What is drawn without a shader before the kind's own draw: nothing; the
// live picture, else the room's own picture, in the current blend state; or
// the live picture copied with blending off.
enum class Underlay : uint8_t { None, LiveElseSource, LiveOpaque };

// How it draws with its shader set: the capture over the whole GUI; the
// capture below P = 0.5 and the live picture (else the source) from there
// on; the capture, and from P = 0.5 on the live picture over it fading in;
// the capture, or the live picture, through draw_surface_stretched_ext in
// white at alpha 1.
enum class KindDraw : uint8_t { Capture, CaptureThenLive, CaptureThenFadeInLive, CaptureExt, LiveExt };

struct TransitionKind {
    const char* name;
    int32_t shader;
    std::span<const KindHandle> handles;
    std::span<const KindParameter> parameters;
    Needs needs;
    std::span<const KindUniform> uniforms;
    std::span<const KindTexture> textures;
    KindDraw draw;
    Underlay underlay = Underlay::None;
    bool normalBlend = false;  // blend mode 0 set with the uniforms
    // Its draw over the whole GUI gives alpha 1 at every pixel (its program
    // writes it, or passes on the capture's forced 1), so in the normal blend
    // mode it hides whatever the window held before it in the frame.
    bool coversWindow = false;
    // Its program reads only the colour of the live picture, never its
    // alpha: the live picture's alpha is not forced to 1 for it.
    bool liveColourOnly = false;
};

// The kinds, in Create's order.
std::span<const TransitionKind> TransitionKinds();

// The kind of that exact name, or null.
const TransitionKind* FindTransitionKind(const char* name, size_t length);

}  // namespace game
