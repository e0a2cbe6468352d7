#version 330 core
// The fog of war over the hub's terrain: solid cells of the occupancy mask
// (u_maskTex over a room of u_mapSize pixels in cells of u_tileSize) are
// hidden under a drifting night fog where the reveal surface (u_revealTex,
// one texel a u_revealDiv square, u_revealSize texels, linear filtered) is
// low, and shown where it is high: a cell whose reveal is 0 is fully
// covered, one whose reveal is 1 fully clear. The fog's edge is ragged with
// slow noise (iTime) and glows faintly close to the keeper's feet
// (u_playerPos, or far outside the room when there is no keeper). The quad
// covers the view at u_camPos of size u_camSize; open cells stay clear.
#include "common/pixel.glsl"
uniform sampler2D u_maskTex;
uniform sampler2D u_revealTex;
uniform float iTime;
uniform vec2 u_camPos;
uniform vec2 u_camSize;
uniform vec2 u_mapSize;
uniform float u_tileSize;
uniform vec2 u_playerPos;
uniform float u_revealDiv;
uniform vec2 u_revealSize;
void main() {
    vec2 room = u_camPos + v_texcoord * u_camSize;
    vec2 cells = max(u_mapSize / max(u_tileSize, 1.0), vec2(1.0));
    vec2 cell = floor(room / max(u_tileSize, 1.0));
    float solid = texture(u_maskTex, (cell + 0.5) / cells).r;
    if (any(lessThan(cell, vec2(0.0))) || any(greaterThanEqual(cell, ceil(cells)))) solid = 0.0;
    if (solid < 0.5) {
        o_colour = vec4(0.0);
        return;
    }
    float reveal = texture(u_revealTex, room / (max(u_revealDiv, 1.0) * max(u_revealSize, vec2(1.0)))).r;
    float wisp = vn_ValueNoise(room / 24.0 + vec2(iTime * 0.15, iTime * 0.05));
    float ragged = clamp(reveal + (wisp - 0.5) * 0.3, 0.0, 1.0);
    float hidden = 1.0 - smoothstep(0.15, 0.7, ragged);
    if (reveal <= 0.0) hidden = 1.0;
    if (reveal >= 1.0) hidden = 0.0;
    float close = 1.0 - smoothstep(0.0, 90.0, distance(room, u_playerPos));
    vec3 fog = mix(PAL_INK.rgb, PAL_NIGHT.rgb, wisp);
    fog = mix(fog, PAL_DEEP.rgb, close * 0.5);
    o_colour = vec4(fog, hidden) * v_colour;
}
