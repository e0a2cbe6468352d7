#version 330 core
// The hub's terrain over the view: for now each room point whose cell is
// solid in the occupancy mask (u_maskTex, one texel a cell of u_tileSize
// pixels over a room of u_mapSize pixels) is plain ground, the rest stays
// clear. The quad's texture coordinates run 0..1 over the view at u_camPos
// of size u_camSize; iTime and u_pixelSettings (mode, scale, dither) are
// there for the terrain's look, which comes with the world's shader looks.
#include "common/pixel.glsl"
uniform sampler2D u_maskTex;
uniform float iTime;
uniform vec2 u_camPos;
uniform vec2 u_camSize;
uniform vec2 u_mapSize;
uniform float u_tileSize;
uniform vec3 u_pixelSettings;
void main() {
    vec2 room = u_camPos + v_texcoord * u_camSize;
    vec2 cells = max(u_mapSize / max(u_tileSize, 1.0), vec2(1.0));
    vec2 cell = floor(room / max(u_tileSize, 1.0));
    float solid = texture(u_maskTex, (cell + 0.5) / cells).r;
    if (any(lessThan(cell, vec2(0.0))) || any(greaterThanEqual(cell, ceil(cells)))) solid = 0.0;
    float shade = 0.9 + 0.1 * step(0.5, fract(room.y / max(u_tileSize, 1.0)));
    o_colour = vec4(vec3(0.23, 0.2, 0.17) * shade, step(0.5, solid)) * v_colour;
}
