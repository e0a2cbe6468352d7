#version 330 core
// The hanging rope: for now a plain sway of the frame inside its rectangle
// on the page (u_uvs: left, top, right, bottom). The top stays fixed and
// the sideways shift grows towards the bottom; the wind (u_time,
// u_wind_force, u_wind_params: base amplitude, wave amplitude, wave density,
// wave speed) and the player's push (u_impulse) set its size. Its look
// comes with the world's shader looks.
#include "common/pixel.glsl"
uniform float u_time;
uniform float u_wind_force;
uniform float u_impulse;
uniform float u_perspective;
uniform vec4 u_uvs;
uniform vec4 u_wind_params;

void main() {
    vec2 size = max(u_uvs.zw - u_uvs.xy, vec2(1e-6));
    vec2 local = (v_texcoord - u_uvs.xy) / size;
    float along = clamp(local.y, 0.0, 1.0);
    float wind = sin(u_time) * u_wind_params.x
        + sin(u_time * u_wind_params.w + along * u_wind_params.z) * u_wind_params.y;
    float shift = (wind * u_wind_force + u_impulse) * along * along * (1.0 + u_perspective);
    vec2 uv = vec2(local.x - shift, local.y);
    if (uv.x < 0.0 || uv.x > 1.0) discard;
    o_colour = texture(vn_BaseTexture, u_uvs.xy + uv * size) * v_colour;
}
