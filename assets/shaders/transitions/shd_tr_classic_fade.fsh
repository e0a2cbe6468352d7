#version 330 core
// "classic_fade": the picture fades out to a colour and back in, darkest at
// P = 0.5 where the drawing turns from the old room to the new one: to black
// (u_mod_type 0), to white (1), through grey to black (2), or through a
// coarse dither (3).
#include "common/pixel.glsl"
#include "transitions/blend.glsl"
uniform float u_progress;
uniform float u_mod_type;

void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float p = clamp(u_progress, 0.0, 1.0);
    float k = vn_TrPeak(p);
    if (k <= 0.0) {
        o_colour = base;
        return;
    }
    vec3 colour;
    if (u_mod_type < 0.5) {
        colour = mix(base.rgb, vec3(0.0), k);
    } else if (u_mod_type < 1.5) {
        colour = mix(base.rgb, vec3(1.0), k);
    } else if (u_mod_type < 2.5) {
        float grey = dot(base.rgb, vec3(0.299, 0.587, 0.114));
        colour = mix(mix(base.rgb, vec3(grey), smoothstep(0.0, 0.5, k)), vec3(0.0), smoothstep(0.4, 1.0, k));
    } else {
        colour = base.rgb * step(k, vn_Bayer4(gl_FragCoord.xy) * 0.999);
    }
    o_colour = vec4(colour, base.a);
}
