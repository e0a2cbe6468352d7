#version 330 core
// The fog of war over the hub's terrain: for now solid cells of the
// occupancy mask (u_maskTex over a room of u_mapSize pixels in cells of
// u_tileSize) are darkened where the reveal surface (u_revealTex, one texel
// a u_revealDiv square, u_revealSize texels) is low. The quad covers the
// view at u_camPos of size u_camSize; iTime and u_playerPos (the keeper's
// feet, or far outside the room) are there for the fog's look, which comes
// with the world's shader looks.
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
    float reveal = texture(u_revealTex, room / (max(u_revealDiv, 1.0) * max(u_revealSize, vec2(1.0)))).r;
    float dark = clamp(1.0 - reveal, 0.0, 1.0) * step(0.5, solid);
    o_colour = vec4(0.0, 0.0, 0.0, dark) * v_colour;
}
