#version 330 core
// "crt_collapse": the old room is switched off like a tube set: the screen
// bends by u_bend, splits its colours by u_aberration, shows scanlines of
// u_scanline_intensity and squeezes into a line and a dot; the new room
// then opens out of the dot the same way.
#include "common/pixel.glsl"
#include "transitions/blend.glsl"
uniform float u_progress;
uniform vec2 u_resolution;
uniform float u_scanline_intensity;
uniform float u_aberration;
uniform float u_bend;
uniform sampler2D u_texture_new;

vec3 Tube(sampler2D picture, vec2 uv, float k, vec2 size) {
    vec2 c = uv - 0.5;
    vec2 bent = 0.5 + c * (1.0 + dot(c, c) * u_bend * k);
    vec2 split = vec2(u_aberration * k * 0.02, 0.0);
    vec3 colour = vec3(texture(picture, bent + split).r, texture(picture, bent).g, texture(picture, bent - split).b);
    float scan = 1.0 - u_scanline_intensity * k * (0.5 + 0.5 * sin(uv.y * size.y * 3.14159265));
    return colour * scan;
}

void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float p = clamp(u_progress, 0.0, 1.0);
    if (p <= 0.0) {
        o_colour = base;
        return;
    }
    vec4 fresh = texture(u_texture_new, v_texcoord);
    if (p >= 0.95) {
        o_colour = vec4(fresh.rgb, 1.0);
        return;
    }
    vec2 size = max(u_resolution, vec2(1.0));
    float k = vn_TrPeak(p);
    // Squeeze: 0 open, 1 shut; the first half shuts the old room, the second
    // opens the new one.
    bool second = p >= 0.5;
    float shut = second ? 1.0 - smoothstep(0.5, 0.95, p) : smoothstep(0.0, 0.5, p);
    float height = max(1.0 - smoothstep(0.0, 0.7, shut), 0.004);
    float width = max(1.0 - smoothstep(0.6, 1.0, shut), 0.004);
    vec2 c = v_texcoord - 0.5;
    vec2 uv = 0.5 + c / vec2(width, height);
    float inside = step(abs(c.x), width * 0.5) * step(abs(c.y), height * 0.5);
    vec3 picture = second ? Tube(u_texture_new, uv, k, size) : Tube(vn_BaseTexture, uv, k, size) * v_colour.rgb;
    vec3 colour = picture * inside + vec3(1.0) * inside * smoothstep(0.7, 1.0, shut) * 0.6;
    o_colour = vec4(clamp(colour, 0.0, 1.0), 1.0);
}
