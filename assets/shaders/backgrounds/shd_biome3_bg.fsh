#version 330 core
// Biome 3's backdrop over the view: for now a plain textured fill, the three
// layer textures (each addressed inside its rectangle on its page,
// u_uvSprite1..3: left, top, right, bottom) laid over each other, scrolled
// with u_camPos, drifting with iTime and pixelated when u_pixelSettings.x
// (the pixel mode) is on, by u_pixelSettings.y; u_pixelSettings.z is the
// drift's strength and u_stretch_int stretches one layer's tile over the
// view. Its look comes with the world's shader looks.
#include "common/pixel.glsl"
uniform sampler2D u_texSprite1;
uniform sampler2D u_texSprite2;
uniform sampler2D u_texSprite3;
uniform vec4 u_uvSprite1;
uniform vec4 u_uvSprite2;
uniform vec4 u_uvSprite3;
uniform float iTime;
uniform vec2 u_camPos;
uniform float u_stretch_int;
uniform vec3 u_pixelSettings;

vec4 vn_Layer(sampler2D tex, vec4 rect, vec2 uv) {
    return texture(tex, mix(rect.xy, rect.zw, fract(uv)));
}

void main() {
    vec2 uv = v_texcoord;
    if (u_pixelSettings.x > 0.5) uv = vn_Pixelate(uv, vec2(720.0, 405.0), 405.0 / max(u_pixelSettings.y, 1.0));
    vec2 scroll = u_camPos / 4096.0 + vec2(iTime * u_pixelSettings.z, 0.0);
    vec4 far = vn_Layer(u_texSprite1, u_uvSprite1, uv / max(u_stretch_int, 1.0) + scroll * 0.25);
    vec4 mid = vn_Layer(u_texSprite2, u_uvSprite2, uv + scroll * 0.5);
    vec4 near = vn_Layer(u_texSprite3, u_uvSprite3, uv + scroll);
    vec3 colour = mix(mix(far.rgb, mid.rgb, mid.a * 0.5), near.rgb, near.a * 0.25);
    o_colour = vec4(colour, 1.0) * v_colour * texture(vn_BaseTexture, v_texcoord).a;
}
