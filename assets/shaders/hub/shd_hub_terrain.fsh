#version 330 core
// The hub's terrain over the view from the occupancy mask (u_maskTex, one
// texel a cell of u_tileSize pixels over a room of u_mapSize pixels, white
// where the cell is solid): open cells stay clear; a solid cell with open
// air above grows a grass top with a ragged, swaying fringe over earth, and
// the deeper a cell lies under the surface the more it turns from earth to
// stone, in at most four shades each, lit from above-left. The quad's
// texture coordinates run 0..1 over the view at u_camPos of size
// u_camSize; with u_pixelSettings.x on the room point is snapped to
// u_pixelSettings.y lines over the view and the shades are dithered by
// u_pixelSettings.z. iTime sways the grass.
#include "common/pixel.glsl"
uniform sampler2D u_maskTex;
uniform float iTime;
uniform vec2 u_camPos;
uniform vec2 u_camSize;
uniform vec2 u_mapSize;
uniform float u_tileSize;
uniform vec3 u_pixelSettings;

const vec3 GRASS[4] = vec3[4](PAL_MOSS.rgb, PAL_GRASS.rgb, PAL_GRASS.rgb, PAL_LEAF.rgb);
const vec3 EARTH[4] = vec3[4](PAL_BARK.rgb, PAL_BARK.rgb, PAL_WOOD.rgb, PAL_SAND.rgb);

// Whether a cell is solid; cells outside the map are open.
float vn_Solid(vec2 cell, vec2 cells) {
    if (any(lessThan(cell, vec2(0.0))) || any(greaterThanEqual(cell, ceil(cells)))) return 0.0;
    return step(0.5, texture(u_maskTex, (cell + 0.5) / cells).r);
}

void main() {
    vec2 room = u_camPos + v_texcoord * u_camSize;
    bool pixelated = u_pixelSettings.x > 0.5;
    float block = pixelated ? max(u_camSize.y / max(u_pixelSettings.y, 1.0), 1.0) : 1.0;
    if (pixelated) room = (floor(room / block) + 0.5) * block;
    float size = max(u_tileSize, 1.0);
    vec2 cells = max(u_mapSize / size, vec2(1.0));
    vec2 cell = floor(room / size);
    if (vn_Solid(cell, cells) < 0.5) {
        o_colour = vec4(0.0);
        return;
    }
    vec2 in_cell = fract(room / size);
    float open_above = 1.0 - vn_Solid(cell + vec2(0.0, -1.0), cells);
    // How many solid cells lie above this one, up to two.
    float depth = open_above > 0.5 ? 0.0 : 1.0 + vn_Solid(cell + vec2(0.0, -2.0), cells);
    // The sides are looked at only in the band along them that they shade.
    float open_left = in_cell.x < 0.25 ? 1.0 - vn_Solid(cell + vec2(-1.0, 0.0), cells) : 0.0;
    float open_right = in_cell.x > 0.75 ? 1.0 - vn_Solid(cell + vec2(1.0, 0.0), cells) : 0.0;

    float grain = vn_Hash(floor(room / 3.0));
    float t = 0.35 + 0.3 * grain + 0.25 * open_left * (1.0 - smoothstep(0.0, 0.2, in_cell.x))
              - 0.3 * open_right * smoothstep(0.8, 1.0, in_cell.x);
    float dither = pixelated ? (vn_Bayer4(room / block) - 0.5) * u_pixelSettings.z * 8.0 : 0.0;
    // Earth near the surface, stone below, mixed in pebbly flecks between.
    float stony = clamp((depth + in_cell.y - 1.0) / 2.0, 0.0, 1.0);
    bool is_stone = stony > vn_Hash(floor(room / 4.0) + 3.1) * 0.8 + 0.1;
    vec3 colour = is_stone ? vn_Ramp(RAMP_STONE, clamp(t * 0.9 + dither, 0.0, 1.0))
                           : vn_Ramp(EARTH, clamp(t + dither, 0.0, 1.0));
    if (open_above > 0.5) {
        // The grass cap: a few pixels deep, its lower edge ragged and its
        // blades' tips leaning with a slow wind.
        float column = floor(room.x / 2.0);
        float sway = sin(iTime * 1.3 + column * 0.35) * 0.5 + 0.5;
        float reach = (3.0 + 3.0 * vn_Hash(vec2(column, 7.0)) + sway) / size;
        if (in_cell.y < reach) {
            float shade = 0.4 + 0.5 * (1.0 - in_cell.y / reach) + 0.2 * open_left - 0.2 * open_right;
            colour = vn_Ramp(GRASS, clamp(shade + dither, 0.0, 1.0));
        }
    }
    o_colour = vec4(colour, 1.0) * v_colour;
}
