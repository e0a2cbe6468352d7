#version 330 core
// "cinema_bokeh": the lens pulls out of focus: bright parts of the old room
// open into bokeh discs up to u_max_radius pixels (those above u_threshold,
// lifted by u_boost), the frame bends by u_distortion, a flash of
// u_flash_color passes at the middle, and the new room comes back into
// focus. With u_lens_phase_1 1 only the first half blurs.
#include "common/pixel.glsl"
#include "transitions/blend.glsl"
uniform vec3 u_flash_color;
uniform float u_lens_phase_1;
uniform float u_distortion;
uniform float u_progress;
uniform vec2 u_resolution;
uniform float u_max_radius;
uniform float u_threshold;
uniform float u_boost;
uniform sampler2D u_texture_new;
uniform float u_bias;
uniform float u_flash_brightness;

vec3 Bokeh(sampler2D picture, vec2 uv, vec2 radius) {
    vec3 sum = vec3(0.0);
    float weight = 0.0;
    for (int i = 0; i < 12; ++i) {
        float a = float(i) * 2.3999632;
        vec2 at = uv + vec2(cos(a), sin(a)) * radius * sqrt(float(i) / 12.0);
        vec3 c = texture(picture, at).rgb;
        float w = 1.0 + max(dot(c, vec3(0.333)) - u_threshold, 0.0) * u_boost * 8.0;
        sum += c * w;
        weight += w;
    }
    return sum / weight;
}

void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float p = clamp(u_progress, 0.0, 1.0);
    if (p <= 0.0) {
        o_colour = base;
        return;
    }
    vec2 size = max(u_resolution, vec2(1.0));
    float t = smoothstep(0.35 + u_bias * 0.1, 0.65 + u_bias * 0.1, p);
    float k = vn_TrPeak(p);
    if (u_lens_phase_1 > 0.5) k *= 1.0 - t;
    vec2 c = v_texcoord - 0.5;
    vec2 uv = v_texcoord + c * dot(c, c) * u_distortion * 0.05 * k;
    vec2 radius = vec2(max(u_max_radius, 0.0) * k) / size;
    vec3 old = Bokeh(vn_BaseTexture, uv, radius) * v_colour.rgb;
    vec3 fresh = Bokeh(u_texture_new, uv, radius);
    vec3 colour = mix(old, fresh, t) + u_flash_color * u_flash_brightness * k * k;
    o_colour = vec4(clamp(colour, 0.0, 1.0), 1.0);
}
