#version 330 core
// "plasma_lightning": a crackling wall of plasma in u_color crosses the
// picture (u_mode 0 along u_angle, 1 from the centre, 2 from the edges)
// and leaves the new room behind it.
#include "common/pixel.glsl"
#include "transitions/blend.glsl"
uniform float u_progress;
uniform vec2 iResolution;
uniform float iTime;
uniform float u_mode;
uniform float u_angle;
uniform vec3 u_color;
uniform sampler2D u_new_room;

void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float p = clamp(u_progress, 0.0, 1.0);
    if (p <= 0.0) {
        o_colour = base;
        return;
    }
    vec2 size = max(iResolution, vec2(1.0));
    vec2 aspect = vec2(size.x / size.y, 1.0);
    float order;
    if (u_mode < 0.5) {
        order = vn_TrAlong(v_texcoord, u_angle);
    } else if (u_mode < 1.5) {
        order = length((v_texcoord - 0.5) * aspect) / length(0.5 * aspect);
    } else {
        order = 1.0 - max(abs(v_texcoord.x - 0.5), abs(v_texcoord.y - 0.5)) * 2.0;
    }
    float crackle = vn_ValueNoise(v_texcoord * aspect * 14.0 + iTime * 6.0);
    order = clamp(order * 0.85 + crackle * 0.15, 0.0, 1.0);
    float t = vn_TrSweep(p, order, 0.12);
    float band = vn_TrBand(t);
    float bolt = pow(band, 3.0) * (0.6 + 0.8 * crackle);
    vec4 fresh = texture(u_new_room, v_texcoord);
    vec3 colour = mix(base.rgb, fresh.rgb, t) + u_color * bolt;
    o_colour = vec4(clamp(colour, 0.0, 1.0), 1.0);
}
