#version 330 core
// The hanging rope, bent inside its frame's rectangle on the page (u_uvs:
// left, top, right, bottom). The top stays fixed and the bend grows towards
// the bottom: a slow base sway (u_wind_params.x) and a wave running down the
// rope (amplitude .y, density .z, speed .w), both scaled by u_wind_force,
// and the keeper's push (u_impulse); u_perspective widens the swing of ropes
// nearer the viewer. The lean shades the rope: the side turned away from the
// swing darkens a little and a twist of light runs along the fibres.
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
    float bend = along * along * (1.0 + u_perspective);
    float shift = (wind * u_wind_force + u_impulse) * bend;
    vec2 uv = vec2(local.x - shift, local.y);
    if (uv.x < 0.0 || uv.x > 1.0) discard;
    // Read only inside the frame's rectangle, half a texel in.
    vec2 texel = 1.0 / vec2(textureSize(vn_BaseTexture, 0));
    vec2 at = clamp(u_uvs.xy + uv * size, u_uvs.xy + texel * 0.5, u_uvs.zw - texel * 0.5);
    vec4 base = texture(vn_BaseTexture, at);
    // The lean: the slope of the bend at this height.
    float lean = clamp((wind * u_wind_force + u_impulse) * 2.0 * along * (1.0 + u_perspective), -1.0, 1.0);
    float side = uv.x - 0.5;
    float shade = 1.0 - 0.25 * clamp(side * lean * 4.0, 0.0, 1.0);
    float twist = 0.5 + 0.5 * sin(local.y * size.y / texel.y * 0.9 + uv.x * 6.0);
    vec3 colour = base.rgb * shade * (0.92 + 0.12 * twist);
    o_colour = vec4(colour, base.a) * v_colour;
}
